#pragma once
// The followed source's transport as MIDI real-time messages on one MIDI output: Start,
// Continue and Stop on transport changes, a Song Position Pointer after a jump, and Timing
// Clock at 24 per quarter note, each at its sample in the block.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class SyncToMIDI : public Dorvel {
public:
    static constexpr int32_t idStopStartOnPosition = 0;
    static constexpr uint8_t start = 0xFA;
    static constexpr uint8_t continueMessage = 0xFB;
    static constexpr uint8_t stop = 0xFC;
    static constexpr uint8_t songPosition = 0xF2;
    static constexpr uint8_t clock = 0xF8;
    // The Song Position Pointer counts sixteenth notes in 14 bits.
    static constexpr int64_t largestSongPosition = 0x3FFF;

    SyncToMIDI();
    ~SyncToMIDI() override;

    void initialize() override;
    void dspInfoChanged() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    void reserveEvents();
    void append(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset, uint64_t stamp);

    std::atomic<bool> stopAndStart{false};
    // Audio thread only.
    double previousPosition = 0.0;  // where the clocks took the last playing block to start
    double previousReported = 0.0;  // where the source said it started
    double previousSpan = 0.0;  // quarter notes of the last playing block
    // The clock to send next, counted in 24ths of a quarter note, while `counting` says the
    // position has gone on since the last Start, jump or first block.
    int64_t nextClock = 0;
    bool counting = false;
    double runningTime = 0.0;  // nanoseconds
    uint8_t lastPlaying = 255;  // neither playing nor stopped: the first record sends a message
    bool positionCapLogged = false;
};

}  // namespace quorel
