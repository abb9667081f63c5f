#pragma once
// Follows the magnitude of a signal with separate attack and release times; an activity gate
// tells when the envelope is above -80 dB.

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

    double getAttackCoefficient() const { return attackCoefficient; }
    double getReleaseCoefficient() const { return releaseCoefficient; }
    double getState() const { return envelope; }

private:
    double step(double x, double& activity);
    void takeAttack();
    void takeRelease();

    double attackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
    double envelope = 0.0;
};

}  // namespace quorel
