#pragma once
// What the FFT and inverse FFT modules share: the "Window Type" and "Reset" parameters, the
// pre-clock registration that aligns their frames to the sample clock, the shared transform of
// their DSP settings with a work buffer of their own, and the restart rules of the clock tick.
//
// Threads: the tick and process run on the audio thread; parameter changes on any thread only
// store the window type and the reset request; buffers change only while processing is held.

#include <atomic>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class FFTReal;

class TransformModule : public Dorvel, public ClockListener, public NonGuiIdleListener {
public:
    static constexpr int32_t idWindowType = 0;
    static constexpr int32_t idReset = 1;

    ~TransformModule() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void start() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // Releases the "Reset" button that a tick consumed: parameter updates may lock and allocate,
    // so the audio thread leaves them to the idle side.
    void onNonGuiIdle() override;

    // False while the module lacks a buffer or a transform: it then outputs silence.
    bool isReady() const { return ready; }
    int32_t getWindowType() const { return windowType.load(std::memory_order_relaxed); }

protected:
    TransformModule();

    // Zeroes the history; called at start, disconnection, reset, interruption and DSP change.
    virtual void clearState() = 0;
    // Sized from the current settings; false when one could not be allocated.
    virtual bool allocateBuffers() = 0;
    virtual void freeBuffers() = 0;
    // Silence (or zero frames) in place of processing when the module is not ready.
    virtual void writeSilence() = 0;

    // The start of every tick: consumes a reset request, and stops the tick (false) when the
    // module was not processed in the previous block, clearing the state if it was running.
    bool tickMayAlign(int64_t position);
    // The start of every processing: records the block's position.
    void markProcessed() { lastProcessed = static_cast<uint64_t>(currentCycle); }

    // Single-precision window of the current type, fftSize entries (never null when ready).
    const float* currentWindow() const;

    uint32_t fftSize = 0;
    uint32_t overlap = 0;
    uint32_t hop = 0;  // fftSize / overlap, never 0 when ready
    FFTReal* transform = nullptr;  // shared, not owned
    double* work = nullptr;        // owned, fftSize doubles
    bool running = false;
    bool aligned = false;

private:
    void takeSettings();
    void rebuild();

    TerminalClock clockLink{true};
    DorvelContext* idleContext = nullptr;
    uint64_t lastProcessed = 0;
    bool ready = false;
    bool allocationFailureLogged = false;
    std::atomic<int32_t> windowType{3};
    std::atomic<bool> resetRequest{false};
    std::atomic<bool> releasePending{false};
};

}  // namespace quorel
