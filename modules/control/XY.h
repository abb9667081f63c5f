#pragma once
// A two-axis control surface: the marker's position on a square pad comes out as two constant
// audio signals, X and Y, each in [0, 1]. "Origin at bottom left" chooses where Y is measured
// from.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class XY : public Dorvel {
public:
    static constexpr int32_t idX = 0;
    static constexpr int32_t idY = 1;
    static constexpr int32_t idOriginBottomLeft = 2;
    static constexpr int32_t padSize = 250;  // position units per side of the pad

    XY();
    ~XY() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getX() const { return x.load(std::memory_order_relaxed); }
    double getY() const { return y.load(std::memory_order_relaxed); }

private:
    double valueOf(int32_t id);

    // Written by whichever thread changes a parameter, read by the audio thread.
    std::atomic<double> x{0.5};
    std::atomic<double> y{0.5};
};

}  // namespace quorel
