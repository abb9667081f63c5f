#pragma once
// A step sequencer for gates and triggers: each gate arriving at the input advances one step
// between a start and an end point (backwards when the start lies after the end), and the gate
// passes only when the new step is on. A reset input jumps back to the start point. The steps
// are bool parameters, so they are saved with the patch.
//
// Threads: the start and end points travel to the audio thread together in one atomic word,
// read once per block (or sample), so the audio thread never pairs a new start with an old end;
// both are always inside the steps, and so is every step they lead to. Each step flag is an
// atomic of its own.

#include <atomic>
#include <cstdint>
#include <memory>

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
    int32_t getStart() const { return currentPoints().start; }
    int32_t getEnd() const { return currentPoints().end; }
    bool isForward() const { return currentPoints().forward(); }

private:
    // 0-based step indices.
    struct Points {
        int32_t start = 0;
        int32_t end = 0;
        bool forward() const { return start < end; }
    };

    static uint32_t pack(Points p) { return static_cast<uint32_t>(p.start) | static_cast<uint32_t>(p.end) << 16; }
    static Points unpack(uint32_t word) {
        return {static_cast<int32_t>(word & 0xFFFFu), static_cast<int32_t>(word >> 16)};
    }
    Points currentPoints() const { return unpack(points.load(std::memory_order_relaxed)); }

    double step(const Points& p, double gate, double reset);
    int32_t pointFromParameter(int32_t id, int32_t fallback);
    void takeStepFlag(int32_t index);
    bool stepOn(int32_t index) const {
        return stepFlags[static_cast<size_t>(index)].load(std::memory_order_relaxed) != 0;
    }

    int32_t stepCount = 32;
    std::atomic<int32_t> currentStep{0};
    double heldValue = 0.0;
    bool armed = true;
    std::atomic<uint32_t> points{0};                    // start | end << 16; both below maxSteps
    std::unique_ptr<std::atomic<uint8_t>[]> stepFlags;  // copies of the step parameters, 1 = on
};

}  // namespace quorel
