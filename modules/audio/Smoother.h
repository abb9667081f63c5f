#pragma once
// Smooths a signal with a one-pole filter that covers 99 % of a step in "Time" milliseconds.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Smoother : public Dorvel {
public:
    static constexpr int32_t idTime = 0;

    Smoother();

    void dspInfoChanged() override;
    void process() override;
    void stop() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getCoefficient() const { return coefficient; }
    double getState() const { return state; }

private:
    void takeTime();

    double coefficient = 0.0;
    double state = 0.0;
};

}  // namespace quorel
