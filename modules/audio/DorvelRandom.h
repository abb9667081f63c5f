#pragma once
// Random values in [-1, 1] scaled by an amplitude input: about f new values per second, held as
// steps or ramped towards (interpolation); at frequency 0, or at or above the sample rate, a
// new value at every sample (white noise).
//
// Threads: the interpolate flag is published through an atomic and read once per block (or
// sample); the ramp state belongs to the audio thread.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class DorvelRandom : public Dorvel {
public:
    static constexpr int32_t idInterpolate = 0;

    DorvelRandom();
    ~DorvelRandom() override;

    void nameChannels() override;
    void process() override;
    void stop() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getPeriod() const { return period; }
    int32_t getCounter() const { return counter; }
    bool interpolates() const { return interpolate.load(std::memory_order_relaxed); }

private:
    void takePeriod(double frequency);
    double step(double amplitude, bool ramps);

    std::atomic<bool> interpolate{false};
    double currentValue = 0.0;  // start of the ramp, or the held value
    double nextValue = 0.0;     // end of the ramp
    int32_t counter = 1;        // samples since the last draw, from 1
    int32_t period = 0;         // samples per value
    double slope = 0.0;         // ramp increment per sample
    double lastFrequency = -1.0;
};

}  // namespace quorel
