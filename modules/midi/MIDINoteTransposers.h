#pragma once
// The note transposers move the note number, detune and velocity of note-ons by offsets (from
// parameters in the Note Transposer, from sample inputs read at each event's offset in the Basic
// form), wrapping the results around or dropping what leaves the MIDI range. Every note-off is
// transposed like the note-on it ends, even when the offsets changed while the note was held: the
// notes sent and the notes dropped are kept by (incoming note, detune), whatever the channel.
//
// The two tables live in storage made with the module, room for noteCapacity keys each; a note-on
// beyond that is still sent (or dropped) but not remembered, and the idle side logs it. Its
// note-off is then transposed with the offsets of its own time.
//
// Threads: the offsets and switches reach the audio thread as atomics; the tables are the audio
// thread's alone.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/midi/shared/NoteKeyTable.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class NoteTransposerBase : public Dorvel {
public:
    static constexpr size_t noteCapacity = 2048;

    struct Offsets {
        int32_t semitones = 0;  // -127 .. 127
        float cents = 0.0f;     // -50 .. 50
        int32_t velocity = 0;   // -127 .. 127
    };

    ~NoteTransposerBase() override;

    void initialize() override;
    void process() override;

    size_t heldCount() const { return transposedNotes.size(); }
    size_t suppressedCount() const { return suppressedNotes.size(); }

protected:
    NoteTransposerBase(const char* typeId, const char* name);

    // The offsets for an event at the offset in the block.
    virtual Offsets offsetsAt(int32_t offset) const = 0;

    std::atomic<bool> noteWrapAround{true};
    std::atomic<bool> velocityWrapAround{false};

private:
    bool transpose(uint8_t note, float detune, const Offsets& offsets, midi::NoteKey& out) const;

    midi::NoteKeyTable transposedNotes{noteCapacity};
    midi::NoteKeyTable suppressedNotes{noteCapacity};
    IdleHandOver idle;
};

class MIDITranspose : public NoteTransposerBase {
public:
    static constexpr int32_t idNoteTranspose = 0;
    static constexpr int32_t idNoteDetune = 1;
    static constexpr int32_t idNoteWrap = 2;
    static constexpr int32_t idVelocityTranspose = 3;
    static constexpr int32_t idVelocityWrap = 4;

    MIDITranspose();
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    Offsets offsetsAt(int32_t offset) const override;

private:
    std::atomic<int32_t> noteTranspose{0};
    std::atomic<double> noteDetune{0.0};
    std::atomic<int32_t> velocityTranspose{0};
};

class BasicMIDINoteTranspose : public NoteTransposerBase {
public:
    static constexpr int32_t idNoteWrap = 0;
    static constexpr int32_t idVelocityWrap = 1;

    BasicMIDINoteTranspose();
    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    Offsets offsetsAt(int32_t offset) const override;
};

}  // namespace quorel
