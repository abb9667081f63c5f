#pragma once
// While "Activate" is on, emits a trigger every n samples, n read from its first input; a
// trigger on its second input ("Reset Clock") restarts the count.

#include <cstdint>

#include "core/Dorvel.h"
#include "modules/control/shared/ClockActivation.h"

namespace quorel {

class TriggerClock : public Dorvel {
public:
    static constexpr int32_t idActivate = ClockActivation::idActivate;

    TriggerClock();
    ~TriggerClock() override;

    void nameChannels() override;
    void process() override;
    void stop() override;
    // The one-sample step.
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // The "Activate" switch (not the base's active flag, which says whether the module works at all).
    bool isActivated() const { return activation.isActive(); }

private:
    double step(double period, double reset, bool& restart);

    ClockActivation activation;
    int64_t countdown = 0;  // audio thread only; 0 fires on the first active sample
};

}  // namespace quorel
