#pragma once
// Per sample: the "Value for True Input" where the operator holds for the left and right inputs,
// else the "Value for False Input". The module takes the operator's symbol as its name.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class LogicGate : public Dorvel {
public:
    static constexpr int32_t idOperator = 0;
    static constexpr int32_t operatorCount = 12;

    LogicGate();
    ~LogicGate() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    static bool holds(int32_t op, double left, double right);

private:
    std::atomic<int32_t> op{0};
};

}  // namespace quorel
