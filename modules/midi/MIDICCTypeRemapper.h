#pragma once
// Converts controller values between four encodings: absolute 7-bit values and three relative
// forms of endless encoders (two's complement, binary offset, sign bit). Each incoming value is
// decoded by "Remap Type From" into one tracked absolute value, shown as "Current Value", and
// the change is encoded again by "Remap Type To". A change of "Current Value" from outside
// re-sends the last controller event carrying that change. Only controller messages go out; all
// controllers and channels share the one tracked value.
//
// Threads: "Current Value" is published in the block it changes in, along the links (its OSC
// sends follow on the idle side); the settings and the tracked value are atomics.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "core/MIDIEvent.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDICCTypeRemapper : public Dorvel {
public:
    static constexpr int32_t idFrom = 0;
    static constexpr int32_t idTo = 1;
    static constexpr int32_t idCurrentValue = 2;

    enum Encoding : int32_t { absolute = 0, twosComplement = 1, binaryOffset = 2, signBit = 3 };

    MIDICCTypeRemapper();
    ~MIDICCTypeRemapper() override;

    void initialize() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // The data byte of a change in an encoding; the current value for the absolute one.
    static uint8_t encode(int32_t type, bool increase, int32_t magnitude, int32_t current);

    int32_t trackedValue() const { return currentValue.load(std::memory_order_relaxed); }
    // Publishes what process posts; the idle side makes the OSC sends.
    IdleHandOver& handOver() { return idle; }

private:
    std::atomic<int32_t> fromType{0};
    std::atomic<int32_t> toType{0};
    std::atomic<int32_t> currentValue{0};
    std::atomic<int32_t> previousValue{0};
    std::atomic<bool> valueSetByUser{false};
    // Audio thread only: the last controller event, repeated by a re-send; status 0 before any.
    MIDIEvent lastEvent;
    IdleHandOver idle;
};

}  // namespace quorel
