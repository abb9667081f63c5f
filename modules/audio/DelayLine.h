#pragma once
// Single-tap delay on a power-of-two ring that grows on demand. Variant 0 ("Delay Line") takes
// the delay in samples per sample from an input, variant 1 ("Delay Line 2") in milliseconds from
// a parameter. A trigger clears the ring at once or through the idle side.
//
// Threads: process and the one-sample run (beginCycle .. endCycle) only try-lock the "DDL"
// mutex and output silence when it is busy. The audio thread never allocates: a ring that is
// too short is asked for, and the idle side builds it zeroed and swaps it in under the mutex;
// until then the output is silent and nothing is written (the grown ring starts silent anyway).
// Delays are bounded to [0, 4194304] samples, so the ring never exceeds 8388608 slots.

#include <atomic>
#include <cstdint>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/audio/shared/DelayRing.h"

namespace quorel {

class DelayLine : public Dorvel, public NonGuiIdleListener {
public:
    static constexpr int32_t idInterpolation = 0;
    static constexpr int32_t idDelayTime = 1;  // variant 1 only
    static constexpr int32_t idImmediateClear = 2;

    static constexpr uint32_t initialSize = 0x20000;
    static constexpr double longestDelay = 4194304.0;

    // variant 0: delay from input 1; 1: delay from the millisecond parameter.
    explicit DelayLine(int variant = 0);
    ~DelayLine() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void stop() override;
    void beginCycle() override;
    void processDiscrete() override;  // the one-sample step
    void endCycle() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void onNonGuiIdle() override;
    // Worker thread: the deferred clear, then a pending growth.
    virtual void doDeferredWork();

    int getVariant() const { return variant; }
    uint32_t getRingSize() const { return ring.size; }
    bool isClearPending() const { return clearPending.load(std::memory_order_relaxed); }
    uint32_t getRequestedSize() const { return growRequest.load(std::memory_order_relaxed); }
    double getDelaySamples() const { return delaySamples.load(std::memory_order_relaxed); }

private:
    template <int32_t K>
    void runBlock(double* out, uint32_t length);
    template <int32_t K>
    bool stepSample(double input, double delay, double& out);
    template <int32_t K>
    static double raisedDelay(double delay);
    template <int32_t K>
    void raisedStep(double input, double delay, double& out);
    void runSample(double audio, double delay, double& out);
    void requestGrowth(uint64_t farthest);
    void readDelayTime();
    bool createRing();

    const int variant;
    DelayRing ring;  // swapped only under the mutex
    std::atomic<int32_t> interpolation{0};
    std::atomic<double> delaySamples{0.0};
    std::atomic<bool> clearPending{false};
    std::atomic<bool> immediateClear{false};
    std::atomic<uint32_t> growRequest{0};      // ring size asked for by the audio thread, 0: none
    std::atomic<uint32_t> growthRefused{0};    // a size that could not be allocated, 0: none
    bool cycleLocked = false;
    MutexOLD mutex{"DDL", false};
    DorvelContext* idleContext = nullptr;
};

}  // namespace quorel
