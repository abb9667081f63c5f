#pragma once
// Applies one of 26 operations to every value passing through. Two module types from one
// class: an audio form (one sample port each way, optional clip to [-1, 1], also runs one sample
// at a time) and a discrete form that maps the value of every real-valued event.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class UnaryOperator : public Dorvel {
public:
    // Parameter ids.
    static constexpr int32_t idOperator = 0;
    static constexpr int32_t idClip = 1;  // audio form only

    // discrete: 0 the audio form, anything else the discrete form; fixed for the lifetime.
    explicit UnaryOperator(int discrete = 0);
    ~UnaryOperator() override;

    void dspInfoChanged() override;
    void process() override;
    // The audio form's one-sample step; the discrete form has no sample values to touch.
    void processDiscrete() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    bool isDiscreteForm() const { return discreteForm != 0; }
    int32_t getOperation() const { return operation.load(std::memory_order_relaxed); }
    bool isClipping() const { return clip.load(std::memory_order_relaxed); }

    // The translated label that names the module after choosing operation op ("" outside the table).
    static std::string operationLabel(int32_t op);

private:
    void allocateRounding();
    void processAudio();
    void processEvents();

    // Written by whichever thread changes a parameter, read by the audio thread per block.
    std::atomic<int32_t> operation{0};
    std::atomic<bool> clip{false};
    const int32_t discreteForm;
    // Integers of the block's round-to-nearest conversion, one per sample.
    std::vector<int32_t> rounding;
};

}  // namespace quorel
