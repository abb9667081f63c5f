/*
 * Converts between three forms of one musical position: a "bars.beats.ticks" text, the separate
 * counts, and a distance in quarter notes. Both directions depend on the time signature held in
 * the record, and both rewrite the counts, the quarter positions and the display text together so
 * that they agree. Changing the signature keeps the quarter position and derives the counts from
 * it again.
 */
#include "core/MusicalTime.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "base/PluginLog.h"

namespace quorel {

namespace {

// Base-10 number as the C library reads one: leading blanks, an optional sign, digits up to the
// first non-digit; no digits give 0. Saturates at the int32 range instead of overflowing.
int32_t leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    // Digits past the limit are still consumed but no longer added, so the 64-bit value cannot
    // overflow however long the text is. The clamp below then gives 2147483647, or -2147483648
    // with a minus sign.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < limit) value = value * 10 + (text[i] - '0');
    }
    if (value > limit) value = limit;
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value < limit ? value : limit - 1);
}

// Truncation toward zero that saturates instead of being undefined (NaN gives 0).
int32_t truncated(double value) {
    // Only NaN differs from itself. It has to be caught here because both range checks below are
    // false for it and the cast would be undefined.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

bool MusicalTime::fromString(MusicalTime& time, const char* text) {
    if (text == nullptr) return false;
    return fromString(time, std::string_view(text, std::strlen(text)));
}

bool MusicalTime::fromString(MusicalTime& time, std::string_view text) {
    if (text.empty()) return false;
    if (time.denominator < 1) {
        logError() << "MusicalTime::fromString: unusable time signature " << time.numerator << "/"
                   << time.denominator;
        return false;
    }

    const int32_t bars = leadingNumber(text);
    const size_t firstDot = text.find('.');
    // Nothing is written to the record until every check has passed, which is what leaves it
    // unchanged on failure.
    if (firstDot == std::string_view::npos) return false;
    const int32_t beats = leadingNumber(text.substr(firstDot + 1));
    const size_t secondDot = text.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos) return false;
    const int32_t ticks = leadingNumber(text.substr(secondDot + 1));

    // In x/8 a beat has 480 / 8 = 60 ticks, so 59 is the highest tick accepted.
    const int32_t ticksPerBeat = ticksPerWholeNote / time.denominator;
    if (beats > time.numerator) return false;
    if (ticks > ticksPerBeat - 1) return false;

    time.bars = bars;
    time.beats = beats;
    time.ticks = ticks;
    time.barStartInQuarters =
        (static_cast<double>(bars) - 1.0) * 4.0 * static_cast<double>(time.numerator) /
        static_cast<double>(time.denominator);
    // 64-bit so that far bars cannot overflow the tick count.
    const int64_t totalTicks =
        int64_t{ticks} + int64_t{ticksPerBeat} * (int64_t{beats} - 1 + int64_t{time.numerator} * (int64_t{bars} - 1));
    // In 4/4, "2.03.060" gives 60 + 120 * (3 - 1 + 4 * 1) = 780 ticks, which is 6.5 quarters.
    time.positionInQuarters = static_cast<double>(totalTicks) / static_cast<double>(ticksPerQuarter);
    std::snprintf(time.text, 31, "%d.%02d.%03d", bars, beats, ticks);
    return true;
}

void MusicalTime::setPPQ(double quarters) {
    const int32_t usableDenominator = denominator < 1 ? 4 : denominator;
    const int32_t usableNumerator = denominator < 1 ? 4 : numerator;
    // Bar length in quarters. In 6/8 it is 3, so position 4.25 lies in bar 2, which starts at 3;
    // the remaining 1.25 quarters are 2.5 beats, giving beat 3 and 0.5 * 60 = 30 ticks:
    // "2.03.030".
    const double barLength = static_cast<double>(usableNumerator) / usableDenominator * 4.0;
    const int32_t bar = truncated(quarters / barLength);
    barStartInQuarters = bar * barLength;
    bars = bar == std::numeric_limits<int32_t>::max() ? bar : bar + 1;
    const double beatPosition = usableNumerator * (quarters - barStartInQuarters) / barLength;
    const double wholeBeats = static_cast<double>(truncated(beatPosition));
    beats = truncated(wholeBeats + 1.0);
    ticks = truncated((beatPosition - wholeBeats) * (ticksPerWholeNote / usableDenominator));
    positionInQuarters = quarters;
    std::snprintf(text, 31, "%d.%02d.%03d", bars, beats, ticks);
}

void MusicalTime::setTimeSignature(int32_t newNumerator, int32_t newDenominator) {
    if (newNumerator < 1 || newNumerator > 64) return;
    switch (newDenominator) {
        case 1: case 2: case 4: case 8: case 16: case 32: break;
        default: return;
    }
    numerator = newNumerator;
    denominator = newDenominator;
    // Quarter position 4 reads 2.01.000 in 4/4 but 2.02.000 after a change to 3/4.
    if (!(positionInQuarters < 0.0)) setPPQ(positionInQuarters);
}

}  // namespace quorel
