#pragma once
// Holds a spectrum while a gate stays at 1: every bin keeps the loudest magnitude it reached,
// decaying by a factor per block, with the frequency it had then (times a factor). With the gate
// closed the spectrum passes; a trigger clears what is held. The magnitude output frames carry
// the held magnitudes from block to block (frame f follows frame f).

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class SpectralSustain : public Dorvel {
public:
    static constexpr int32_t idMagnitudeMultiplier = 0;
    static constexpr int32_t idFrequencyMultiplier = 1;

    SpectralSustain();
    ~SpectralSustain() override;

    void nameChannels() override;
    void initialize() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

private:
    void allocate();

    std::atomic<double> magnitudeMultiplier{0.965};
    std::atomic<double> frequencyMultiplier{1.0};
    std::vector<float> heldFrequencies;  // frames per block x bins; empty when it could not be had
};

}  // namespace quorel
