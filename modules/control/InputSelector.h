#pragma once
// One of n inputs (or Left/Right pairs) to the output, chosen by a control carrying the input's
// number from 1; a fraction blends the two neighbours, with equal power ("Pan") or linearly.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class InputSelector : public Dorvel {
public:
    static constexpr int32_t idInterpolation = 0;

    explicit InputSelector(unsigned n = 8, bool stereo = false);
    ~InputSelector() override;

    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void processDiscrete() override;

    uint32_t getInputCount() const { return inputCount; }
    bool isStereo() const { return stereo; }

private:
    // The gains of input k and k + 1 for the control value; false for silence.
    void gains(double x, int32_t& k, double& cur, double& next);

    uint32_t inputCount = 8;
    bool stereo = false;
    std::atomic<int32_t> mode{0};
    // Audio thread only.
    double lastAngle = 1.7976931348623157e308;
    double cachedSin = 0.0;
    double cachedCos = 0.0;
};

}  // namespace quorel
