#pragma once
// Follows the notes held at the input (on every channel alike) and sends one of them, the
// selected note, to "Filtered note" and the others to "Other notes": the lowest, highest,
// quietest or loudest as "Filter mode" says. When a better note comes, or the selected one ends
// while others are held, the selection moves: the note leaving an output is released there and
// started again on the other one at the same offset, so each output keeps its own note-on and
// note-off pairs. Everything but note-ons and note-offs is dropped.
//
// Threads: "Filter mode" reaches the audio thread as an atomic, with a flag that makes the next
// block re-select. The held list has a fixed room made with the module; a note beyond it is not
// held (it still sounds on "Other notes", and so does its note-off) and is reported on the idle
// side.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDINoteDynamicFilter : public Dorvel {
public:
    static constexpr int32_t idFilterMode = 0;
    static constexpr int32_t lowestNote = 0;
    static constexpr int32_t highestNote = 1;
    static constexpr int32_t quietestNote = 2;
    static constexpr int32_t loudestNote = 3;
    // Other held notes at most: every key of every channel, far beyond any hand.
    static constexpr size_t heldCapacity = 2048;

    MIDINoteDynamicFilter();
    ~MIDINoteDynamicFilter() override;

    void initialize() override;
    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    size_t heldCount() const { return otherHeldNotes.size(); }
    bool hasSelection() const { return hasSelectedNote; }
    IdleHandOver& handOver() { return idle; }

private:
    int32_t rankOf(const MIDIEvent& note) const;
    // Above 0: a better than b; 0: a tie.
    int32_t compare(const MIDIEvent& a, const MIDIEvent& b) const;
    size_t bestHeld() const;
    void hold(const MIDIEvent& note);
    void reselect();
    void noteOn(const MIDIEvent& event);
    void noteOff(const MIDIEvent& event);

    std::atomic<int32_t> filterMode{lowestNote};
    std::atomic<bool> modeChanged{false};

    // Audio thread only.
    int32_t mode = lowestNote;
    MIDIEvent selectedNote;
    bool hasSelectedNote = false;
    std::vector<MIDIEvent> otherHeldNotes;  // room for heldCapacity, made with the module
    IdleHandOver idle;
};

}  // namespace quorel
