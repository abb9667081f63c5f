#pragma once
// Feedback comb filter with a damping low pass inside the loop. The delay comes from an input in
// milliseconds (up to about one second) and is followed every eight samples.
//
// Threads: Feedback and Dampening are published through atomics and read by the audio thread
// at the start of each block or sample, so the damping amount and its complement always agree.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class CombFilter : public Dorvel {
public:
    static constexpr int32_t idFeedback = 0;
    static constexpr int32_t idDampening = 1;

    CombFilter();
    ~CombFilter() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    size_t getBufferLength() const { return buffer.size(); }
    int32_t getLoopLength() const { return loopLength; }

private:
    void adoptParameters();
    // A new delay value (ms) sets the loop length.
    void followDelay(double delay);
    double step(double x) {
        if (position >= loopLength) position = 0;
        const double y = buffer[static_cast<size_t>(position)];
        damped = y * undamped + damped * damping;
        buffer[static_cast<size_t>(position)] = damped * feedback + damping * x;
        ++position;
        return y;
    }

    std::vector<double> buffer;
    double samplesPerMs = 0.0;
    double lastDelay = -1.0;
    int32_t loopLength = 0;
    int32_t position = 0;
    double damped = 0.0;
    double feedback = 0.0;
    double damping = 0.0;
    double undamped = 1.0;  // 1 - damping
    std::atomic<double> feedbackValue{0.5};
    std::atomic<double> dampingValue{0.5};
};

}  // namespace quorel
