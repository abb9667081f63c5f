#pragma once
// Key Switch: every channel message goes out on one selected MIDI channel, and key-switch notes
// change that channel: each of the 16 channels can be given one note ("KS Channel %2d") that
// selects it. Key-switch notes are never passed on. At a switch the module can close the notes
// still sounding on the previous channel, release its sustain pedal and send All Notes Off
// there. After a stop, the next block first sends All Notes Off on the current channel (and
// closes or forgets its notes), then processes its input. System messages are dropped.
//
// Threads: the note-to-channel and channel-to-note tables are rebuilt on the parameter side as
// arrays of atomics, one word per entry; the switches are atomics; the current channel, the
// sustain mask and the held-note tracker are the audio thread's.

#include <array>
#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"

namespace quorel {

class MIDIKeySwitch : public Dorvel {
public:
    static constexpr int32_t idCloseNotes = 16;
    static constexpr int32_t idCloseSustain = 17;
    static constexpr int32_t idAllNotesOff = 18;
    static constexpr int32_t notUsed = 128;

    MIDIKeySwitch();
    ~MIDIKeySwitch() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;
    void stop() override;
    void process() override;

    uint8_t currentChannel() const { return channel; }
    // The channel index a note selects, -1 when it is no key-switch note.
    int32_t channelOf(uint8_t note) const { return noteToChannel[note & 0x7F].load(std::memory_order_relaxed); }

private:
    void assignChannel(int32_t index);
    void switchTo(uint8_t target, const MIDIEvent& keyNote, std::vector<MIDIEvent>& out);

    std::array<std::atomic<int8_t>, 128> noteToChannel{};
    std::array<std::atomic<uint8_t>, 16> channelToNote{};
    std::atomic<bool> closeNotes{false};
    std::atomic<bool> closeSustain{false};
    std::atomic<bool> sendAllNotesOff{true};
    std::atomic<bool> clearSustain{false};
    std::atomic<bool> stopPending{false};

    // Audio thread only.
    uint8_t channel = 0;
    uint16_t sustainMask = 0;
    MIDINoteMonitor tracker{16};
};

}  // namespace quorel
