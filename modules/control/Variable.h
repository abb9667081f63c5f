#pragma once
// A source of one number set by the user (or by automation, OSC, presets and links): a constant
// audio signal in the sample forms, one value event per change in the discrete forms. The Int
// forms hold a whole number.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Variable : public Dorvel {
public:
    static constexpr int32_t idValue = 0;

    // discrete 0: a sample output; any other value: a discrete output.
    Variable(bool intForm = false, int discrete = 0);
    ~Variable() override;

    void process() override;
    void processDiscrete() override;  // the one-sample step of the sample forms
    // Clears the outputs; the next block puts the value out again.
    void stop() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;

    bool isIntForm() const { return intForm; }
    bool isDiscreteForm() const { return discreteFlag != 0; }
    double getCurrentValue() const { return currentValue.load(std::memory_order_relaxed); }

private:
    void forgetEmitted();

    bool intForm = false;
    int32_t discreteFlag = 0;
    // Written by whichever thread changes the parameter, read by the audio thread.
    std::atomic<double> currentValue{0.0};
    std::atomic<int32_t> currentInt{0};
    // What the discrete forms last emitted; reset so the next block emits again.
    double lastEmitted = 1.7976931348623157e308;
    int32_t lastEmittedInt = 2147483647;
};

}  // namespace quorel
