#pragma once
// An engine instance stand-in with a graph lock and a sync-source manager, locks that record
// or fail, and a fixture that builds groups of test modules.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/DorvelGroup.h"
#include "core/GroupConnector.h"
#include "core/SyncSource.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {

// A graph lock that can be told to fail, and that runs a check while it is held.
class ProbeMutex : public MutexOLD {
public:
    ProbeMutex() : MutexOLD("Graph", false) {}
    bool failing = false;
    std::atomic<int> locks{0};  // the audio side of a test may lock and unlock too
    std::atomic<int> unlocks{0};
    std::function<void()> onLocked;    // runs right after a successful lock
    std::function<void()> onUnlocking; // runs right before the unlock

    bool lock() override {
        if (failing) return false;
        if (!MutexOLD::lock()) return false;
        ++locks;
        if (onLocked) onLocked();
        return true;
    }
    bool unlock() override {
        ++unlocks;
        if (onUnlocking) onUnlocking();
        return MutexOLD::unlock();
    }
    bool held() const { return locks > unlocks; }
};

class GroupContext : public FakeContext {
public:
    SyncSourceManager syncSources;
    ProbeMutex graph;
    bool offerLock = true;

    SyncSourceManager* getSyncSourceManager() override { return &syncSources; }
    MutexOLD* getGraphLock() override { return offerLock ? &graph : nullptr; }

    std::vector<SyncSource*> sources() {
        std::vector<SyncSource*> list;
        syncSources.getSyncSources(list);
        return list;
    }
};

// Records what a group tells its listeners.
class RecordingGroupListener : public DorvelGroupListener {
public:
    std::vector<DorvelGroupEvent> events;
    void groupChanged(const DorvelGroupEvent& event) override { events.push_back(event); }
    std::vector<int32_t> kinds() const {
        std::vector<int32_t> list;
        for (const auto& event : events) list.push_back(event.kind);
        return list;
    }
};

// A test module with parameters of its own (ids from 0 up).
class ParameterModule : public TestModule {
public:
    ParameterModule() : TestModule(PortCounts{}) {}
    Parameter* addDouble(int32_t id, const std::string& name, double value) {
        auto* parameter = new Parameter(this, id, name, 1, true, value, 0.0, 1.0, 0.0, "", 2, Parameter::curveLinear, "");
        parameters[id] = parameter;
        return parameter;
    }
};

struct Pins {
    uint32_t sampleIn = 0, sampleOut = 0, midiIn = 0, midiOut = 0, discreteIn = 0, discreteOut = 0;
    uint32_t frequencyIn = 0, frequencyOut = 0, magnitudeIn = 0, magnitudeOut = 0;
};

class GroupFixture : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    GroupContext context;

    // Groups own their members; the fixture owns the top-level groups and loose modules.
    std::vector<std::unique_ptr<Dorvel>> owned;

    // Constructed and initialised, pins not set yet.
    DorvelGroup& bareGroup() {
        auto* made = new DorvelGroup(nullptr);
        made->init(&context, &settings);
        owned.emplace_back(made);
        return *made;
    }
    DorvelGroup& group(const Pins& pins = {}, DorvelGroup* parent = nullptr) {
        auto* made = new DorvelGroup(parent);
        made->init(&context, &settings);
        made->setChannels(pins.sampleIn, pins.sampleOut, pins.midiIn, pins.midiOut, pins.discreteIn,
                          pins.discreteOut, pins.frequencyIn, pins.frequencyOut, pins.magnitudeIn,
                          pins.magnitudeOut);
        if (parent)
            parent->addDorvel(made);
        else
            owned.emplace_back(made);
        return *made;
    }
    // A test module, a member of the group when one is given.
    TestModule& module(const PortCounts& counts, DorvelGroup* in = nullptr) {
        auto* made = new TestModule(counts);
        EXPECT_TRUE(made->init(&context, &settings));
        if (in)
            in->addDorvel(made);
        else
            owned.emplace_back(made);
        return *made;
    }
    TestModule& passThrough(DorvelGroup& in, const PortCounts& counts = {.sampleIn = 1, .sampleOut = 1}) {
        TestModule& made = module(counts, &in);
        made.onProcess = [](TestModule& m) { m.passThrough(); };
        return made;
    }
    static LinkInfo record(const std::string& from, uint32_t fromChannel, const std::string& to,
                           uint32_t toChannel) {
        return LinkInfo{from, fromChannel, to, toChannel};
    }
    static int32_t inputCount(Dorvel& module, uint32_t channelId) {
        return module.getPort(portInput, channelId)->connectionCount;
    }
    static int32_t outputCount(Dorvel& module, uint32_t channelId) {
        return module.getPort(portOutput, channelId)->connectionCount;
    }
    // What the group hands out on a sample output for one cycle, as a consumer outside sees it.
    static const double* pullSamples(DorvelGroup& group, uint32_t channelId, int64_t cycle) {
        const double* samples = nullptr;
        group.getSampleOutput(group.getPort(portOutput, channelId), cycle, samples);
        return samples;
    }
};

}  // namespace quorel::test
