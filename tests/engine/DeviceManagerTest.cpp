/*
 * Exercises the DeviceManager singleton from two sides: the processing of audio blocks for
 * registered instances, and the bookkeeping of plug-in and MIDI devices. The fixture registers one
 * fake instance before each test and removes it afterwards. Block tests pair beginProcessBlock()
 * with endProcessBlock() and watch clock ticks, counters and loads. Device tests add endpoints to
 * the driver first, then tell the manager, and check its entries, name sets, log lines and the
 * events sent to the instance. Since the manager, the driver and the worker pool are shared state,
 * tests that create or destroy them have to keep to a strict order.
 */
#include "engine/DeviceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/ProcessorFeatures.h"
#include "core/ClockListener.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "engine/WorkerThreads.h"
#include "platform/cpu/FloatControl.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/engine/DeviceTestSupport.h"

namespace quorel {
namespace {

class DeviceManagerTest : public ::testing::Test, public test::DeviceFixture {
protected:
    // Fetched anew at each use and not stored, because some tests destroy the manager halfway and
    // a kept reference would dangle.
    DeviceManager& manager() { return *DeviceManager::instance(); }

    void SetUp() override { manager().addInstance(&instance); }
    // A test may have destroyed the manager already. existingInstance() then gives null and there
    // is nothing to remove.
    void TearDown() override {
        if (DeviceManager* existing = DeviceManager::existingInstance()) existing->removeInstance(&instance);
    }

    // One complete block: begin and end belong together, and with this instance a pair moves the
    // counter on by 512 samples.
    void runBlock() {
        manager().beginProcessBlock(&instance);
        manager().endProcessBlock(&instance);
    }

    test::FakeInstance instance;
};

// Records every clock tick it gets, with the control word in force at that moment.
struct TickRecorder : ClockListener {
    struct Tick {
        int64_t cycle;
        int32_t phase;
        uint32_t controlWord;
    };
    std::vector<Tick> ticks;
    // The control word has to be read inside the callback, since the flags set for the block are
    // gone again once it has ended.
    void clockTick(int64_t cycleId, int32_t phase) override {
        ticks.push_back({cycleId, phase, readFloatControl()});
    }
};

struct CountingSource : SyncSource {
    int broadcasts = 0;
    void broadcastSyncInfo() override { ++broadcasts; }
    std::string getSyncSourceUID() override { return "UID_source"; }
};

TEST_F(DeviceManagerTest, BlocksAdvanceTheCounterBySamplesAndTickTheClockAroundEachBlock) {
    TickRecorder recorder;
    // The same object listens before and after the block, and the recorded phase tells the two
    // calls apart.
    instance.clock.addPreClockListener(&recorder);
    instance.clock.addPostClockListener(&recorder);
    CountingSource source;
    instance.sources.addSyncSource(&source);

    // Both ticks of a block carry the counter value from its start: 0 and 0 for the first block,
    // 512 and 512 for the second. After that the counter stands at 1024. The sync source is asked
    // once per block.
    runBlock();
    runBlock();
    EXPECT_EQ(manager().getBlockCounter(&instance), 1024u);
    ASSERT_EQ(recorder.ticks.size(), 4u);
    const int32_t pre = ClockListener::preClockPhase;
    const int32_t post = ClockListener::postClockPhase;
    EXPECT_EQ(recorder.ticks[0].cycle, 0);
    EXPECT_EQ(recorder.ticks[0].phase, pre);
    EXPECT_EQ(recorder.ticks[1].cycle, 0);
    EXPECT_EQ(recorder.ticks[1].phase, post);
    EXPECT_EQ(recorder.ticks[2].cycle, 512);
    EXPECT_EQ(recorder.ticks[3].cycle, 512);
    EXPECT_EQ(source.broadcasts, 2);

    manager().resetBlockCounter(&instance);
    EXPECT_EQ(manager().getBlockCounter(&instance), 0u);
    // The source and the recorder are locals and die before the fixture's instance, so they must
    // be taken off its lists first.
    instance.sources.removeSyncSource(&source);
    instance.clock.removePreClockListener(&recorder);
    instance.clock.removePostClockListener(&recorder);
}

TEST_F(DeviceManagerTest, DenormalsAreFlushedForExactlyTheSpanOfTheBlock) {
    if (!processorFeatures().hasSSE2) GTEST_SKIP() << "no SSE2";
    TickRecorder recorder;
    instance.clock.addPreClockListener(&recorder);
    instance.clock.addPostClockListener(&recorder);
    // The original word of this thread, written back at the end so that later tests do not inherit
    // the change made here.
    const uint32_t before = readFloatControl();
    // Clears the flush bits first. If they were already set, the test could not tell whether the
    // block had set them itself.
    writeFloatControl(before & ~flushDenormalsBits);
    const uint32_t outside = readFloatControl();

    runBlock();
    // The whole word must come back, not just the flush bits. It is compared with the value read
    // back from the register, not with the value that was written.
    EXPECT_EQ(readFloatControl(), outside);
    ASSERT_EQ(recorder.ticks.size(), 2u);
    // Compares the flush bits alone; the other bits of the word are of no concern inside the
    // block.
    for (const auto& tick : recorder.ticks) EXPECT_EQ(tick.controlWord & flushDenormalsBits, flushDenormalsBits);

    writeFloatControl(before);
    instance.clock.removePreClockListener(&recorder);
    instance.clock.removePostClockListener(&recorder);
}

TEST_F(DeviceManagerTest, BlockStartTimeIsTakenAtTheBeginOfTheBlock) {
    // The two clock readings enclose the call to begin, so the stored start time has to lie
    // between them. It is fetched after the end of the block, which shows that ending does not
    // overwrite it.
    const uint64_t before = hostTimeNanos();
    manager().beginProcessBlock(&instance);
    const uint64_t after = hostTimeNanos();
    manager().endProcessBlock(&instance);
    const uint64_t start = manager().getBlockStartTime(&instance);
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);
}

// The counter is atomic because the worker thread raises it while the test thread reads it.
struct SignalUnit : WorkUnit {
    std::atomic<int> runs{0};
    void doWork() override { ++runs; }
};

TEST_F(DeviceManagerTest, TheEndOfABlockWakesTheWorkerOnlyWhileItHasWork) {
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    pool->init(0);
    WorkerThread* worker = pool->getWorkerThread();
    ASSERT_NE(worker, nullptr);
    SignalUnit unit;
    // The unit is queued before the block runs, so the worker has something to do when the end of
    // the block wakes it.
    worker->queueWork(&unit);
    runBlock();
    // The worker runs on its own thread, so the test polls for the result. It asks for at least
    // one run, because the unit stays queued and may run again.
    EXPECT_TRUE(test::eventually([&] { return unit.runs.load() >= 1; }));
    // The request carries the cycle of the block that made it, which is 0 for the first block.
    EXPECT_EQ(worker->getRequestCycle(), 0);
    // The unit lives on this stack frame, so it is taken off the worker and the pool is shut down
    // before the function returns.
    worker->removeWork(&unit);
    DSPWorkerThreadPool::destroy();
}

TEST_F(DeviceManagerTest, LoadsAreReadOnceAndTheOverloadFlagIsTakenOnce) {
    manager().setCPULoads(&instance, {0.5f});
    std::vector<float> loads;
    manager().getCPULoads(&instance, loads, 1);
    EXPECT_EQ(loads, std::vector<float>{0.5f});
    // Cleared so that the comparison shows the second read alone. Reading had reset the entry, so
    // the 0.5 is now 0.
    loads.clear();
    manager().getCPULoads(&instance, loads, 1);
    EXPECT_EQ(loads, std::vector<float>{0.0f});

    // More values than entries, and a count beyond the entries: only the 16 entries exist.
    manager().setCPULoads(&instance, std::vector<float>(20, 0.25f));
    loads.clear();
    manager().getCPULoads(&instance, loads, 100);
    EXPECT_EQ(loads, std::vector<float>(16, 0.25f));

    // Nothing is flagged at first. One signal sets the flag, and taking it clears it, so the
    // second take gives false.
    EXPECT_FALSE(manager().takeCPUOverloadFlag(&instance));
    manager().signalCPUOverload(&instance);
    EXPECT_TRUE(manager().takeCPUOverloadFlag(&instance));
    EXPECT_FALSE(manager().takeCPUOverloadFlag(&instance));
}

TEST_F(DeviceManagerTest, TheOverloadThresholdComesFromThePreference) {
    EXPECT_DOUBLE_EQ(manager().getCPUOverloadThreshold(), 1.0);
    EXPECT_TRUE(logged("CPU Overload Warning at 100", "I:"));
    // The instance goes first, because destroying the manager with an instance still registered
    // logs a failed check.
    manager().removeInstance(&instance);
    DeviceManager::destroy();

    // Written while no manager exists; the next manager() call creates one that picks it up. The
    // preference is a percentage: 80 gives 0.8, and the 1.0 seen above belongs to 100, the value
    // used without a preference.
    writeConfigInt("DSP.cpuOverloadWarning", 80);
    EXPECT_DOUBLE_EQ(manager().getCPUOverloadThreshold(), 0.8);
    EXPECT_TRUE(logged("CPU Overload Warning at 80", "I:"));
    // Puts the instance back, so TearDown finds the state that SetUp left.
    manager().addInstance(&instance);
}

TEST_F(DeviceManagerTest, ANullInstanceIsReportedWithTheCheckNumberOfTheOperation) {
    // Pairs an operation with the number that its failed check writes to the log. The number is
    // part of the expected text, so it must match the manager exactly.
    struct Case {
        int32_t check;
        std::function<void(DeviceManager&)> call;
    };
    std::vector<float> out;
    const std::vector<Case> cases = {
        {525, [](DeviceManager& m) { m.beginProcessBlock(nullptr); }},
        {552, [](DeviceManager& m) { m.getBlockStartTime(nullptr); }},
        {572, [](DeviceManager& m) { m.endProcessBlock(nullptr); }},
        {682, [](DeviceManager& m) { m.setPluginDevice(nullptr, nullptr); }},
        {693, [](DeviceManager& m) { m.stopTimerIfRunning(nullptr); }},
        {701, [](DeviceManager& m) { m.pluginDeviceReleased(nullptr, 0); }},
        {713, [](DeviceManager& m) { EXPECT_FALSE(m.acquirePluginDevice(nullptr, 0)); }},
        {780, [](DeviceManager& m) { m.acquireMIDIDevice(nullptr, 0); }},
        {786, [](DeviceManager& m) { m.releaseMIDIDevice(nullptr, 0); }},
        {1634, [](DeviceManager& m) { EXPECT_FALSE(m.isPlaying(nullptr, true)); }},
        {1647, [](DeviceManager& m) { EXPECT_FALSE(m.setPlaying(nullptr, true)); }},
        {1841, [&out](DeviceManager& m) { m.getCPULoads(nullptr, out, 1); }},
        {1851, [](DeviceManager& m) { m.setCPULoads(nullptr, {1.0f}); }},
        {1867, [](DeviceManager& m) { EXPECT_FALSE(m.takeCPUOverloadFlag(nullptr)); }},
        {1876, [](DeviceManager& m) { m.signalCPUOverload(nullptr); }},
        {1900, [](DeviceManager& m) { m.addInstance(nullptr); }},
        {1932, [](DeviceManager& m) { m.removeInstance(nullptr); }},
        {1946, [](DeviceManager& m) { m.resetBlockCounter(nullptr); }},
        {1952, [](DeviceManager& m) { EXPECT_EQ(m.getBlockCounter(nullptr), 0u); }},
    };
    // The log keeps growing over the cases, so each round compares with the count from before its
    // call: exactly one new error, carrying the right number. Calls with a result must also return
    // a neutral one, false or 0.
    for (const Case& c : cases) {
        const size_t before = log.texts("E:").size();
        c.call(manager());
        auto errors = log.texts("E:");
        ASSERT_EQ(errors.size(), before + 1) << c.check;
        EXPECT_EQ(errors.back(), "DeviceManager ASSERT failed " + std::to_string(c.check));
    }
    // getCPULoads() was given this vector along with a null instance and must not have written to
    // it.
    EXPECT_TRUE(out.empty());
}

TEST_F(DeviceManagerTest, EnumerationMakesTheTwoPluginDeviceDescriptors) {
    manager().enumerateDevices();
    ASSERT_EQ(manager().getPluginDeviceCount(), 2u);
    const auto& devices = manager().getPluginDevices();
    EXPECT_EQ(devices[0].kind, 2);
    EXPECT_EQ(devices[0].name, "Dorvel Plugin");
    EXPECT_EQ(devices[0].numInputs, 2);
    EXPECT_EQ(devices[1].name, "Dorvel Plugin (with latency and tail time inputs)");
    // The second descriptor has the two inputs of the first plus one each for latency and tail
    // time, 2 + 2 = 4. The outputs stay at 2.
    EXPECT_EQ(devices[1].numInputs, 4);
    EXPECT_EQ(devices[1].numOutputs, 2);

    auto lines = log.texts("I:");
    auto plugin0 = std::find(lines.begin(), lines.end(), "Plugin_0 Dorvel Plugin");
    ASSERT_NE(plugin0, lines.end());
    // Ensures that the two lines after the match exist before they are read. They must follow
    // directly, so the order of the log is checked as well as its content.
    ASSERT_LT(plugin0 + 2, lines.end());
    EXPECT_EQ(*(plugin0 + 1), "Plugin_1 Dorvel Plugin (with latency and tail time inputs)");
    EXPECT_EQ(*(plugin0 + 2), std::string(79, '-'));
}

TEST_F(DeviceManagerTest, EnumerationLogsOneLinePerMIDIDeviceAndFlagsTheStrangeOnes) {
    MIDIDriver::addEndpoint("CoreMIDI", "Keys", 1, 0, true);
    MIDIDriver::addEndpoint("virtual", "Dorvel VST  1", 0, 1, true);
    // Has neither inputs nor outputs, so it is no regular device, but it still gets an id and an
    // entry.
    MIDIDriver::addEndpoint("CoreMIDI", "Odd", 0, 0, true);
    manager().enumerateDevices();
    EXPECT_TRUE(MIDIDriver::clientReady);
    EXPECT_TRUE(logged("Now enumerating MIDI Devices...", "I:"));
    EXPECT_TRUE(logged("MIDI_0 interf:*CoreMIDI* Keys input", "I:"));
    EXPECT_TRUE(logged("MIDI_1 interf:*virtual* Dorvel VST  1 output", "I:"));
    // A device of neither kind keeps an empty name.
    EXPECT_TRUE(logged("MIDI_2 interf:*CoreMIDI*  device is VERY strange", "I:"));
    ASSERT_NE(manager().getMIDIDevice(1), nullptr);
    EXPECT_EQ(manager().getMIDIDevice(1)->direction, 1);
    EXPECT_EQ(manager().getMIDIDevice(1)->displayName, "Dorvel VST  1(out)");
    EXPECT_EQ(manager().getMIDIDevice(0)->displayName, "Keys(in)");
    // Direction 0 does not prove that a device is an input: a device of neither kind has it as
    // well.
    EXPECT_EQ(manager().getMIDIDevice(2)->direction, 0);
    EXPECT_TRUE(manager().getMIDIDevice(0)->released);
}

TEST_F(DeviceManagerTest, AcquiringThePluginDeviceTwiceIsRefusedUntilItIsReleased) {
    manager().enumerateDevices();
    EXPECT_TRUE(manager().acquirePluginDevice(&instance, 0));
    // An instance holds one plug-in device at a time, so index 1 is refused too while index 0 is
    // held.
    EXPECT_FALSE(manager().acquirePluginDevice(&instance, 1));
    manager().pluginDeviceReleased(&instance, 1);  // not the one held: changes nothing
    EXPECT_FALSE(manager().acquirePluginDevice(&instance, 0));
    manager().pluginDeviceReleased(&instance, 0);
    EXPECT_TRUE(manager().acquirePluginDevice(&instance, 1));
}

// ---- MIDI device names --------------------------------------------------------------------

int32_t addDevice(const std::string& name, uint32_t in, uint32_t out, bool working = true) {
    // The endpoint must be in the driver before the manager hears of its id, as the manager looks
    // up the name and the port counts there.
    const int32_t id = MIDIDriver::addEndpoint("CoreMIDI", name, in, out, working);
    DeviceManager::instance()->addMIDIDevice(id);
    return id;
}

TEST_F(DeviceManagerTest, NamesAreUniqueAmongInputsAndFreedWhenADeviceGoes) {
    const int32_t first = addDevice("Keys", 1, 0);
    // The name is already taken among the inputs, so a number is appended. The direction suffix
    // comes after it, giving "Keys_1(in)".
    const int32_t second = addDevice("Keys", 1, 0);
    EXPECT_EQ(manager().getMIDIDevice(first)->name, "Keys");
    EXPECT_EQ(manager().getMIDIDevice(second)->name, "Keys_1");
    EXPECT_EQ(manager().getMIDIDevice(second)->displayName, "Keys_1(in)");

    // Removal gives back exactly the name that the device held. The next "Keys" gets the plain
    // name again and not a higher number, while "Keys_1" stays with the second device.
    manager().removeMIDIDevice(first);
    EXPECT_EQ(manager().getMIDIDevice(first), nullptr);
    const int32_t third = addDevice("Keys", 1, 0);
    EXPECT_EQ(manager().getMIDIDevice(third)->name, "Keys");
    EXPECT_EQ(manager().getInputDeviceNames(), (std::set<std::string>{"Keys", "Keys_1"}));
}

TEST_F(DeviceManagerTest, InputsAndOutputsHaveSeparateNames) {
    const int32_t input = addDevice("Keys", 1, 0);
    // No number is needed, because the output set does not contain "Keys" yet. The suffix in the
    // display name keeps the two apart for the user.
    const int32_t output = addDevice("Keys", 0, 1);
    EXPECT_EQ(manager().getMIDIDevice(input)->name, "Keys");
    EXPECT_EQ(manager().getMIDIDevice(output)->name, "Keys");
    EXPECT_EQ(manager().getMIDIDevice(input)->displayName, "Keys(in)");
    EXPECT_EQ(manager().getMIDIDevice(output)->displayName, "Keys(out)");
    EXPECT_EQ(manager().getMIDIDevice(output)->direction, 1);
}

TEST_F(DeviceManagerTest, RemovingADeviceOfNeitherKindKeepsTheNameOfALiveOutput) {
    const int32_t output = addDevice("Keys", 0, 1);
    // A device of neither kind is not checked against the name sets and is not entered in them, so
    // it gets plain "Keys" although an output has that name.
    const int32_t odd = addDevice("Keys", 0, 0);
    EXPECT_EQ(manager().getMIDIDevice(odd)->uniqueName, "Keys");
    manager().removeMIDIDevice(odd);
    EXPECT_EQ(manager().getOutputDeviceNames(), std::set<std::string>{"Keys"});
    // If removing the odd device had freed "Keys", this output would get the same name as the
    // first one, which is still there.
    const int32_t another = addDevice("Keys", 0, 1);
    EXPECT_EQ(manager().getMIDIDevice(another)->name, "Keys_1");

    // Renaming one of neither kind claims no name either.
    const int32_t odd2 = addDevice("Pads", 0, 0);
    manager().renameMIDIDevice(odd2, "Keys");
    EXPECT_EQ(manager().getOutputDeviceNames(), (std::set<std::string>{"Keys", "Keys_1"}));
    EXPECT_TRUE(manager().getInputDeviceNames().empty());
    EXPECT_EQ(manager().getMIDIDevice(output)->name, "Keys");
}

TEST_F(DeviceManagerTest, RenamingFreesTheOldNameForTheNextDevice) {
    addDevice("Keys", 1, 0);
    const int32_t second = addDevice("Keys", 1, 0);
    // Gives up "Keys_1", the name the second device really had, and not "Keys", which belongs to
    // the first. The third device therefore ends up as "Keys_1".
    manager().renameMIDIDevice(second, "Pads");
    EXPECT_EQ(manager().getMIDIDevice(second)->name, "Pads");
    EXPECT_EQ(manager().getMIDIDevice(second)->uniqueName, "Pads");
    EXPECT_EQ(manager().getMIDIDevice(second)->displayName, "Pads(in)");
    const int32_t third = addDevice("Keys", 1, 0);
    EXPECT_EQ(manager().getMIDIDevice(third)->name, "Keys_1");
}

TEST_F(DeviceManagerTest, AnEndpointWithoutInformationIsReportedAndChangesNothing) {
    // No endpoint has this id. The call logs its start, then an error when the driver has no
    // information, and makes no entry.
    manager().addMIDIDevice(42);
    EXPECT_TRUE(logged("addMIDIDevice : 42", "I:"));
    EXPECT_TRUE(logged("addMIDIDevice new device info for : 42", "E:"));
    std::vector<MIDIDeviceEntry*> entries;
    manager().getMIDIDevices(entries);
    EXPECT_TRUE(entries.empty());

    // Unknown ids change nothing on removal, renaming or release either.
    manager().removeMIDIDevice(42);
    manager().renameMIDIDevice(42, "Pads");
    manager().releaseMIDIDevice(&instance, 42);
    manager().getMIDIDevices(entries);
    EXPECT_TRUE(entries.empty());
}

TEST_F(DeviceManagerTest, ModulesAcquireAndReleaseTheirDevice) {
    const int32_t id = addDevice("Keys", 1, 0);
    test::TestModule module;
    // The module is entered before the device is acquired. Releasing clears both the hold and this
    // link but does not delete the module, which lives on the test's stack.
    manager().setMIDIDeviceModule(id, &module);
    manager().acquireMIDIDevice(&instance, id);
    EXPECT_FALSE(manager().getMIDIDevice(id)->released);
    manager().releaseMIDIDevice(&instance, id);
    EXPECT_TRUE(manager().getMIDIDevice(id)->released);
    EXPECT_EQ(manager().getMIDIDevice(id)->module, nullptr);
    EXPECT_TRUE(logged("DeviceManager: Keys was deallocated", "I:"));
}

TEST_F(DeviceManagerTest, RemovingAHeldDeviceDeactivatesItsModuleAndAsksForARedraw) {
    const int32_t id = addDevice("Keys", 1, 0);
    test::TestModule module;
    // Ties the module to the instance whose events are counted below.
    module.setContext(&instance);
    manager().setMIDIDeviceModule(id, &module);
    manager().acquireMIDIDevice(&instance, id);
    manager().removeMIDIDevice(id);
    // The module outlives its device: it is switched off and not deleted. The redraw request
    // carries no record, and the device's name is free again.
    EXPECT_FALSE(module.isActive());
    ASSERT_EQ(instance.count(InstanceEvent::redrawRequest), 1u);
    EXPECT_FALSE(instance.events.front().hadRecord);
    EXPECT_TRUE(manager().getInputDeviceNames().empty());
}

TEST_F(DeviceManagerTest, APlaceholderWaitingForADeviceIsReplacedWhenTheDeviceArrives) {
    MIDIDeviceFactory::instance();  // replacements need the device's module type
    test::TestModule first;
    test::TestModule second;
    first.setContext(&instance);
    second.setContext(&instance);
    // Two placeholders wait for the same name, but one arriving device can replace just one of
    // them.
    manager().rememberInputPortName(first.getUID(), "Keys");
    manager().rememberInputPortName(second.getUID(), "Keys");
    manager().rememberOutputPortName("UID_elsewhere", "Keys");

    addDevice("Keys", 1, 0);
    ASSERT_EQ(instance.count(InstanceEvent::replaceModule), 1u);
    const auto& event = instance.events.back().record;
    // The UIDs are not known beforehand, so the test works out which one wins: the greater in
    // string order. The other keeps its entry and goes on waiting.
    const std::string lastUID = std::max(first.getUID(), second.getUID());
    EXPECT_EQ(std::string(event.uid), lastUID);
    EXPECT_EQ(std::string(event.payload.text), "MidiInput_0");
    EXPECT_EQ(manager().getInputPortNames().count(lastUID), 0u);
    EXPECT_EQ(manager().getInputPortNames().size(), 1u);
    EXPECT_EQ(manager().getOutputPortNames().size(), 1u);  // outputs wait for an output
}

TEST_F(DeviceManagerTest, PlaceholdersForMIDIDevicesEnterAndLeaveThePortNameMaps) {
    // The hooks must be in place before the placeholder is initialised, as they connect it to the
    // manager.
    installDeviceManagerHooks();
    std::string uid;
    {
        UnknownDorvel placeholder("MidiOutput_3");
        placeholder.init(&instance, instance.getDSPInfo());
        // Copied out, because the placeholder is gone when the last check needs its UID. The inner
        // block ends its life at a known point.
        uid = placeholder.getUID();
        EXPECT_EQ(manager().getOutputPortNames().count(uid), 1u);
    }
    EXPECT_EQ(manager().getOutputPortNames().count(uid), 0u);
}

TEST_F(DeviceManagerTest, DestructionWithInstancesLeftIsReportedAndTakesTheMIDILayerDown) {
    addDevice("Keys", 1, 0);
    EXPECT_TRUE(MIDIDriver::clientReady);
    // The instance is deliberately still registered, which sets off check 624. Destruction goes on
    // regardless: it shuts down the MIDI client and empties the list of endpoints.
    DeviceManager::destroy();
    EXPECT_TRUE(logged("DeviceManager ASSERT failed 624", "E:"));
    EXPECT_TRUE(logged("DeviceManager::close() out", "I:"));
    EXPECT_FALSE(MIDIDriver::clientReady);
    EXPECT_TRUE(MIDIDriver::endpoints().empty());
}

// One instance processes blocks on an audio thread while other instances come and go.
TEST_F(DeviceManagerTest, InstancesComeAndGoWhileAnotherInstanceProcesses) {
    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    // Only the flag and the count are shared directly between the two threads, and both are
    // atomic. The manager already exists from SetUp, so neither thread has to create it.
    std::thread audio([&] {
        while (!done.load()) {
            manager().beginProcessBlock(&instance);
            manager().endProcessBlock(&instance);
            ++blocks;
        }
    });
    for (int round = 0; round < 300; ++round) {
        // A new instance each round, removed again before it leaves scope. Its counter must read
        // exactly 512 after one block, however many blocks the audio thread has run meanwhile.
        test::FakeInstance other;
        manager().addInstance(&other);
        manager().beginProcessBlock(&other);
        manager().endProcessBlock(&other);
        EXPECT_EQ(manager().getBlockCounter(&other), 512u);
        manager().removeInstance(&other);
    }
    // The 300 rounds may be over before the audio thread gets going, so the test waits for at
    // least one of its blocks.
    ASSERT_TRUE(test::eventually([&] { return blocks.load() > 0; }));
    done = true;
    // Once the thread has ended, the count and the counter are both final and can be compared
    // exactly: one block more or less would show as a difference of 512.
    audio.join();
    EXPECT_EQ(manager().getBlockCounter(&instance), static_cast<uint64_t>(blocks.load()) * 512u);
}

}  // namespace
}  // namespace quorel
