#pragma once
// The walk of a two-input discrete module over the time-aligned records of a block
// (Dorvel::mergeDiscreteInputs must have run): each record updates the inputs' last-event
// slots, and once both slots hold an event, the record is answered from their two values.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DiscreteEvent.h"
#include "core/DorvelPorts.h"

namespace quorel::pairwalk {

// Calls answer(sampleOffset, u, v) for every record once both latches hold a value. Runs on the
// audio thread: no allocation, and each record of an instant is visited a bounded number of times.
template <class Answer>
void walk(const std::vector<std::vector<DiscreteEvent>>& inputs, std::vector<DiscreteEvent>& latches,
          const std::vector<DiscreteTimeSlice>& slices, Answer&& answer) {
    if (inputs.size() < 2 || latches.size() < 2) return;
    auto take = [&](const DiscreteTimeSlice& slice) {
        for (size_t port = 0; port < 2; ++port) {
            const int32_t position = slice.positions[port];
            if (position >= 0 && static_cast<size_t>(position) < inputs[port].size())
                latches[port] = inputs[port][static_cast<size_t>(position)];
        }
    };
    const size_t count = slices.size();
    for (size_t k = 0; k < count; ++k) {
        const DiscreteTimeSlice& slice = slices[k];
        // Several events of one input at one instant make several records there, and the other
        // input's event of that instant lands in only one of them: take the instant's first
        // event of each input up front, so every record of the instant combines with it.
        if (k == 0 || slices[k - 1].sampleOffset != slice.sampleOffset) {
            bool seen[2] = {false, false};
            for (size_t j = k; j < count && slices[j].sampleOffset == slice.sampleOffset; ++j) {
                DiscreteTimeSlice first;
                for (size_t port = 0; port < 2; ++port)
                    if (!seen[port] && slices[j].positions[port] >= 0) {
                        first.positions[port] = slices[j].positions[port];
                        seen[port] = true;
                    }
                take(first);
            }
        }
        take(slice);
        if (latches[0].kind == DiscreteEvent::noEventKind || latches[1].kind == DiscreteEvent::noEventKind) continue;
        answer(slice.sampleOffset, latches[0].value, latches[1].value);
    }
}

}  // namespace quorel::pairwalk
