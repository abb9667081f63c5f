#pragma once
// Chooses, bin by bin, between two whole spectral bins (frequency and magnitude): where the test
// of the left and right operands holds, the output bin is that of the true inputs, otherwise that
// of the false inputs. The magnitude twin tests magnitude frames, the frequency twin frequency
// frames.

#include <atomic>
#include <cstdint>

#include "modules/spectral/shared/SpectralTwin.h"

namespace quorel {

class SpectralLogicGate : public SpectralTwin {
public:
    static constexpr int32_t idOperator = 0;
    static constexpr int32_t operatorCount = 12;

    ~SpectralLogicGate() override;

    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // Whether the test of operator op holds for the operands (exact comparisons).
    static bool holds(int32_t op, float left, float right);

protected:
    explicit SpectralLogicGate(SpectralKind kind);

private:
    std::atomic<int32_t> operatorIndex{0};
};

class MagnitudeLogicGate : public SpectralLogicGate {
public:
    MagnitudeLogicGate();
};

class FrequencyLogicGate : public SpectralLogicGate {
public:
    FrequencyLogicGate();
};

}  // namespace quorel
