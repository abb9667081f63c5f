#pragma once
// A position in bars, beats and ticks, read in a time signature.

#include <cstdint>
#include <string_view>

namespace quorel {

struct MusicalTime {
    // One whole note has 480 ticks; a beat has ticksPerWholeNote / denominator.
    static constexpr int32_t ticksPerWholeNote = 480;
    static constexpr int32_t ticksPerQuarter = 120;

    int32_t bars = 1;         // 1 for the first bar
    int32_t beats = 1;        // 1 for the first beat
    int32_t ticks = 0;        // within the beat
    int32_t numerator = 4;    // beats per bar
    int32_t denominator = 4;  // note value of one beat (4 = quarter), above 0
    double positionInQuarters = 0.0;  // 0 at 1.1.0
    double barStartInQuarters = 0.0;
    char text[32] = "1.01.000";  // the position as "%d.%02d.%03d"

    // Reads "bars.beats.ticks" in the record's time signature. False (record unchanged) when a
    // "." is missing, the beat exceeds the numerator, the ticks do not fit one beat, or the
    // time signature is unusable.
    static bool fromString(MusicalTime& time, const char* text);
    static bool fromString(MusicalTime& time, std::string_view text);

    // Sets the record from a position in quarter notes, read in the record's time signature.
    void setPPQ(double quarters);
    // Takes a usable signature (numerator 1 to 64, denominator 1, 2, 4, 8, 16 or 32) and, when the
    // position is not negative, re-reads it in the new signature; anything else is ignored.
    void setTimeSignature(int32_t newNumerator, int32_t newDenominator);
};

}  // namespace quorel
