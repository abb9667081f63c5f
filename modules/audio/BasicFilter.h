#pragma once
// First-order filters with six responses: one-pole, one-zero and one-pole-one-zero (bilinear)
// high and low pass. The frequency comes from an audio-rate input and is followed per sample.
//
// Threads: a Type exchange (which also clears the state, even for the same type) is published
// through atomics; the audio thread adopts it at the start of its next block or sample.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class BasicFilter : public Dorvel {
public:
    static constexpr int32_t idType = 0;
    static constexpr int32_t typeCount = 6;

    BasicFilter();
    ~BasicFilter() override;

    void nameChannels() override;
    void process() override;
    void start() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getType() const { return requestedType.load(std::memory_order_relaxed); }

private:
    void adoptRequests();
    // One sample of types 0 to 5 except the one-zero low pass, whose limits differ by form.
    double step(int32_t kind, double x, double frequency);
    double oneZeroLowPass(double x, double angle);

    std::atomic<int32_t> requestedType{0};
    std::atomic<uint32_t> resetCount{0};  // every exchange of Type clears the state
    uint32_t resetsSeen = 0;
    int32_t type = 0;
    double x1 = 0.0, y1 = 0.0;
};

}  // namespace quorel
