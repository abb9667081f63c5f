// The server's tree as windows and late starts see it, the monitor lines of its handlers, and
// handlers that change the tree while a message's handler list runs.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "osc/OSCMonitor.h"
#include "osc/OSCServer.h"
#include "tests/support/ParameterTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Turns each call the server makes on a window into one line of text, kept in call order, so a
// test can compare the whole sequence at once. That catches extra, missing and misordered
// notifications alike.
class RecordingWindow : public OSCServerWindow {
public:
    void addNode(const std::string& parent, const std::string& uid, const std::string& name) override {
        calls.push_back("addNode " + parent + " " + uid + " " + name);
    }
    void addLeaf(const std::string& key, const std::string& leaf) override { calls.push_back("addLeaf " + key + " " + leaf); }
    void removeNode(const std::string& uid) override { calls.push_back("removeNode " + uid); }
    void removeLeaf(const std::string& key, const std::string& leaf) override {
        calls.push_back("removeLeaf " + key + " " + leaf);
    }
    void renameNode(const std::string& uid, const std::string& name) override {
        calls.push_back("renameNode " + uid + " " + name);
    }
    void renameLeaf(const std::string& key, const std::string& from, const std::string& to) override {
        calls.push_back("renameLeaf " + key + " " + from + " " + to);
    }
    std::vector<std::string> calls;
};

// Wraps one message in a bundle whose time tag means "immediately". Passed straight into
// deliver(), the returned packet is a temporary that lives until that call has returned, so the
// raw data pointer handed to the server stays valid.
OSCPacketBuffer message(const char* address, std::vector<OSCOutArgument> arguments) {
    OSCPacketBuffer packet;
    packet.openBundle(OSCTimeTag::immediately());
    packet.writeMessage(address, arguments);
    packet.closeBundle();
    return packet;
}

class OSCServerTreeTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    OSCServer* server = nullptr;
    // The services are installed and the port preference is written before start(). Port 0 asks
    // the kernel for any free port, so a run does not depend on a fixed one being available.
    void SetUp() override {
        installOSCServices();
        writeConfigInt("OSC.serverPortPlugin", 0);
        server = OSCServer::instance();
        server->start();
    }
    // Runs after the test body's locals are gone, so a test has to take its own parameters,
    // listeners and windows out of the server before it ends. The monitor goes too, since
    // MonitorLines switches it on and expects to find it off at its start.
    void TearDown() override {
        OSCServer::destroy();
        OSCMonitor::destroy();
    }
    // Hands the bytes to the server on the test's own thread, past the socket, so the effects can
    // be checked as soon as it returns. The null sender means that no source address is known.
    void deliver(const OSCPacketBuffer& packet) { server->handleDatagram(packet.data(), packet.getPacketSize(), nullptr); }
};

TEST_F(OSCServerTreeTest, WindowsFollowEveryChangeAndQueriesAnswer) {
    RecordingWindow window;
    server->addWindow(&window);
    server->addWindow(&window);  // listed once
    DorvelGroup outer(nullptr);
    auto synth = std::make_unique<DorvelGroup>(&outer);
    synth->setName("Synth");
    synth->setParentGroup(&outer);
    UnknownDorvel filter("com.example.Filter");
    filter.setName("Filter 1");
    filter.setParentGroup(synth.get());
    Parameter cut(&filter, 1, "Cut", 0, true, 0.5, 0.0, 1.0, 0.1, "", 3, 0, "");
    server->addParameter(&cut);
    server->addMethod(filter.getUID(), "monitor", &filter);
    // The leaf is renamed before its node, and the expected calls below keep that order. The
    // windows get the node's stable uid as key, so renaming the node does not change how its
    // leaves are referred to.
    cut.setName("Cutoff");
    filter.setName("Filter 2");
    server->removeMethod(filter.getUID(), "monitor");
    server->addAddressListener("lights/dim", &filter);

    const std::string s = synth->getUID(), f = filter.getUID();
    // Spaces in names become underscores in the tree, as in "Filter 1" to Filter_1. The parent
    // node is announced before its child. The listener on lights/dim adds no line here, although
    // its node does appear in the query that follows.
    EXPECT_EQ(window.calls, (std::vector<std::string>{
                                "addNode / " + s + " Synth", "addNode " + s + " " + f + " Filter_1",
                                "addLeaf " + f + " Cut", "addLeaf " + f + " monitor",
                                "renameLeaf " + f + " Cut Cutoff", "renameNode " + f + " Filter_2",
                                "removeLeaf " + f + " monitor"}));
    // The node made for the path of lights/dim belongs to no module, so it is listed under an
    // empty uid.
    EXPECT_EQ(server->getChildNodes("/"), (std::map<std::string, std::string>{{s, "Synth"}, {"", "lights"}}));
    EXPECT_EQ(server->getChildNodes(s), (std::map<std::string, std::string>{{f, "Filter_2"}}));
    EXPECT_EQ(server->getAddress(f, "Cutoff"), "/Synth/Filter_2/Cutoff");

    std::string help;
    EXPECT_TRUE(server->getHelp("/", "file_savecopy", help));
    EXPECT_EQ(help.substr(0, 34), "Save a copy of the current layout.");
    EXPECT_TRUE(server->getHelp(f, "monitor", help));
    EXPECT_EQ(help, "Bring the monitoring window for this dorvel.");
    // Help is looked up under the given node alone: Cutoff is a leaf of the filter, so asking the
    // root for it fails.
    EXPECT_FALSE(server->getHelp("/", "Cutoff", help));

    window.calls.clear();
    server->removeDorvel(synth.get());
    // Nodes go from the inside out, the filter before the group that holds it. Cutoff gets no
    // removeLeaf of its own, because it goes with its node.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"removeNode " + f, "removeNode " + s}));
    server->removeWindow(&window);
    server->removeAddressListener("lights/dim", &filter);
    filter.setParentGroup(nullptr);
    synth->setParentGroup(nullptr);
}

// Stands for a module command whose work on the receive thread removes another leaf.
class RemovingListener : public OSCCallback {
public:
    // Changes the tree from inside a handler, while the server is still working through the
    // handlers matched by the same message. A null victim or group skips that removal, so one
    // class serves both cases.
    void executeCommand(const std::string&, const std::vector<OSCArgument>&) override {
        ++calls;
        if (victim != nullptr) OSCServer::instance()->removeParameter(victim);
        if (group != nullptr) OSCServer::instance()->removeDorvel(group);
    }
    Parameter* victim = nullptr;
    ParameterSource* group = nullptr;
    int calls = 0;
};

TEST_F(OSCServerTreeTest, AHandlerThatRemovesALeafKeepsItsHandlersFromRunning) {
    RecordingSource source("src");
    Parameter* level = source.addDouble(1, 0.0, 0.0, 10.0);
    server->addParameter(level);
    RemovingListener remover;
    remover.victim = level;
    server->addAddressListener("zz", &remover);
    // Leaves are found in name order and run in reverse: zz runs first and removes d1.
    deliver(message("/{d1,zz}", {OSCOutArgument::ofFloat(5.0f)}));
    EXPECT_EQ(remover.calls, 1);
    // Starts at a value the parameter cannot hold, so the 0.0 expected next must have been read
    // from it. Had the handler of d1 still run, it would be 5.0.
    double value = -1;
    level->getValue(value);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(server->getMethodNames("/").size(), 3u);  // the two built-ins and zz

    // The same for a whole module taken out of the tree, its own listeners included.
    DorvelGroup outer(nullptr);
    UnknownDorvel module("com.example.M");
    module.setName("M");
    module.setParentGroup(&outer);
    Parameter gain(&module, 1, "a", 0, true, 0.0, 0.0, 10.0, 0.1, "", 3, 0, "");
    server->addParameter(&gain);
    RemovingListener groupRemover;
    groupRemover.group = &module;
    server->addMethod(module.getUID(), "zz", &groupRemover);
    // The pattern matches both leaves of M. By the same reverse order zz runs before a, and it
    // removes the module together with the listener that is being executed.
    deliver(message("/M/*", {OSCOutArgument::ofFloat(5.0f)}));
    EXPECT_EQ(groupRemover.calls, 1);
    gain.getValue(value);
    EXPECT_EQ(value, 0.0);
    // Only the root listener is left to remove: level and gain were taken out by the handlers, and
    // groupRemover went with the module's node.
    server->removeAddressListener("zz", &remover);
    module.setParentGroup(nullptr);
}

TEST_F(OSCServerTreeTest, MonitorLines) {
    OSCMonitor* monitor = OSCMonitor::instance();
    RecordingSource source("src");
    Parameter* level = source.addDouble(1, 0.0, 0.0, 10.0);
    server->addParameter(level);
    deliver(message("/d1", {OSCOutArgument::ofFloat(2.0f)}));
    EXPECT_TRUE(monitor->takeIncoming().empty());  // monitoring is off
    monitor->setEnabled(true);
    // An address that exists but gets no argument is still logged as incoming, with a note in
    // place of the value. The same holds for the wrong argument type sent to mediapool_load below.
    deliver(message("/d1", {}));
    deliver(message("/d1", {OSCOutArgument::ofFloat(3.0f)}));
    deliver(message("/mediapool_load", {OSCOutArgument::ofInt(4)}));
    deliver(message("/nowhere", {OSCOutArgument::ofInt(5), OSCOutArgument::ofText("x")}));
    // Four zero bytes hold no address and no arguments, so the line expected for them has just the
    // sender and an empty remainder.
    uint8_t empty[4] = {0, 0, 0, 0};
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000002);
    server->handleDatagram(empty, sizeof empty, &from);
    EXPECT_EQ(monitor->takeIncoming(), (std::vector<std::string>{"/d1 no args?!", "/d1 3.000000",
                                                                 "/mediapool_load 4 argument type error!"}));
    EXPECT_EQ(monitor->takeNotProcessed(), (std::vector<std::string>{"/nowhere 5 x", "127.0.0.2 : "}));
    server->removeParameter(level);
}

TEST_F(OSCServerTreeTest, AServerStartedLaterRegistersEverythingAndModulesReAddTheirListeners) {
    // A module with one parameter and a listener at an address outside its own node. The walk over
    // the parameters cannot find that address, so the module adds it itself in
    // registerWithOSCServer().
    class Relistening : public UnknownDorvel {
    public:
        Relistening() : UnknownDorvel("com.example.L") {
            parameters[1] = new Parameter(this, 1, "Level", 0, true, 0.0, 0.0, 10.0, 0.1, "", 3, 0, "");
        }
        void registerWithOSCServer() override { OSCServer::instance()->addAddressListener("mine", this); }
        void executeCommand(const std::string& address, const std::vector<OSCArgument>&) override {
            received.push_back(address);
        }
        std::vector<std::string> received;
    };
    // SetUp has already started the server, so it is stopped here to let the module come into
    // being without it.
    server->stop();
    DorvelGroup outer(nullptr);
    Relistening module;
    module.setName("Late");
    module.setParentGroup(&outer);
    ParameterPool* pool = ParameterPool::instance();
    pool->registerSource(&module);  // ignored by the stopped server
    server->start();
    // Starting alone fills in nothing for modules that registered earlier; that takes the walk
    // below.
    EXPECT_TRUE(server->getMethodNames(module.getUID()).empty());
    server->registerAllParameters();
    server->registerAllParameters();  // a second walk adds nothing twice
    std::vector<std::string> leaves = server->getMethodNames(module.getUID());
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), "Level"), 1);
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), "monitor"), 1);
    deliver(message("/Late/Level", {OSCOutArgument::ofFloat(4.0f)}));
    deliver(message("/mine", {}));
    double value = 0;
    module.getParameter(1)->getValue(value);
    EXPECT_EQ(value, 4.0);
    // One entry, although the walk ran twice: the listener was added again by the module but is
    // called once per message.
    EXPECT_EQ(module.received, (std::vector<std::string>{"/mine"}));
    server->removeAddressListener("mine", &module);
    // The pool is not reset by the fixture, so the module has to leave it before it is destroyed.
    pool->unregisterSource(&module);
    module.setParentGroup(nullptr);
}

TEST_F(OSCServerTreeTest, TwoPluginCopiesShareOneServer) {
    // Each copy's outermost group is the root; its modules sit directly under it.
    DorvelGroup first(nullptr), second(nullptr);
    UnknownDorvel a("com.example.Gain"), b("com.example.Gain");
    a.applyName("Gain 1");
    b.applyName("Gain 1");
    a.setParentGroup(&first);
    b.setParentGroup(&second);
    Parameter gainA(&a, 0, "Gain", 0, true, 0.0, 0.0, 1.0, 0.1, "", 3, 0, "");
    Parameter gainB(&b, 0, "Gain", 0, true, 0.0, 0.0, 1.0, 0.1, "", 3, 0, "");
    Parameter modeFirst(&first, -2, "Mode", 0, true, 0.0, 0.0, 2.0, 1.0, "", 0, 0, "");
    Parameter modeSecond(&second, -2, "Mode", 0, true, 0.0, 0.0, 2.0, 1.0, "", 0, 0, "");
    // The order decides who keeps the plain name. Gain 1 of the first copy becomes Gain_1; the
    // second finds that taken and gets a further suffix, Gain_1_1. The two Mode parameters belong
    // to the outermost groups, so they meet as leaves of the root and are told apart in the same
    // way.
    for (Parameter* parameter : {&gainA, &gainB, &modeFirst, &modeSecond}) server->addParameter(parameter);
    EXPECT_EQ(server->getAddress(a.getUID(), "Gain"), "/Gain_1/Gain");
    EXPECT_EQ(server->getAddress(b.getUID(), "Gain"), "/Gain_1_1/Gain");
    std::vector<std::string> root = server->getMethodNames("/");
    EXPECT_NE(std::find(root.begin(), root.end(), "Mode"), root.end());
    EXPECT_NE(std::find(root.begin(), root.end(), "Mode_1"), root.end());
    // The suffixed address must reach the second copy alone: gainB takes 0.5 while gainA stays at
    // 0.0.
    deliver(message("/Gain_1_1/Gain", {OSCOutArgument::ofFloat(0.5f)}));
    double value = 0;
    gainB.getValue(value);
    EXPECT_EQ(value, 0.5);
    gainA.getValue(value);
    EXPECT_EQ(value, 0.0);
    for (Parameter* parameter : {&gainA, &gainB, &modeFirst, &modeSecond}) server->removeParameter(parameter);
    a.setParentGroup(nullptr);
    b.setParentGroup(nullptr);
}

}  // namespace
}  // namespace quorel::test
