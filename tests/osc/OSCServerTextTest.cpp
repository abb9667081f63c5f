// A free text that comes over OSC is set on the instance's thread, at its next turn: real
// Comment modules in a real engine instance, the text sent over loopback.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "modules/control/DorvelComment.h"
#include "osc/OSCPacket.h"
#include "osc/OSCServer.h"
#include "registry/Factory.h"
#include "tests/engine/InstanceTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/ParameterTestSupport.h"

namespace quorel::test {
namespace {

// Counts the probes that reach it on the receive thread: datagrams are handled in order, so a
// probe that arrived tells that everything sent before it was handled.
class Probe : public OSCCallback {
public:
    void executeCommand(const std::string&, const std::vector<OSCArgument>&) override {
        std::lock_guard<std::mutex> hold(lock);
        ++count;
        arrived.notify_all();
    }
    bool waitFor(size_t wanted) {
        std::unique_lock<std::mutex> hold(lock);
        return arrived.wait_for(hold, std::chrono::seconds(5), [&] { return count >= wanted; });
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    size_t count = 0;
};

// The far end of a link from the comment: each text the link carries, in order.
class TextTrail : public RecordingSource {
public:
    TextTrail() : RecordingSource("trail") {
        add(new Parameter(this, 1, "copy", std::string(), 4, true, "", Parameter::curveLinear));
    }
    void parameterChanged(int32_t, Parameter* parameter) override { texts.push_back(parameter->getStringValue()); }
    std::vector<std::string> texts;
};

OSCPacketBuffer messageTo(const std::string& address, std::vector<OSCOutArgument> arguments) {
    OSCPacketBuffer packet;
    packet.openBundle(OSCTimeTag::immediately());
    packet.writeMessage(address.c_str(), arguments);
    packet.closeBundle();
    return packet;
}

class OSCServerTextTest : public InstanceFixture {
protected:
    void SetUp() override {
        writeConfigInt("OSC.serverPortPlugin", 0);  // the kernel picks a free port
        server = OSCServer::instance();
        server->start();
        ASSERT_TRUE(server->hasReceiveThread());
        ASSERT_TRUE(server->addAddressListener("probe", &probe));
        previousClient = ensureOSCClient();
        osc = &RecordingOSCClient::installed();
        osc->sent.clear();
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    }
    void TearDown() override {
        ::close(fd);
        server->removeAddressListener("probe", &probe);
        OSCServer::destroy();
        osc->sent.clear();
        setOSCClientProvider(previousClient ? +[]() { return previousClient; } : nullptr);
    }

    // A Comment of the context, in a group so that it has an address of its own.
    std::unique_ptr<Dorvel> makeComment(DorvelContext* context, const std::string& uid) {
        std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(context, "com.quorel.Comment", uid));
        if (module == nullptr) return nullptr;
        module->setName("Note " + uid);
        module->setParentGroup(&outer);
        server->addParameter(module->getParameter(DorvelComment::idComment));
        return module;
    }
    std::string addressOf(Dorvel& module) {
        for (const std::string& leaf : server->getMethodNames(module.getUID()))
            if (leaf.rfind("Comment", 0) == 0) return server->getAddress(module.getUID(), leaf);
        return {};
    }
    // Sends the texts, then a probe, and returns once the receive thread has handled them all.
    void sendTexts(const std::string& address, std::initializer_list<const char*> texts) {
        for (const char* text : texts) send(messageTo(address, {OSCOutArgument::ofText(text)}));
        send(messageTo("/probe", {}));
        ASSERT_TRUE(probe.waitFor(++probes));
    }
    void send(const OSCPacketBuffer& packet) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server->getPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::sendto(fd, packet.data(), packet.getPacketSize(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(packet.getPacketSize()));
    }
    size_t sentCount(Parameter* parameter) const { return std::count(osc->sent.begin(), osc->sent.end(), parameter); }
    static std::string textOf(Dorvel& module) {
        return module.getParameter(DorvelComment::idComment)->getStringValue();
    }

    OSCServer* server = nullptr;
    DorvelGroup outer{nullptr};
    Probe probe;
    size_t probes = 0;
    RecordingOSCClient* osc = nullptr;
    static inline OSCClientInterface* previousClient = nullptr;
    int fd = -1;
};

TEST_F(OSCServerTextTest, TextsWaitForTheInstancesTurnAndComeInOrder) {
    DorvelInstance& instance = makeInstance();
    std::unique_ptr<Dorvel> comment = makeComment(&instance, "T_text");
    ASSERT_NE(comment, nullptr);
    Parameter* text = comment->getParameter(DorvelComment::idComment);
    TextTrail trail;
    Parameter* copy = trail.getParameter(1);
    comment->addLinkTarget(DorvelComment::idComment, copy);
    const std::string address = addressOf(*comment);
    ASSERT_FALSE(address.empty());

    sendTexts(address, {"one", "two", "three"});
    EXPECT_EQ(textOf(*comment), "");  // the receive thread only queued them
    EXPECT_TRUE(trail.texts.empty());

    instance.onBeat();
    EXPECT_EQ(textOf(*comment), "three");
    EXPECT_EQ(trail.texts, (std::vector<std::string>{"one", "two", "three"}));
    // The linked parameter goes out to OSC each time; the comment, which came from there, never.
    EXPECT_EQ(sentCount(copy), 3u);
    EXPECT_EQ(sentCount(text), 0u);

    // The text it has already sets nothing; where no beat comes, the non-GUI idle takes the turn.
    sendTexts(address, {"three", "four"});
    instance.onNonGuiIdle();
    EXPECT_EQ(textOf(*comment), "four");
    EXPECT_EQ(trail.texts, (std::vector<std::string>{"one", "two", "three", "four"}));

    comment->removeLinkTarget(DorvelComment::idComment, copy);
    server->removeParameter(text);
    comment->setParentGroup(nullptr);
}

TEST_F(OSCServerTextTest, AModuleDeletedBeforeTheTurnCostsNothing) {
    DorvelInstance& instance = makeInstance();
    std::unique_ptr<Dorvel> gone = makeComment(&instance, "T_gone");
    std::unique_ptr<Dorvel> kept = makeComment(&instance, "T_kept");
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(kept, nullptr);
    sendTexts(addressOf(*gone), {"lost"});
    sendTexts(addressOf(*kept), {"kept"});
    server->removeParameter(gone->getParameter(DorvelComment::idComment));
    gone->setParentGroup(nullptr);
    gone.reset();

    const size_t errorsBefore = log.texts("E:").size();
    instance.onBeat();
    EXPECT_EQ(textOf(*kept), "kept");
    EXPECT_EQ(log.texts("E:").size(), errorsBefore) << ::testing::PrintToString(log.texts("E:"));

    server->removeParameter(kept->getParameter(DorvelComment::idComment));
    kept->setParentGroup(nullptr);
}

// A context with no turn of its own (a layout read without an engine) has no other thread to
// wait for: the text is set where it comes, as before.
TEST_F(OSCServerTextTest, WithoutATurnTheTextIsSetWhereItComes) {
    layout::Instance context;
    std::unique_ptr<Dorvel> comment = makeComment(&context, "T_bare");
    ASSERT_NE(comment, nullptr);
    sendTexts(addressOf(*comment), {"at once"});
    EXPECT_EQ(textOf(*comment), "at once");
    server->removeParameter(comment->getParameter(DorvelComment::idComment));
    comment->setParentGroup(nullptr);
}

}  // namespace
}  // namespace quorel::test
