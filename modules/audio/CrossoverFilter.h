#pragma once
// Splits a signal into complementary low and high bands at a frequency from an audio-rate
// input, from allpass sections: first order (the bands add up to the input) or fifth order
// (the half-sum and half-difference of a third- and a second-order allpass, a Butterworth pair).
//
// Threads: the Crossover Type is published through an atomic and read by the audio thread at
// the start of each block or sample.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class CrossoverFilter : public Dorvel {
public:
    static constexpr int32_t idType = 0;
    static constexpr int32_t typeFirstOrder = 0;
    static constexpr int32_t typeFifthOrder = 1;

    CrossoverFilter();
    ~CrossoverFilter() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void stop() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getType() const { return type.load(std::memory_order_relaxed); }
    // The first-order allpass coefficient for a frequency in Hz (inside (-1, 1)).
    static double firstOrderCoefficient(double frequency, double samplePeriod, double nyquist);

private:
    void resetState();
    void clearFifthOrder();
    // Fifth order: a new (limited) frequency redesigns both branches and clears the histories.
    void followFifthOrder(double frequency);
    void firstOrderStep(double x, double& low, double& high) {
        const double u = 0.5 * x;
        v = a1 * (u - v) + u1;
        u1 = u;
        low = v + u;
        high = u - v;
    }
    void fifthOrderStep(double x, double& low, double& high);

    std::atomic<int32_t> type{typeFirstOrder};
    double a1 = 0.0, v = 0.0, u1 = 0.0;
    double lastFrequency = 0.0;
    double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0, c4 = 0.0;
    double un1 = 0.0, un2 = 0.0, un3 = 0.0;  // half inputs, one to three samples back
    double ya1 = 0.0, ya2 = 0.0, ya3 = 0.0;  // third-order branch outputs
    double yb1 = 0.0, yb2 = 0.0;             // second-order branch outputs
};

}  // namespace quorel
