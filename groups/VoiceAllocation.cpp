/*
 * Sorts incoming MIDI events into one event list per voice and decides which voice plays which
 * note. A block begins with beginBlock, which empties the lists; route then hands notes to
 * handleNote, which reuses a voice, takes one off the freeVoices stack or steals, while other
 * messages go to the voices they concern. A voice's state and its place on the stack must change
 * together: starting a note takes it off, and freeVoice puts it back.
 */
#include "groups/VoiceAllocation.h"

#include <algorithm>
#include <cmath>

#include "core/MIDIMessages.h"

namespace quorel {

// All room is reserved here so that routing events and freeing voices later need not allocate.
// Voices are pushed in ascending order and taken from the back, so with 4 slots the first note
// gets voice 3. With 0 slots route ignores every event.
void VoiceAllocator::reset(size_t slotCount) {
    clear();
    // Made before the first block: the table is built lazily otherwise.
    (void)midi::noteFrequencyTable();
    if (slotCount == 0) return;
    records = std::make_unique<VoiceRecord[]>(slotCount);
    slots = slotCount;
    for (size_t k = 0; k < slots; ++k) records[k].events.reserve(eventRoom);
    freeVoices.reserve(slots);
    stealCandidates.reserve(slots);
    for (size_t k = 0; k < slots; ++k) freeVoices.push_back(static_cast<int32_t>(k));
}

// The remembered pitch bend and program change stay, so voices made by a later reset still get
// them with their first note.
void VoiceAllocator::clear() {
    records.reset();
    slots = 0;
    freeVoices.clear();
    stealCandidates.clear();
}

// Detune is in cents: 1200 gives a factor of 2, one octave up. The mask keeps the table index
// within 0 to 127.
float VoiceAllocator::frequencyOf(int32_t note, float detune) {
    return std::pow(2.0f, detune * 0.00083333335f) * midi::noteFrequencyTable()[note & 0x7F];
}

void VoiceAllocator::beginBlock() {
    for (size_t k = 0; k < slots; ++k) records[k].events.clear();
}

void VoiceAllocator::append(VoiceRecord& voice, const MIDIEvent& event) {
    // A full list drops the event instead of growing, which would allocate in the middle of a
    // block.
    if (voice.events.size() < voice.events.capacity()) voice.events.push_back(event);
}

void VoiceAllocator::appendToSounding(const MIDIEvent& event) {
    for (size_t k = 0; k < slots; ++k)
        if (records[k].state != stateFree) append(records[k], event);
}

// Free voices miss bends and program changes, so the last ones are replayed before the note-on.
// They take its sample offset to stay in order: for a note at sample 100, a bend that came at
// sample 5 is replayed at 100.
void VoiceAllocator::replayAndStart(VoiceRecord& voice, const MIDIEvent& noteOn) {
    if (hasPitchBend) {
        MIDIEvent bend = lastPitchBend;
        bend.sampleOffset = noteOn.sampleOffset;
        append(voice, bend);
    }
    if (hasProgramChange) {
        MIDIEvent program = lastProgramChange;
        program.sampleOffset = noteOn.sampleOffset;
        append(voice, program);
    }
    append(voice, noteOn);
}

void VoiceAllocator::route(const MIDIEvent& event, int64_t cycle, float nyquist, VoiceStartListener& listener) {
    if (slots == 0) return;
    switch (event.status & 0xF0) {
        case 0xB0:
            // All sound off (120) and all notes off (123) go to every voice, even free ones.
            // Sounding voices become released but return to the stack only through freeVoice.
            if (event.data1 == 120 || event.data1 == 123) {
                for (size_t k = 0; k < slots; ++k) {
                    append(records[k], event);
                    // A free voice stays free (and on the stack exactly once).
                    if (records[k].state != stateFree) records[k].state = stateReleased;
                }
            } else {
                appendToSounding(event);
            }
            break;
        case 0xC0:
            lastProgramChange = event;
            hasProgramChange = true;
            appendToSounding(lastProgramChange);
            break;
        case 0xD0:
            appendToSounding(event);
            break;
        case 0xE0:
            lastPitchBend = event;
            hasPitchBend = true;
            appendToSounding(lastPitchBend);
            break;
        case 0xA0:
            // Key pressure goes to each sounding voice on that key, which can be several when
            // their detunes differ.
            for (size_t k = 0; k < slots; ++k)
                if (records[k].state != stateFree && records[k].note == (event.data1 & 0x7F))
                    append(records[k], event);
            break;
        case 0x80:
        case 0x90:
            handleNote(event, cycle, nyquist, listener);
            break;
        default:
            break;
    }
}

void VoiceAllocator::takeOffStack(int32_t voice) {
    auto at = std::find(freeVoices.begin(), freeVoices.end(), voice);
    if (at != freeVoices.end()) freeVoices.erase(at);
}

void VoiceAllocator::handleNote(const MIDIEvent& event, int64_t cycle, float nyquist, VoiceStartListener& listener) {
    const int32_t key = event.data1 & 0x7F;
    // A note-on with velocity 0 is a note-off in MIDI, so both take the same path from here.
    const uint8_t velocity = (event.status & 0xF0) == 0x80 ? 0 : static_cast<uint8_t>(event.data2 & 0x7F);

    if (monoRetrigger()) {
        VoiceRecord& voice = records[0];
        if (velocity > 0) {
            // Voice 0 runs from here on: it leaves the stack and its sinks process again.
            takeOffStack(0);
            listener.voiceStarted(0);
            replayAndStart(voice, event);
            // Any state but free lets later controllers and bends reach voice 0, and lets
            // freeVoice put it back on the stack.
            voice.state = stateReleased;
        } else {
            append(voice, event);
        }
        return;
    }

    // A voice is identified by key and detune together, so the same key with another detune gets a
    // voice of its own. Freed voices hold note -1, which no key equals.
    int32_t match = -1;
    for (size_t k = 0; k < slots; ++k) {
        if (records[k].note == key && records[k].detune == event.detune) {
            match = static_cast<int32_t>(k);
            break;
        }
    }
    if (velocity == 0) {
        if (match < 0 || records[match].state == stateFree) return;
        records[match].state = stateReleased;
        append(records[match], event);
        return;
    }
    if (match >= 0) {
        // A repeated note restarts its own voice, even one still in release, instead of using up
        // another. Note, detune and frequency already fit and are left alone.
        VoiceRecord& voice = records[match];
        if (voice.state == stateFree) takeOffStack(match);
        voice.state = stateHeld;
        listener.voiceStarted(match);
        voice.startTime = cycle + event.sampleOffset;
        voice.velocity = velocity;
        replayAndStart(voice, event);
        return;
    }

    const size_t available = freeVoices.size();
    // With 4 slots, three different notes start from the stack and a fourth steals, using the last
    // free voice. After that no voice is free, and a further new note is dropped until freeVoice
    // returns one.
    if (available >= 2) {
        const int32_t voice = freeVoices.back();
        freeVoices.pop_back();
        startNote(voice, event, cycle, listener);
    } else if (available == 1) {
        steal(event, cycle, nyquist, listener);
    }
}

// The caller has already taken voice k off the stack. The start time is an absolute sample
// position: cycle 48000 with offset 12 gives 48012.
void VoiceAllocator::startNote(int32_t k, const MIDIEvent& noteOn, int64_t cycle, VoiceStartListener& listener) {
    VoiceRecord& voice = records[k];
    voice.state = stateHeld;
    listener.voiceStarted(k);
    voice.startTime = cycle + noteOn.sampleOffset;
    voice.velocity = static_cast<uint8_t>(noteOn.data2 & 0x7F);
    voice.note = noteOn.data1 & 0x7F;
    voice.detune = noteOn.detune;
    voice.frequency = frequencyOf(voice.note, voice.detune);
    replayAndStart(voice, noteOn);
}

// Null means that no note gives way. A single candidate is taken whatever the priority; on a tie
// the lowest slot wins, as candidates are in slot order and the comparisons are strict.
VoiceRecord* VoiceAllocator::chooseVictim(int64_t cycle, float nyquist) const {
    if (stealCandidates.empty()) return nullptr;
    if (stealCandidates.size() == 1) return stealCandidates.front();
    VoiceRecord* victim = nullptr;
    switch (stealingPriority) {
        case stealArbitrary:
            return stealCandidates.front();
        case stealQuietest: {
            int32_t quietest = 127;
            for (VoiceRecord* candidate : stealCandidates) {
                if (candidate->velocity < quietest) {
                    quietest = candidate->velocity;
                    victim = candidate;
                }
            }
            return victim;
        }
        // Distance is in hertz, not semitones: for a wanted 440, a held 220 (distance 220) gives
        // way before a held 880 (distance 440). Only steal fills it in, and only under this
        // priority.
        case stealClosest: {
            float closest = nyquist;
            for (VoiceRecord* candidate : stealCandidates) {
                if (candidate->distance < closest) {
                    closest = candidate->distance;
                    victim = candidate;
                }
            }
            return victim;
        }
        case stealOldest: {
            int64_t oldest = cycle;
            for (VoiceRecord* candidate : stealCandidates) {
                if (candidate->startTime < oldest) {
                    oldest = candidate->startTime;
                    victim = candidate;
                }
            }
            return victim;
        }
        case stealNewest: {
            int64_t newest = 0;
            for (VoiceRecord* candidate : stealCandidates) {
                if (candidate->startTime > newest) {
                    newest = candidate->startTime;
                    victim = candidate;
                }
            }
            return victim;
        }
        default:
            return nullptr;
    }
}

// The last free voice is the reserve: a held note gives way so that it can play its release
// while the new note starts on the reserve.
void VoiceAllocator::steal(const MIDIEvent& noteOn, int64_t cycle, float nyquist, VoiceStartListener& listener) {
    if (noteProtection == protectAll) return;
    const float wanted = frequencyOf(noteOn.data1, noteOn.detune);
    stealCandidates.clear();
    for (size_t k = 0; k < slots; ++k) {
        VoiceRecord& voice = records[k];
        // Released voices have had their note-off already, so only held ones can give way.
        if (voice.note == -1 || voice.state != stateHeld) continue;
        voice.index = static_cast<int32_t>(k);
        if (stealingPriority == stealClosest) voice.distance = std::fabs(voice.frequency - wanted);
        stealCandidates.push_back(&voice);
    }
    // Takes the protected note out of the candidates: with 110, 220 and 440 held, protectLowest
    // removes 110. If just one note is held the list ends up empty and the new note is dropped.
    if (noteProtection == protectLowest || noteProtection == protectHighest) {
        const bool lowest = noteProtection == protectLowest;
        float extreme = lowest ? 1e8f : -1.0f;
        auto protectedOne = stealCandidates.end();
        for (auto at = stealCandidates.begin(); at != stealCandidates.end(); ++at) {
            const float frequency = (*at)->frequency;
            if (lowest ? frequency < extreme : frequency > extreme) {
                extreme = frequency;
                protectedOne = at;
            }
        }
        if (protectedOne != stealCandidates.end()) stealCandidates.erase(protectedOne);
    }
    VoiceRecord* victim = chooseVictim(cycle, nyquist);
    if (victim == nullptr) return;

    // The reserve is popped only once a victim is certain, so a refused note leaves the stack
    // unchanged.
    const int32_t reserve = freeVoices.back();
    freeVoices.pop_back();
    // Copying the note-on keeps its channel and sample offset, so the old note ends on the very
    // sample where the new one starts; status 0x93 becomes 0x83.
    MIDIEvent noteOff = noteOn;
    noteOff.status = static_cast<uint8_t>(0x80 | (noteOn.status & 0x0F));
    noteOff.data1 = static_cast<uint8_t>(victim->note);
    noteOff.detune = victim->detune;
    append(*victim, noteOff);
    victim->state = stateReleased;
    startNote(reserve, noteOn, cycle, listener);
}

void VoiceAllocator::freeVoice(int32_t k) {
    VoiceRecord& voice = records[k];
    // Freeing twice would put the voice on the stack twice, and two notes could then be given the
    // same voice.
    if (voice.state == stateFree) return;
    voice.state = stateFree;
    voice.note = -1;
    freeVoices.push_back(k);
}

}  // namespace quorel
