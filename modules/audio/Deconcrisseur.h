#pragma once
// Stereo lo-fi effect: lowers the apparent sample rate by holding each captured pair of samples
// for a number of samples, and the bit depth by rounding each captured sample to a grid of
// 2^k levels per unit. Both amounts run from 0 to 1; 1 leaves the signal (nearly) unchanged.
//
// Threads: the hold count and the number of levels are published through atomics and read
// once per block; the grid step is worked out from the levels there, so the two always match.

#include <atomic>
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

    int32_t getHoldCount() const { return holdCount.load(std::memory_order_relaxed); }
    int32_t getLevels() const { return levels.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> holdCount{1};  // samples each capture is held for after its own
    int32_t holdPhase = 0;    // samples held since the last capture; kept across blocks
    double capturedLeft = 0.0;
    double capturedRight = 0.0;
    double heldLeft = 0.0;    // the last quantised outputs
    double heldRight = 0.0;
    std::atomic<int32_t> levels{0};  // grid steps per unit, at least 1 once set
};

}  // namespace quorel
