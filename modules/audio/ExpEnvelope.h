#pragma once
// Trigger-started exponential decay with its decay time from the parameter "Decay".

#include <atomic>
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
    double getCoefficient() const { return coefficient.load(std::memory_order_relaxed); }

private:
    void takeDecay();

    audio::ExpDecay decay;  // the audio thread's own
    std::atomic<double> coefficient{0.0};  // set on any thread, taken into decay at each block or sample
};

}  // namespace quorel
