// The hosted Audio Unit module with our own test units: buses and pins, processing, the host
// callbacks, parameters both ways, and the notes-off rules.

#include <gtest/gtest.h>

#include "core/Parameter.h"
#include "tests/hosting/AUTestSupport.h"
#include "tests/hosting/PluginWatchSupport.h"

namespace quorel::test {
namespace {

// Drives Audio Units through their host module, using test units whose own fields can be read, so
// both ends of a call can be compared. Tests open an AUModule by type id from the fixture's
// factory, set input pins or parameters, call process() and then look at output pins, the unit or
// the shared auTestRecord(). Log lines and parameter events need pump(), the idle side, before
// they are checked. Ports lends member pointers to the pin and MIDI arrays that can be applied to
// any Dorvel object. The record outlives one module, so tests clear the lists they compare whole.
struct Ports : Dorvel {
    static constexpr auto sampleIns = &Ports::sampleInputs;
    static constexpr auto midiIns = &Ports::midiInputs;
    static constexpr auto midiOuts = &Ports::midiOutputs;
    static constexpr auto sampleOuts = &Ports::m_sampleOut;
};

class AUModuleTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for every test, so the factory and its log start fresh.
    // Modules are locals of the test bodies and are destroyed before the factory they came from.
    AUScanned scan;
};

TEST_F(AUModuleTest, BusesBecomePins) {
    // The last two arguments are the input and output channel counts; they pick one configuration
    // of the unit and here give two pins on each side.
    AUModule pass(*scan.factory, AUScanned::typeOf("aufx", "Dpas", 2, 2));
    ASSERT_TRUE(pass.opened);
    EXPECT_EQ(pass.module->getPortCount(portInput, portSample), 2u);
    EXPECT_EQ(pass.module->getPortCount(portOutput, portSample), 2u);
    EXPECT_EQ(pass.module->getPortCount(portInput, portMIDI), 0u);
    EXPECT_EQ(pass.unit()->inputFormat(0).mChannelsPerFrame, 2u);
    EXPECT_EQ(pass.unit()->hostIdentifierName(), "com.quorel.dorvel");
    pass.module->applyName("Pass 7");
    EXPECT_EQ(pass.unit()->contextName(), "Pass 7");

    // Three output buses of two channels: pins 0-1, 2-3 and 4-5.
    AUModule buses(*scan.factory, AUScanned::typeOf("aufx", "Dmbs", 0, 2));
    ASSERT_TRUE(buses.opened);
    ASSERT_EQ(buses.module->getPortCount(portOutput, portSample), 6u);
    buses.module->process();
    Dorvel& m = *buses.module;
    // Integer division turns a pin into its bus: pins 0 and 1 expect 0.1, pins 2 and 3 expect 0.2,
    // pins 4 and 5 expect 0.3. A swapped or shifted bus would show at once.
    for (uint32_t pin = 0; pin < 6; ++pin) EXPECT_FLOAT_EQ((m.*Ports::sampleOuts)[pin][5], 0.1f * (pin / 2 + 1)) << pin;

    // The synth: a MIDI input, its latency on a pin of its own and its MIDI output's name.
    AUModule synth(*scan.factory, AUScanned::typeOf("aumu", "Dsyn", 0, 2));
    ASSERT_TRUE(synth.opened);
    EXPECT_EQ(synth.module->getPortCount(portInput, portMIDI), 1u);
    // Two audio channels plus the latency pin. The MIDI output is not counted here, but in the
    // combined port list it follows the sample pins, at index 3.
    ASSERT_EQ(synth.module->getPortCount(portOutput, portSample), 3u);
    EXPECT_EQ(synth.module->getPorts(portOutput)[2].name, "Latency in samples");
    EXPECT_EQ(synth.module->getPorts(portOutput)[3].name, "Notes Out");
    synth.module->process();
    // The latency is a fraction of samples and must not be rounded. Index 63 is the end of the
    // 64-sample block, so the pin has to be filled to its last sample.
    EXPECT_DOUBLE_EQ((*synth.module.*Ports::sampleOuts)[2][63], 44.1);

    AUModule arp(*scan.factory, AUScanned::typeOf("aumi", "Dmid", 0, 0));
    ASSERT_TRUE(arp.opened);
    EXPECT_EQ(arp.module->getPortCount(portInput, portMIDI), 1u);
    EXPECT_EQ(arp.module->getPortCount(portOutput, portSample), 0u);
    // A unit with no audio output at all must still get through a block; there is no pin to
    // compare.
    arp.module->process();
}

TEST_F(AUModuleTest, AProcessCallThatHangsIsNamedOnceByTheIdleSideWhileItHangs) {
    AUModule pass(*scan.factory, AUScanned::typeOf("aufx", "Dpas", 2, 2));
    ASSERT_TRUE(pass.opened);
    DorvelAU& m = *pass.module;
    m.start();
    pass.unit()->hangMilliseconds.store(hangMilliseconds());
    // The block and the idle call are handed over as two separate functions, because the report
    // must come from the idle side while process() has not returned yet. One line is expected
    // however long the hang lasts.
    const HangSeen seen = watchHangingBlock(scan.log, m.getName(), [&] { m.process(); }, [&] { m.onNonGuiIdle(); });
    EXPECT_TRUE(seen.namedWhileHanging);
    EXPECT_EQ(seen.lines, 1u);
    m.stop();
}

TEST_F(AUModuleTest, EntryLinesComeBeforeTheOpenStateAndCloseCallsInOrder) {
    std::string name;
    {
        AUModule pass(*scan.factory, AUScanned::typeOf("aufx", "Dpas", 2, 2));
        ASSERT_TRUE(pass.opened);
        // The name is copied because the module is gone by the time the log is read. The inner
        // scope ends first so that the destructor's "close" entry is part of the list.
        name = pass.module->getName();
        pass.module->start();
        pass.module->preSave();
        pass.module->postLoad();
        pass.module->stop();
    }
    // A unit has no file: its component codes stand for the path.
    EXPECT_EQ(enteredCalls(scan.log, name, "aufx Dpas Dtst", {"Dorvel compress ClassInfo"}),
              (std::vector<std::string>{"open", "resume", "resume", "get state", "(answered)", "set state", "close"}));
}

// The pins hold plain pointers to these vectors, so the vectors must live as long as the blocks
// that read them. 0.25 and -0.5 are exact as floats, so the trip through the unit's 32-bit buffers
// loses nothing and exact comparison works.
TEST_F(AUModuleTest, ProcessingRendersEveryBlockWithTheInputsAndTheTimeStamp) {
    AUModule pass(*scan.factory, AUScanned::typeOf("aufx", "Dpas", 2, 2));
    ASSERT_TRUE(pass.opened);
    Dorvel& m = *pass.module;
    std::vector<double> left(64, 0.25), right(64, -0.5);
    (m.*Ports::sampleIns)[0] = left.data();
    (m.*Ports::sampleIns)[1] = right.data();
    // The times are compared as a whole list, so entries left by earlier renders have to go first.
    auTestRecord().sampleTimes.clear();
    pass.module->process();
    // Without cables the unit's input is flagged silent.
    EXPECT_EQ(auTestRecord().lastInputFlags, kAudioUnitRenderAction_OutputIsSilence);
    // Connecting pin 0 alone is enough to clear the silence flag for the whole two-channel bus;
    // pin 1 stays without a cable and its -0.5 still arrives.
    pass.module->channelConnectionOperation(portInput, 0, 0);
    pass.module->process();
    EXPECT_EQ(auTestRecord().lastInputFlags, 0u);
    EXPECT_DOUBLE_EQ((m.*Ports::sampleOuts)[0][10], 0.25);
    EXPECT_DOUBLE_EQ((m.*Ports::sampleOuts)[1][63], -0.5);
    // The time stamp counts samples, not blocks: the first render starts at 0 and the second one
    // block of 64 later.
    EXPECT_EQ(auTestRecord().sampleTimes, (std::vector<double>{0.0, 64.0}));
}

TEST_F(AUModuleTest, ANulledBufferGivesZerosAndOneLogLineUntilStart) {
    AUModule null(*scan.factory, AUScanned::typeOf("aufx", "Dnul", 2, 2));
    ASSERT_TRUE(null.opened);
    Dorvel& m = *null.module;
    std::vector<double> input(64, 0.5);
    (m.*Ports::sampleIns)[0] = input.data();
    (m.*Ports::sampleIns)[1] = input.data();
    void* first = nullptr;
    for (int block = 0; block < 3; ++block) {
        // The input pins carry 0.5 on both channels, so a zero on output 1 comes from the nulled
        // buffer and not from silent input.
        null.module->process();
        // The pointer the unit nulled is the module's own memory again at the next render.
        if (block == 0) first = null.unit()->receivedBuffer1;
        // For block 0 this compares the pointer with itself; the check matters in blocks 1 and 2,
        // where a module that kept the unit's null pointer would hand over something else.
        EXPECT_EQ(null.unit()->receivedBuffer1, first) << block;
        // Each block hands the unit our memory again: channel 0 keeps its sound.
        EXPECT_DOUBLE_EQ((m.*Ports::sampleOuts)[0][3], 0.5) << block;
        EXPECT_DOUBLE_EQ((m.*Ports::sampleOuts)[1][3], 0.0) << block;
        // Pumping after every block gives a repeated message the chance to reach the log, so the
        // count below would catch one line per block.
        null.pump();
    }
    // Counts over the whole log, which is not cleared in between, so the later result is a running
    // total.
    auto count = [&] {
        int n = 0;
        for (const std::string& line : scan.log.texts())
            if (line.find("Null Buffer 0.1 is 0") != std::string::npos) ++n;
        return n;
    };
    EXPECT_EQ(count(), 1);
    // Starting again re-arms the message: the next nulled buffer adds a second line, and the total
    // goes from 1 to 2.
    null.module->start();
    null.module->process();
    null.pump();
    EXPECT_EQ(count(), 2);
}

TEST_F(AUModuleTest, AUnitThatFailsToInitialiseIsReportedAndDisposed) {
    // The set-up function gives the unit one 2-in, 2-out configuration and makes its
    // initialisation answer with an error, so the unit can be listed and created but not opened.
    static const AudioComponent once = registerAUTestUnit(auTestCodes("aufx", "Dnoa"), "Dorvel Tests: Locked", [](AUTestUnit& u) {
        u.channelTable = {{2, 2}};
        u.initializeStatus = kAudioUnitErr_Unauthorized;
    });
    (void)once;  // once per process: tests may repeat
    // The fixture's factory was built before this unit was registered, so it has to update its
    // list before the type id can be found.
    scan.factory->internalUpdate();
    // Other units may exist, so the test compares with this count instead of with zero.
    const int before = AUTestUnit::alive.load();
    {
        AUModule locked(*scan.factory, AUScanned::typeOf("aufx", "Dnoa", 2, 2));
        EXPECT_FALSE(locked.opened);
        EXPECT_FALSE(locked.module->isActive());
        // A failed initialisation leaves an inactive module that still owns its unit. The unit is
        // released when the module is destroyed at the end of the scope, which brings the count
        // back.
        EXPECT_EQ(AUTestUnit::alive.load(), before + 1);
    }
    EXPECT_EQ(AUTestUnit::alive.load(), before);
    EXPECT_TRUE(logged(scan.log, "Locked failed to load because it is not authorized"));
}

TEST_F(AUModuleTest, TheRenderInputIsBoundedByTheListTheUnitHands) {
    AUModule pass(*scan.factory, AUScanned::typeOf("aufx", "Dpas", 2, 2));
    ASSERT_TRUE(pass.opened);
    Dorvel& m = *pass.module;
    std::vector<double> input(64, 0.75);
    (m.*Ports::sampleIns)[0] = input.data();
    (m.*Ports::sampleIns)[1] = input.data();
    // One buffer for a two-channel bus, 16 bytes of room, and a request beyond the block.
    std::vector<float> room(8, -1.0f);
    // The list claims 16 bytes, room for 4 floats, while the vector holds 8 and the request asks
    // for 4096 frames. The smallest limit has to win: index 3 gets the input and index 4 keeps its
    // -1 marker.
    AudioBufferList list{1, {{1, 16, room.data()}}};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(DorvelAU::renderInputCallback(&m, &flags, nullptr, 0, 4096, &list), noErr);
    EXPECT_EQ(room[3], 0.75f);
    EXPECT_EQ(room[4], -1.0f);
    // A buffer without memory is passed over, and the callback still reports success.
    AudioBufferList empty{1, {{1, 4096, nullptr}}};
    EXPECT_EQ(DorvelAU::renderInputCallback(&m, &flags, nullptr, 0, 64, &empty), noErr);
    EXPECT_EQ(DorvelAU::renderInputCallback(&m, &flags, nullptr, 7, 64, &list), noErr);  // no such bus
}

TEST_F(AUModuleTest, StopAndBypassSendNotesOffBeforeTheNextEvents) {
    AUModule synth(*scan.factory, AUScanned::typeOf("aumu", "Dsyn", 0, 2));
    ASSERT_TRUE(synth.opened);
    Dorvel& m = *synth.module;
    // Cleared before stop() so that the list holds what the restart and the next block send, and
    // nothing older.
    auTestRecord().midi.clear();
    synth.module->stop();
    synth.module->start();
    MIDIEvent on;
    on.status = 0x90;
    on.data1 = 60;
    on.data2 = 100;
    on.sampleOffset = 5;
    (m.*Ports::midiIns)[0] = {on};
    synth.module->process();
    const auto& midi = auTestRecord().midi;
    // 16 channels with two messages each make 32, and the note-on is the 33rd.
    ASSERT_EQ(midi.size(), 33u);
    for (uint32_t c = 0; c < 16; ++c) {
        // Controller 123 is All Notes Off and 120 is All Sound Off. Both go out at offset 0 on
        // every channel, ahead of the new note at offset 5, so they cannot cut it off.
        EXPECT_EQ(midi[2 * c], (std::array<uint32_t, 4>{0xB0 + c, 123, 0, 0}));
        EXPECT_EQ(midi[2 * c + 1], (std::array<uint32_t, 4>{0xB0 + c, 120, 0, 0}));
    }
    EXPECT_EQ(midi[32], (std::array<uint32_t, 4>{0x90, 60, 100, 5}));
    // Sample 20 lies after the note's start at offset 5, so the note must be sounding there.
    EXPECT_GT(std::abs((m.*Ports::sampleOuts)[0][20]), 0.0);

    // Bypass with the switch on queues the notes-off; with it off nothing.
    Parameter* mode = synth.module->getParameter(Dorvel::idMode);
    ASSERT_NE(mode, nullptr);
    mode->setValue(2);
    synth.module->parameterChanged(Dorvel::idMode, mode);
    EXPECT_TRUE(synth.module->notesOffPending());
    (m.*Ports::midiIns)[0].clear();
    // One block empties the queue. The MIDI input was cleared first, or the same note-on would be
    // played again.
    synth.module->process();
    EXPECT_FALSE(synth.module->notesOffPending());
    Parameter* notesOff = synth.module->getParameter(DorvelAU::idSendNotesOff);
    notesOff->setValue(false);
    synth.module->parameterChanged(DorvelAU::idSendNotesOff, notesOff);
    // The mode still holds 2, so this repeats the earlier bypass notification and differs in the
    // switch alone.
    synth.module->parameterChanged(Dorvel::idMode, mode);
    EXPECT_FALSE(synth.module->notesOffPending());
}

TEST_F(AUModuleTest, HostCallbacksAnswerWithoutASyncSourceAndAnnounceTheModule) {
    AUModule synth(*scan.factory, AUScanned::typeOf("aumu", "Dsyn", 0, 2));
    ASSERT_TRUE(synth.opened);
    // The flag is still off after opening; it is raised further down, once the unit has asked for
    // the beat and the idle side has run.
    EXPECT_FALSE(synth.module->hasFlags(Dorvel::flagFollowsSync));
    synth.unit()->sendMIDI = true;
    synth.module->process();
    EXPECT_EQ(auTestRecord().beat, 0.0);
    EXPECT_EQ(auTestRecord().tempo, 120.0);
    // The packet 90 3C 64 F8: a note-on and a clock byte with empty data bytes.
    const auto& out = (*synth.module.*Ports::midiOuts)[0];
    // Three bytes form the note-on and F8 is a complete one-byte message, so four bytes give two
    // events, both stemming from one packet.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].status, 0x90);
    EXPECT_EQ(out[0].data1, 0x3C);
    EXPECT_EQ(out[0].data2, 0x64);
    EXPECT_EQ(out[0].sampleOffset, 7);
    EXPECT_EQ(out[1].status, 0xF8);
    EXPECT_EQ(out[1].data1, 0);
    // The variables start with values other than the expected answers, so a callback that wrote
    // nothing would fail the checks on the first three.
    uint32_t samples = 1;
    float numerator = 0;
    uint32_t denominator = 0;
    double downBeat = 1;
    EXPECT_EQ(DorvelAU::getMusicalTimeLocation(synth.module.get(), &samples, &numerator, &denominator, &downBeat), noErr);
    EXPECT_EQ(samples, 0u);
    EXPECT_EQ(numerator, 4.0f);
    EXPECT_EQ(denominator, 4u);
    // Every output pointer may be null; without a sync source the answer is an error code the unit
    // can handle, not made-up transport data.
    EXPECT_EQ(DorvelAU::getTransportState(synth.module.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              kAudioUnitErr_CannotDoInCurrentContext);
    EXPECT_EQ(DorvelAU::getBeatAndTempo(nullptr, nullptr, nullptr), paramErr);
    EXPECT_EQ(DorvelAU::midiOutputCallback(synth.module.get(), nullptr, 1, nullptr), paramErr);
    // The idle side makes the module syncable and tells the instance.
    synth.context.events.clear();
    synth.pump();
    EXPECT_TRUE(synth.module->hasFlags(Dorvel::flagFollowsSync));
    bool told = false;
    for (const auto& event : synth.context.events)
        told = told || (event.kind == InstanceEvent::moduleCommand &&
                        std::string(event.record.payload.texts.text1) == "DOR_syncable_state_change");
    EXPECT_TRUE(told);
}

TEST_F(AUModuleTest, ParametersAreMirroredBothWays) {
    AUModule pass(*scan.factory, AUScanned::typeOf("aufx", "Dpas", 2, 2));
    ASSERT_TRUE(pass.opened);
    DorvelAU& m = *pass.module;
    // Module ids count from 0 in the order of the unit's parameter list and are not the unit's own
    // ids.
    Parameter* gain = m.getParameter(0);
    Parameter* mode = m.getParameter(1);
    Parameter* delay = m.getParameter(2);
    Parameter* hidden = m.getParameter(3);
    Parameter* bypass = m.getParameter(4);
    ASSERT_TRUE(gain && mode && delay && hidden && bypass);
    EXPECT_EQ(gain->getName(), "Gain");
    EXPECT_EQ(mode->getChoices(), (std::vector<std::string>{"Soft", "Medium", "Hard"}));
    EXPECT_EQ(mode->getCurve(), Parameter::curveIntegerSteps);
    EXPECT_EQ(delay->getUnit(), "ms");
    EXPECT_FALSE(hidden->isListed());
    EXPECT_TRUE(gain->isListed());
    EXPECT_EQ(bypass->getHardMax(), 1.0);
    std::string text;
    // The value is an index from 0 into the choices, so 2 means "Hard".
    mode->setValue(2.0);
    m.parameterChanged(1, mode);
    m.formatValue(mode, text);
    EXPECT_EQ(text, "Hard");

    // Module to unit, not echoed back; unit to module through the listener.
    gain->setValue(0.5);
    m.parameterChanged(0, gain);
    EXPECT_FLOAT_EQ(pass.unit()->findParameter(0, kAudioUnitScope_Global, 0)->value.load(), 0.5f);
    // The pump returns the number of events delivered. Zero shows that the module's own change
    // does not come back to it as a change made by the unit.
    EXPECT_EQ(AUEventListenerPump(m.getEventListener(), true), 0);
    pass.unit()->setParameter(2, kAudioUnitScope_Global, 0, 250.0f);
    // Setting the value in the unit and announcing it are separate steps; the listener acts on the
    // announcement, and pump() delivers it.
    pass.unit()->notifyParameterChanged(2, kAudioUnitScope_Global, 0);
    pass.pump();
    double value = 0;
    delay->getValue(value);
    EXPECT_DOUBLE_EQ(value, 250.0);

    // The same AU id in two scopes reaches its own parameter; a part parameter takes its clump.
    AUModule scopes(*scan.factory, AUScanned::typeOf("aumu", "Dscp", 0, 2));
    ASSERT_TRUE(scopes.opened);
    // The lookup takes scope, element and AU id together, and a negative result means no match. Id
    // 7 exists in both the global and the output scope, so the id alone would mix up the two
    // parameters.
    const int32_t volume = scopes.module->moduleIdOf(kAudioUnitScope_Global, 0, 7);
    const int32_t send = scopes.module->moduleIdOf(kAudioUnitScope_Output, 0, 7);
    const int32_t cutoff = scopes.module->moduleIdOf(kAudioUnitScope_Part, 0, 9);
    ASSERT_TRUE(volume >= 0 && send >= 0 && cutoff >= 0);
    EXPECT_NE(volume, send);
    EXPECT_EQ(scopes.module->getParameter(cutoff)->getName(), "Filter : Cutoff");
    scopes.unit()->setParameter(7, kAudioUnitScope_Output, 0, 0.75f);
    scopes.unit()->notifyParameterChanged(7, kAudioUnitScope_Output, 0);
    scopes.pump();
    scopes.module->getParameter(send)->getValue(value);
    EXPECT_DOUBLE_EQ(value, 0.75);
    scopes.module->getParameter(volume)->getValue(value);
    // The global parameter with the same AU id must keep its 0.8. That number is not exact as a
    // float, so it is compared in float precision.
    EXPECT_FLOAT_EQ(static_cast<float>(value), 0.8f);
}

TEST_F(AUModuleTest, AParameterListChangeRebuildsFromIdZero) {
    AUModule pass(*scan.factory, AUScanned::typeOf("aufx", "Dpas", 2, 2));
    ASSERT_TRUE(pass.opened);
    // A reference to the unit's own list, so removing an entry changes what the unit reports when
    // it is asked again.
    auto& defs = pass.unit()->parameters;
    defs.pop_front();  // "Gain" goes
    pass.unit()->notifyPropertyChanged(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0);
    pass.pump();
    // Parameters are fetched anew after the rebuild. Five entries became four, so ids run from 0
    // to 3: "Mode" moves from 1 to 0 and id 4 no longer exists.
    ASSERT_NE(pass.module->getParameter(0), nullptr);
    EXPECT_EQ(pass.module->getParameter(0)->getName(), "Mode");
    EXPECT_EQ(pass.module->getParameter(4), nullptr);
    EXPECT_TRUE(logged(scan.log, "kAudioUnitProperty_ParameterList has changed for 0,0"));
}

}  // namespace
}  // namespace quorel::test
