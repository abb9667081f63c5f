#pragma once
// Places one signal between a left and a right output with a constant-power law: left gain
// cos θ, right gain sin θ, θ from 0 (left only) to π/2 (right only). Every change ramps both
// gains over about 5.8 ms.

#include <cstdint>
#include <string>

#include "core/Dorvel.h"
#include "modules/audio/shared/GainRamp.h"

namespace quorel {

class Pan : public Dorvel {
public:
    static constexpr int32_t idPan = 0;

    Pan();
    ~Pan() override;

    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void formatValue(Parameter* parameter, std::string& text) override;

    const GainRamp<2>& getRamp() const { return gains; }

private:
    GainRamp<2> gains;
};

}  // namespace quorel
