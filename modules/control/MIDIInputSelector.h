#pragma once
// One of n MIDI inputs to the output: an event passes when the control, truncated at the event's
// sample, names its input (from 1). A note-off of a note the selector passed always passes,
// also once its input is no longer chosen, so no note is left hanging.

#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class MIDIInputSelector : public Dorvel {
public:
    explicit MIDIInputSelector(unsigned n = 8);
    ~MIDIInputSelector() override;

    void nameChannels() override;
    void initialize() override;
    void dspInfoChanged() override;
    void process() override;

    uint32_t getInputCount() const { return inputCount; }

private:
    void reserveEvents();
    // Notes passed and not yet released, per input, channel and key (audio thread only).
    uint8_t& held(uint32_t input, uint8_t status, uint8_t key) {
        return sounding[(input * 16 + (status & 0x0F)) * 128 + (key & 0x7F)];
    }

    uint32_t inputCount = 8;
    std::vector<uint8_t> sounding;
};

}  // namespace quorel
