#pragma once
// Filters by a value on a sample input, read at each event's own offset. The MIDI Gate passes
// the events that come while the gate signal is exactly 1; the Comparison Filter passes the
// messages whose number, value or channel compares as chosen with the input value (the
// message's number on the left: "Less than" passes numbers below the input). Passing events go
// to "Filtered Output", the others to "Rejected Output". An input that is not a finite number
// passes nothing.
//
// Threads: the Comparison Filter's two choices reach the audio thread as atomics.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIGate : public Dorvel {
public:
    MIDIGate();
    ~MIDIGate() override;

    void nameChannels() override;
    void process() override;
};

class MIDIComparisonFilter : public Dorvel {
public:
    static constexpr int32_t idField = 0;
    static constexpr int32_t idOperator = 1;

    MIDIComparisonFilter();
    ~MIDIComparisonFilter() override;

    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    bool passes(const MIDIEvent& event, double x, int32_t field, int32_t op) const;

    std::atomic<int32_t> compareField{0};
    std::atomic<int32_t> compareOperator{0};
};

}  // namespace quorel
