#pragma once
// Which notes are sounding on each MIDI channel of a stream, so that the owner can end them
// later with generated note-offs (note-ons with velocity 0) or forget them. Only note-ons and
// note-offs count; pedals and all-notes-off leave it as it is. A note is a note number with the
// detune (cents) of the event that started it; the same key sounding twice is held once.
//
// Storage is fixed when the tracker is made, so the audio thread never allocates: every note
// number at zero detune on every channel always fits, and up to detunedCapacity detuned notes
// in all channels together. A detuned note-on beyond that is not tracked and is counted
// (takeRefused), for the owner to report away from the audio thread.
//
// Threads: no lock; used only from its owner's processing.

#include <cstdint>
#include <vector>

#include "core/MIDIEvent.h"

namespace quorel {

class MIDINoteMonitor {
public:
    static constexpr uint32_t detunedCapacity = 64;

    // channels: 16, one set per channel; 1, a single set for the notes of every channel.
    explicit MIDINoteMonitor(uint8_t channels = 16);
    virtual ~MIDINoteMonitor();
    MIDINoteMonitor(const MIDINoteMonitor&) = delete;
    MIDINoteMonitor& operator=(const MIDINoteMonitor&) = delete;

    void trackEvent(const MIDIEvent& event);
    // kind: 0x80 or 0x90 (a note-on needs a velocity); note and channel as the caller masked them.
    void trackNote(uint8_t kind, uint8_t note, uint8_t velocity, uint32_t channel, float detune);
    // Appends a note-on with velocity 0 at offset for every note held on the channel, in
    // ascending note and then detune order, and empties the channel's set.
    void closeNotes(std::vector<MIDIEvent>& out, int32_t offset, uint32_t channel);
    // The same for every channel, appending only into the room the list has reserved (for the
    // audio thread); the notes that find no room are forgotten and counted as refused.
    void closeAllWithin(std::vector<MIDIEvent>& out, int32_t offset);
    void clearChannel(uint32_t channel);
    void clearAll();

    bool holds(uint32_t channel, uint8_t note, float detune) const;
    uint32_t heldCount(uint32_t channel) const;
    uint8_t getChannelCount() const { return channelCount; }
    // Detuned note-ons refused since the last call.
    uint64_t takeRefused();

private:
    struct Detuned {
        uint8_t channel;
        uint8_t note;
        float detune;
    };
    static bool before(const Detuned& a, uint32_t channel, uint8_t note, float detune);
    void add(uint32_t set, uint8_t note, float detune);
    void remove(uint32_t set, uint8_t note, float detune);
    int32_t findDetuned(uint32_t set, uint8_t note, float detune) const;
    void close(std::vector<MIDIEvent>& out, int32_t offset, uint32_t channel, bool withinRoom);

    uint8_t channelCount = 16;
    // Notes at zero detune: bit n of word n / 64 per set.
    uint64_t plain[16][2] = {};
    // Sorted by channel, note, detune.
    Detuned detuned[detunedCapacity] = {};
    uint32_t detunedCount = 0;
    uint64_t refused = 0;
};

}  // namespace quorel
