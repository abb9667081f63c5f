#pragma once
// Narrows a stereo pair towards mono: each output is its own input plus a share of the other.
// Width 1 passes the pair unchanged, width 0 gives the average on both sides.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class StereoSqueezer : public Dorvel {
public:
    StereoSqueezer();
    ~StereoSqueezer() override;

    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getOwnGain() const { return ownGain; }
    double getOppositeGain() const { return oppositeGain; }

    static constexpr int32_t idWidth = 0;

private:
    double width = 0.0;
    double ownGain = 0.0;       // weight of a channel's own input
    double oppositeGain = 0.0;  // weight of the other channel's input
};

}  // namespace quorel
