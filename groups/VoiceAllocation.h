#pragma once
// Voice allocation of the polyphonic container: one record per voice, the stack of free voices,
// and the routing of one block's MIDI events to the voices (allocation, stealing, protection,
// replay of the last pitch bend and program change). Knows nothing of groups: the container
// renders the voices and tells the allocator when a released voice has fallen silent.
//
// Threads: reset and clear on the editing thread while the audio thread is kept out (the
// container's lock); everything else on the audio thread, without allocation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/MIDIEvent.h"

namespace quorel {

struct VoiceRecord {
    int32_t note = -1;        // key 0 to 127 of the note playing or played last; -1 none
    float detune = 0.0f;      // cents, from the note-on
    float frequency = 0.0f;   // Hz; only protection and the "closest" priority read it
    uint8_t velocity = 0;
    std::vector<MIDIEvent> events;  // this block's events; room made by reset, never grown
    int32_t state = 0;        // VoiceAllocator::stateFree, stateHeld, stateReleased
    int64_t startTime = 0;    // cycle id of the block plus the note-on's offset
    int32_t index = 0;        // the voice's number, written while stealing
    float distance = 0.0f;    // to the new note's frequency, written under "closest"
};

// Told when a voice starts or restarts a note (the container makes its sinks process again).
class VoiceStartListener {
public:
    virtual ~VoiceStartListener() = default;
    virtual void voiceStarted(int32_t voice) = 0;
};

class VoiceAllocator {
public:
    static constexpr int32_t stateFree = 0;
    static constexpr int32_t stateHeld = 1;
    static constexpr int32_t stateReleased = 2;

    static constexpr int32_t protectNone = 0;
    static constexpr int32_t protectAll = 1;
    static constexpr int32_t protectLowest = 2;
    static constexpr int32_t protectHighest = 3;

    static constexpr int32_t stealArbitrary = 0;
    static constexpr int32_t stealQuietest = 1;
    static constexpr int32_t stealClosest = 2;
    static constexpr int32_t stealOldest = 3;
    static constexpr int32_t stealNewest = 4;

    // Events one voice can take in one block; more are dropped rather than allocated for.
    static constexpr size_t eventRoom = 256;

    // Fresh records for slotCount voices, all free; voice slotCount - 1 is taken first. The
    // remembered pitch bend and program change stay.
    void reset(size_t slotCount);
    // No records any more (the container is empty).
    void clear();
    bool hasRecords() const { return records != nullptr; }
    size_t getSlotCount() const { return slots; }

    // ---- Audio thread ------------------------------------------------------------------------
    void beginBlock();
    // One event of the container's first MIDI input; cycle is the block's cycle id and nyquist
    // the settings' Nyquist frequency.
    void route(const MIDIEvent& event, int64_t cycle, float nyquist, VoiceStartListener& listener);
    // Mono retrigger mode: every note on voice 0, voice 1 never used.
    bool monoRetrigger() const { return polyphony == 1 && retrigger; }
    // A released voice whose activity ended the block at zero goes back on the stack.
    void freeVoice(int32_t voice);

    VoiceRecord& record(size_t voice) { return records[voice]; }
    const VoiceRecord& record(size_t voice) const { return records[voice]; }
    const std::vector<int32_t>& getFreeVoices() const { return freeVoices; }

    // The settings (written under the engine's graph lock, read by the audio thread).
    int32_t noteProtection = protectLowest;
    int32_t stealingPriority = stealQuietest;
    bool retrigger = false;
    uint64_t polyphony = 0;

    static float frequencyOf(int32_t note, float detune);

private:
    void append(VoiceRecord& voice, const MIDIEvent& event);
    void appendToSounding(const MIDIEvent& event);
    // The remembered pitch bend and program change at the note's offset, then the note-on.
    void replayAndStart(VoiceRecord& voice, const MIDIEvent& noteOn);
    void handleNote(const MIDIEvent& event, int64_t cycle, float nyquist, VoiceStartListener& listener);
    void startNote(int32_t voice, const MIDIEvent& noteOn, int64_t cycle, VoiceStartListener& listener);
    void takeOffStack(int32_t voice);
    void steal(const MIDIEvent& noteOn, int64_t cycle, float nyquist, VoiceStartListener& listener);
    VoiceRecord* chooseVictim(int64_t cycle, float nyquist) const;

    std::unique_ptr<VoiceRecord[]> records;
    size_t slots = 0;
    std::vector<int32_t> freeVoices;  // a voice is here exactly when it is free, and once
    std::vector<VoiceRecord*> stealCandidates;
    MIDIEvent lastPitchBend;
    bool hasPitchBend = false;
    MIDIEvent lastProgramChange;
    bool hasProgramChange = false;
};

}  // namespace quorel
