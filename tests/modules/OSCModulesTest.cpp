// The OSC extractor, creator and MIDI modules: frames and their timing, conversions and formats,
// messages sent to a loopback server, and each type through the registry and a layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Preferences.h"
#include "modules/osc/OSCCreator.h"
#include "modules/osc/OSCExtractor.h"
#include "modules/osc/OSCMIDI.h"
#include "osc/OSCClient.h"
#include "osc/OSCServer.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

using test::harness::blockLength;
using test::harness::floatArgument;
using test::harness::intArgument;
using test::harness::Opened;
using test::harness::stringArgument;

// An instance whose post-clock listeners the test ticks by hand.
class ClockedContext : public test::FakeContext {
public:
    // Raw pointers in registration order; the context owns none of them, so a module has to remove
    // itself before it is destroyed.
    std::vector<ClockListener*> postListeners;
    void addPostClockListener(ClockListener* listener) override { postListeners.push_back(listener); }
    // Takes out one entry per call and answers false for a listener that was not registered.
    bool removePostClockListener(ClockListener* listener) override {
        auto found = std::find(postListeners.begin(), postListeners.end(), listener);
        if (found == postListeners.end()) return false;
        postListeners.erase(found);
        return true;
    }
    // Walks the live vector, so a listener must not register or remove one during its tick: that
    // would invalidate the iteration.
    void tick(int64_t cycle) {
        for (ClockListener* listener : postListeners) listener->clockTick(cycle, ClockListener::postClockPhase);
    }
};

class OSCModulesTest : public ::testing::Test {
protected:
    test::ScopedPreferences prefs;
    // Modules keep working against this object. Tests hold them in locals, which are gone before
    // the fixture and its context are.
    ClockedContext context;
    DSPInfo settings{44100, static_cast<int32_t>(blockLength), 512, 2, 0, false};
    // Counts samples, not blocks: tick() moves it by blockLength.
    int64_t cycle = 0;

    // Parameter changes reach the client through the providers, as in the plug-in.
    void SetUp() override { installOSCServices(); }
    // Runs after the test body, so the modules held in its locals have been destroyed before the
    // client and the server go.
    void TearDown() override {
        OSCClient::destroy();
        OSCServer::destroy();
    }
    // The context is set before init so that anything the module registers while initialising
    // lands in the ClockedContext. The check is an EXPECT because gtest's ASSERT macros need a
    // function returning void.
    template <class M, class... A>
    std::unique_ptr<Opened<M>> make(A... arguments) {
        auto module = std::make_unique<Opened<M>>(arguments...);
        module->setContext(&context);
        EXPECT_TRUE(module->init(&context, &settings));
        return module;
    }
    template <class M>
    void setAddress(M& module, const std::string& address) {
        test::harness::changeAs(module, osc::idAddress, address);
        module.handleCommand("OSCE_setAddress", "");  // what the instance's event queue runs
    }
    // A client sending to the receiver, the module exported to it.
    OSCClient* exportTo(Dorvel& module, const test::LoopbackReceiver& receiver) {
        return exportTo(module, receiver.port);
    }
    // The module made the client when it was initialised: it reads the list again.
    OSCClient* exportTo(Dorvel& module, int32_t port) {
        // The order matters: the old client goes first, then the list is written, and the next
        // instance() call builds a client from it.
        OSCClient::destroy();
        writeConfigString("OSC.servers", "1;peer;127.0.0.1;" + std::to_string(port) + ";");
        writeConfigInt("OSC.client", 1);
        // The pointer belongs to the singleton and dies with destroy(). To export a second module,
        // call addExport on this client; a second exportTo would replace the client.
        OSCClient* client = OSCClient::instance();
        EXPECT_TRUE(client->addExport(module.getUID(), 1));
        return client;
    }
    // A source whose sample outputs carry the given blocks and whose discrete outputs the events.
    std::unique_ptr<test::TestModule> source(uint32_t samples, uint32_t discrete = 0) {
        // Two of the counts vary: the second is the number of sample outputs, the last the number
        // of discrete outputs.
        auto module = std::make_unique<test::TestModule>(test::PortCounts{0, samples, 0, 0, 0, 0, 0, 0, 0, discrete});
        EXPECT_TRUE(module->init(&context, &settings));
        // The callback reads blocks and events through the fixture each time it runs, so a test
        // can change them between ticks without making a new source.
        module->onProcess = [this](test::TestModule& m) {
            // Bounded by what the test supplied, not by the ports: there must be no more signals
            // than outputs, and none longer than a block.
            for (size_t i = 0; i < blocks.size(); ++i) std::copy(blocks[i].begin(), blocks[i].end(), m.out(uint32_t(i)));
            for (size_t i = 0; i < events.size(); ++i) m.discreteOut(uint32_t(i)) = events[i];
        };
        return module;
    }
    void tick() {
        // The cycle moves before the listeners run, so the first tick carries blockLength, not 0,
        // and no two ticks repeat a cycle.
        cycle += blockLength;
        context.tick(cycle);
    }
    std::vector<test::harness::Signal> blocks;
    std::vector<std::vector<DiscreteEvent>> events;
};

// Lists, in rising order, the samples that are exactly 1.0. A block starting 0, 0, 1, 0, 1 gives
// {2, 4}.
std::vector<size_t> triggerSamples(const std::vector<double>& trigger) {
    std::vector<size_t> at;
    for (size_t s = 0; s < trigger.size(); ++s)
        if (trigger[s] == 1.0) at.push_back(s);
    return at;
}

TEST_F(OSCModulesTest, ExtractorHoldsFramesOnePerSampleWithTriggers) {
    // Two value outputs at 0 and 1; the trigger comes out at index 2.
    auto extractor = make<OSCExtractor>(2u, 0);
    setAddress(*extractor, "x");
    // The message waits in the module until the next process call, which places it at sample 0.
    extractor->executeCommand("/x", {intArgument(1), floatArgument(2.5f)});
    extractor->process();
    EXPECT_EQ(extractor->out(0, blockLength), std::vector<double>(blockLength, 1.0));
    EXPECT_EQ(extractor->out(1, blockLength), std::vector<double>(blockLength, 2.5));
    EXPECT_EQ(triggerSamples(extractor->out(2, blockLength)), (std::vector<size_t>{0}));
    extractor->process();  // the values stay, the trigger is gone
    EXPECT_EQ(extractor->out(1, 3), (std::vector<double>{2.5, 2.5, 2.5}));
    EXPECT_TRUE(triggerSamples(extractor->out(2, blockLength)).empty());

    // Three messages between two blocks take samples 0, 1 and 2. Output 0 then reads 10, 20, 30
    // and holds 30 to the end of the block.
    for (float v : {10.0f, 20.0f, 30.0f}) extractor->executeCommand("/x", {floatArgument(v)});
    extractor->process();
    EXPECT_EQ(triggerSamples(extractor->out(2, blockLength)), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(extractor->out(0, 4), (std::vector<double>{10, 20, 30, 30}));
    EXPECT_EQ(extractor->out(1, 1), (std::vector<double>{0.0}));  // a message fills what it has

    // With distinct triggers each message takes two samples, so the trigger drops back between
    // them: samples 0, 2, 4 where it was 0, 1, 2.
    test::harness::change(*extractor, OSCExtractorBase::idForceDistinct, 1.0);
    for (float v : {1.0f, 2.0f, 3.0f}) extractor->executeCommand("/x", {floatArgument(v)});
    extractor->process();
    EXPECT_EQ(triggerSamples(extractor->out(2, blockLength)), (std::vector<size_t>{0, 2, 4}));

    // More messages than samples: the rest from the start of the next block, each once.
    for (size_t i = 0; i < blockLength / 2 + 3; ++i) extractor->executeCommand("/x", {floatArgument(float(i))});
    extractor->process();
    EXPECT_EQ(triggerSamples(extractor->out(2, blockLength)).size(), blockLength / 2);
    EXPECT_EQ(extractor->out(0, blockLength).back(), double(blockLength / 2 - 1));
    // The block ended on a gap after its last trigger... the next block delivers the remaining three.
    extractor->process();
    std::vector<size_t> next = triggerSamples(extractor->out(2, blockLength));
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(extractor->out(0, blockLength).back(), double(blockLength / 2 + 2));
}

TEST_F(OSCModulesTest, ExtractorConversions) {
    // The plain extractor passes over strings without using up an output: "x", 5, "y", 7 fills
    // outputs 0 and 1 with 5 and 7, and output 2 stays at 0.
    auto plain = make<OSCExtractor>(3u, 0);
    setAddress(*plain, "a");
    plain->executeCommand("/a", {stringArgument("x"), intArgument(5), stringArgument("y"), intArgument(7)});
    plain->process();
    EXPECT_EQ(plain->out(0, 1).front(), 5.0);
    EXPECT_EQ(plain->out(1, 1).front(), 7.0);
    EXPECT_EQ(plain->out(2, 1).front(), 0.0);

    struct Case {
        // Goes to parameter 2, which chooses how the first argument is converted.
        int32_t type;
        // Goes to parameter 3: a scan format for types 1 and 2, a semicolon list for type 3.
        std::string value;
        OSCArgument argument;
        double expected;
    };
    // Type 0 passes numbers and turns text into 0. Types 1 and 2 read a float or an integer out of
    // a text, and give 0 when the text does not fit the format or, as type 2 shows, the argument
    // is a number. Type 3 gives the index in the list, counting empty entries: up 0, down 1, the
    // empty one 2, left 3, and -1 for no match.
    const std::vector<Case> cases = {
        {0, "", stringArgument("x"), 0.0},           {0, "", intArgument(5), 5.0},
        {1, "val=%f", stringArgument("val=0.25"), 0.25}, {1, "val=%f", stringArgument("0.25"), 0.0},
        {1, "val=%lf", stringArgument("val=0.5"), 0.5},  {2, "n%d", stringArgument("n42"), 42.0},
        {2, "n%d", floatArgument(3.0f), 0.0},
        {3, " up;down;;left; ", stringArgument("left"), 3.0}, {3, " up;down;;left; ", stringArgument(""), 2.0},
        {3, " up;down;;left; ", stringArgument("right"), -1.0},
        // Formats that would read more than one value, write memory or take a string are not applied.
        {1, "%f %f", stringArgument("1 2"), 0.0},    {1, "%s", stringArgument("abc"), 0.0},
        {2, "%n%d", stringArgument("5"), 0.0},        {2, "%*d%d", stringArgument("1 2"), 0.0},
        {2, "%ld", stringArgument("5"), 0.0},         {1, "%[0-9]", stringArgument("5"), 0.0},
    };
    for (const Case& c : cases) {
        // A new extractor for each case, so an expected 0 cannot be hidden by a value held from
        // the case before.
        auto second = make<OSCExtractor2>(1u, 0);
        setAddress(*second, "b");
        test::harness::change(*second, 2, double(c.type));
        test::harness::changeAs(*second, 3, c.value);
        second->executeCommand("/b", {c.argument});
        second->process();
        EXPECT_EQ(second->out(0, 1).front(), c.expected) << c.type << " " << c.value;
    }
    // Unlike the plain form, this one keeps arguments in position: the string takes output 0 as 0,
    // and 5 lands on output 1.
    auto two = make<OSCExtractor2>(2u, 0);
    setAddress(*two, "c");
    two->executeCommand("/c", {stringArgument("x"), intArgument(5)});
    two->process();
    EXPECT_EQ(two->out(0, 1).front(), 0.0);
    EXPECT_EQ(two->out(1, 1).front(), 5.0);
}

TEST_F(OSCModulesTest, DiscreteExtractorEventsAndTheAddress) {
    // Eight value outputs, 0 to 7, in the discrete form; output 8 carries one trigger event per
    // message.
    auto extractor = make<OSCExtractor>(8u, 1);
    // The leading slash is dropped from the listening address, so "/foo" and "foo" name the same
    // place.
    setAddress(*extractor, "/foo");
    EXPECT_EQ(extractor->listeningAddress(), "foo");
    extractor->executeCommand("/foo/bar", {intArgument(9)});  // not data
    extractor->executeCommand("/foo", {intArgument(1)});
    // More arguments than outputs: the first eight are used, the other four are ignored. Output 7
    // gets a single event, since the one-argument message before makes none there.
    std::vector<OSCArgument> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(intArgument(i));
    extractor->executeCommand("/foo", twelve);
    extractor->runEvents();
    ASSERT_EQ(extractor->eventsOut(0).size(), 2u);
    EXPECT_EQ(extractor->eventsOut(0)[0].sampleOffset, 0u);
    EXPECT_EQ(extractor->eventsOut(0)[1].sampleOffset, 1u);
    EXPECT_EQ(extractor->eventsOut(7).size(), 1u);
    EXPECT_EQ(extractor->eventsOut(7)[0].value, 7.0);
    EXPECT_EQ(extractor->eventsOut(8).size(), 2u);

    // A block of two samples. The discrete form does not carry messages over: the five are all
    // delivered now, with offsets held to the last sample, so 0, 1, 1, 1, 1.
    DSPInfo tiny{44100, 2, 512, 2, 0, false};
    ASSERT_TRUE(extractor->setDSPInfo(&tiny));
    for (int i = 0; i < 5; ++i) extractor->executeCommand("/foo", {intArgument(i)});
    extractor->runEvents();
    std::vector<uint32_t> offsets;
    for (const DiscreteEvent& event : extractor->eventsOut(8)) offsets.push_back(event.sampleOffset);
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1, 1, 1, 1}));

    // "address_set" over OSC moves the listener; an empty address listens nowhere.
    extractor->executeCommand("/OSC_Extractor/address_set", {stringArgument("bar")});
    // The command arrives at the module's own name, not at its listening address, and writes the
    // parameter. The listening address is checked after the queued command has run.
    EXPECT_EQ(extractor->getParameter(osc::idAddress)->getStringValue(), "bar");
    extractor->handleCommand("OSCE_setAddress", "");
    EXPECT_EQ(extractor->listeningAddress(), "bar");
    setAddress(*extractor, "");
    extractor->executeCommand("/bar", {intArgument(1)});
    extractor->runEvents();
    EXPECT_TRUE(extractor->eventsOut(8).empty());
}

TEST_F(OSCModulesTest, FramesWaitingWhileStoppedAreBounded) {
    auto extractor = make<OSCExtractor>(1u, 0);
    setAddress(*extractor, "q");
    // Ten messages past the limit push out values 0 to 9, so ten are counted as dropped and the
    // first sample of the block is 10.
    const size_t sent = OSCExtractorBase::maxQueuedFrames + 10;
    for (size_t i = 0; i < sent; ++i) extractor->executeCommand("/q", {intArgument(int32_t(i))});
    EXPECT_EQ(extractor->droppedFrames(), 10u);
    extractor->process();
    EXPECT_EQ(extractor->out(0, 1).front(), 10.0);  // the oldest went
}

TEST_F(OSCModulesTest, ExtractorListensThroughTheServer) {
    // Written before the server is first asked for.
    writeConfigInt("OSC.serverPortPlugin", 0);
    installOSCServices();
    OSCServer* server = OSCServer::instance();
    server->start();
    auto extractor = make<OSCExtractor>(2u, 0);
    setAddress(*extractor, "synth/freq");
    OSCPacketBuffer packet;
    // The time tag asks for immediate execution, so the message is not held back for a later time.
    packet.openBundle(OSCTimeTag::immediately());
    OSCOutArgument arguments[] = {OSCOutArgument::ofFloat(440.0f), OSCOutArgument::ofInt(3)};
    // In OSC a ? matches any one character, so this pattern would match synth/freq. The extractor
    // must still leave its outputs at 0.
    packet.writeMessage("/synth/fr?q", arguments, 2);
    packet.closeBundle();
    // The datagram is handed over directly instead of through a socket. The message has reached
    // the module when the call returns, which is why process can follow at once.
    server->handleDatagram(packet.data(), packet.getPacketSize(), nullptr);
    extractor->process();
    EXPECT_EQ(extractor->out(0, 1).front(), 0.0);  // a pattern is not the module's own address
    // A fresh buffer, so the second packet does not carry the pattern message again.
    packet = OSCPacketBuffer();
    packet.openBundle(OSCTimeTag::immediately());
    packet.writeMessage("/synth/freq", arguments, 2);
    packet.closeBundle();
    server->handleDatagram(packet.data(), packet.getPacketSize(), nullptr);
    extractor->process();
    EXPECT_EQ(extractor->out(0, 1).front(), 440.0);
    EXPECT_EQ(extractor->out(1, 1).front(), 3.0);
    extractor.reset();  // leaves the server
    // No child is left at the root, so the "synth" node made on the way to "freq" has gone as
    // well.
    EXPECT_TRUE(server->getChildNodes("/").empty());
}

TEST_F(OSCModulesTest, CreatorSendsOneMessagePerTrigger) {
    test::LoopbackReceiver receiver;
    // Three value inputs, 0 to 2, with the trigger at input 3.
    auto creator = make<OSCCreator>(3u, 0);
    auto feed = source(4);
    // Input 2 stays without a cable, and the messages below carry no argument for it.
    for (uint32_t k : {0u, 1u, 3u}) test::link(*feed, k, *creator, k);
    test::harness::changeAs(*creator, osc::idAddress, std::string("synth/freq"));
    // Exported after the address is set. Parameter changes of an exported module are sent too, and
    // one made here earlier would be the first message received.
    exportTo(*creator, receiver);
    blocks.assign(4, test::harness::Signal(blockLength, 0.0));
    // The values differ from 0 at sample 10 alone, so the message proves they are read at the
    // sample of the trigger.
    blocks[0][10] = 2.9;
    blocks[1][10] = -2.9;
    blocks[3][10] = 1.0;
    blocks[3][20] = 0.5;
    tick();
    EXPECT_EQ(test::decodedOSC(receiver.next()), "/synth/freq 2.900000 -2.900000");
    // Forcing integers cuts towards zero: 2.9 becomes 2 and -2.9 becomes -2, where rounding would
    // give 3 and -3.
    test::harness::change(*creator, OSCCreator::idForceInt, 1.0);
    EXPECT_EQ(test::decodedOSC(receiver.next()), "/OSC_Creator/Force_int_parameters 1");  // exported: its changes go too
    tick();
    EXPECT_EQ(test::decodedOSC(receiver.next()), "/synth/freq 2 -2");
    EXPECT_TRUE(receiver.next(100).empty());  // 0.5 is no trigger

    creator->setMode(Dorvel::modeMute, false);
    tick();
    EXPECT_TRUE(receiver.next(100).empty());
    creator->setMode(Dorvel::modeProcessing, false);
    test::harness::changeAs(*creator, osc::idAddress, std::string());
    // Takes the message about the address change itself off the receiver, so the silence checked
    // next is that of the trigger.
    receiver.next();
    tick();
    EXPECT_TRUE(receiver.next(100).empty());
    // An address that already starts with a slash is sent as it is; "synth/freq" above had one put
    // in front.
    test::harness::changeAs(*creator, osc::idAddress, std::string("/abs"));
    receiver.next();
    // Without its cable input 0 leaves the message altogether; it is not sent as 0. Integers are
    // still forced, hence -2.
    test::unlink(*feed, 0, *creator, 0);
    tick();
    EXPECT_EQ(test::decodedOSC(receiver.next()), "/abs -2");  // only the connected input
    // The feed is declared after the creator and so destroyed first; the cables are taken off
    // while both still exist.
    for (uint32_t k : {1u, 3u}) test::unlink(*feed, k, *creator, k);
}

TEST_F(OSCModulesTest, Creator2ArgumentsAndItsParameterCommand) {
    test::LoopbackReceiver receiver;
    // Four value inputs, 0 to 3, with the trigger at input 4.
    auto creator = make<OSCCreator2>(4u, 0);
    auto feed = source(5);
    for (uint32_t k : {0u, 1u, 2u, 4u}) test::link(*feed, k, *creator, k);
    test::harness::changeAs(*creator, osc::idAddress, std::string("c"));
    // Position 1 formats a float, 2 indexes a list, 3 has a bad format, 4 (no cable) is a text.
    const std::vector<std::pair<int32_t, std::string>> positions = {
        {3, "freq %.2f"}, {5, "low;mid;high"}, {3, "%s"}, {2, "fixed"}};
    for (size_t k = 0; k < positions.size(); ++k) {
        // Position k, counted from 0, has its type at parameter 2k + 1 and its text at 2k + 2: the
        // first position uses 1 and 2, the fourth 7 and 8.
        test::harness::change(*creator, int32_t(2 * k + 1), double(positions[k].first));
        test::harness::changeAs(*creator, int32_t(2 * k + 2), positions[k].second);
    }
    exportTo(*creator, receiver);
    blocks.assign(5, test::harness::Signal(blockLength, 0.0));
    blocks[0].assign(blockLength, 440.0);
    // Cut to index 1, which picks "mid" from low;mid;high. The third position is connected, but
    // its format is refused, so it adds no argument.
    blocks[1].assign(blockLength, 1.7);
    // The trigger stays in the block, so each later tick sends one more message.
    blocks[4][0] = 1.0;
    tick();
    EXPECT_EQ(test::decodedOSC(receiver.next()), "/c freq 440.00 mid fixed");
    // Index 3 lies past the last entry, 2: the argument is left out and the rest of the message
    // still goes.
    blocks[1].assign(blockLength, 3.0);
    tick();
    EXPECT_EQ(test::decodedOSC(receiver.next()), "/c freq 440.00 fixed");

    struct Case {
        std::vector<OSCArgument> arguments;
        std::string value;
    };
    // The first argument is the position, counted from 1, and must be an integer from 1 to 4; the
    // second is the new text, with numbers written out. The order matters: the last three cases
    // are refused and must leave the "a;b" set by the third.
    for (const Case& c : std::vector<Case>{{{intArgument(2), floatArgument(0.5f)}, "0.500000"},
                                           {{intArgument(2), intArgument(7)}, "7"},
                                           {{intArgument(2), stringArgument("a;b")}, "a;b"},
                                           {{floatArgument(2.0f), intArgument(9)}, "a;b"},
                                           {{intArgument(5), intArgument(9)}, "a;b"},
                                           {{intArgument(2)}, "a;b"}}) {
        creator->executeCommand("/OSC_Creator/osc_parameter_set", c.arguments);
        // Parameter 4 is the text of position 2.
        EXPECT_EQ(creator->getParameter(4)->getStringValue(), c.value);
    }
    for (uint32_t k : {0u, 1u, 2u, 4u}) test::unlink(*feed, k, *creator, k);
}

TEST_F(OSCModulesTest, DiscreteCreatorsFireOnValuesFromOneToTwo) {
    test::LoopbackReceiver receiver;
    // Eight value inputs, 0 to 7; input 8 takes the trigger events.
    auto creator = make<OSCCreator>(8u, 1);
    auto second = make<OSCCreator2>(8u, 1);
    auto feed = source(0, 9);
    for (uint32_t k : {0u, 1u, 8u}) {
        test::link(*feed, k, *creator, k);
        test::link(*feed, k, *second, k);
    }
    test::harness::changeAs(*creator, osc::idAddress, std::string("one"));
    test::harness::changeAs(*second, osc::idAddress, std::string("two"));
    // Parameters 3 and 4 are the type and the text of position 2.
    test::harness::change(*second, 3, 2.0);  // position 2: a text
    test::harness::changeAs(*second, 4, std::string("label"));
    exportTo(*creator, receiver);
    // Added to the client exportTo made; both modules have to send through the same one.
    OSCClient::instance()->addExport(second->getUID(), 1);
    events.assign(9, {});
    // The value arrives at sample 0 and the trigger at sample 1: the message takes the latest
    // value received.
    events[0] = {DiscreteEvent::makeValue(0, 0.25)};
    // A trigger is a value from 1 up to but not including 2. Of 1.5, 2.0 and 0.9 the first alone
    // fires, so each creator sends once.
    events[8] = {DiscreteEvent::makeValue(1, 1.5), DiscreteEvent::makeValue(2, 2.0), DiscreteEvent::makeValue(3, 0.9)};
    tick();
    // Input 2 never had an event: the first form leaves it out, the second still sends its text.
    std::vector<std::string> got = {test::decodedOSC(receiver.next()), test::decodedOSC(receiver.next())};
    // Sorted so that the test does not depend on which of the two creators ticks first.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"/one 0.250000", "/two 0.250000 label"}));
    EXPECT_TRUE(receiver.next(100).empty());
    for (uint32_t k : {0u, 1u, 8u}) {
        test::unlink(*feed, k, *creator, k);
        test::unlink(*feed, k, *second, k);
    }
}

TEST_F(OSCModulesTest, OSCMIDISendsItsInputAndOutputsWhatArrives) {
    test::LoopbackReceiver receiver;
    auto midi = make<OSCMIDI>();
    exportTo(*midi, receiver);
    midi->applyName("Keys");  // what the instance does with a rename: the address follows
    midi->start();
    MIDIEvent note = test::noteOn(0, 60, 100);
    // 0x90 is 144, the first argument of the messages expected below.
    note.status = 0x90;
    midi->midiIn(0) = {note, note};
    midi->midiIn(0)[1].data1 = 62;
    // Sending is tied to the cycle: input is sent once per cycle number, so it has to change
    // before the module sends again.
    midi->setCycle(64);
    midi->process();
    EXPECT_EQ(test::decodedOSC(receiver.next()), "/Keys/MIDI 144 60 100 0.000000");
    EXPECT_EQ(test::decodedOSC(receiver.next()), "/Keys/MIDI 144 62 100 0.000000");
    midi->process();  // the same cycle is never sent twice
    EXPECT_TRUE(receiver.next(100).empty());
    // Without the detune the message ends after the two data bytes: three arguments where there
    // were four.
    test::harness::change(*midi, OSCMIDI::idSendDetune, 0.0);
    receiver.next();  // the parameter change itself
    midi->setCycle(128);
    midi->midiIn(0).resize(1);
    midi->process();
    EXPECT_EQ(test::decodedOSC(receiver.next()), "/Keys/MIDI 144 60 100");

    struct Case {
        std::vector<OSCArgument> arguments;
        bool makesEvent;
        uint8_t status;
        float detune;
    };
    // Three or four arguments make an event; two or five do not. The status keeps its low eight
    // bits, so 400 gives 400 - 256 = 144. A fourth argument counts as detune when it is a float;
    // the integer 3 is passed over and the detune stays 0.
    for (const Case& c : std::vector<Case>{
             {{intArgument(144), intArgument(60), intArgument(100)}, true, 144, 0.0f},
             {{intArgument(400), intArgument(60), intArgument(100), floatArgument(25.5f)}, true, 144, 25.5f},
             {{intArgument(144), intArgument(60), intArgument(100), intArgument(3)}, true, 144, 0.0f},
             {{intArgument(144), intArgument(60)}, false, 0, 0.0f},
             {{intArgument(1), intArgument(2), intArgument(3), intArgument(4), intArgument(5)}, false, 0, 0.0f}}) {
        midi->executeCommand("/Keys/MIDI", c.arguments);
        // Emptied so that the size checked below counts this message's event alone.
        midi->midiOut(0).clear();
        midi->midiIn(0).clear();
        // The cycle is still 128 here: the limit of once per cycle holds for sending, not for
        // putting out what arrived.
        midi->process();
        ASSERT_EQ(midi->midiOut(0).size(), c.makesEvent ? 1u : 0u);
        if (!c.makesEvent) continue;
        EXPECT_EQ(midi->midiOut(0)[0].status, c.status);
        EXPECT_EQ(midi->midiOut(0)[0].sampleOffset, 0);
        EXPECT_EQ(midi->midiOut(0)[0].detune, c.detune);
    }
    // A message that arrives after stop is not put out by a later process call.
    midi->stop();
    midi->executeCommand("/Keys/MIDI", {intArgument(144), intArgument(60), intArgument(100)});
    midi->midiOut(0).clear();
    midi->process();
    EXPECT_TRUE(midi->midiOut(0).empty());
}

TEST_F(OSCModulesTest, OscdumpReceivesCreatorMessages) {
    if (!test::haveProgram("oscdump")) GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    int32_t port = test::freeLoopbackPort();
    test::OscDump dump(port);
    // Stops here if the program did not come up, since no line could arrive.
    ASSERT_TRUE(dump.running());
    auto creator = make<OSCCreator>(1u, 0);
    auto feed = source(2);
    test::link(*feed, 0, *creator, 0);
    test::link(*feed, 1, *creator, 1);
    test::harness::changeAs(*creator, osc::idAddress, std::string("light/dim"));
    exportTo(*creator, port);
    // A constant value and a single trigger at sample 3, so one line is expected.
    blocks = {test::harness::Signal(blockLength, 0.75), test::harness::pulseAt(blockLength, 3)};
    tick();
    std::vector<std::string> lines = dump.lines(1);
    ASSERT_EQ(lines.size(), 1u);
    // Searched for inside the line, as oscdump may print more around it; 0.75 also matches a
    // longer form such as 0.750000.
    EXPECT_NE(lines[0].find("/light/dim f 0.75"), std::string::npos) << lines[0];
    test::unlink(*feed, 0, *creator, 0);
    test::unlink(*feed, 1, *creator, 1);
}

TEST_F(OSCModulesTest, EveryTypeComesFromTheRegistryAndSurvivesALayout) {
    // One trip serves all the types below. The pairs are parameter ids with the values to set.
    test::harness::RoundTrip trip;
    test::harness::roundTrip(trip, "com.quorel.OSCExtractor_4", {{OSCExtractorBase::idForceDistinct, 1.0}});
    test::harness::roundTrip(trip, "com.quorel.OSCExtractor2", {{2, 3.0}, {16, 1.0}});
    test::harness::roundTrip(trip, "com.quorel.discrete.OSCExtractor", {});
    test::harness::roundTrip(trip, "com.quorel.discrete.OSCExtractor2", {{4, 2.0}});
    test::harness::roundTrip(trip, "com.quorel.OSCCreator_128", {{OSCCreator::idForceInt, 1.0}});
    // Parameter 63 is 2 * 31 + 1, the type of position 32, the last one of this form.
    test::harness::roundTrip(trip, "com.quorel.OSCCreator2_32", {{63, 5.0}});
    test::harness::roundTrip(trip, "com.quorel.discrete.OSCCreator", {});
    test::harness::roundTrip(trip, "com.quorel.discrete.OSCCreator2", {{1, 4.0}});
    Dorvel* midi = test::harness::roundTrip(trip, "com.quorel.OSCMIDI", {{OSCMIDI::idSendDetune, 0.0}});
    ASSERT_NE(midi, nullptr);
    // Text parameters do not fit the numeric pairs, so they are set in a callback. The semicolon
    // and the leading slash must come back as they were written.
    Dorvel* text = trip.run("com.quorel.OSCCreator2_2", [](Dorvel& module) {
        test::harness::changeAs(module, osc::idAddress, std::string("/a/b"));
        test::harness::changeAs(module, 4, std::string("x;y"));
    });
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getParameter(osc::idAddress)->getStringValue(), "/a/b");
    EXPECT_EQ(text->getParameter(4)->getStringValue(), "x;y");
}

}  // namespace
}  // namespace quorel
