#pragma once
// Applies one of 26 operations to every value passing through. Two module types from one
// class: an audio form (one sample port each way, optional clip to [-1, 1], also runs one sample
// at a time) and a discrete form that maps the value of every real-valued event.

#include <cstdint>
#include <string>
#include <vector>

#include "modules/control/shared/OperatorModule.h"

namespace quorel {

class UnaryOperator : public OperatorModule {
public:
    // discrete: 0 the audio form, anything else the discrete form; fixed for the lifetime.
    explicit UnaryOperator(int discrete = 0);
    ~UnaryOperator() override;

    void dspInfoChanged() override;
    // The audio form's one-sample step; the discrete form has no sample values to touch.
    void processDiscrete() override;
    void initialize() override;

    int32_t getOperation() const { return chosenOperator(); }

    // The translated label that names the module after choosing operation op ("" outside the table).
    static std::string operationLabel(int32_t op);

private:
    void allocateRounding();
    void processAudio() override;
    void processEvents() override;
    void nameAfter(int32_t op) override;

    // Integers of the block's round-to-nearest conversion, one per sample.
    std::vector<int32_t> rounding;
};

}  // namespace quorel
