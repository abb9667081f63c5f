#pragma once
// Trigger-started exponential decay with its decay time from an input, read once per block.

#include <cstdint>

#include "core/Dorvel.h"
#include "modules/audio/shared/ExpDecay.h"

namespace quorel {

class BasicExpEnvelope : public Dorvel {
public:
    BasicExpEnvelope();

    void nameChannels() override;
    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;
    void start() override;

    double getValue() const { return decay.value; }
    double getCoefficient() const { return decay.coefficient; }

private:
    // Decay time in ms, by magnitude; the coefficient is recomputed only when it changed.
    void takeDecay(double time);

    audio::ExpDecay decay;
    double coefficientTime = 0.0;
    bool hasCoefficient = false;
};

}  // namespace quorel
