#pragma once
// What the two parameter-driven crossfaders share: the position "Fader" (an angle from 0 to
// pi/2) and the curve "Crossfade Type" give a target left and right gain, and the gains in use
// glide to new targets over the gain ramp.
//
// Threads: parameterChanged (any thread) computes the targets and then bumps a change count;
// the audio thread sees the count at the start of a block and only then reads the targets,
// so it never starts a ramp towards stale targets.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/Dorvel.h"

namespace quorel {

class FaderModule : public Dorvel {
public:
    static constexpr int32_t idFader = 0;
    static constexpr int32_t idCurve = 1;

    ~FaderModule() override;

    void dspInfoChanged() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // "Fader" reads "Left Signal", "Both Signals", "Right Signal", or -1 .. +1 between.
    void formatValue(Parameter* parameter, std::string& text) override;

    double getLeftGain() const { return currentLeft; }
    double getRightGain() const { return currentRight; }

protected:
    FaderModule();

    // One block of n samples: mix(s, left gain, right gain) for every sample.
    template <class Mix>
    void runBlock(uint32_t n, Mix mix);
    // One sample: mix(left gain, right gain).
    template <class Mix>
    void runSample(Mix mix);

private:
    void takeChange();
    void startRamp();
    void endRamp();

    std::atomic<double> sharedTargetLeft{0.0};
    std::atomic<double> sharedTargetRight{0.0};
    std::atomic<uint32_t> changeCount{0};

    // Audio thread only.
    uint32_t seenChanges = 0;
    double targetLeft = 0.0;
    double targetRight = 0.0;
    double currentLeft = 0.0;
    double currentRight = 0.0;
    double stepLeft = 0.0;
    double stepRight = 0.0;
    uint32_t rampLength = 1;
    uint32_t samplesLeft = 0;
    bool rampPending = false;
    bool restart = false;
};

template <class Mix>
void FaderModule::runBlock(uint32_t n, Mix mix) {
    takeChange();
    uint32_t s = 0;
    if (rampPending) {
        if (restart) startRamp();
        const bool ends = samplesLeft <= n;
        const uint32_t k = ends ? samplesLeft : n;
        samplesLeft -= k;
        for (; s < k; ++s) {
            mix(s, currentLeft, currentRight);
            currentLeft += stepLeft;
            currentRight += stepRight;
        }
        if (!ends) return;
        endRamp();
    }
    for (; s < n; ++s) mix(s, currentLeft, currentRight);
}

template <class Mix>
void FaderModule::runSample(Mix mix) {
    takeChange();
    if (!rampPending) {
        mix(currentLeft, currentRight);
        return;
    }
    if (restart) startRamp();
    const uint32_t r = samplesLeft;
    if (r > 0) {
        mix(currentLeft, currentRight);
        currentLeft += stepLeft;
        currentRight += stepRight;
        samplesLeft = r - 1;
    }
    if (r > 1) return;
    endRamp();
    if (r == 0) mix(currentLeft, currentRight);
}

}  // namespace quorel
