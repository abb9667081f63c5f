#pragma once
// Samples its first input whenever the trigger input passes through zero in the chosen direction
// (rising, falling or either) and outputs the sampled value until the next sampling. An armed
// flag, reset by the opposite side of the threshold, keeps a level from sampling twice.
//
// Threads: every setting of the trigger type also puts the side back to +1; the two are handed
// to the audio thread as one stamped value taken at the start of each block (or sample), so the
// sampling state is written by the audio thread alone.

#include <cstdint>

#include "core/Dorvel.h"
#include "modules/audio/shared/StampedValue.h"

namespace quorel {

class SampleAndHold : public Dorvel {
public:
    static constexpr int32_t idTriggerType = 0;
    static constexpr int32_t risingEdge = 0;
    static constexpr int32_t fallingEdge = 1;
    static constexpr int32_t eitherEdge = 2;

    SampleAndHold();
    ~SampleAndHold() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getTriggerType() const { return triggerType.latest(); }

private:
    // Audio thread: the trigger type for this block, after its side reset if it was just set.
    int32_t takeTriggerType();
    // One sample of value x and trigger t; returns the held value.
    double step(int32_t type, double x, double t);

    audio::StampedValue triggerType{risingEdge};
    double heldValue = 0.0;
    bool armed = true;
    int32_t side = 1;  // the side of 0 the trigger was last seen on (either-edge mode)
};

}  // namespace quorel
