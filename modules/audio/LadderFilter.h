#pragma once
// Non-linear four-stage ladder low pass with a hyperbolic-tangent saturation at every stage,
// evaluated in two passes per sample; cutoff and resonance come from audio-rate inputs. Its
// state lives from construction on: neither stopping nor a change of settings clears it.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class LadderFilter : public Dorvel {
public:
    LadderFilter();
    ~LadderFilter() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step

private:
    double step(double x, double cutoff, double resonance);

    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    double z = 0.0;  // the last stage of the previous second pass
    double y = 0.0;  // the previous output
};

}  // namespace quorel
