#pragma once
// While "Activate" is on, outputs a gate of n samples, n read from its first input, after every
// restart: a trigger on "Reset Clock", switching "Activate" on, or the first processed sample
// after a stop. It does not repeat a gate by itself.

#include <cstdint>

#include "core/Dorvel.h"
#include "modules/control/shared/ClockActivation.h"

namespace quorel {

class GateClock : public Dorvel {
public:
    static constexpr int32_t idActivate = ClockActivation::idActivate;

    GateClock();
    ~GateClock() override;

    void nameChannels() override;
    void process() override;
    void stop() override;
    // The one-sample step.
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // The "Activate" switch (not the base's active flag, which says whether the module works at all).
    bool isActivated() const { return activation.isActive(); }

private:
    double step(double length, double reset, bool& restart);

    ClockActivation activation;
    int64_t countdown = 0;  // audio thread only
};

}  // namespace quorel
