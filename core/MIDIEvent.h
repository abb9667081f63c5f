#pragma once
// The MIDI event record that every MIDI port and MIDI module shares. Events travel as whole
// copies; the reserved fields are opaque to the core and carried unchanged.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quorel {

struct MIDIEvent {
    uint8_t status = 0;       // channel-voice messages carry the channel (0 to 15) in the low four bits
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t data3 = 0;        // spare, 0 unless a module sets it
    int32_t sampleOffset = 0; // samples from the start of the current block; the sort key of MIDI lists
    uint64_t reserved1 = 0;
    float detune = 0.0f;      // cents
    uint64_t reserved2 = 0;
    uint32_t reserved3 = 0;
};

static_assert(sizeof(MIDIEvent) == 40);
static_assert(offsetof(MIDIEvent, sampleOffset) == 4);
static_assert(offsetof(MIDIEvent, reserved1) == 8);
static_assert(offsetof(MIDIEvent, detune) == 16);
static_assert(offsetof(MIDIEvent, reserved2) == 24);
static_assert(offsetof(MIDIEvent, reserved3) == 32);
static_assert(std::is_trivially_copyable_v<MIDIEvent> && std::is_standard_layout_v<MIDIEvent>);

}  // namespace quorel
