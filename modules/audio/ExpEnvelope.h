#pragma once
// Trigger-started exponential decay with its decay time from the parameter "Decay".

#include <cstdint>

#include "core/Dorvel.h"
#include "modules/audio/shared/ExpDecay.h"

namespace quorel {

class ExpEnvelope : public Dorvel {
public:
    static constexpr int32_t idDecay = 0;

    ExpEnvelope();

    void nameChannels() override;
    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;
    void start() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getValue() const { return decay.value; }
    double getCoefficient() const { return decay.coefficient; }

private:
    void takeDecay();

    audio::ExpDecay decay;
};

}  // namespace quorel
