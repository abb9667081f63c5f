#pragma once
// Combines two inputs with one of eleven arithmetic operators. One class, two module types:
// an audio form on sample ports (also runs one sample at a time) and a discrete form on event
// ports that answers every new operand once both inputs have delivered a value.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class BinaryOperator : public Dorvel {
public:
    // Parameter ids.
    static constexpr int32_t idOperator = 0;
    static constexpr int32_t idClip = 1;  // audio form only

    // discrete: 0 the audio form, anything else the discrete form; fixed for the lifetime.
    explicit BinaryOperator(int discrete = 0);
    ~BinaryOperator() override;

    void process() override;
    // The one-sample step of the audio form.
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    bool isDiscreteForm() const { return discreteForm != 0; }
    int32_t getOperatorIndex() const { return operatorIndex.load(std::memory_order_relaxed); }
    bool isClipping() const { return clip.load(std::memory_order_relaxed); }

    // The module's name after choosing operator index op ("" outside the table).
    static std::string operatorName(int32_t op);

private:
    void processAudio();
    void processEvents();

    // Written by whichever thread changes a parameter, read by the audio thread per block.
    std::atomic<int32_t> operatorIndex{0};
    std::atomic<bool> clip{false};
    const int32_t discreteForm;
};

}  // namespace quorel
