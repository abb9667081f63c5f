#pragma once
// A small engine instance, a fresh device manager per test and instant timer settling, for the
// tests of the device manager, play and stop, and the device factories.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "core/SyncSource.h"
#include "engine/DeviceFactories.h"
#include "engine/DeviceManager.h"
#include "engine/EngineInstanceInterface.h"
#include "engine/PluginDeviceModule.h"
#include "engine/PluginTimer.h"
#include "platform/midi/InProcessMIDI.h"
#include "platform/midi/MIDIDriver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {

// What the device manager needs of an engine instance, with counters for what it was asked.
class FakeInstance : public EngineInstanceInterface {
public:
    struct Pushed {
        int32_t kind;
        bool hadRecord;
        InstanceEvent record;
    };

    explicit FakeInstance(int32_t blockSize = 512)
        : dsp(std::make_unique<DSPInfo>(44100, blockSize, 512, 2, 0, false)) {}

    void start() override { ++starts; }
    void stop() override { ++stops; }
    Clock* getClock() override { return &clock; }
    int32_t getNumHostInputs() const override { return hostInputs; }
    int32_t getNumHostOutputs() const override { return hostOutputs; }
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
    DSPInfo* getDSPInfo() override { return dsp.get(); }
    void pushEvent(int32_t kind, const InstanceEvent* record) override {
        events.push_back({kind, record != nullptr, record != nullptr ? *record : InstanceEvent()});
    }
    void OnIdle() override {}
    void notifyNonGuiIdleListeners() override {}

    size_t count(int32_t kind) const {
        return std::count_if(events.begin(), events.end(), [kind](const Pushed& p) { return p.kind == kind; });
    }

    Clock clock;
    SyncSourceManager sources;
    std::unique_ptr<DSPInfo> dsp;
    std::vector<Pushed> events;
    int32_t hostInputs = 2;
    int32_t hostOutputs = 2;
    int starts = 0;
    int stops = 0;
};

// A plug-in device module that records what play and stop ask of it.
class StubPluginDevice : public PluginDeviceModule {
public:
    explicit StubPluginDevice(const PluginDeviceSetup& setup = {}) : PluginDeviceModule(setup) {}
    void process() override {}
    void onPlay() override { ++plays; }
    bool onStop() override {
        ++stops;
        return confirmStop;
    }
    uint32_t portCount(int32_t direction, int32_t kind) const {
        const bool in = direction == portInput;
        switch (kind) {
            case portSample: return in ? numSampleIn : numSampleOut;
            case portMIDI: return in ? numMidiIn : numMidiOut;
            default: return 0;
        }
    }
    int32_t windowKind() const { return uiKind; }
    int plays = 0;
    int stops = 0;
    bool confirmStop = true;
};

// Every settle wait of the plug-in timers is counted instead of spent.
struct SettleCounter {
    static inline std::atomic<int> waits{0};
    static inline std::atomic<uint32_t> lastMilliseconds{0};
    static void wait(uint32_t milliseconds) {
        lastMilliseconds = milliseconds;
        ++waits;
    }
};

// Polls a condition until it holds or a generous deadline passes.
inline bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A fresh log, fresh preferences, an empty MIDI client, no device manager and no MIDI device
// factory at the start; the same at the end.
class DeviceFixture {
public:
    DeviceFixture() {
        resetDevices();
        SettleCounter::waits = 0;
        PluginTimer::setSettleWait(&SettleCounter::wait);
    }
    ~DeviceFixture() {
        resetDevices();
        PluginTimer::setSettleWait(nullptr);
    }

    // The in-process MIDI service, also where the ALSA sequencer exists: the tests count the
    // endpoints they add themselves.
    static void resetDevices() {
        MIDIDeviceFactory::destroy();
        DeviceManager::destroy();
        MIDIDriver::shutdown();
        MIDIDriver::setBackend(std::make_unique<InProcessMIDI>());
    }

    // In the order they are declared: the log first, so the manager's lines reach it.
    LogCapture log;
    ScopedPreferences preferences;

    bool logged(const std::string& text, const std::string& level = "") const {
        auto lines = level.empty() ? log.texts() : log.texts(level);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

}  // namespace quorel::test
