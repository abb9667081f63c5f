#pragma once
// The sounding voices of a polyphonic container evaluated side by side. The voices are copies of
// one group, so each member of the group is, across the voices, a set of like modules that do
// not depend on one another: where the pull from a voice's output connector would evaluate its
// members one voice after another, the lockstep evaluates member position by member position,
// every sounding voice's member at each, in the order the pull evaluates them, and finishes the
// members of a position in steady processing together through their type's lane kernel. Every
// module reads exactly the inputs the pull would give it and is left exactly as the pull leaves
// it: the result is the pull's, to the bit.
//
// The plan is made on the idle side for one wiring epoch and one set of voices; the audio thread
// only runs it, and runs nothing of it once the wiring has changed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class DorvelGroup;
class GroupConnector;

class VoiceLockstep {
public:
    // Idle side (reads ports and cables, writes nothing): the plan for the voices, null where
    // they cannot run in lockstep: a member without a lane kernel (but the voice's own input
    // connector), a group or another connector inside a voice, a source asked through a getter
    // of its own, a loop of cables, or voices that are not copies of one shape.
    static std::unique_ptr<VoiceLockstep> build(const std::vector<DorvelGroup*>& voices);

    VoiceLockstep(const VoiceLockstep&) = delete;
    VoiceLockstep& operator=(const VoiceLockstep&) = delete;

    // ---- Audio thread -------------------------------------------------------------------------
    // The plan was made for this wiring and this many voices.
    bool isCurrent(size_t voiceCount) const {
        return epoch == Dorvel::currentWiringEpoch() && voiceCount == voices;
    }
    // Room for the indices of every voice, for the caller to list the sounding ones in.
    size_t* soundingSlots() const { return sounding.data(); }
    // Whether every member of the listed voices, and each one's output connector, is still to
    // evaluate in this cycle (the guard of the pull); where one is not, the pull's own order decides.
    bool admits(const size_t* list, size_t count, int64_t cycle) const;
    // Evaluates the members of the listed voices, whose inputs are handed over already, position
    // by position; the output connectors (and what follows them) are left to the caller.
    void run(const size_t* list, size_t count, int64_t cycle) const;
    // Voice k's output connector finished as the sink it is (processAsSink without the reset of
    // its inputs) once run has evaluated what it reads: where its cables are fills of the
    // commonest kind and it has no per-block work or meter, they take the sources' blocks here.
    void finishOutput(size_t k, int64_t cycle) const;

    // The members of a voice the plan evaluates.
    size_t getPositionCount() const { return kernels.size(); }

private:
    VoiceLockstep() = default;
    static CableEntry resolved(Dorvel& module, const CableEntry& cable);
    static bool pullOrder(DorvelGroup& voice, std::vector<Dorvel*>& order);
    // Whether a module may evaluate in the cycle: the pull's guard.
    static bool stillToEvaluate(const Dorvel& module, int64_t cycle) {
        return module.active && module.buffersReady && module.lastCycle != cycle && module.inProgress == 0;
    }
    // Steady processing without meters: a block its type's lane kernel may take.
    static bool steady(const Dorvel& module) {
        return (module.mode | module.previousMode) == Dorvel::modeProcessing &&
               !module.isMetering();
    }

    // One cable of the commonest kind, the only one into a sample input, from a source the
    // lockstep has evaluated: what its fill comes to, the source's block by pointer (the slot, read
    // at run time), or the input's own block where the slot is empty.
    struct Fill {
        const double** input;
        double* const* output;
        const double* own;
    };
    // A cable into a MIDI input from a source the lockstep has evaluated: its events are appended
    // to the input's list, as the source's getter hands them out (nothing while it is inactive).
    struct MIDIFill {
        std::vector<MIDIEvent>* input;
        const std::vector<MIDIEvent>* output;
        const Dorvel* source;
    };
    // A member's fills; pulls: its cables go through the pull's own fill.
    struct Fills {
        uint32_t first = 0;
        uint32_t count = 0;
        uint32_t firstMIDI = 0;
        uint32_t midiCount = 0;
        bool pulls = true;
    };
    static Fills fillsOf(Dorvel& module, std::vector<Fill>& into, std::vector<MIDIFill>& midiInto);
    // A member's fills done: each input takes its source's block (or its own where the slot is empty).
    void take(const Fills& own) const;
    // A member whose only per-block work is its MIDI inputs: the lists emptied, the fills' events
    // appended in cable order and each list put in order of offset, as the pull's open, fills and
    // finish do them.
    void takeMIDI(Dorvel& module, const Fills& own) const;

    std::vector<LaneKernel> kernels;  // per position; null: the voice's input connector
    std::vector<Dorvel*> members;     // voice k's member at position p at k * positions + p
    std::vector<Fills> memberFills;   // likewise
    std::vector<Fill> fills;
    std::vector<MIDIFill> midiFills;
    std::vector<GroupConnector*> outputs;  // per voice
    std::vector<Fills> outputFills;        // likewise
    mutable std::vector<size_t> sounding;
    mutable std::vector<Dorvel*> lanes;  // one position's members for its kernel
    uint64_t epoch = 0;
    size_t voices = 0;
};

}  // namespace quorel
