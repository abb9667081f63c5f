#pragma once
// Routing and timing of discrete events:
// - the Discrete Matrix (8, 16, 32 or 64): every event of input i goes, unchanged, to each output
//   j whose crosspoint [i][j] is on, the lowest input's events first;
// - the Discrete Delay Basic: every event of input 0 leaves the number of samples later that the
//   latest value event of input 1 says (0 before the first; a negative or non-number delay counts
//   as 0), in the block where that time falls.
//
// Threads: the crosspoints come from the matrix base's atomic grid. The delay's queue is the
// audio thread's, made with the module for queueCapacity events; when it is full the newest
// event is dropped and the idle side logs how many were.

#include <cstdint>
#include <vector>

#include "core/Dorvel.h"
#include "modules/audio/Matrix2.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class DiscreteMatrix : public Matrix2 {
public:
    explicit DiscreteMatrix(int n = 8);
    ~DiscreteMatrix() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
};

class DiscreteBasicDelay : public Dorvel {
public:
    static constexpr size_t queueCapacity = 4096;
    // Longer delays would leave the 32-bit offsets of the events; about 13 hours at 44.1 kHz.
    static constexpr double longestDelay = 2147483647.0;

    DiscreteBasicDelay();
    ~DiscreteBasicDelay() override;

    void initialize() override;
    void nameChannels() override;
    void start() override;
    void process() override;

    size_t queued() const { return queue.size(); }
    IdleHandOver& handOver() { return idle; }

private:
    struct Pending {
        int64_t due = 0;  // samples from the start of the current block
        DiscreteEvent event;
    };
    void enqueue(const DiscreteEvent& event, int64_t due);

    std::vector<Pending> queue;  // in ascending due order, equal ones in arrival order
    IdleHandOver idle;
};

}  // namespace quorel
