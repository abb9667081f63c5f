#pragma once
// An additive, band-limited pulse train: each sample is the sum of the first N harmonics of the
// input frequency with equal amplitudes, peaking at the amplitude input, without a constant
// term. The sum comes from the closed form of the Dirichlet kernel,
// sin((2N + 1) x) / sin(x) - 1 = 2 (cos 2x + cos 4x + ... + cos 2Nx), read from the shared
// sine table, so the cost does not depend on N.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class PulseGenerator : public Dorvel {
public:
    static constexpr double tableLength = 512.0;

    PulseGenerator();
    ~PulseGenerator() override;

    void nameChannels() override;
    void process() override;
    void stop() override;
    void processDiscrete() override;  // the one-sample step

    double getPhase() const { return phase; }

private:
    double phase = 0.0;  // in sine-table units, one turn = 512
};

}  // namespace quorel
