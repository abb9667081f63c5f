#pragma once
// Sends each event to one of N outputs, chosen by the selector input at the event's own offset
// truncated toward zero: 1 the first output, N the last; anything else (0, a negative value,
// above N, not a number, or an event outside the block) drops the event. Notes are not
// tracked: a note-off goes wherever the selector says at its own time.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIOutputSelector : public Dorvel {
public:
    // outputs: 8, 16, 32, 64 or 128.
    explicit MIDIOutputSelector(unsigned int outputs = 8);
    ~MIDIOutputSelector() override;

    void nameChannels() override;
    void process() override;

    uint32_t getOutputCount() const { return numOutputs; }

private:
    uint32_t numOutputs = 8;
};

}  // namespace quorel
