#pragma once
// Continuous surround panner: one signal over five feeds (left surround, left front, centre,
// right front, right surround) by an angle in degrees, 0 ahead, positive to the right, ±180
// behind. Each gain is a fixed fourth-order Fourier series in the angle (some go slightly
// negative, and are used as they are); every change ramps the five gains over about 5.8 ms.

#include <array>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/audio/shared/GainRamp.h"

namespace quorel {

class CSP5 : public Dorvel {
public:
    static constexpr int32_t idAngle = 0;

    CSP5();
    ~CSP5() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // Ls, Lf, C, Rf, Rs for an angle in degrees.
    static std::array<double, 5> speakerGains(double degrees);
    const GainRamp<5>& getRamp() const { return gains; }

private:
    GainRamp<5> gains;
};

}  // namespace quorel
