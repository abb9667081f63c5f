#pragma once
// Passes every n-th gate or trigger of its input and suppresses the others; a second input
// resets the count. A passed gate keeps the value of its first sample for as long as the input
// stays above 0.
//
// Threads: every setting of the divisor also restarts the count; the two are handed to the
// audio thread as one stamped value taken at the start of each block (or sample), so the count
// is written by the audio thread alone.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/audio/shared/StampedValue.h"

namespace quorel {

class GateTriggerDivider : public Dorvel {
public:
    static constexpr int32_t idDivideBy = 0;

    GateTriggerDivider();
    ~GateTriggerDivider() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getDivisor() const { return divisor.latest(); }
    // The count the next gate starts from: 0 while a new divisor waits for the audio thread.
    int32_t getCount() const { return divisor.pending() ? 0 : count.load(std::memory_order_relaxed); }

private:
    // Audio thread: the divisor for this block, after its count restart if it was just set.
    int32_t takeDivisor();
    double step(int32_t by, double gate, double reset);

    std::atomic<int32_t> count{0};  // gates since the last passed gate or reset; audio thread
    audio::StampedValue divisor{0};
    double heldValue = 0.0;
    bool armed = true;
};

}  // namespace quorel
