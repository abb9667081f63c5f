#pragma once
// Compares two inputs, or combines them as truth values, into 1.0 (true) or 0.0 (false).
// One class, two module types: sample ports (block and one-sample) or discrete ports.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class BinaryLogicOperator : public Dorvel {
public:
    // discrete 0: the audio form; any other value: the discrete form.
    explicit BinaryLogicOperator(int discrete = 0);
    ~BinaryLogicOperator() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getOperatorIndex() const { return operatorIndex.load(std::memory_order_relaxed); }
    bool isDiscreteForm() const { return discreteFlag != 0; }

    static constexpr int32_t idOperator = 0;

private:
    void processEvents();

    std::atomic<int32_t> operatorIndex{0};  // set on any thread, read once per block or sample
    int32_t discreteFlag = 0;
};

}  // namespace quorel
