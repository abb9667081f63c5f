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
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < limit) value = value * 10 + (text[i] - '0');
    }
    if (value > limit) value = limit;
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value < limit ? value : limit - 1);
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
    if (firstDot == std::string_view::npos) return false;
    const int32_t beats = leadingNumber(text.substr(firstDot + 1));
    const size_t secondDot = text.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos) return false;
    const int32_t ticks = leadingNumber(text.substr(secondDot + 1));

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
    time.positionInQuarters = static_cast<double>(totalTicks) / static_cast<double>(ticksPerQuarter);
    std::snprintf(time.text, 31, "%d.%02d.%03d", bars, beats, ticks);
    return true;
}

}  // namespace quorel
