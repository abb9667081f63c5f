#pragma once
// Stereo lo-fi effect: lowers the apparent sample rate by holding each captured pair of samples
// for a number of samples, and the bit depth by rounding each captured sample to a grid of
// 2^k levels per unit. Both amounts run from 0 to 1; 1 leaves the signal (nearly) unchanged.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Deconcrisseur : public Dorvel {
public:
    static constexpr int32_t idSampleRate = 0;
    static constexpr int32_t idBitDepth = 1;

    Deconcrisseur();
    ~Deconcrisseur() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getHoldCount() const { return holdCount; }
    int32_t getLevels() const { return levels; }

private:
    int32_t holdCount = 1;    // samples each capture is held for after its own
    int32_t holdPhase = 0;    // samples held since the last capture; kept across blocks
    double capturedLeft = 0.0;
    double capturedRight = 0.0;
    double heldLeft = 0.0;    // the last quantised outputs
    double heldRight = 0.0;
    int32_t levels = 0;       // grid steps per unit
    float inverseLevels = 0.0f;
};

}  // namespace quorel
