#pragma once
// Passes a signal through and replaces every sample that is not a normal finite number (zero of
// either sign, denormal, infinite, not a number) by +0.0, so that such values cannot reach
// recursive filters downstream.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Sanitizer : public Dorvel {
public:
    Sanitizer();
    ~Sanitizer() override;

    void process() override;
    void processDiscrete() override;  // the one-sample step

    // Works on the bit pattern alone: no floating-point arithmetic on the sample.
    static double sanitize(double x);
};

}  // namespace quorel
