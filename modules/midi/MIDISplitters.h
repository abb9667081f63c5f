#pragma once
// MIDI splitters. The MIDI Splitter spreads a stream over 16 outputs by channel, by the last
// program change (closing the notes and pedals of the output it leaves), or by note, giving each
// sounding note an output of its own (at most 16) with the channel set to the output's number.
// The Note Splitter and the CC Splitter send each note or controller message to the output of
// its note or controller number (128 outputs) and drop everything else.
//
// Threads: parameter changes and start reach the audio thread as atomics and requests it takes
// at the start of a block; the slot maps, the pedal set and the tracker belong to the audio
// thread and live in storage made with the module.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDISplitter : public Dorvel, public MIDINoteMonitor {
public:
    static constexpr int32_t idSplitBy = 0;
    static constexpr int32_t idCloseNotes = 1;
    static constexpr int32_t idCloseSustain = 2;
    static constexpr int32_t byChannel = 0;
    static constexpr int32_t byProgramChange = 1;
    static constexpr int32_t byNote = 2;
    static constexpr uint32_t outputCount = 16;

    MIDISplitter();
    ~MIDISplitter() override;

    void initialize() override;
    // Every slot in use gets a note-off (0x80) at offset 0 of the next block.
    void start() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getCurrentOutput() const { return currentOutput; }

private:
    void sendPendingNoteOffs();
    void splitByProgramChange(const MIDIEvent& event);
    void splitByNote(const MIDIEvent& event);

    std::atomic<int32_t> splitMode{byChannel};
    std::atomic<bool> closeNotesOnProgramChange{true};
    std::atomic<bool> closeSustainOnProgramChange{false};
    std::atomic<bool> startRequested{false};
    std::atomic<bool> forgetRequested{false};
    std::atomic<bool> sustainClearRequested{false};

    // Audio thread only.
    int32_t currentOutput = 0;
    uint16_t sustainMask = 0;
    bool slotInUse[outputCount] = {};
    int8_t noteToSlot[128];   // -1: the note has no output
    int16_t slotToNote[outputCount];  // -1: no note
    IdleHandOver idle;
};

class MIDINoteSplitter : public Dorvel {
public:
    MIDINoteSplitter();
    ~MIDINoteSplitter() override;

    void nameChannels() override;
    void process() override;
};

class MIDICCSplitter : public Dorvel {
public:
    MIDICCSplitter();
    ~MIDICCSplitter() override;

    void nameChannels() override;
    void process() override;
};

}  // namespace quorel
