/*
 * Runs a real OSCServer on a free local port and checks what its datagrams do to listeners,
 * parameters and the media pool. Messages arrive in two ways: through a socket, when the receive
 * thread handles them and the test has to wait, or through handleDatagram() on the calling thread,
 * when the effect is there on return. For the socket, a message to a probe listener is sent last;
 * datagrams are handled in order, so once it arrives the earlier ones are done. Listeners and
 * parameters are locals of the tests and are taken off the server before they go.
 */
#include "osc/OSCServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "engine/MainDispatchQueue.h"
#include "engine/MediaPoolInterface.h"
#include "osc/OSCAddressSpace.h"
#include "registry/Factory.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/HeldValueCases.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ParameterTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Collects what reaches it on the receive thread; the test waits for a count.
class RecordingListener : public OSCCallback {
public:
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override {
        std::lock_guard<std::mutex> hold(lock);
        // The address is the one in the message, so a pattern is recorded as the pattern and not
        // as the address it matched.
        std::string line = address;
        for (const OSCArgument& argument : arguments) appendOSCArgumentText(line, argument);
        lines.push_back(line);
        changed.notify_all();
    }
    // Counts all lines since the listener was made, so one that came before the call is not
    // missed. The limit of five seconds turns a lost datagram into a failed assertion instead of a
    // hang.
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5), [&] { return lines.size() >= count; });
    }
    // Returns a copy made under the lock, because the receive thread may append at any moment.
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

// Sends from one socket to the loopback address, so a test's datagrams reach the server in the
// order they were sent.
class LoopbackSender {
public:
    LoopbackSender() : fd(::socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~LoopbackSender() { ::close(fd); }
    void send(uint16_t port, const void* data, size_t length) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A datagram goes out whole or the check fails. ASSERT_EQ returns from send() only, and
        // the test itself runs on.
        ASSERT_EQ(::sendto(fd, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(length));
    }
    void send(uint16_t port, const OSCPacketBuffer& packet) { send(port, packet.data(), packet.getPacketSize()); }

private:
    int fd;
};

// Wraps one message in a bundle. The results of the writes are not looked at, so address and
// arguments must fit an OSCPacketBuffer; longer datagrams are built by hand.
OSCPacketBuffer messageTo(const char* address, std::vector<OSCOutArgument> arguments) {
    OSCPacketBuffer packet;
    packet.openBundle(OSCTimeTag::immediately());
    packet.writeMessage(address, arguments);
    packet.closeBundle();
    return packet;
}

class OSCServerTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    OSCServer* server = nullptr;

    void SetUp() override {
        // Has to be written before start(), which binds the port. Tests ask getPort() for the
        // number that came out.
        writeConfigInt("OSC.serverPortPlugin", 0);  // the kernel picks a free port
        server = OSCServer::instance();
        server->start();
        // A fatal failure in SetUp keeps the test body from running, so no test waits for a thread
        // that is not there.
        ASSERT_TRUE(server->hasReceiveThread());
    }
    void TearDown() override { OSCServer::destroy(); }
};

TEST_F(OSCServerTest, ListenersReceiveOverLoopbackAndMalformedDatagramsAreDropped) {
    ASSERT_NE(server->getPort(), 0);
    RecordingListener first, second;
    // Listener addresses are given without the leading slash, and one address may have several
    // listeners.
    ASSERT_TRUE(server->addAddressListener("foo/bar", &first));
    ASSERT_TRUE(server->addAddressListener("foo/bar", &second));
    EXPECT_EQ(server->getAddress("/", "mediapool_load"), "/mediapool_load");

    LoopbackSender sender;
    // Thirty bytes is no multiple of four, so none of these is a packet.
    std::vector<uint8_t> junk(30, 0x41);
    for (int i = 0; i < 100; ++i) sender.send(server->getPort(), junk.data(), junk.size());
    std::vector<uint8_t> oversized(12000, 0);
    std::memcpy(oversized.data(), "#bundle", 8);
    sender.send(server->getPort(), oversized.data(), oversized.size());
    // A complete bundle header followed by an element count of 0xFFFFFFFC, far beyond the 20 bytes
    // that are there.
    std::vector<uint8_t> hugeCount = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFC};
    sender.send(server->getPort(), hugeCount.data(), hugeCount.size());
    // The only valid message, sent last: ? stands for one character and * for the rest of the
    // part, so /f?o/b* matches /foo/bar.
    sender.send(server->getPort(), messageTo("/f?o/b*", {OSCOutArgument::ofInt(7), OSCOutArgument::ofText("x")}));

    ASSERT_TRUE(first.waitFor(1));
    ASSERT_TRUE(second.waitFor(1));
    // Exactly one line means that none of the 102 datagrams before it led to a call, and that the
    // thread survived them.
    EXPECT_EQ(first.snapshot(), (std::vector<std::string>{"/f?o/b* 7 x"}));

    EXPECT_TRUE(server->removeAddressListener("foo/bar", &first));
    EXPECT_TRUE(server->removeAddressListener("foo/bar", &second));
    sender.send(server->getPort(), messageTo("/foo/bar", {}));
    RecordingListener probe;
    server->addAddressListener("probe", &probe);
    sender.send(server->getPort(), messageTo("/probe", {}));
    ASSERT_TRUE(probe.waitFor(1));  // datagrams are handled in order: /foo/bar reached nobody
    EXPECT_EQ(first.snapshot().size(), 1u);
    // The server holds a plain pointer to the listener, so it is removed before the local goes out
    // of scope.
    server->removeAddressListener("probe", &probe);
}

TEST_F(OSCServerTest, ParameterHandlerRules) {
    RecordingSource source("src");
    Parameter* gain = source.addDouble(1, 1.0, 0.0, 4.0, 5);
    Parameter* linear = source.addDouble(2, 0.0, 0.0, 100.0, 0);
    Parameter* count = source.addInt(3, 0, 0, 10);
    server->addParameter(gain);
    server->addParameter(linear);
    server->addParameter(count);
    std::vector<std::string> names = server->getMethodNames("/");
    // The three parameters and the two media pool commands, all directly under the root.
    ASSERT_EQ(names.size(), 5u);

    // Calls the handler on this thread, so the value can be read right after it returns.
    auto sendTo = [&](const std::string& leaf, OSCOutArgument argument) {
        OSCPacketBuffer packet = messageTo(("/" + leaf).c_str(), {argument});
        server->handleDatagram(packet.data(), packet.getPacketSize(), nullptr);
    };
    double value = 0;
    // This parameter takes a float as decibels: 10^(-6/20) is about 0.501. For -20000 the result,
    // 10^-1000, is smaller than any double and becomes exactly 0.
    sendTo("d1", OSCOutArgument::ofFloat(-6.0f));
    gain->getValue(value);
    EXPECT_NEAR(value, 0.501, 0.001);
    sendTo("d1", OSCOutArgument::ofFloat(-20000.0f));
    gain->getValue(value);
    EXPECT_EQ(value, 0.0);

    // Beyond the hard range: held to its end, as a file's value is.
    sendTo("d2", OSCOutArgument::ofFloat(150.0f));
    linear->getValue(value);
    EXPECT_EQ(value, 100.0);
    sendTo("d2", OSCOutArgument::ofFloat(42.0f));
    linear->getValue(value);
    EXPECT_EQ(value, 42.0);
    server->setNormalizeIn(true);
    // With normalizing on, a float is a fraction of the range: 0 + 0.5 * (100 - 0) = 50. An
    // integer is not scaled, so the 1 sent next sets 1 and not 100.
    sendTo("d2", OSCOutArgument::ofFloat(0.5f));
    linear->getValue(value);
    EXPECT_EQ(value, 50.0);
    sendTo("d2", OSCOutArgument::ofInt(1));
    linear->getValue(value);
    EXPECT_EQ(value, 1.0);
    server->setNormalizeIn(false);

    // The range ends at 10, so 11 is held to 10 rather than ignored.
    sendTo("i3", OSCOutArgument::ofInt(11));
    int32_t integer = 0;
    count->getValue(integer);
    EXPECT_EQ(integer, 10);
    sendTo("i3", OSCOutArgument::ofInt(4));
    count->getValue(integer);
    EXPECT_EQ(integer, 4);
    // Inside the hard range but outside a narrowed user range: nothing.
    count->setUserMax(6.0);
    // Of the two limits only the hard one clamps: 8 lies within 0 to 10 but above the user maximum
    // of 6, so the 4 stays and does not become 6.
    sendTo("i3", OSCOutArgument::ofInt(8));
    count->getValue(integer);
    EXPECT_EQ(integer, 4);

    // The parameters belong to source, a local that is gone before TearDown destroys the server,
    // so they are taken off while they still exist.
    server->removeParameter(linear);
    EXPECT_EQ(server->getMethodNames("/").size(), 4u);
    server->removeParameter(gain);
    server->removeParameter(count);
}

// A parameter whose deletion stays under way until the test lets it go: a source deletes its
// parameters inside a link edit, so the edit lasts as long.
class LingeringParameter : public Parameter {
public:
    // Holds both flags by reference, so they must outlive the parameter.
    LingeringParameter(ParameterSource* owner, std::atomic<bool>& entered, std::atomic<bool>& release)
        : Parameter(owner, 1, "lingering", 0, true, 0.0, 0.0, 1.0, 0.1, "", 3, 0, ""),
          entered(entered),
          release(release) {}
    // Runs before the base class destructor, so the Parameter part is still whole while this
    // waits. It first reports that the deletion has begun and then spins until the test releases
    // it.
    ~LingeringParameter() override {
        entered.store(true);
        while (!release.load()) std::this_thread::yield();
    }

private:
    std::atomic<bool>& entered;
    std::atomic<bool>& release;
};

// The receive thread carries a value along the links as the audio thread does: not while a link
// edit is under way on another thread, whose link maps it would read half changed.
TEST_F(OSCServerTest, AValueForALinkedParameterWaitsForALinkEditUnderWay) {
    // Two sources joined by a link: a value set on modulation has to arrive at level. Only
    // modulation is registered, so level can change through the link alone.
    RecordingSource source("src");
    Parameter* modulation = source.addDouble(1, 0.0);
    RecordingSource target("tgt");
    Parameter* level = target.addDouble(1, 0.0);
    source.addLinkTarget(1, level);
    server->addParameter(modulation);

    std::atomic<bool> entered{false}, release{false};
    // A plain pointer because the editor thread deletes it. This source has no part in the link
    // above, which shows that the handler waits for any link edit, not just for one on the sources
    // it touches.
    auto* edited = new RecordingSource("edited");
    edited->add(new LingeringParameter(edited, entered, release));
    std::thread editor([edited] { delete edited; });
    while (!entered.load()) std::this_thread::yield();

    OSCPacketBuffer packet = messageTo("/d1", {OSCOutArgument::ofFloat(0.5f)});
    std::atomic<bool> handled{false};
    // Needs a thread of its own, since handleDatagram() is expected to block until the edit is
    // over.
    std::thread receiver([&] {
        server->handleDatagram(packet.data(), packet.getPacketSize(), nullptr);
        handled.store(true);
    });
    // Gives the handler time to run into the edit. However long the sleep takes, the handler must
    // not finish before the release, so a slow machine cannot make the check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Starts from a value the parameter cannot hold, so the 0.0 below must have come from
    // getValue().
    double during = -1.0;
    level->getValue(during);
    EXPECT_FALSE(handled.load());
    EXPECT_EQ(during, 0.0);

    // Must come before the joins: the editor spins until this is set and the receiver waits for
    // the editor, so joining first would never return.
    release.store(true);
    editor.join();
    receiver.join();
    double after = -1.0;
    // The message was delayed and not lost: once the edit is over, 0.5 has gone through the link.
    level->getValue(after);
    EXPECT_EQ(after, 0.5);
    server->removeParameter(modulation);
}

TEST_F(OSCServerTest, StopEndsTheThreadAndRegistrationsAreIgnored) {
    uint16_t port = server->getPort();
    server->stop();
    EXPECT_FALSE(server->isRunning());
    RecordingListener listener;
    // A stopped server refuses the registration, so there is nothing to remove before the listener
    // goes.
    EXPECT_FALSE(server->addAddressListener("x", &listener));
    // The port is free again: a second socket binds it.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Succeeds only because stop() closed the server's socket. It also keeps the port busy for the
    // next step.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A server asked for that busy port runs without a receive thread.
    writeConfigInt("OSC.serverPortPlugin", port);
    server->start();
    // Running and receiving are separate states: when the bind fails, the server stays up without
    // a thread, and only hasReceiveThread() tells.
    EXPECT_TRUE(server->isRunning());
    EXPECT_FALSE(server->hasReceiveThread());
    ::close(fd);
    // The preference still names the same port, which is free again after the close, so this time
    // the bind succeeds.
    server->restart();
    EXPECT_TRUE(server->hasReceiveThread());
}

TEST_F(OSCServerTest, OscsendSetsAParameter) {
    // The external sender is optional, so the test is skipped where the tool is not installed.
    if (::system("command -v oscsend >/dev/null 2>&1") != 0) GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    RecordingSource source("src");
    Parameter* linear = source.addDouble(2, 0.0, 0.0, 100.0, 0);
    server->addParameter(linear);
    RecordingListener probe;
    server->addAddressListener("probe", &probe);
    // The probe is sent only after the first command has succeeded, so its arrival means that /d2
    // was handled. The timeouts keep a stuck tool from blocking the run.
    std::string command = "timeout 10 oscsend 127.0.0.1 " + std::to_string(server->getPort()) + " /d2 f 42 && " +
                          "timeout 10 oscsend 127.0.0.1 " + std::to_string(server->getPort()) + " /probe i 1";
    ASSERT_EQ(::system(command.c_str()), 0);
    ASSERT_TRUE(probe.waitFor(1));
    double value = 0;
    linear->getValue(value);
    // This parameter has no decibel scale and normalizing is off, so 42 arrives as it was sent.
    EXPECT_EQ(value, 42.0);
    server->removeAddressListener("probe", &probe);
    server->removeParameter(linear);
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// Three modules share one name. The # becomes an underscore, the first one registered gets Gain_1,
// and the later ones get the same name with _1 and _2 appended.
TEST_F(OSCServerTest, ModulesGetContainersNamedBySuffixAndRename) {
    DorvelGroup outer(nullptr);
    UnknownDorvel first("com.example.A"), second("com.example.A"), third("com.example.A");
    for (UnknownDorvel* module : {&first, &second, &third}) {
        module->setName("Gain#1");
        module->setParentGroup(&outer);
    }
    Parameter cut(&first, 1, "Cut/Off", 0, true, 0.5, 0.0, 1.0, 0.1, "", 3, 0, "");
    Parameter other(&second, 1, "Cut/Off", 0, true, 0.5, 0.0, 1.0, 0.1, "", 3, 0, "");
    Parameter third1(&third, 1, "Level", 0, true, 0.5, 0.0, 1.0, 0.1, "", 3, 0, "");
    server->addParameter(&cut);
    server->addParameter(&other);
    server->addParameter(&third1);
    EXPECT_EQ(server->getAddress(first.getUID(), "Cut_Off"), "/Gain_1/Cut_Off");
    EXPECT_EQ(server->getAddress(second.getUID(), "Cut_Off"), "/Gain_1_1/Cut_Off");
    EXPECT_EQ(server->getAddress(third.getUID(), "Level"), "/Gain_1_2/Level");

    auto sendFloat = [&](const char* address, float value) {
        OSCPacketBuffer packet = messageTo(address, {OSCOutArgument::ofFloat(value)});
        server->handleDatagram(packet.data(), packet.getPacketSize(), nullptr);
    };
    // The * stands for the container, so one message sets the parameter of both modules that have
    // a Cut_Off. The third module has only a Level and is not touched.
    sendFloat("/*/Cut_Off", 0.25f);
    double value = 0;
    cut.getValue(value);
    EXPECT_EQ(value, 0.25);
    other.getValue(value);
    EXPECT_EQ(value, 0.25);

    // Renaming a module or a parameter moves its address at once, without registering it again,
    // and the old address is not kept as an alias.
    first.setName("Synth Lead");
    EXPECT_EQ(server->getAddress(first.getUID(), "Cut_Off"), "/Synth_Lead/Cut_Off");
    cut.setName("Cutoff");
    EXPECT_EQ(server->getMethodNames(first.getUID()), (std::vector<std::string>{"Cutoff"}));
    sendFloat("/Synth_Lead/Cut_Off", 0.75f);  // the old address reaches nothing
    cut.getValue(value);
    EXPECT_EQ(value, 0.25);
    sendFloat("/Synth_Lead/Cutoff", 0.75f);
    cut.getValue(value);
    EXPECT_EQ(value, 0.75);

    // Takes the whole container away with its parameters, which is why other is not removed one by
    // one below.
    server->removeDorvel(&second);
    EXPECT_TRUE(server->getMethodNames(second.getUID()).empty());
    EXPECT_EQ(server->getAddress(third.getUID(), "Level"), "/Gain_1_2/Level");  // no renaming of the others
    // Parameters and modules are locals, and the server outlives them until TearDown, so what is
    // still registered is removed here.
    server->removeParameter(&cut);
    server->removeParameter(&third1);
    for (UnknownDorvel* module : {&first, &second, &third}) module->setParentGroup(nullptr);
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// Writes down the calls in place of a real pool. The list has no lock, which is enough because the
// commands run on the thread that ticks the queue.
class RecordingPool : public MediaPoolInterface {
public:
    bool load(const std::string& path) override {
        calls.push_back("load " + path);
        return true;
    }
    bool unload(const std::string& path) override {
        calls.push_back("unload " + path);
        return true;
    }
    static std::vector<std::string> calls;
};
std::vector<std::string> RecordingPool::calls;

TEST_F(OSCServerTest, MediaPoolCommandsGoThroughTheMainThreadQueue) {
    // Static, so the lambda can return its address without capturing anything.
    static RecordingPool pool;
    RecordingPool::calls.clear();
    setMediaPoolProvider([]() -> MediaPoolInterface* { return &pool; });
    std::string longPath = "/" + std::string(2999, 'p');
    // An integer or a missing argument is no path, so of these three packets only the unload gets
    // as far as the queue.
    for (const OSCPacketBuffer& packet :
         {messageTo("/mediapool_load", {OSCOutArgument::ofInt(3)}), messageTo("/mediapool_load", {}),
          messageTo("/mediapool_unload", {OSCOutArgument::ofText("/tmp/a.wav")})})
        server->handleDatagram(packet.data(), packet.getPacketSize(), nullptr);
    // Longer than our own packets, as other senders may send it.
    std::string datagram =
        std::string("/mediapool_load\0,s\0\0", 20) + longPath + std::string(4 - longPath.size() % 4, '\0');
    // The address with its NUL takes 16 bytes and the tags 4. The path has 3000 characters, a
    // multiple of four, so it gets four NULs, since a string needs at least one. That makes 3024
    // bytes.
    server->handleDatagram(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(), nullptr);
    EXPECT_TRUE(RecordingPool::calls.empty());  // nothing runs on the receive side
    // Runs the queued commands on this thread. The provider must still be set here, so it is reset
    // only afterwards.
    MainDispatchQueue::instance()->onGuiIdle(0);  // the main thread's tick
    setMediaPoolProvider(nullptr);
    // The commands run in the order they came, and the path of 3000 characters is cut to its first
    // 2046.
    EXPECT_EQ(RecordingPool::calls,
              (std::vector<std::string>{"unload /tmp/a.wav", "load " + longPath.substr(0, 2046)}));
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// A sender's amplitude for a real Gain over loopback, as a text and, for no number, as decibels:
// held to the range or the default, told once however often it comes.
class OSCHeldValuesTest : public OSCServerTest, public ::testing::WithParamInterface<HeldValueCase> {
protected:
    LogCapture log;
    layout::Instance instance;
};

TEST_P(OSCHeldValuesTest, AValueBeyondTheRangeIsHeldAndToldOnce) {
    const HeldValueCase& c = GetParam();
    DorvelGroup outer(nullptr);
    // Made by the factory, as a layout would make it, so the real module's range, default and
    // display apply.
    std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&instance, c.type, "O_gain"));
    ASSERT_NE(module, nullptr);
    module->setName("Level");
    module->setParentGroup(&outer);
    Parameter* amplitude = module->getParameter(0);
    ASSERT_NE(amplitude, nullptr);
    server->addParameter(amplitude);
    const std::string address = server->getAddress(module->getUID(), "Amplitude");
    // Messages go through the socket here, so the probe tells when the last one has been handled.
    RecordingListener probe;
    server->addAddressListener("probe", &probe);

    LoopbackSender sender;
    // Away from the default first, so that a held default shows.
    sender.send(server->getPort(), messageTo(address.c_str(), {OSCOutArgument::ofText("0.25")}));
    for (int i = 0; i < 2; ++i)
        sender.send(server->getPort(), messageTo(address.c_str(), {OSCOutArgument::ofText(c.text)}));
    if (std::string(c.text) == "nan") {
        // Moves the value away from the default once more, so that the NaN sent as a float has to
        // set it again. The log check below still expects one line for both forms.
        sender.send(server->getPort(), messageTo(address.c_str(), {OSCOutArgument::ofText("0.25")}));
        sender.send(server->getPort(), messageTo(address.c_str(), {OSCOutArgument::ofFloat(NAN)}));
    }
    sender.send(server->getPort(), messageTo("/probe", {}));
    ASSERT_TRUE(probe.waitFor(1));

    double value = 0.0;
    amplitude->getValue(value);
    const double expected = c.noNumber ? 0.25 : c.expected;  // no number keeps the value it had
    // Compares the bits, which demands the exact value and tells -0.0 from 0.0, something == would
    // not do.
    EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << value << " for " << c.text;
    // An empty text is the text a number parameter has: the message changes nothing, as any
    // text equal to the parameter's does.
    const bool told = c.held && *c.text != 0;
    std::string shown;
    // Whatever was sent, the text shown to the user must not contain inf or nan.
    module->formatValue(amplitude, shown);
    EXPECT_EQ(shown.find("inf"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("nan"), std::string::npos) << shown;
    // The value was sent at least twice, so a count of one shows that repeats are not logged
    // again.
    EXPECT_EQ(heldLinesNaming(log.texts("E:"), module->getUID()), told ? 1u : 0u)
        << ::testing::PrintToString(log.texts("E:"));

    server->removeAddressListener("probe", &probe);
    server->removeParameter(amplitude);
    module->setParentGroup(nullptr);
}

// Runs the test once for each amplitude in the shared case list and names it after the case.
INSTANTIATE_TEST_SUITE_P(Amplitudes, OSCHeldValuesTest, ::testing::ValuesIn(heldAmplitudeCases()),
                         heldValueCaseName);

// Numbers over loopback beyond the range follow the rule of a file's: decibels and integers are
// held to the edge (infinities too) and set, NaN sets the default, a choice between two entries
// takes one, and a number beyond the user range leaves the value, each with the line.
TEST_F(OSCHeldValuesTest, NumbersBeyondTheRangeAreHeldAsAFilesAre) {
    // Uses the fixture without a parameter, so GetParam() must not be called in this test.
    const float infinity = std::numeric_limits<float>::infinity();
    // Each row gives a module type, its first parameter, the number sent and the value expected
    // afterwards. Gain takes 20 and 1000 as decibels and stops at its upper end, whether float or
    // integer. Operator runs from 0 to 11, so 12 and 20 give 11 and -5 gives 0. Between entries
    // 3.7 gives 4, while 2.5 and 6.5 give 2 and 6. The Counter rows expect 5, the value set just
    // before, because that number is refused and not clamped.
    const struct {
        const char* type;
        const char* parameter;
        OSCOutArgument argument;
        double expected;
    } cases[] = {
        {"com.quorel.Gain", "Amplitude", OSCOutArgument::ofFloat(20.0f), plusTenDecibels},
        {"com.quorel.Gain", "Amplitude", OSCOutArgument::ofInt(1000), plusTenDecibels},
        {"com.quorel.Gain", "Amplitude", OSCOutArgument::ofFloat(infinity), plusTenDecibels},
        {"com.quorel.Gain", "Amplitude", OSCOutArgument::ofFloat(NAN), 1.0},
        {"com.quorel.LogicGate", "Operator", OSCOutArgument::ofInt(20), 11.0},
        {"com.quorel.LogicGate", "Operator", OSCOutArgument::ofInt(-5), 0.0},
        {"com.quorel.LogicGate", "Operator", OSCOutArgument::ofInt(12), 11.0},
        {"com.quorel.LogicGate", "Operator", OSCOutArgument::ofFloat(-infinity), 0.0},
        {"com.quorel.LogicGate", "Operator", OSCOutArgument::ofFloat(NAN), 0.0},
        // Between two entries of a choice: the entry the module reads, with the line.
        {"com.quorel.LogicGate", "Operator", OSCOutArgument::ofFloat(2.5f), 2.0},
        {"com.quorel.BiquadFilter", "Filter Type", OSCOutArgument::ofFloat(2.5f), 2.0},
        {"com.quorel.Oscillator", "Wave Type", OSCOutArgument::ofFloat(3.7f), 4.0},
        {"com.quorel.AudioSwitcher", "Active Output", OSCOutArgument::ofFloat(2.5f), 2.0},
        {"com.quorel.SyncCreator", "Time signature numerator", OSCOutArgument::ofFloat(6.5f), 6.0},
        // Inside the hard range but beyond the user range: the value stays, with the line.
        {"com.quorel.Counter", "Min Value", OSCOutArgument::ofFloat(1e10f), 5.0},
        {"com.quorel.Counter", "Min Value", OSCOutArgument::ofInt(-2000000), 5.0},
    };
    DorvelGroup outer(nullptr);
    LoopbackSender sender;
    RecordingListener probe;
    server->addAddressListener("probe", &probe);
    // One probe listener serves all rows and keeps its lines, so each round waits for one more
    // than the last.
    size_t probes = 0;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " case " + std::to_string(index));
        // A new uid for each row keeps the log lines apart. With a shared one, a line from an
        // earlier row would be counted again.
        const std::string uid = "N_" + std::to_string(index++);
        std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&instance, c.type, uid));
        ASSERT_NE(module, nullptr);
        module->setName("Numbers" + uid);
        module->setParentGroup(&outer);
        Parameter* parameter = module->getParameter(0);
        ASSERT_NE(parameter, nullptr);
        server->addParameter(parameter);
        // Names in the table are written as the module has them, and the address needs the
        // replaced form: Filter Type becomes Filter_Type.
        const std::string address = server->getAddress(module->getUID(), replaceOSCNameCharacters(c.parameter));
        // Away from the default first, so that a held default shows.
        const OSCOutArgument away =
            std::string(c.type) == "com.quorel.Gain" ? OSCOutArgument::ofText("0.25") : OSCOutArgument::ofInt(5);
        // This value must lie inside the parameter's range, since a log line for it would upset
        // the count of one below.
        sender.send(server->getPort(), messageTo(address.c_str(), {away}));
        sender.send(server->getPort(), messageTo(address.c_str(), {c.argument}));
        sender.send(server->getPort(), messageTo("/probe", {}));
        ASSERT_TRUE(probe.waitFor(++probes));
        double value = -1.0;
        parameter->getValue(value);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(heldLinesNaming(log.texts("E:"), uid, c.parameter), 1u) << ::testing::PrintToString(log.texts("E:"));
        // The module is deleted at the end of this round while the server runs on, so its
        // parameter is removed first.
        server->removeParameter(parameter);
        module->setParentGroup(nullptr);
    }
    server->removeAddressListener("probe", &probe);
}

}  // namespace
}  // namespace quorel::test
