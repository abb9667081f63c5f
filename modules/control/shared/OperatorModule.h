#pragma once
// What the binary and unary operators share: one class, two module types, an audio form on
// sample ports (which also runs one sample at a time) and a discrete form on event ports, fixed
// for the lifetime; an "Operator" choice and, in the audio form only, "Clip out of [-1;1]". The
// choice and the clip are written by whichever thread changes a parameter and read by the audio
// thread per block.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class OperatorModule : public Dorvel {
public:
    // Parameter ids.
    static constexpr int32_t idOperator = 0;
    static constexpr int32_t idClip = 1;  // audio form only

    ~OperatorModule() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    bool isDiscreteForm() const { return discreteForm != 0; }
    bool isClipping() const { return clip.load(std::memory_order_relaxed); }

protected:
    struct Form {
        const char* typeName;
        const char* audioTypeId;
        const char* discreteTypeId;
        uint32_t operands;  // ports of each form's inputs
    };

    // discrete: 0 the audio form, anything else the discrete form. choices: the operator labels.
    OperatorModule(int discrete, const Form& form, const std::vector<std::string>& choices);

    int32_t chosenOperator() const { return chosen.load(std::memory_order_relaxed); }

    virtual void processAudio() = 0;
    virtual void processEvents() = 0;
    // Names the module after operator op, chosen by hand (deferred to the instance's thread).
    virtual void nameAfter(int32_t op) = 0;

private:
    std::atomic<int32_t> chosen{0};
    std::atomic<bool> clip{false};
    const int32_t discreteForm;
};

}  // namespace quorel
