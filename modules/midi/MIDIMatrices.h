#pragma once
// MIDI matrices: n MIDI inputs to n MIDI outputs through n x n on/off crosspoints (8 x 8, or 16,
// 32 or 64 from the factory); every event of input i is copied to every output j whose crosspoint
// (i, j) is on. When a crosspoint goes off, the notes that went through it ("Close MIDI Notes")
// and the sustain pedals held down through it ("Close Sustain Pedal") are ended on the output
// that loses the connection, at the start of the next block.
//
// Threads: crosspoints and switches reach the audio thread as atomics; forgetting the tracked
// notes or pedals when a switch goes off is a request the audio thread takes at its next block.
// The per-crosspoint state is made with the module and belongs to the audio thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/MIDINoteMonitor.h"
#include "modules/audio/Matrix2.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDIMatrixBase : public Matrix2 {
public:
    ~MIDIMatrixBase() override;

    void initialize() override;
    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t closeNotesId() const { return static_cast<int32_t>(size * size); }
    int32_t closeSustainId() const { return static_cast<int32_t>(size * size) + 1; }

protected:
    // pedalWithNotes: the pedal is recorded while "Close MIDI Notes" is on, too (MIDIMatrix2).
    MIDIMatrixBase(uint32_t n, bool pedalWithNotes);

private:
    void close(uint32_t crosspoint, std::vector<MIDIEvent>& out, bool notes, bool pedals);

    bool pedalFollowsNotes = false;
    std::atomic<bool> closeNotesOnDisconnect{false};
    std::atomic<bool> closeSustainOnDisconnect{false};
    std::atomic<bool> forgetNotesRequested{false};
    std::atomic<bool> forgetPedalsRequested{false};
    std::atomic<bool> previousFromGrid{false};
    // Counts crosspoint changes: while it stands still, a row without events has nothing to do.
    std::atomic<uint64_t> gridChanges{0};
    uint64_t gridChangesSeen = 0;

    // Audio thread only; [input * n + output].
    std::unique_ptr<int32_t[]> previousState;
    std::unique_ptr<uint16_t[]> sustainHeld;
    std::unique_ptr<MIDINoteMonitor[]> noteTrackers;
    IdleHandOver idle;
};

class MIDIMatrix : public MIDIMatrixBase {
public:
    MIDIMatrix();
    ~MIDIMatrix() override;
};

class MIDIMatrix2 : public MIDIMatrixBase {
public:
    explicit MIDIMatrix2(int n = 16);
    ~MIDIMatrix2() override;
};

}  // namespace quorel
