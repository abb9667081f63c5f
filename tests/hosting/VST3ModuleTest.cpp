// The VST3 module over our test plug-ins: loading, buses and ports, parameters and their unit
// names, MIDI assignments, the preset list, block processing, state in the layout, preset files,
// the controller's callbacks and the failure paths.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "engine/DeviceManager.h"
#include "hosting/vst3/DorvelVST3.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/engine/DeviceTestSupport.h"
#include "tests/hosting/PluginWatchSupport.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/support/ScopedPreferences.h"

#include <fstream>

namespace quorel::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class Hosted : public DorvelVST3 {
public:
    using DorvelVST3::DorvelVST3;
    void feed(uint32_t port, double value) {
        std::fill(m_sampleIn[port], m_sampleIn[port] + dspInfo->blockSize, value);
        sampleInputs[port] = m_sampleIn[port];
    }
    const double* out(uint32_t port) { return m_sampleOut[port]; }
    double* in(uint32_t port) { return m_sampleIn[port]; }
    std::vector<MIDIEvent>& midiIn(uint32_t port) { return midiInputs[port]; }
    std::vector<MIDIEvent>& midiOut(uint32_t port) { return midiOutputs[port]; }
    uint32_t sampleIns() const { return numSampleIn; }
    uint32_t sampleOuts() const { return numSampleOut; }
    uint32_t midiIns() const { return numMidiIn; }
    uint32_t midiOuts() const { return numMidiOut; }
    std::string outputName(uint32_t index) const {
        for (const ChannelInfo& port : outputPorts)
            if (port.kind == portSample && port.indexInKind == index) return port.name;
        return "";
    }
    void clearMIDI() {
        for (auto& list : midiInputs) list.clear();
        for (auto& list : midiOutputs) list.clear();
    }
};

struct Rig {
    explicit Rig(const std::string& kind, int number, const std::string& vendor = "Dorvel Tests")
        : folder({kind}), probe(probeOf(kind)),
          module(std::make_unique<Hosted>(testClassId(number), "Test VST3 " + kind, vendor, folder.bundle(kind))) {
        probe = TestVST3Probe{};
        probe.latency = number == 2 ? 100000 : number == 3 ? 3 : number == 4 ? 64 : 0;
    }
    bool load() { return module->init(&context, &settings); }
    ScopedPreferences preferences;
    LogCapture log;
    VST3Folder folder;
    TestVST3Probe& probe;
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    std::unique_ptr<Hosted> module;

    bool logged(const std::string& text) const {
        const auto lines = log.texts();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

double valueOf(Parameter* parameter) {
    double value = -1.0;
    if (parameter != nullptr) parameter->getValue(value);
    return value;
}

MIDIEvent midi(uint8_t status, uint8_t d1, uint8_t d2, int32_t offset) {
    MIDIEvent event;
    event.status = status;
    event.data1 = d1;
    event.data2 = d2;
    event.sampleOffset = offset;
    return event;
}

TEST(VST3Module, LoadsPortsParametersMapsAndPresets) {
    Rig rig("Effect", 1);
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    ASSERT_TRUE(m.isLoaded());
    EXPECT_FALSE(m.controllerIsComponent());
    EXPECT_EQ(m.sampleIns(), 2u);
    EXPECT_EQ(m.sampleOuts(), 2u);  // no latency: no extra output
    EXPECT_EQ(m.midiIns(), 1u);
    EXPECT_EQ(rig.probe.connectCalls, 2);
    EXPECT_EQ(rig.probe.messagesReceived, 1);  // the component's message through our host objects
    EXPECT_EQ(rig.probe.controllerSetComponentState, 1);
    // Parameters named with their unit path; normalized range; steps.
    Parameter* gain = m.getParameter(0);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getName(), "Synth - Filter - Gain");
    EXPECT_EQ(m.getParameter(1)->getName(), "Synth - Cutoff");
    EXPECT_EQ(m.getParameter(2)->getName(), "Program");
    EXPECT_EQ(m.programChangeParameter(), m.getParameter(2));
    EXPECT_FALSE(m.getParameter(3)->isListed());  // read-only, not automatable
    // MIDI assignments: CC 7 of channel 2 on port 0, pitch bend of every channel, program change.
    EXPECT_EQ(m.ccToParam().at(DorvelVST3::midiKey(0, 2, 7)), 0);
    EXPECT_EQ(m.ccToParam().size(), 1u);
    EXPECT_EQ(m.pbToParam().size(), 16u);
    EXPECT_EQ(m.cpToParam().at(DorvelVST3::midiKey(0, 0)), 99);
    EXPECT_TRUE(rig.logged("NEW PARAMETER : 99 for CP of channel 0 on bus 0"));
    EXPECT_EQ(m.pcToParam().at(DorvelVST3::midiKey(0, 5)), 2);
    // Programs of the root unit's list come first, then preset files.
    ASSERT_EQ(m.presetNames().size(), 3u);
    EXPECT_EQ(m.presetNames().at(1), "Bright");
    Parameter* presets = m.getParameter(Dorvel::idPresetNumber);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->getChoices().size(), 3u);
    EXPECT_TRUE(rig.logged("m_ccToParam count : 1"));
}

TEST(VST3Module, BlocksCarryAudioNotesParametersAndContext) {
    Rig rig("Effect", 1);
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    m.start();
    EXPECT_EQ(rig.probe.lastSetup.symbolicSampleSize, kSample64);
    EXPECT_EQ(rig.probe.lastSetup.maxSamplesPerBlock, 64);
    m.feed(0, 0.25);
    m.feed(1, -0.5);
    // Notes at 5 on port 0 after a note-on of velocity 0 at 3; CC 7 = 127 on channel 2; pitch bend 8192/16383.
    m.midiIn(0) = {midi(0x90, 60, 100, 5), midi(0x90, 61, 0, 3), midi(0xB2, 7, 127, 9), midi(0xE0, 0, 64, 4),
                   midi(0xF8, 0, 0, 0)};
    m.process();
    EXPECT_EQ(rig.probe.processCalls, 1);
    EXPECT_EQ(rig.probe.numSamples, 64);
    EXPECT_EQ(rig.probe.symbolicSampleSize, kSample64);
    ASSERT_EQ(rig.probe.eventCount, 2);
    EXPECT_EQ(rig.probe.events[0].type, kNoteOffEvent);
    EXPECT_EQ(rig.probe.events[0].sampleOffset, 3);
    EXPECT_EQ(rig.probe.events[0].noteOff.velocity, 0.0f);
    EXPECT_EQ(rig.probe.events[1].type, kNoteOnEvent);
    EXPECT_EQ(rig.probe.events[1].noteOn.velocity, 100.0f * 0.0078740157f);
    EXPECT_EQ(rig.probe.events[1].flags, kIsLive);
    ASSERT_EQ(rig.probe.changeCount, 2);
    bool sawGain = false, sawBend = false;
    for (int i = 0; i < rig.probe.changeCount; ++i) {
        const auto& c = rig.probe.changes[i];
        if (c.id == 0) sawGain = c.offset == 9 && c.value == static_cast<double>(127.0f * 0.0078740157f);
        if (c.id == 1) sawBend = c.offset == 4 && c.value == 8192.0 / 16383.0;
    }
    EXPECT_TRUE(sawGain && sawBend);
    // Without a sync source: tempo 120, 4/4, the three valid flags.
    EXPECT_EQ(rig.probe.context.tempo, 120.0);
    EXPECT_EQ(rig.probe.context.timeSigNumerator, 4);
    EXPECT_EQ(rig.probe.context.state, uint32(ProcessContext::kSystemTimeValid | ProcessContext::kTempoValid |
                                              ProcessContext::kTimeSigValid));
    EXPECT_EQ(rig.probe.context.sampleRate, 44100.0);
    // The output is the input times 2 x gain, gain now ~1.0 from the controller change.
    EXPECT_NEAR(m.out(0)[10], 0.25 * 2.0 * rig.probe.gain, 1e-12);
    // The plug-in's output value waits for the GUI tick, which hands it to the controller.
    EXPECT_NEAR(m.pendingControllerValues().at(3), rig.probe.gain / 2.0, 1e-12);
    m.onGuiIdle(0);
    EXPECT_TRUE(m.pendingControllerValues().empty());
    EXPECT_NEAR(m.controller()->getParamNormalized(3), rig.probe.gain / 2.0, 1e-12);

    // 300 notes: the first 256 in offset order reach the plug-in.
    m.clearMIDI();
    for (int i = 0; i < 300; ++i) m.midiIn(0).push_back(midi(0x90, 60, 1, 299 - i));
    m.process();
    EXPECT_EQ(rig.probe.eventCount, 256);
    EXPECT_EQ(rig.probe.events[0].sampleOffset, 0);
    EXPECT_EQ(rig.probe.events[255].sampleOffset, 255);

    // A module parameter change reaches the processor at offset 0 of the next block and the
    // controller at the next tick, the second of two values only.
    m.clearMIDI();
    m.getParameter(1)->setValue(0.125);
    m.parameterChanged(1, m.getParameter(1));
    m.getParameter(1)->setValue(0.375);
    m.parameterChanged(1, m.getParameter(1));
    ASSERT_EQ(m.stagedChanges().size(), 1u);
    EXPECT_EQ(m.stagedChanges()[0].value, 0.375);
    EXPECT_EQ(m.pendingControllerValues().at(1), 0.375);
    m.process();
    EXPECT_EQ(rig.probe.cutoff, 0.375);
    EXPECT_TRUE(m.stagedChanges().empty());

    // A new process level reaches the plug-in at the next idle beat, not in the block.
    rig.settings.offline = 1;
    const int32_t setups = rig.probe.setupCalls;
    m.setOffline();
    m.process();
    EXPECT_EQ(rig.probe.processMode, kRealtime);
    EXPECT_EQ(rig.probe.setupCalls, setups);
    rig.context.notifyNonGuiIdleListeners();
    m.process();
    EXPECT_EQ(rig.probe.processMode, kOffline);
    EXPECT_EQ(rig.probe.lastSetup.processMode, kOffline);
    EXPECT_EQ(rig.probe.setupCalls, setups + 1);
    m.stop();
    EXPECT_GE(rig.probe.setProcessingFalse, 1);
}

TEST(VST3Module, ASyncSourceThatPlaysAndLoopsFillsTheContext) {
    Rig rig("Effect", 1);
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    struct Source : SyncSource {
        std::string getSyncSourceUID() override { return "source"; }
    } source;
    TransportInfo& transport = source.getTransportInfo();
    transport.playing = 1;
    transport.cycleActive = 1;
    transport.tempo = 96.0;
    transport.samplePos = 4410.7;
    transport.ppqPos = 2.5;
    transport.cycleStartPos = 4.0;
    transport.cycleEndPos = 8.0;
    m.setSyncSource(&source);
    source.addListener(&m);
    source.broadcastSyncInfo();
    m.start();
    m.process();
    const ProcessContext& context = rig.probe.context;
    for (uint32 flag : {ProcessContext::kPlaying, ProcessContext::kBarPositionValid, ProcessContext::kCycleActive,
                        ProcessContext::kCycleValid, ProcessContext::kProjectTimeMusicValid, ProcessContext::kClockValid})
        EXPECT_NE(context.state & flag, 0u) << flag;
    EXPECT_EQ(context.state & ProcessContext::kContTimeValid, 0u);
    EXPECT_EQ(context.tempo, 96.0);
    EXPECT_EQ(context.projectTimeSamples, 4410);
    EXPECT_EQ(context.projectTimeMusic, 2.5);
    EXPECT_EQ(context.cycleEndMusic, 8.0);
    m.setSyncSource(nullptr);
    source.removeListener(&m);
}

// Without a sync source the project time is the engine instance's running sample count: 0, one
// block, two blocks, never the count times the block size.
TEST(VST3Module, WithoutASyncSourceTheProjectTimeIsTheRunningSampleCount) {
    ScopedPreferences preferences;
    LogCapture log;
    VST3Folder folder({"Effect"});
    probeOf("Effect") = TestVST3Probe{};
    FakeInstance instance(64);
    Hosted m(testClassId(1), "Test VST3 Effect", "Dorvel Tests", folder.bundle("Effect"));
    ASSERT_TRUE(m.init(&instance, instance.getDSPInfo()));
    DeviceManager& devices = *DeviceManager::instance();
    devices.addInstance(&instance);
    m.start();
    std::vector<int64_t> seen;
    for (int block = 0; block < 12; ++block) {
        devices.beginProcessBlock(&instance);
        m.process();
        seen.push_back(probeOf("Effect").context.projectTimeSamples);
        devices.endProcessBlock(&instance);
    }
    devices.removeInstance(&instance);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 64);
    EXPECT_EQ(seen[11], 704);
    EXPECT_EQ(probeOf("Effect").context.continousTimeSamples, 0);
}

TEST(VST3Module, OutputNotesBecomeMIDIWithinTheBlock) {
    Rig rig("Synth", 2);
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    EXPECT_EQ(m.sampleIns(), 0u);
    EXPECT_EQ(m.midiOuts(), 1u);
    EXPECT_EQ(m.sampleOuts(), 3u);  // stereo and the latency output
    EXPECT_EQ(m.out(2)[0], 0.0);
    m.start();
    // The instrument echoes its notes: velocity 127 comes back as 127, an offset at the block's
    // end is held inside the block, a pressure event keeps its value.
    m.midiIn(0) = {midi(0x91, 64, 127, 10), midi(0xA1, 64, 64, 64), midi(0x81, 64, 0, 70)};
    m.process();
    ASSERT_EQ(m.midiOut(0).size(), 3u);
    EXPECT_EQ(m.midiOut(0)[0].status, 0x91);
    EXPECT_EQ(m.midiOut(0)[0].data2, 127);
    EXPECT_EQ(m.midiOut(0)[0].sampleOffset, 10);
    EXPECT_EQ(m.midiOut(0)[1].status, 0xA1);
    EXPECT_EQ(m.midiOut(0)[1].data2, 64);
    EXPECT_EQ(m.midiOut(0)[1].sampleOffset, 63);
    EXPECT_EQ(m.midiOut(0)[2].status, 0x81);
    EXPECT_EQ(m.out(2)[0], 100000.0);
}

TEST(VST3Module, FailedBusKeepsItsPlaceAndLatenciesAreSamples) {
    {
        Rig rig("Buses", 4);
        ASSERT_TRUE(rig.load());
        Hosted& m = *rig.module;
        // Bus 0 mono and bus 2 stereo; bus 1 failed its query and has no ports.
        EXPECT_EQ(m.sampleIns(), 3u);
        EXPECT_EQ(m.audioInputBuses().size(), 2u);
        EXPECT_EQ(m.audioInputBuses().at(2), (std::pair<uint32_t, uint32_t>(1, 2)));
        EXPECT_EQ(m.processData().numInputs, 3);
        EXPECT_EQ(m.processData().inputs[1].numChannels, 0);
        EXPECT_EQ(m.processData().inputs[2].numChannels, 2);
        m.start();
        m.feed(0, 0.1);
        m.feed(1, 0.7);
        m.feed(2, 0.8);
        m.process();
        EXPECT_EQ(rig.probe.inputChannels[2], 2);
        EXPECT_EQ(rig.probe.firstInput[2], 0.7);  // bus 2's audio reaches bus 2
        // Latency 64: one more output, named, carrying 64.
        EXPECT_EQ(m.sampleOuts(), 3u);
        EXPECT_EQ(m.outputsBeforeLatency(), 2u);
        EXPECT_EQ(m.outputName(2), "Latency in samples");
        EXPECT_EQ(m.out(2)[63], 64.0);
        // A latency change announced by the plug-in shows from the next block.
        rig.probe.latency = 512;
        m.restartComponent(kLatencyChanged);
        EXPECT_EQ(m.latencyValue(), 512.0);
        EXPECT_TRUE(rig.logged(" kLatencyChanged to 512"));
        m.process();
        EXPECT_EQ(m.out(2)[0], 512.0);
    }
    {
        // A latency of 3 is three samples; the single-object plug-in is its own controller.
        Rig rig("Single", 3);
        ASSERT_TRUE(rig.load());
        Hosted& m = *rig.module;
        EXPECT_TRUE(m.controllerIsComponent());
        EXPECT_TRUE(rig.logged("Test VST3 Single Controller is component"));
        EXPECT_EQ(m.latencySamples(), 3u);
        EXPECT_EQ(m.sampleOuts(), 3u);
        m.process();
        EXPECT_EQ(m.out(2)[0], 3.0);
        m.start();
        EXPECT_FALSE(rig.logged("setProcessing failed"));  // kNotImplemented is accepted
    }
}

// The "Delay" plug-in refuses blocks until it is active and processing, as real plug-ins do:
// a block reaches it only between start and stop, and a block that does not gives silence
// rather than the block before.
TEST(VST3Module, ABlockReachesOnlyAPluginThatIsSetUp) {
    Rig rig("Delay", 8);
    ASSERT_TRUE(rig.load());
    rig.probe.latency = 0;  // from the first start on
    Hosted& m = *rig.module;
    auto heard = [&m] {
        const double* out = m.out(0);
        return std::all_of(out, out + 64, [](double v) { return v == 0.5; })   ? 0.5
               : std::all_of(out, out + 64, [](double v) { return v == 0.0; }) ? 0.0
                                                                                : -1.0;
    };
    m.feed(0, 0.5);
    m.process();  // not started
    EXPECT_EQ(heard(), 0.0);
    m.start();
    m.process();
    EXPECT_EQ(heard(), 0.5);  // twice the input at a gain of 0.5
    // A second start sets the plug-in up again, from inactive.
    m.start();
    EXPECT_EQ(rig.probe.setProcessingFalse, 1);
    EXPECT_EQ(rig.probe.setActiveFalse, 2);  // one after reading the latency at load
    m.process();
    EXPECT_EQ(heard(), 0.5);
    // New settings while it runs: set up again at once, never given blocks beyond its set-up.
    DSPInfo longer{48000, 128, 512, 2, 0, false};
    m.setDSPInfo(&longer);
    EXPECT_EQ(rig.probe.lastSetup.maxSamplesPerBlock, 128);
    EXPECT_EQ(rig.probe.lastSetup.sampleRate, 48000.0);
    m.feed(0, 0.5);
    m.process();
    EXPECT_EQ(rig.probe.numSamples, 128);
    EXPECT_EQ(heard(), 0.5);
    m.stop();
    m.feed(0, 0.5);
    m.process();
    EXPECT_EQ(heard(), 0.0);
    EXPECT_EQ(rig.probe.processCalls, 3);
    EXPECT_EQ(rig.probe.unreadyBlocks, 0);
    EXPECT_EQ(rig.probe.setupWhileActive, 0);
    EXPECT_EQ(m.unreachedBlocks(), 2u);
    m.onGuiIdle(0);
    EXPECT_TRUE(rig.logged("Test VST3 Delay 2 blocks did not reach the plug-in (another thread held it, or it was not "
                           "started)"));
}

TEST(VST3Module, AProcessCallThatHangsIsNamedOnceByTheIdleSideWhileItHangs) {
    Rig rig("Effect", 1);
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    m.start();
    rig.probe.hangMilliseconds = hangMilliseconds();
    const HangSeen seen =
        watchHangingBlock(rig.log, "Test VST3 Effect", [&] { m.process(); }, [&] { m.onNonGuiIdle(); });
    EXPECT_TRUE(seen.namedWhileHanging);
    EXPECT_EQ(seen.lines, 1u);
    m.stop();
}

TEST(VST3Module, EntryLinesComeBeforeTheLoadOpenStateAndCloseCallsInOrder) {
    Rig rig("Effect", 1);
    ASSERT_TRUE(rig.load());
    rig.module->start();
    rig.module->preSave();
    rig.module->postLoad();
    rig.module->stop();
    rig.module.reset();
    EXPECT_EQ(enteredCalls(rig.log, "Test VST3 Effect", rig.folder.bundle("Effect"), {"data size: "}),
              (std::vector<std::string>{"load", "open", "open controller", "resume", "get state", "resume",
                                        "get state", "(answered)", "get controller state", "(answered)", "set state",
                                        "set controller state", "suspend", "close"}));
}

// A plug-in that crashes when it is opened (in a forked child, which the crash ends): the log's
// last line names it.
TEST(VST3Module, TheLastLineBeforeACrashAtOpenNamesThePlugin) {
    Rig rig("Abort", 6);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rig.load();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    const auto lines = rig.log.texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Entering plug-in \"Test VST3 Abort\" (" + rig.folder.bundle("Abort") + "): open");
}

TEST(VST3Module, StateRoundTripsAndAFailedChecksumKeepsTheStoredState) {
    Rig rig("Effect", 1);
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    m.start();
    rig.probe.gain = 0.75;
    m.performEdit(0, 0.75);  // through the processor's next block
    m.process();
    m.preSave();
    ASSERT_TRUE(m.hasAttribute("VST3ComponentState"));
    ASSERT_TRUE(m.hasAttribute("VST3ControllerState"));
    EXPECT_EQ(m.getAttribute("VST3ComponentStateSize"), "20");
    const std::string saved = m.getAttribute("VST3ComponentState");
    m.performEdit(0, 0.1);
    m.process();
    m.postLoad();
    EXPECT_EQ(rig.probe.gain, 0.75);
    EXPECT_DOUBLE_EQ(valueOf(m.getParameter(0)), 0.75);
    EXPECT_FALSE(m.hasAttribute("VST3ComponentState"));  // the attributes are let go

    // A stored checksum that does not match: nothing is applied, the state is written back.
    m.setAttribute("VST3ComponentState", saved);
    m.setAttribute("VST3ComponentStateCheckSum", "12345");
    m.setAttribute("VST3ComponentStateSize", "20");
    m.performEdit(0, 0.2);
    m.process();
    const int32_t setStates = rig.probe.componentSetState;
    m.postLoad();
    EXPECT_TRUE(rig.logged("has a chunk checksum failure"));
    EXPECT_EQ(rig.probe.componentSetState, setStates);
    EXPECT_EQ(rig.probe.gain, 0.2);
    // Saves write the stored state back until the plug-in's state changes.
    m.preSave();
    EXPECT_EQ(m.getAttribute("VST3ComponentState"), saved);
    EXPECT_EQ(m.getAttribute("VST3ComponentStateCheckSum"), "12345");
    // A size that does not match what zlib gives is refused too.
    m.setAttribute("VST3ComponentStateSize", "19");
    m.postLoad();
    EXPECT_EQ(rig.probe.componentSetState, setStates);
    m.performEdit(0, 0.3);
    m.process();
    m.preSave();
    EXPECT_NE(m.getAttribute("VST3ComponentState"), saved);
    EXPECT_NE(m.getAttribute("VST3ComponentStateCheckSum"), "12345");
}

TEST(VST3Module, PresetFilesSavedListedLoadedAndRefused) {
    Rig rig("Effect", 1);
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    std::string folder;
    m.presetFolder(0, folder);
    EXPECT_EQ(folder, rig.folder.homeFolder.str() + "/.vst3/presets/Dorvel Tests/Test VST3 Effect");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    for (const char* bad : {"", "..", "a/b"}) EXPECT_FALSE(m.saveVSTPreset(bad)) << bad;
    m.performEdit(0, 0.625);
    m.process();
    ASSERT_TRUE(m.saveVSTPreset("Lead"));
    Parameter* presets = m.getParameter(Dorvel::idPresetNumber);
    ASSERT_EQ(presets->getChoices().size(), 4u);
    EXPECT_EQ(presets->getChoices().back(), "Lead");
    EXPECT_EQ(m.presetPaths().at(3), folder + "/Lead.vstpreset");
    m.performEdit(0, 0.1);
    m.process();
    EXPECT_TRUE(m.handleCommand("VST3_LoadPreset", folder + "/Lead.vstpreset"));
    EXPECT_EQ(rig.probe.gain, 0.625);
    EXPECT_DOUBLE_EQ(valueOf(m.getParameter(0)), 0.625);
    EXPECT_TRUE(m.handleCommand("VST3_LoadPreset", folder + "/Missing.vstpreset"));
    EXPECT_FALSE(m.handleCommand("x VST3_LoadPreset", folder + "/Lead.vstpreset"));
    // Selecting the file through "Preset Number" loads it on the instance's thread.
    presets->setValue(3);
    m.parameterChanged(Dorvel::idPresetNumber, presets);
    size_t loads = 0;
    for (const auto& pushed : rig.context.events)
        if (pushed.kind == InstanceEvent::moduleCommand &&
            std::string(pushed.record.payload.texts.text1) == "VST3_LoadPreset" &&
            std::string(pushed.record.payload.texts.text2) == folder + "/Lead.vstpreset")
            ++loads;
    EXPECT_EQ(loads, 1u);
    // A write that fails is not listed (the folder is gone and cannot be made: a file is there).
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    { std::ofstream(folder) << "x"; }
    EXPECT_FALSE(m.saveVSTPreset("Pad"));
    EXPECT_EQ(presets->getChoices().size(), 4u);
}

TEST(VST3Module, CallbacksEditsRestartsAndDirtyMarks) {
    Rig rig("Effect", 1);
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    ASSERT_NE(rig.probe.handler, nullptr);
    IComponentHandler* handler = rig.probe.handler;
    void* part = nullptr;
    EXPECT_EQ(handler->queryInterface(IPlugFrame::iid, &part), kResultOk);
    EXPECT_EQ(handler->queryInterface(IConnectionPoint::iid, &part), kResultFalse);
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(handler->addRef(), 1u);
    EXPECT_EQ(handler->release(), 1u);
    EXPECT_EQ(handler->performEdit(1, 0.25), kResultOk);
    EXPECT_EQ(handler->performEdit(1, 0.5), kResultOk);
    EXPECT_EQ(handler->performEdit(77, 0.5), kResultOk);  // no module parameter: still queued
    EXPECT_DOUBLE_EQ(valueOf(m.getParameter(1)), 0.5);
    const auto staged = m.stagedChanges();
    ASSERT_EQ(staged.size(), 2u);
    EXPECT_EQ(staged[0].value, 0.5);
    // kParamValuesChanged takes the controller's values, never the standard parameters'.
    m.controller()->setParamNormalized(0, 0.9);
    EXPECT_EQ(handler->restartComponent(kParamValuesChanged | kReloadComponent), kResultOk);
    EXPECT_DOUBLE_EQ(valueOf(m.getParameter(0)), 0.9);
    EXPECT_TRUE(rig.logged("kReloadComponent"));
    void* second = nullptr;
    handler->queryInterface(IComponentHandler2::iid, &second);
    static_cast<IComponentHandler2*>(second)->setDirty(false);
    EXPECT_EQ(rig.context.count(InstanceEvent::modifiedMark), 0u);
    static_cast<IComponentHandler2*>(second)->setDirty(true);
    EXPECT_EQ(rig.context.count(InstanceEvent::modifiedMark), 1u);
}

TEST(VST3Module, FailuresLeaveThePluginAloneAndAThrowFreesTheLock) {
    {
        Rig rig("Effect", 1);
        std::filesystem::remove(rig.folder.bundle("Effect"));
        EXPECT_FALSE(rig.load());
        EXPECT_EQ(rig.context.count(InstanceEvent::errorMessage), 1u);
        EXPECT_EQ(rig.module->getUIKind(), Dorvel::uiNone);
        rig.module.reset();
        EXPECT_EQ(rig.probe.terminateCalls, 0);
    }
    {
        // A class the factory does not have: no component, nothing left held.
        Rig rig("Effect", 1);
        rig.module = std::make_unique<Hosted>(testClassId(9), "Nothing", "Dorvel Tests", rig.folder.bundle("Effect"));
        EXPECT_FALSE(rig.load());
        EXPECT_TRUE(rig.logged("failed to create component instance : 1"));
    }
    {
        Rig rig("Throw", 5);
        ASSERT_TRUE(rig.load());
        Hosted& m = *rig.module;
        m.start();
        m.feed(0, 0.5);
        m.process();
        m.process();
        EXPECT_EQ(m.processFailures(), 2u);  // both blocks ran: the lock was free again
        EXPECT_EQ(m.out(0)[0], 0.0);
        m.onGuiIdle(0);
        EXPECT_TRUE(rig.logged("process threw; 2 blocks were skipped"));
        rig.settings.offline = 1;
        m.setOffline();
        rig.context.notifyNonGuiIdleListeners();  // takes the set-up lock: it must be free
        EXPECT_TRUE(rig.logged("offline changed : offline"));
    }
    {
        // Every object released: the controller and the component are terminated once each.
        Rig rig("Effect", 1);
        ASSERT_TRUE(rig.load());
        rig.module.reset();
        EXPECT_EQ(rig.probe.terminateCalls, 2);
        EXPECT_EQ(rig.probe.disconnectCalls, 2);
    }
}

}  // namespace
}  // namespace quorel::test
