#pragma once
// What the two building-block crossfaders share: the curve "Crossfade Type"; their fade
// position arrives per sample on an input (meant to lie in [0, 1], not clamped) and the
// gains follow it without a ramp.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class BasicFaderModule : public Dorvel {
public:
    static constexpr int32_t idCurve = 0;

    ~BasicFaderModule() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    BasicFaderModule();

    int32_t currentCurve() const { return curve.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> curve{0};
};

}  // namespace quorel
