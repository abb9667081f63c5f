#pragma once
// Turns one chosen byte of one message kind (note number or velocity, controller number or value,
// aftertouch number or value, program, channel pressure) into a pitch bend through a table of 128
// bend amounts, one parameter each, so the mapping can be any curve. Only messages of the chosen
// kind produce output; everything else is dropped.
//
// Threads: the source and the table reach the audio thread as atomics; a block may see a table
// partly updated while several entries change.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIMessageRemapperToPitchbend : public Dorvel {
public:
    static constexpr int32_t idSource = 0;
    // Entry k is parameter k + 1.
    static constexpr int32_t firstEntryId = 1;

    MIDIMessageRemapperToPitchbend();
    ~MIDIMessageRemapperToPitchbend() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    void storeEntry(int32_t k);

    std::atomic<int32_t> source{0};
    // Signed offsets from the centre, -8192 .. 8191.
    std::atomic<int16_t> bendTable[128];
};

}  // namespace quorel
