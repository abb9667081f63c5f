#pragma once
// A step sequencer for gates and triggers: each gate arriving at the input advances one step
// between a start and an end point (backwards when the start lies after the end), and the gate
// passes only when the new step is on. A reset input jumps back to the start point. The steps
// are bool parameters, so they are saved with the patch.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class GateTriggerSequencer : public Dorvel {
public:
    static constexpr int32_t maxSteps = 1024;

    // steps: the number of steps N; parameters 0 .. N-1 are the steps, N the start and N + 1
    // the end point.
    explicit GateTriggerSequencer(int steps = 32);
    ~GateTriggerSequencer() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getStepCount() const { return stepCount; }
    int32_t idStartPoint() const { return stepCount; }
    int32_t idEndPoint() const { return stepCount + 1; }
    // The 0-based step played last; read by the panel on its tick.
    int32_t getCurrentStep() const { return currentStep.load(std::memory_order_relaxed); }
    int32_t getStart() const { return start; }
    int32_t getEnd() const { return end; }
    bool isForward() const { return forward; }

private:
    double step(double gate, double reset);
    int32_t pointFromParameter(int32_t id, int32_t fallback);
    bool stepOn(int32_t index) const { return stepFlags[static_cast<size_t>(index)] != 0; }

    int32_t stepCount = 32;
    std::atomic<int32_t> currentStep{0};
    double heldValue = 0.0;
    bool armed = true;
    int32_t start = 0;
    int32_t end = 31;
    std::vector<uint8_t> stepFlags;  // copies of the step parameters, 1 = on
    bool forward = true;
};

}  // namespace quorel
