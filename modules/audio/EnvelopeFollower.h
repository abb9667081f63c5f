#pragma once
// Follows the magnitude of a signal with separate attack and release times; an activity gate
// tells when the envelope is above -80 dB.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class EnvelopeFollower : public Dorvel {
public:
    static constexpr int32_t idAttack = 0;
    static constexpr int32_t idRelease = 1;

    EnvelopeFollower();

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void stop() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getAttackCoefficient() const { return attackCoefficient.load(std::memory_order_relaxed); }
    double getReleaseCoefficient() const { return releaseCoefficient.load(std::memory_order_relaxed); }
    double getState() const { return envelope; }

private:
    // The coefficients of the block or sample: both taken at its start.
    struct Coefficients {
        double attack;
        double release;
    };
    Coefficients coefficients() const;
    double step(double x, double& activity, const Coefficients& k);
    void takeAttack();
    void takeRelease();

    // Set on any thread, read once per block or sample.
    std::atomic<double> attackCoefficient{0.0};
    std::atomic<double> releaseCoefficient{0.0};
    double envelope = 0.0;
};

}  // namespace quorel
