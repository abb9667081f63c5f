#pragma once
// Combines two spectral streams of one kind bin by bin with "+", "-", "*", "/", "Min" or "Max".
// A new operator waits for the engine instance's next FFT sync, so the switch falls on a frame
// boundary; choosing one also renames the module to the operator's text.

#include <atomic>
#include <cstdint>

#include "engine/FFTSync.h"
#include "modules/spectral/shared/SpectralTwin.h"

namespace quorel {

class SpectralBinaryOperator : public SpectralTwin, public FFTSyncListener {
public:
    static constexpr int32_t idOperator = 0;
    static constexpr int32_t operatorCount = 6;

    ~SpectralBinaryOperator() override;

    void dspInfoChanged() override;
    void process() override;
    void resetStaticDSP() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // Audio thread, from the post-clock tick: the pending operator becomes the active one.
    void fftSyncTick(int64_t cycleId) override;

    int32_t getPendingOperator() const { return pendingOperator.load(std::memory_order_relaxed); }
    int32_t getActiveOperator() const { return activeOperator.load(std::memory_order_relaxed); }

protected:
    explicit SpectralBinaryOperator(SpectralKind kind);

private:
    void registerWithSync();
    void leaveSync();

    std::atomic<int32_t> pendingOperator{0};  // written by parameter changes
    std::atomic<int32_t> activeOperator{0};   // written by the sync tick and the first exchange
    DorvelContext* syncContext = nullptr;     // the instance registered with, null when none
};

class MagBinaryOperator : public SpectralBinaryOperator {
public:
    MagBinaryOperator();
};

class FrequencyBinaryOperator : public SpectralBinaryOperator {
public:
    FrequencyBinaryOperator();
};

}  // namespace quorel
