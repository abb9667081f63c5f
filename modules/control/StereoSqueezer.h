#pragma once
// Narrows a stereo pair towards mono: each output is its own input plus a share of the other.
// Width 1 passes the pair unchanged, width 0 gives the average on both sides.

#include <atomic>
#include <limits>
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

    // The weight of a channel's own input and of the other channel's input.
    double getOwnGain() const { return ownGainOf(width.load(std::memory_order_relaxed)); }
    double getOppositeGain() const { return oppositeGainOf(width.load(std::memory_order_relaxed)); }

    static constexpr int32_t idWidth = 0;

private:
    // No width until the initial pass takes one: both gains are zero until then.
    static double ownGainOf(double w) { return w == w ? w * 0.5 + 0.5 : 0.0; }
    static double oppositeGainOf(double w) { return w == w ? (1.0 - w) * 0.5 : 0.0; }

    // Set on any thread; the audio thread reads it once per block or sample and makes both
    // gains from that one value, so they always belong together.
    std::atomic<double> width{std::numeric_limits<double>::quiet_NaN()};
};

}  // namespace quorel
