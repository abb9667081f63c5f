#pragma once
// What the MIDI modules share about messages: the kinds in the status byte's high nibble, the
// note-on and note-off tests, made events (every field they do not set zero), and the texts of
// ports and parameters named after notes.

#include <cstdint>
#include <string>
#include <vector>

#include "core/DorvelPorts.h"
#include "core/MIDIEvent.h"

namespace quorel::midi {

inline constexpr uint8_t noteOff = 0x80;
inline constexpr uint8_t noteOn = 0x90;
inline constexpr uint8_t polyPressure = 0xA0;
inline constexpr uint8_t controlChange = 0xB0;
inline constexpr uint8_t programChange = 0xC0;
inline constexpr uint8_t channelPressure = 0xD0;
inline constexpr uint8_t pitchBend = 0xE0;
inline constexpr uint8_t systemMessage = 0xF0;

inline constexpr uint8_t sustainPedal = 64;
inline constexpr uint8_t allSoundOff = 120;
inline constexpr uint8_t allNotesOff = 123;

inline constexpr uint32_t channelCount = 16;
inline constexpr uint32_t keyCount = 128;

inline uint8_t kindOf(const MIDIEvent& event) { return event.status & 0xF0; }
inline uint8_t channelOf(const MIDIEvent& event) { return event.status & 0x0F; }
// A data byte as a table index: bytes above 127 occur (made messages, damaged input).
inline uint8_t keyOf(uint8_t data) { return data & 0x7F; }
// A note-on with a velocity; 0x90 with velocity 0 and every 0x80 are note-offs.
inline bool isNoteOn(const MIDIEvent& event) { return kindOf(event) == noteOn && keyOf(event.data2) != 0; }
inline bool isNoteOff(const MIDIEvent& event) {
    return kindOf(event) == noteOff || (kindOf(event) == noteOn && keyOf(event.data2) == 0);
}
// The sustain pedal counts as down from value 64.
inline bool isSustainMessage(const MIDIEvent& event) {
    return kindOf(event) == controlChange && keyOf(event.data1) == sustainPedal;
}
inline bool pedalDown(const MIDIEvent& event) { return (event.data2 & 0x40) != 0; }
// Keeps a set of channels (bit c: channel c) whose pedal is down up to date with a message.
inline void followPedal(uint16_t& channels, const MIDIEvent& event) {
    if (!isSustainMessage(event)) return;
    const auto bit = static_cast<uint16_t>(1u << channelOf(event));
    channels = pedalDown(event) ? static_cast<uint16_t>(channels | bit) : static_cast<uint16_t>(channels & ~bit);
}

inline MIDIEvent makeEvent(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset) {
    MIDIEvent event;
    event.status = status;
    event.data1 = data1;
    event.data2 = data2;
    event.sampleOffset = offset;
    return event;
}

// A controller message on a channel (0 to 15).
inline void appendController(std::vector<MIDIEvent>& out, uint32_t channel, uint8_t controller, uint8_t value,
                             int32_t offset) {
    out.push_back(makeEvent(static_cast<uint8_t>(controlChange | (channel & 0x0F)), controller, value, offset));
}

// A released pedal (controller 64, value 0) for every channel whose bit is set.
inline void appendPedalReleases(std::vector<MIDIEvent>& out, uint32_t channels, int32_t offset) {
    for (uint32_t c = 0; c < channelCount; ++c)
        if ((channels & (1u << c)) != 0) appendController(out, c, sustainPedal, 0, offset);
}

// The note-name table entry ("C0" .. "G10"); the table is made on first use when start-up has
// not made it yet.
const char* noteName(uint32_t note);
// The note-frequency table (note 69 is 440 Hz), made on first use when start-up has not made it
// yet; call it off the audio thread first.
const float* noteFrequencyTable();
// A text with the note's name and number, e.g. "%s Note:%3d" for note 60 gives "C5 Note: 60".
std::string noteText(const char* format, uint32_t note);

// The two outputs of a filter: "Filtered Output" and "Rejected Output" unless named otherwise.
void nameTwoOutputs(std::vector<ChannelInfo>& outputs, const char* first = "Filtered Output",
                    const char* second = "Rejected Output");

// Names one port of a kind in a direction (index within the kind).
void namePort(std::vector<ChannelInfo>& ports, int32_t kind, uint32_t index, const std::string& name);

}  // namespace quorel::midi
