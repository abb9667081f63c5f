#pragma once
// A source of flat spectral frames: every bin of every frame carries "Value". The frames are
// rewritten only when bin 0 of the first frame differs from the value.

#include <atomic>
#include <cstdint>

#include "modules/spectral/shared/SpectralTwin.h"

namespace quorel {

class SpectralVariable : public SpectralTwin {
public:
    static constexpr int32_t idValue = 0;

    ~SpectralVariable() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    SpectralVariable(SpectralKind kind, double userMax);

private:
    std::atomic<double> value{0.0};
};

class MagnitudeVariable : public SpectralVariable {
public:
    MagnitudeVariable();
};

class FrequencyVariable : public SpectralVariable {
public:
    FrequencyVariable();
};

}  // namespace quorel
