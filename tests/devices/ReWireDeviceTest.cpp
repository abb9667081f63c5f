// The ReWire device module over the tests' own library: settings read by the factory, opening
// and the panel application, the drive records (transport in the library's units, channel
// requests, MIDI both ways), its own transport and the layout round trip.

#include <gtest/gtest.h>

#include <fstream>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "devices/ReWireDevice.h"
#include "devices/ReWireManager.h"
#include "engine/DeviceFactories.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/devices/ReWireTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test::rewire {
namespace {

// The module's protected port state.
struct Ports : Dorvel {
    // Access rules allow the protected members to be named through Ports, and the resulting
    // pointers still have the type of a Dorvel member, so they can be applied to a ReWireDevice,
    // which is no Ports.
    static constexpr auto midiIns = &Ports::midiInputs;
    static constexpr auto midiOuts = &Ports::midiOutputs;
    static constexpr auto outs = &Ports::outputPorts;
    static constexpr auto sampleOuts = &Ports::m_sampleOut;
};

class ReWireDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device has two audio channels and the buses 0 and 3, so port and bus numbers differ:
        // MIDI port 1 is bus 3. The library is filled before the manager's init().
        synth = library.addDevice("Synth", 2, 8);
        library.addBus(synth, 0, "Main");
        library.addBus(synth, 3, "");
        library.nameChannel(synth, 0, 0, "Piano");
        library.nameChannel(synth, 0, 9, "Drums");
        ReWireManager::instance()->init();
        installReWireServices();
        factory = std::make_unique<ReWireDeviceFactory>(
            DeviceTypeTable{{ModuleInfo("Synth", "Synth", "ReWire Devices\tSynth", "", false), 0}});
    }
    void TearDown() override {
        module.reset();
        factory.reset();
    }
    // newInstance() refuses a second module for a device and runs while the old one still exists,
    // so a test has to reset the module before calling this again.
    ReWireDevice& make() {
        module.reset(dynamic_cast<ReWireDevice*>(factory->newInstance(&context, "Synth")));
        EXPECT_NE(module, nullptr);
        EXPECT_TRUE(module->init(&context, &settings));
        return *module;
    }
    std::vector<MIDIEvent>& in(size_t k) { return ((*module).*Ports::midiIns)[k]; }
    std::vector<MIDIEvent>& out(size_t k) { return ((*module).*Ports::midiOuts)[k]; }
    std::vector<ChannelInfo>& ports() { return ((*module).*Ports::outs); }
    double sample(size_t output) { return ((*module).*Ports::sampleOuts)[output][0]; }
    // Sets only the connection count of the port; no cable is made.
    void cable(size_t output, int32_t count) { ports()[output].connectionCount = count; }

    ScopedPreferences preferences;
    TestLibrary library;
    int32_t synth = 0;
    FakeContext context;
    DSPInfo settings{44100, 512, 1024, 2, 0, false};
    std::unique_ptr<ReWireDeviceFactory> factory;
    std::unique_ptr<ReWireDevice> module;
};

// Too many audio channels become the device's two, and so does 0. MIDI ports are held differently:
// 256 is accepted, while 300 and -1 give none.
TEST_F(ReWireDeviceTest, TheFactoryHoldsTheSettingsToTheDevice) {
    struct Case {
        int32_t audio, midi;
        uint32_t outputs, midiPorts;
    } cases[] = {{8, 2, 2, 2}, {0, 300, 2, 0}, {1, -1, 1, 0}, {2, 256, 2, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.audio) + " " + std::to_string(c.midi));
        writeConfigInt(reWireDeviceKey("Synth", pref::reWireDeviceAudioChannels), c.audio);
        writeConfigInt(reWireDeviceKey("Synth", pref::reWireDeviceMIDIChannels), c.midi);
        ReWireDevice& m = make();
        uint32_t sample = 0, midi = 0;
        for (const ChannelInfo& port : m.getPorts(portOutput)) (port.kind == portSample ? sample : midi) += 1;
        EXPECT_EQ(sample, c.outputs);
        EXPECT_EQ(midi, c.midiPorts);
        module.reset();
    }
}

TEST_F(ReWireDeviceTest, OpensOnceLaunchesThePanelAndDescribesItsBuses) {
    ReWireDevice& m = make();
    EXPECT_TRUE(m.isOpen());
    EXPECT_TRUE(library.panelRunning(synth));
    EXPECT_EQ(m.getPorts(portOutput)[1].name, "Out 2");
    // Inputs are counted from 1 in port order with the library's bus number in brackets, and
    // channels 0 and 9 are shown as 1 and 10.
    EXPECT_EQ(m.getParameter(ReWireDevice::idMIDIInfo)->getStringValue(),
              "----MIDI In:1 (ReWire Bus 0 Main)----\nchn: 1 Piano\nchn:10 Drums\n----MIDI In:2 (ReWire Bus 3)----\n");
    EXPECT_EQ(context.count(InstanceEvent::renameModule), 1u);
    EXPECT_EQ(factory->newInstance(&context, "Synth"), nullptr) << "one module per device";

    module.reset();
    EXPECT_FALSE(library.panelRunning(synth)) << "auto launch quits the panel with the module";
    EXPECT_EQ(ReWireManager::instance()->getEntries()[0]->handle, 1) << "the device stays open";
    make();
    const std::string calls = library.calls();
    EXPECT_EQ(calls.find("openDevice"), calls.rfind("openDevice")) << "reused, not opened again:\n" << calls;

    // From here opening fails with 4. The device has to be released as well, since one that is
    // still open would be reused and never show the error.
    library.setResults(1, 4);
    module.reset();
    ReWireManager::instance()->releaseModule(0, 0);
    ReWireDevice& failed = make();
    // init() still succeeds, as make() checks: the failure is told by isOpen() and an error
    // message.
    EXPECT_FALSE(failed.isOpen());
    ASSERT_EQ(context.count(InstanceEvent::errorMessage), 1u);
    EXPECT_STREQ(context.events.back().record.payload.text, "Failed to start Synth error:4");
}

// One quarter note is 15360 units. 441 frames at 44100 Hz last 0.01 s, which at 120 quarters a
// minute is 0.02 quarter or 307.2 units. The tempo goes out in thousandths, and the loop end
// 983040 is 64 quarters. A drive sends the position where its block begins, cut to a whole number,
// so 307 is seen in the second.
TEST_F(ReWireDeviceTest, FreeRunningTransportInTheLibrarysUnits) {
    ReWireDevice& m = make();
    m.start();
    m.driveBlock(441);
    EXPECT_EQ(library.lastIn(synth).transport, 1);
    EXPECT_EQ(library.lastIn(synth).tempo, 120000);
    EXPECT_EQ(library.lastIn(synth).loopEnd, 983040);
    EXPECT_NEAR(m.getPosition(), 307.2, 1e-9) << "0.02 quarter note";
    m.driveBlock(441);
    EXPECT_EQ(library.lastIn(synth).playPosition, 307);
    EXPECT_EQ(library.lastIn(synth).frames, 441);

    // The device loops 0 .. 983040 and the block ends past its end: the next drive says so.
    library.queue(synth, event(reWireEventLoop, 0, 983040, 1));
    library.queue(synth, event(reWireEventReposition, 983000));
    // Events queued by the library come back with one drive and take effect in the next, hence two
    // drives before the check.
    m.driveBlock(441);
    m.driveBlock(441);
    EXPECT_EQ(library.lastIn(synth).playPosition, 983000);
    EXPECT_EQ(library.lastIn(synth).transport, 2);
    EXPECT_EQ(library.lastIn(synth).loopOn, 1);
    m.driveBlock(441);
    EXPECT_EQ(library.lastIn(synth).transport, 2) << "wrapped";
    // The position keeps its overshoot: 983307 - 983040 = 267.
    EXPECT_EQ(library.lastIn(synth).playPosition, 983000 + 307 - 983040);

    library.queue(synth, event(reWireEventTempo, 90000));
    ReWireEvent signature = event(reWireEventSignature);
    // Numerator and denominator are the first two bytes of value1, written in place so that the
    // byte order of the machine plays no part.
    reinterpret_cast<uint8_t*>(&signature.value1)[0] = 6;
    reinterpret_cast<uint8_t*>(&signature.value1)[1] = 8;
    library.queue(synth, signature);
    library.queue(synth, event(reWireEventStop));
    m.driveBlock(441);
    m.driveBlock(441);
    EXPECT_EQ(library.lastIn(synth).transport, 0);
    EXPECT_EQ(library.lastIn(synth).tempo, 90000);
    EXPECT_EQ(library.lastIn(synth).numerator, 6);
    EXPECT_EQ(library.lastIn(synth).denominator, 8);
    EXPECT_FALSE(m.isPlaying());
}

class Source : public SyncSource {
public:
    std::string getSyncSourceUID() override { return "source"; }
};

// Quarter notes times 15360 give the library's units: 2.5 is 38400, 1.0 is 15360 and 9.0 is
// 138240. A tempo of 98.5 is sent as 98500.
TEST_F(ReWireDeviceTest, AFollowedSourceGivesTheTransport) {
    ReWireDevice& m = make();
    m.start();
    m.driveBlock(512);
    Source source;
    ASSERT_TRUE(source.addListener(&m));
    m.setSyncSource(&source);
    TransportInfo& record = source.getTransportInfo();
    record.ppqPos = 2.5;
    record.tempo = 98.5;
    record.timeSigNumerator = 0;  // no signature: 4/4
    record.cycleStartPos = 1.0;
    record.cycleEndPos = 9.0;
    record.cycleActive = 1;
    record.playing = 1;
    source.broadcastSyncInfo();
    m.driveBlock(512);
    const ReWireDriveIn& in = library.lastIn(synth);
    EXPECT_EQ(in.playPosition, 38400);
    EXPECT_EQ(in.tempo, 98500);
    EXPECT_EQ(in.numerator, 4);
    EXPECT_EQ(in.denominator, 4);
    EXPECT_EQ(in.loopStart, 15360);
    EXPECT_EQ(in.loopEnd, 138240);
    EXPECT_EQ(in.loopOn, 1);
    EXPECT_EQ(in.transport, 2) << "the state changed: now synced";
    // A tempo of 0 is replaced by 120. The transport drops back to 1, since the change to synced
    // was already told by the drive before.
    record.tempo = 0.0;
    source.broadcastSyncInfo();
    m.driveBlock(512);
    EXPECT_EQ(library.lastIn(synth).transport, 1);
    EXPECT_EQ(library.lastIn(synth).tempo, 120000);
    LogCapture log;
    // The change of sync came up during a drive but is logged in the idle call.
    m.driveWhenIdle();
    EXPECT_EQ(log.texts().at(0), "ReWire syncing changed on: " + m.getName() + " Now synced");
    // The source is a local and the module belongs to the fixture, so the two are parted before
    // the source is destroyed.
    m.setSyncSource(nullptr);
    source.removeListener(&m);
}

// Events leave in port order, so the one for bus 0 comes first though it was added last. Status
// and channel travel apart: 0x93 with velocity 0 leaves as 0x80 on channel 3, and the library's
// 0x90 on channel 2 arrives as 0x92.
TEST_F(ReWireDeviceTest, MIDIBothWaysByBus) {
    ReWireDevice& m = make();
    m.start();
    in(1).push_back({0x93, 60, 0, 0, 5});   // note-on velocity 0: a note-off
    in(1).push_back({0xF0, 1, 2, 0, 6});    // system messages stay here
    in(0).push_back({0xB1, 7, 100, 0, 9});
    library.queue(synth, event(reWireEventMIDI, 12, 0, 3, 2, 0x90, 64, 90));
    library.queue(synth, event(reWireEventMIDI, -4, 0, 0, 0, 0xC0, 5, 0));
    library.queue(synth, event(reWireEventMIDI, 9999, 0, 7, 0, 0x80, 1, 0));  // a bus without a port: port 0
    m.driveBlock(512);
    const auto sent = library.lastEvents(synth);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bus, 0);
    EXPECT_EQ(sent[0].status, 0xB0);
    EXPECT_EQ(sent[0].channel, 1);
    EXPECT_EQ(sent[0].value1, 9);
    EXPECT_EQ(sent[1].bus, 3);
    EXPECT_EQ(sent[1].status, 0x80);
    EXPECT_EQ(sent[1].channel, 3);
    ASSERT_EQ(out(1).size(), 1u);
    EXPECT_EQ(out(1)[0].status, 0x92);
    EXPECT_EQ(out(1)[0].sampleOffset, 12);
    ASSERT_EQ(out(0).size(), 2u);
    EXPECT_EQ(out(0)[0].status, 0xC0);
    EXPECT_EQ(out(0)[0].sampleOffset, 0) << "held at the block start";
    EXPECT_EQ(out(0)[1].sampleOffset, 511) << "held inside the block";

    LogCapture log;
    in(0).clear();
    in(1).clear();
    // 1005 events against room for 1000 leave 5, which are counted during the drive and logged
    // later by the idle call.
    for (int i = 0; i < 1005; ++i) in(0).push_back({0x90, 60, 1, 0, 0});
    out(0).clear();
    out(1).clear();
    m.driveBlock(512);
    EXPECT_EQ(library.lastEvents(synth).size(), 1000u) << "the input buffer's capacity";
    EXPECT_EQ(m.droppedInputEvents(), 5u);
    m.driveWhenIdle();
    const auto errors = log.texts("E:");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("5 MIDI events"), std::string::npos) << errors.back();

    library.reportCount(synth, 1 << 20);  // a count beyond the buffer handed over
    m.driveBlock(512);
    EXPECT_LE(out(0).size(), out(0).capacity());
}

// publishTransport() opens a block and process() follows. With an audio cable the drive belongs to
// process(), without one to publishTransport(), so that a block is driven once either way.
TEST_F(ReWireDeviceTest, ChannelsAreRequestedByCablesAndDriveOncePerBlock) {
    ReWireDevice& m = make();
    m.start();
    cable(0, 1);
    cable(1, 1);
    m.publishTransport();
    m.process();
    EXPECT_EQ(library.drives(synth), 1);
    EXPECT_TRUE(library.lastIn(synth).requested.has(0));
    EXPECT_TRUE(library.lastIn(synth).requested.has(1));
    EXPECT_FLOAT_EQ(float(sample(1)), 0.5f);
    cable(0, 0);
    m.publishTransport();
    m.process();
    EXPECT_FALSE(library.lastIn(synth).requested.has(0));
    EXPECT_EQ(sample(0), 0.0) << "zeroed once when no longer rendered";

    cable(1, 0);
    // Port 2 follows the two audio outputs. A MIDI connection alone must not bring a second drive
    // into process().
    ports()[2].connectionCount = 1;  // a MIDI output only
    const int32_t before = library.drives(synth);
    m.publishTransport();
    m.process();
    EXPECT_EQ(library.drives(synth), before + 1) << "its transport would run at double speed";
    const double position = m.getPosition();
    m.publishTransport();
    EXPECT_GT(m.getPosition(), position) << "without cables the block start drives it";
    // The published position is the one before the drive, the start of the block, given in quarter
    // notes.
    EXPECT_DOUBLE_EQ(m.getTransportInfo().ppqPos, position / reWirePPQ);
}

TEST_F(ReWireDeviceTest, StopsWithAStoppedDriveAndTheIdleTickTakesOver) {
    ReWireDevice& m = make();
    m.start();
    m.driveBlock(512);
    m.stop();
    EXPECT_FALSE(m.isStarted());
    // stop() drives the device once more with transport 0, so that it hears of the stop.
    EXPECT_EQ(library.lastIn(synth).transport, 0);
    const int32_t before = library.drives(synth);
    // The idle call drives a stopped module and leaves a started one alone; both sides at once
    // would move the device twice.
    ReWireManager::instance()->onGuiIdle(66.0);
    EXPECT_EQ(library.drives(synth), before + 1);
    m.start();
    ReWireManager::instance()->onGuiIdle(66.0);
    EXPECT_EQ(library.drives(synth), before + 1) << "started: the audio thread drives it";
}

TEST_F(ReWireDeviceTest, AModuleOutlivingTheMixerStaysQuiet) {
    ReWireDevice& m = make();
    m.start();
    // The mixer is closed with the module still open, so the calls after it, the destructor
    // included, must manage without the library.
    ReWireManager::destroy();  // the exit closes the mixer before a host deletes its patch
    m.driveBlock(512);
    m.process();
    module.reset();
    SUCCEED() << "no call into the released library";
}

TEST_F(ReWireDeviceTest, CreatedByTheFactoryAndKeptInALayout) {
    const FactoryHooks saved = factoryHooks();
    Factory::destroy();
    // The hooks are replaced while no factory exists, and the saved copy is put back at the end.
    installDeviceFactoryHooks();
    installReWireServices();
    factoryHooks().reWireAllowed = [] { return true; };
    layout::Instance instance;
    TempFolder folder;
    std::string text;
    {
        // The scope ends the first group before the load: a device takes one module at a time, so
        // the loaded one could not be made beside it.
        DorvelGroup top(nullptr);
        top.init(&instance, instance.getDSPInfo());
        Dorvel* made = Factory::instance()->newInstance(&instance, "Synth", "");
        ASSERT_NE(dynamic_cast<ReWireDevice*>(made), nullptr);
        ASSERT_TRUE(made->init(&instance, instance.getDSPInfo()));
        top.addDorvel(made);
        top.prepareSave();
        text = layout::layoutText(top, &instance);
    }
    const std::string path = folder.file("rewire.dorvel");
    std::ofstream(path, std::ios::binary) << text;
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, nullptr));
    ASSERT_NE(loaded, nullptr);
    loaded->completeLoad();
    ReWireDevice* back = nullptr;
    for (const auto& entry : loaded->getMembers())
        if (auto* device = dynamic_cast<ReWireDevice*>(entry.second)) back = device;
    ASSERT_NE(back, nullptr) << text;
    EXPECT_TRUE(back->isOpen());
    loaded->prepareSave();
    // Writing the loaded group again has to give the same text, so that a saved layout does not
    // change by being opened.
    EXPECT_EQ(layout::layoutText(*loaded, &instance), text);
    loaded.reset();
    Factory::destroy();
    factoryHooks() = saved;
}

}  // namespace
}  // namespace quorel::test::rewire
