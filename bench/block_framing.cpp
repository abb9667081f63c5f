// The cost the engine adds to every host block around the patch: the duplex callback's framing
// (graph try-lock, play check, beginProcessBlock, the pull of an empty patch, endProcessBlock,
// load bookkeeping), measured per block.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "core/Clock.h"
#include "core/ClockListener.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/SyncSource.h"
#include "engine/DeviceManager.h"
#include "engine/EngineInstanceInterface.h"
#include "engine/PluginTimer.h"

namespace {

using namespace quorel;

// Times one host block's engine framing without any audio work inside it. BenchInstance answers
// the engine's interface with a real clock, sync-source manager, DSP info and graph lock, and
// leaves the other calls as stubs. BM_BlockFraming registers it with the shared DeviceManager,
// attaches listeners, starts playing and then calls runBlock once per iteration. Teardown stops
// playing and detaches everything before the locals it registered are destroyed.
class BenchInstance : public EngineInstanceInterface {
public:
    explicit BenchInstance(int32_t blockSize) : dsp(44100, blockSize, 512, 2, 0, false) {}
    void start() override {}
    void stop() override {}
    Clock* getClock() override { return &clock; }
    int32_t getNumHostInputs() const override { return 2; }
    int32_t getNumHostOutputs() const override { return 2; }
    int32_t getNumHostMidiInputs() const override { return 1; }
    int32_t getNumHostMidiOutputs() const override { return 1; }
    void addGuiIdleListener(GuiIdleListener*) override {}
    void addNonGuiIdleListener(NonGuiIdleListener*) override {}
    void addFFTSyncListener(FFTSyncListener*) override {}
    void addPreClockListener(ClockListener* listener) override { clock.addPreClockListener(listener); }
    void addPostClockListener(ClockListener* listener) override { clock.addPostClockListener(listener); }
    bool removeGuiIdleListener(GuiIdleListener*) override { return false; }
    bool removeNonGuiIdleListener(NonGuiIdleListener*) override { return false; }
    bool removeFFTSyncListener(FFTSyncListener*) override { return false; }
    bool removePreClockListener(ClockListener* listener) override { return clock.removePreClockListener(listener); }
    bool removePostClockListener(ClockListener* listener) override {
        return clock.removePostClockListener(listener);
    }
    SyncSourceManager* getSyncSourceManager() override { return &sources; }
    DSPInfo* getDSPInfo() override { return &dsp; }
    void pushEvent(int32_t, const InstanceEvent*) override {}
    void OnIdle() override {}
    void notifyNonGuiIdleListeners() override {}
    MutexOLD* getGraphLock() override { return &graphLock; }

    Clock clock;
    SyncSourceManager sources;
    DSPInfo dsp;
    MutexOLD graphLock{"Graph", false};
};

// Stands for the plug-in device: host output channels with no cables (an empty patch).
class EmptyPatchSink : public Dorvel {
public:
    void process() override {}
};

// The empty tick leaves just the cost of the clock reaching each listener.
struct NullListener : ClockListener {
    void clockTick(int64_t, int32_t) override {}
};

struct NullSource : SyncSource {
    void broadcastSyncInfo() override {}
    std::string getSyncSourceUID() override { return "UID_bench"; }
};

// One host block as the duplex callback frames it.
void runBlock(DeviceManager& manager, BenchInstance& instance, EmptyPatchSink& device, double* host[2],
              uint32_t frames, std::vector<float>& loads, double& smoothed) {
    // This return comes before the lock is held, so it must not unlock. The benchmark would still
    // count such an iteration as a block.
    if (!instance.graphLock.tryLock()) return;
    // An instance that isn't playing skips the framing but still reaches the unlock below.
    if (manager.isPlaying(&instance, false)) {
        const uint64_t before = hostTimeNanos();
        manager.beginProcessBlock(&instance);
        // Read after beginProcessBlock and passed to each pull, so all pulls of one block carry
        // the same cycle number.
        const auto cycle = static_cast<int64_t>(manager.getBlockCounter(&instance));
        for (uint32_t channel = 0; channel < 2; ++channel) {
            // The device has no cables here, so the loop costs one getCableEntries call per
            // channel and its body doesn't run.
            for (const CableEntry& entry : device.getCableEntries()) {
                if (entry.destinationChannel != channel) continue;
                const double* samples = nullptr;
                entry.source->pullOutput(entry.source->getPort(portOutput, entry.sourceChannel), cycle, &samples,
                                         nullptr, nullptr, nullptr);
                // Samples are added, so several cables into one channel mix. A null buffer leaves
                // the channel as it was.
                for (uint32_t i = 0; samples != nullptr && i < frames; ++i) host[channel][i] += samples[i];
            }
        }
        manager.endProcessBlock(&instance);
        // The time covers everything from before beginProcessBlock to after endProcessBlock, but
        // not the load reporting that follows.
        const double load = static_cast<double>(hostTimeNanos() - before) * 1e-9 / instance.dsp.blockTime;
        // Compares the raw load, so one slow block can signal an overload before the smoothed
        // value has moved much.
        if (load >= manager.getCPUOverloadThreshold()) manager.signalCPUOverload(&instance);
        // The weights add up to 0.999999, so a steady load settles just below itself. From 0, a
        // load of 0.2 gives 0.0099998 after the first block.
        smoothed = 0.95 * smoothed + 0.049999 * load;
        // The caller must pass at least one element.
        loads[0] = static_cast<float>(smoothed);
        manager.setCPULoads(&instance, loads);
    }
    instance.graphLock.unlock();
}

// range(0): block size; range(1): further registered instances; range(2): clock listeners.
void BM_BlockFraming(benchmark::State& state) {
    const auto blockSize = static_cast<int32_t>(state.range(0));
    DeviceManager& manager = *DeviceManager::instance();
    BenchInstance instance(blockSize);
    std::vector<std::unique_ptr<BenchInstance>> others;
    for (int64_t i = 0; i < state.range(1); ++i) {
        // The manager gets raw pointers, and unique_ptr keeps each address fixed while the vector
        // grows.
        others.push_back(std::make_unique<BenchInstance>(blockSize));
        manager.addInstance(others.back().get());
    }
    manager.addInstance(&instance);
    // Sized once and never grown, because the clock is given the elements' addresses.
    std::vector<NullListener> listeners(static_cast<size_t>(state.range(2)));
    for (NullListener& listener : listeners) {
        instance.clock.addPreClockListener(&listener);
        instance.clock.addPostClockListener(&listener);
    }
    NullSource source;
    // The listener case therefore includes a sync source too: 8 listeners mean 16 clock
    // registrations and one source.
    if (!listeners.empty()) instance.sources.addSyncSource(&source);
    // Play and stop are set-up here, not what is measured: skip the timer's settle time.
    PluginTimer::setSettleWait([](uint32_t) {});
    manager.setPlaying(&instance, true);

    EmptyPatchSink device;
    std::vector<double> left(static_cast<size_t>(blockSize)), right(static_cast<size_t>(blockSize));
    double* host[2] = {left.data(), right.data()};
    // Allocated once outside the loop, so the timed blocks don't pay for it.
    std::vector<float> loads(1, 0.0f);
    double smoothed = 0.0;
    for (auto _ : state) {
        runBlock(manager, instance, device, host, static_cast<uint32_t>(blockSize), loads, smoothed);
        // Makes the compiler treat memory as read and written here, so it can't drop the block's
        // stores.
        benchmark::ClobberMemory();
    }
    // One item is one block, so the reported rate is blocks per second.
    state.SetItemsProcessed(state.iterations());

    manager.setPlaying(&instance, false);
    if (!listeners.empty()) instance.sources.removeSyncSource(&source);
    for (NullListener& listener : listeners) {
        instance.clock.removePreClockListener(&listener);
        instance.clock.removePostClockListener(&listener);
    }
    // The manager is shared by all runs, so an instance left registered would dangle and add to
    // the next run's count.
    manager.removeInstance(&instance);
    for (auto& other : others) manager.removeInstance(other.get());
}

// Each later case changes one argument of the first, so its difference from that case shows the
// cost of block size, registered instances or listeners.
BENCHMARK(BM_BlockFraming)
    ->ArgNames({"block", "others", "listeners"})
    ->Args({64, 0, 0})
    ->Args({512, 0, 0})
    ->Args({64, 15, 0})
    ->Args({64, 0, 8});

}  // namespace
