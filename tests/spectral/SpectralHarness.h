#pragma once
// What the spectral module tests share: modules with their spectral and sample ports open to the
// test, settings with their own clock and transform (as a group at its own rate has), an FFT
// sync ticked at the end of every block, and a runner that ticks and processes a chain of
// modules block by block the way the engine does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/InstanceEvent.h"
#include "core/NonGuiIdleListener.h"
#include "engine/FFTSync.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test::spectral {

using Frame = std::vector<float>;

template <class M>
class Open : public M {
public:
    using M::M;

    // Points every frame of the input port at the test's own frame (the same one each frame
    // unless frames are given one by one).
    void feedMagnitudes(uint32_t port, const Frame& frame) { feed(true, port, std::vector<Frame>(this->portFrames, frame)); }
    void feedFrequencies(uint32_t port, const Frame& frame) {
        feed(false, port, std::vector<Frame>(this->portFrames, frame));
    }
    void feedMagnitudeFrames(uint32_t port, const std::vector<Frame>& frames) { feed(true, port, frames); }
    void feedFrequencyFrames(uint32_t port, const std::vector<Frame>& frames) { feed(false, port, frames); }
    // What a cable hands over: the source's frame pointers.
    void takeMagnitudesFrom(uint32_t port, const float* const* frames) {
        for (uint32_t f = 0; f < this->portFrames; ++f) this->magnitudeInputs[port * this->portFrames + f] = frames[f];
    }
    void takeFrequenciesFrom(uint32_t port, const float* const* frames) {
        for (uint32_t f = 0; f < this->portFrames; ++f) this->frequencyInputs[port * this->portFrames + f] = frames[f];
    }
    void feedSamples(const std::vector<double>& block) {
        samples = block;
        samples.resize(this->portBlockSize, 0.0);
        this->sampleInputs[0] = samples.data();
    }

    Frame magnitudesOut(uint32_t port, uint32_t frame) const {
        const float* data = this->magnitudeOutputFrames(port)[frame];
        return Frame(data, data + this->portBins);
    }
    Frame frequenciesOut(uint32_t port, uint32_t frame) const {
        const float* data = this->frequencyOutputFrames(port)[frame];
        return Frame(data, data + this->portBins);
    }
    const float* const* magnitudeOutputs(uint32_t port) const { return this->magnitudeOutputFrames(port); }
    const float* const* frequencyOutputs(uint32_t port) const { return this->frequencyOutputFrames(port); }
    std::vector<double> samplesOut() const {
        return std::vector<double>(this->m_sampleOut[0], this->m_sampleOut[0] + this->portBlockSize);
    }
    void setCycle(int64_t cycle) { this->currentCycle = cycle; }
    void plugOutput(uint32_t port, bool on) { this->outputPorts[port].connectionCount = on ? 1 : 0; }
    void plugInput(uint32_t port, bool on) { this->inputPorts[port].connectionCount = on ? 1 : 0; }

private:
    void feed(bool magnitudes, uint32_t port, const std::vector<Frame>& frames) {
        auto& own = magnitudes ? ownMagnitudes : ownFrequencies;
        if (own.size() <= port) own.resize(port + 1);
        own[port] = frames;
        own[port].resize(this->portFrames, frames.empty() ? Frame() : frames.back());
        auto& pointers = magnitudes ? this->magnitudeInputs : this->frequencyInputs;
        for (uint32_t f = 0; f < this->portFrames; ++f) {
            own[port][f].resize(this->portBins, 0.0f);
            pointers[port * this->portFrames + f] = own[port][f].data();
        }
    }

    std::vector<std::vector<Frame>> ownMagnitudes;
    std::vector<std::vector<Frame>> ownFrequencies;
    std::vector<double> samples;
};

// A context whose FFT sync is real, so that operators hear its ticks.
class SyncContext : public FakeContext {
public:
    void addFFTSyncListener(FFTSyncListener* listener) override {
        ++additions;
        if (sync) sync->addListener(listener);
    }
    bool removeFFTSyncListener(FFTSyncListener* listener) override { return sync && sync->removeListener(listener); }
    void addNonGuiIdleListener(NonGuiIdleListener* listener) override { idleListeners.push_back(listener); }
    bool removeNonGuiIdleListener(NonGuiIdleListener* listener) override {
        for (auto it = idleListeners.begin(); it != idleListeners.end(); ++it)
            if (*it == listener) {
                idleListeners.erase(it);
                return true;
            }
        return false;
    }
    void idle() {
        for (NonGuiIdleListener* listener : idleListeners) listener->onNonGuiIdle();
    }

    std::unique_ptr<FFTSync> sync;
    int additions = 0;
    std::vector<NonGuiIdleListener*> idleListeners;
};

// Settings with their own clock and transform; the FFT sync ends every block.
struct Bench {
    Bench(int32_t rate, int32_t block, int32_t fft, int32_t overlap)
        : settings(std::make_unique<DSPInfo>(rate, block, fft, overlap, 0, true)) {
        makeSync();
    }

    template <class M, class... A>
    std::unique_ptr<Open<M>> make(A... arguments) {
        auto module = std::make_unique<Open<M>>(arguments...);
        module->setContext(&context);
        EXPECT_TRUE(module->init(&context, settings.get()));
        return module;
    }

    // One block: the start tick, each module in order at the block's position, the end tick.
    void run(std::initializer_list<Dorvel*> chain) {
        settings->clock->firePreClock(position);
        for (Dorvel* module : chain) {
            setCycleOf(*module);
            module->process();
        }
        settings->clock->firePostClock(position);
        position += settings->blockSize;
    }

    // An in-place change of settings as the engine makes it: reset, new sync, new ports.
    void change(std::initializer_list<Dorvel*> modules, int32_t rate, int32_t block, int32_t fft, int32_t overlap) {
        for (Dorvel* module : modules) module->resetStaticDSP();
        auto next = std::make_unique<DSPInfo>(rate, block, fft, overlap, 0, true);
        if (context.sync) settings->clock->removePostClockListener(context.sync.get());
        previous = std::move(settings);
        settings = std::move(next);
        makeSync();
        for (Dorvel* module : modules) EXPECT_TRUE(module->setDSPInfo(settings.get()));
    }

    SyncContext context;
    std::unique_ptr<DSPInfo> settings;
    std::unique_ptr<DSPInfo> previous;
    int64_t position = 0;

private:
    void makeSync() {
        context.sync = std::make_unique<FFTSync>(static_cast<int32_t>(settings->fftSize),
                                                 static_cast<int32_t>(settings->fftOverlap),
                                                 static_cast<int32_t>(settings->blockSize));
        settings->clock->addPostClockListener(context.sync.get());
    }
    struct CycleSetter : Dorvel {
        static void set(Dorvel& module, int64_t cycle) { (module.*(&CycleSetter::currentCycle)) = cycle; }
    };
    void setCycleOf(Dorvel& module) { CycleSetter::set(module, position); }
};

inline Frame flat(uint32_t bins, float value) { return Frame(bins, value); }

}  // namespace quorel::test::spectral
