#pragma once
// Passes every value through one of sixteen fixed unit conversions (time, frequency, level,
// pitch, controller ranges). One class, two module types: sample ports or discrete ports.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class UnitConverter : public Dorvel {
public:
    // discrete 0: the audio form; any other value: the discrete form.
    explicit UnitConverter(int discrete = 0);
    ~UnitConverter() override;

    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    static constexpr int32_t idOperator = 0;
    static constexpr int32_t conversionCount = 16;

    int32_t getOperatorIndex() const { return operatorIndex.load(std::memory_order_relaxed); }
    bool isDiscreteForm() const { return discreteFlag != 0; }

private:
    void initDSP();
    // The event and one-sample formula of a row (the block form differs for rows 5 and 8).
    double convert(int32_t op, double x, bool eventForm) const;

    std::atomic<int32_t> operatorIndex{0};  // changed on any thread, read once per block or sample
    double msToSamples = 0.0;
    double samplesToMs = 0.0;
    int32_t discreteFlag = 0;
    std::vector<double> work;
    std::vector<double> bases;
};

}  // namespace quorel
