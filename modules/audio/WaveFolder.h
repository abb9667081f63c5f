#pragma once
// Reflects every sample that leaves the range between two thresholds back into it at the
// threshold it passed, so that loud signals fold over instead of clipping. The thresholds are
// audio inputs; an option rescales the result so that they map to -1 and +1.
//
// Threads: the rescale option is published through an atomic and read once per block (or
// sample).

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class WaveFolder : public Dorvel {
public:
    static constexpr int32_t idRescale = 0;

    WaveFolder();
    ~WaveFolder() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // The folded (and, with rescale, scaled) value of x between lo and hi.
    static double fold(double x, double lo, double hi, bool rescale);

    bool rescales() const { return rescale.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> rescale{true};
};

}  // namespace quorel
