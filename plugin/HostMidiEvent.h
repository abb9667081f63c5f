#pragma once
// One MIDI message as the plug-in object, the block adapter and the plug-in device pass it on:
// the host's three bytes, a zero byte, the sample offset within the block and the detune.

#include <cstdint>

struct HostMidiEvent {
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t zero = 0;
    int32_t sampleOffset = 0;
    float detune = 0.0f;  // cents
};

static_assert(sizeof(HostMidiEvent) == 12);
