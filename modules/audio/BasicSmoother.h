#pragma once
// Smooths a signal with a time in samples taken from a second input at every sample.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class BasicSmoother : public Dorvel {
public:
    BasicSmoother();

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;

    double getCoefficient() const { return coefficient; }
    double getState() const { return state; }

private:
    double step(double x, double time);

    double coefficient = 0.0;
    double state = 0.0;
    double lastTime = 0.0;
};

}  // namespace quorel
