#pragma once
// Passes every n-th gate or trigger of its input and suppresses the others; a second input
// resets the count. A passed gate keeps the value of its first sample for as long as the input
// stays above 0.

#include <cstdint>

#include "core/Dorvel.h"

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

    int32_t getDivisor() const { return divisor; }
    int32_t getCount() const { return count; }

private:
    double step(double gate, double reset);

    int32_t count = 0;    // gates since the last passed gate or reset
    int32_t divisor = 0;
    double heldValue = 0.0;
    bool armed = true;
};

}  // namespace quorel
