#pragma once
// Requantises a signal in -1..1 to a final word length of 1 to 24 bits: triangular dither of
// one step, a second-order error-feedback noise shaper and clipping, or plain truncation.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Dither : public Dorvel {
public:
    static constexpr int32_t idFinalBitDepth = 0;
    static constexpr int32_t idNoiseShaping = 1;
    static constexpr int32_t idTruncateOnly = 2;
    static constexpr int32_t depthCount = 13;

    Dither();
    ~Dither() override;

    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getWordLength() const { return wordLength; }
    double getStep() const { return steps[depthIndex]; }

private:
    double requantise(double x);

    int32_t depthIndex = 0;
    int32_t wordLength = 1;
    double steps[depthCount];  // steps[k] = 2^(1 - w): one grid step of w bits over -1..1
    double shaping = 0.0;
    bool truncateOnly = false;
    double random = 0.0;          // the latest uniform draw
    double previousRandom = 0.0;
    double error1 = 0.0;          // the last two requantisation errors
    double error2 = 0.0;
};

}  // namespace quorel
