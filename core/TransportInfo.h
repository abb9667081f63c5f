#pragma once
// The transport record of one block: tempo, time signature, positions and transport flags.
// The leading fields follow the host's time information; the derived ones are filled by
// validate(), which every writer calls after filling the rest.

#include <cstdint>
#include <string_view>

namespace quorel {

struct TransportInfo {
    // No bar start worked out yet (deliberately not 10000000).
    static constexpr int32_t noBarStartOffset = 9999999;

    double samplePos = 0.0;     // block start, in samples
    double sampleRate = 0.0;    // Hz
    double nanoSeconds = 0.0;   // system time of the block
    double ppqPos = 0.0;        // block start, in quarter notes
    double tempo = 120.0;       // beats per minute
    double barStartPos = 0.0;   // last bar start, in quarter notes
    double cycleStartPos = 0.0;  // loop start, in quarter notes
    double cycleEndPos = 0.0;    // loop end, in quarter notes
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    int32_t samplesToNextClock = 0;
    int32_t smpteOffset = 0;
    int32_t smpteFrameRate = 0;
    uint8_t playing = 0;
    uint8_t reserved1 = 0;
    uint8_t cycleActive = 0;
    uint8_t transportChanged = 0;  // play or loop state changed in this block
    uint8_t barInBlock = 0;
    uint8_t loopInBlock = 0;
    int16_t blockLength = 0;  // samples
    int32_t barStartOffset = noBarStartOffset;  // samples from block start to the next bar start
    double quarterNotesPerBar = 4.0;
    double blockLengthPpq = 0.0;
    double previousPpq = -1.0;  // kept by the owner for the failure log; -1 when none
    uint64_t reserved2 = 0;
    int32_t serial = 0;  // number of the sync source that owns the record

    // Completes the derived fields for a block of blockLength samples at sampleRate. While
    // playing, inconsistent host values are logged (caller names the writer) and the record
    // goes back to its defaults. Audio thread: no allocation, no lock, no throw.
    void validate(int32_t blockLength, std::string_view caller, double sampleRate);

    // Back to the defaults; the serial stays, since it names the owner rather than the transport.
    void reset();
};

}  // namespace quorel
