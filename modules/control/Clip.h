#pragma once
// Limits its input to the range between a lower and a higher bound. One class, two module
// types: sample ports (block and one-sample) or discrete ports, where only value events pass.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Clip : public Dorvel {
public:
    static constexpr int32_t idLowerBound = 0;
    static constexpr int32_t idHigherBound = 1;

    // discrete 0: the audio form; any other value: the discrete form.
    explicit Clip(int discrete = 0);
    ~Clip() override;

    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    bool isDiscreteForm() const { return discreteFlag != 0; }
    double getLowerBound() const { return lowerBound.load(std::memory_order_relaxed); }
    double getHigherBound() const { return higherBound.load(std::memory_order_relaxed); }

    // The lower bound is tested first, so crossed bounds give the lower bound below it and the
    // higher bound everywhere else. A NaN gives the lower bound: the output stays a bound value.
    static double clamp(double x, double lower, double higher) {
        if (x < lower || x != x) return lower;
        if (x > higher) return higher;
        return x;
    }

private:
    void processEvents();

    // Written by whichever thread changes a parameter, read by the audio thread per block.
    std::atomic<double> lowerBound{0.0};
    std::atomic<double> higherBound{0.0};
    const int32_t discreteFlag;
};

}  // namespace quorel
