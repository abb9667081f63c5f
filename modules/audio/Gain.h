#pragma once
// Two channels times one amplitude factor (shown in dB) that glides to a new value over the
// gain ramp instead of jumping; the unlimited form reaches +100 dB.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Gain : public Dorvel {
public:
    static constexpr int32_t idAmplitude = 0;

    explicit Gain(bool unlimited = false);
    ~Gain() override;

    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getCurrentGain() const { return scaleFactor; }
    uint32_t getRampLength() const { return rampLength; }

private:
    // Audio thread: takes a new target handed over by parameterChanged. A plain load first: the
    // exchange is a locked instruction, and nearly every block has no request.
    void takeRequest() {
        if (newFactorRequested()) takeRequestNow();
    }
    void takeRequestNow();
    uint32_t rampSamples();
    void startPendingRamp();
    void endRamp();

    // Written by whichever thread changed the parameter, taken by the audio thread.
    std::atomic<double> requestedGain{0.0};

    // Audio thread only.
    double targetGain = 0.0;
    double gainStep = 0.0;
    bool rampPending = false;
    uint32_t rampLength = 1;
    uint32_t rampLeft = 0;
};

}  // namespace quorel
