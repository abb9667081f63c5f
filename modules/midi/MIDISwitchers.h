#pragma once
// MIDI switchers: one MIDI stream to one of N outputs, the active one, chosen by "Active Output",
// by setting an output's "Processing Mode Output" to 0, or by a program change (on the only input
// of the MIDI Switcher, program AND 15; on the control input of MIDI Switcher 2, program mod N).
// Leaving an output can end its held notes and release its sustain pedals there; MIDI Switcher 2
// can instead send each note-off to the output its note-on went to.
//
// Threads: parameter changes set atomics; the audio thread takes the active output once per block
// and closes the output it leaves at the start of that block. The choice is published back into
// the parameters (0 on the active output's mirror, 1 on the others) in the block it changes in,
// along the links; their OSC sends follow on the idle side.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDISwitcherBase : public Dorvel, public MIDINoteMonitor {
public:
    static constexpr int32_t idActiveOutput = 0;

    ~MIDISwitcherBase() override;

    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // The loaded output goes along the links, once and before the first block, offline or live.
    void postLoad() override;

    uint32_t getOutputCount() const { return numOutputs; }
    int32_t getActiveOutput() const { return activeOutput.load(std::memory_order_relaxed); }
    int32_t closeNotesId() const { return static_cast<int32_t>(numOutputs) + 1; }
    int32_t closeSustainId() const { return sustainId; }
    // Sets "Active Output" and every mirror for the output and publishes them.
    void publishOutputState(int32_t output);
    IdleHandOver& handOver() { return idle; }

protected:
    // separateControl: MIDI Switcher 2 (control input, program mod N, keep-track switch).
    MIDISwitcherBase(uint32_t outputs, bool separateControl);

    // Audio thread, at the start of a block: the output to route to, after closing the one left.
    int32_t beginBlock();
    void endBlock(int32_t current) { previousOutput = current; }
    // Ends the held notes (and pedals) of an output at an offset, as the switches say.
    void closeOutput(int32_t output, int32_t offset, int32_t allOffOffset, const MIDIEvent* programChange);
    // Sustain bookkeeping, tracking and the copy to the output.
    void forward(const MIDIEvent& event, int32_t output);
    void switchByProgram(const MIDIEvent& programChange, int32_t newOutput, int32_t allOffOffset);

    uint32_t numOutputs = 16;
    bool twoInputs = false;
    int32_t sustainId = 18;
    std::atomic<int32_t> activeOutput{0};
    std::atomic<bool> closeNotesOnChange{true};
    std::atomic<bool> closeSustainOnChange{false};
    std::atomic<bool> keepTrackByOutput{false};
    std::atomic<bool> forgetRequested{false};
    std::atomic<bool> sustainClearRequested{false};

    // Audio thread only.
    int32_t previousOutput = 0;
    int64_t lastCycleId = 0;
    uint16_t sustainMask = 0;

private:
    // The hand-over's slots: a change published along the links, the state shown after the load.
    static constexpr size_t slotPublished = 0;
    static constexpr size_t slotInitialState = 1;
    IdleHandOver idle;
};

class MIDISwitcher : public MIDISwitcherBase {
public:
    MIDISwitcher();
    ~MIDISwitcher() override;

    void process() override;
};

class MIDISwitcher2 : public MIDISwitcherBase {
public:
    explicit MIDISwitcher2(unsigned int outputs = 16);
    ~MIDISwitcher2() override;

    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t keepTrackId() const { return static_cast<int32_t>(numOutputs) + 2; }

private:
    // The output each held note went to, per channel, note and detune: every note number at zero
    // detune always fits, detuned notes up to a fixed count (beyond it they follow the active
    // output, and are counted for the log).
    class NoteOutputs {
    public:
        NoteOutputs();
        // Keeps an earlier entry for the same note.
        void add(uint32_t channel, uint8_t note, float detune, int32_t output, IdleHandOver& report);
        // The entry's output, removed; -1 when there is none.
        int32_t take(uint32_t channel, uint8_t note, float detune);
        void clear();

    private:
        static constexpr uint32_t detunedCapacity = 64;
        struct Detuned {
            uint8_t channel;
            uint8_t note;
            float detune;
            int32_t output;
        };
        int16_t plain[16][128];
        Detuned detuned[detunedCapacity] = {};
        uint32_t detunedCount = 0;
    };

    NoteOutputs notesByOutput;
};

}  // namespace quorel
