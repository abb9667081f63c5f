#pragma once
// Combines two inputs with one of eleven arithmetic operators. One class, two module types:
// an audio form on sample ports (also runs one sample at a time) and a discrete form on event
// ports that answers every new operand once both inputs have delivered a value.

#include <cstdint>
#include <string>

#include "modules/control/shared/OperatorModule.h"

namespace quorel {

class BinaryOperator : public OperatorModule {
public:
    // discrete: 0 the audio form, anything else the discrete form; fixed for the lifetime.
    explicit BinaryOperator(int discrete = 0);
    ~BinaryOperator() override;

    // The one-sample step of the audio form.
    void processDiscrete() override;
    // The audio form's lane kernel: the blocks of several operators one after another, without
    // a call each.
    static void processLanes(Dorvel* const* members, size_t count);
    // Its lane kernel into a sum (see LaneSumKernel).
    static void processLanesIntoSum(Dorvel* const* members, size_t count, double* sum, bool filled, size_t samples);

    int32_t getOperatorIndex() const { return chosenOperator(); }

    // The module's name after choosing operator index op ("" outside the table).
    static std::string operatorName(int32_t op);

private:
    void processAudio() override;
    void processEvents() override;
    void nameAfter(int32_t op) override;
};

}  // namespace quorel
