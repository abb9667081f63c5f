/*
 * Checks one block's transport values and works out the fields derived from them. While playing,
 * validate() runs a chain of checks; a failure is logged with the values and resets the record,
 * otherwise the bar and loop fields are computed. A stopped transport skips the checks, so the
 * helpers have to cope with odd values themselves. The failure text is built on the stack to keep
 * allocation out of it.
 */
#include "core/TransportInfo.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/PluginLog.h"

namespace quorel {

namespace {

// Exact comparison in which a value that is not a number counts as equal.
bool sameOrUnordered(double a, double b) { return a == b || std::isnan(a) || std::isnan(b); }

// Distance to the next bar start brought into 0..W. In-range inputs need at most a step or two,
// done as plain additions; far-off garbage (or infinities) would loop for ever that way.
double wrapIntoBar(double distance, double barLength) {
    constexpr double maxSteps = 64.0;
    if (std::isfinite(distance) && std::fabs(distance) <= maxSteps * barLength) {
        while (distance < 0.0) distance += barLength;
        while (distance > barLength) distance -= barLength;
        return distance;
    }
    // The remainder keeps the sign of distance, hence the correction after it. An infinite or NaN
    // distance comes out as NaN, which samplesOrZero turns into 0.
    distance = std::fmod(distance, barLength);
    if (distance < 0.0) distance += barLength;
    return distance;
}

// Truncation as the processor does it: a negative, overflowing or undefined result is 0.
int32_t samplesOrZero(double samples) {
    // The negated test also catches NaN. Both limits are checked before the cast, since converting
    // an out-of-range double to an integer is undefined in C++.
    if (!(samples >= 0.0) || samples >= 2147483648.0) return 0;
    return static_cast<int32_t>(samples);
}

// The failure line: a fixed-size text on the stack, numbers in the stream's default form.
class FailureText {
public:
    FailureText& text(std::string_view piece) {
        // Text beyond 600 bytes is cut off. No terminator is written; view() carries the length.
        size_t room = sizeof buffer - length;
        size_t count = piece.size() < room ? piece.size() : room;
        std::memcpy(buffer + length, piece.data(), count);
        length += count;
        return *this;
    }
    FailureText& number(double value, int width = 0) {
        char digits[40];
        auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
        return padded(std::string_view(digits, static_cast<size_t>(result.ptr - digits)), width);
    }
    // Callers cast to long long, because an int32_t would match this overload and the double one
    // equally well and fail to compile.
    FailureText& number(long long value, int width = 0) {
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        return padded(std::string_view(digits, static_cast<size_t>(result.ptr - digits)), width);
    }
    std::string_view view() const { return std::string_view(buffer, length); }

private:
    FailureText& padded(std::string_view digits, int width) {
        for (int i = static_cast<int>(digits.size()); i < width; ++i) text(" ");
        return text(digits);
    }
    char buffer[600];
    size_t length = 0;
};

}  // namespace

void TransportInfo::reset() {
    const int32_t keptSerial = serial;
    *this = TransportInfo();
    serial = keptSerial;
}

void TransportInfo::validate(int32_t length, std::string_view caller, double rate) {
    quarterNotesPerBar = timeSigDenominator < 1 ? 4.0 : timeSigNumerator * 4.0 / timeSigDenominator;
    blockLength = static_cast<int16_t>(length);
    sampleRate = rate;

    int check = 0;
    // The first failing test wins, and its number goes into the log. The negated comparisons make
    // a NaN rate or tempo fail, while a NaN position passes and counts as equal further down. The
    // exact end of the bar is accepted: in 4/4 with the bar start at 8, position 12 passes and
    // 12.1 gives 8.
    if (playing) {
        if (!(rate > 0.0))
            check = 1;
        else if (!(tempo > 0.0))
            check = 3;
        else if (timeSigNumerator < 1)
            check = 5;
        else if (timeSigDenominator < 1)
            check = 6;
        else if (barStartPos > ppqPos)
            check = 7;
        else if (ppqPos > barStartPos + quarterNotesPerBar)
            check = 8;
        else if (cycleActive && cycleEndPos < 0.0)
            check = 9;
        else if (cycleActive && cycleStartPos < 0.0)
            check = 10;
        else if (cycleActive && (cycleEndPos < cycleStartPos || ppqPos > cycleEndPos ||
                                 ppqPos + blockLengthPpq < cycleStartPos))
            cycleActive = 0;  // the host's loop cannot be met from here: run unlooped
    }

    if (check != 0) {
        // Composed before reset(), which wipes the values printed here. blockLengthPpq still has
        // the value it held on entry.
        FailureText line;
        line.text(caller).text(": ").number(static_cast<long long>(check), 2);
        line.text(" ppq:").number(ppqPos, 10).text(" L:").number(blockLengthPpq, 10);
        line.text(" D:").number(ppqPos - previousPpq, 12).text(" bar:").number(barStartPos, 6);
        line.text(" (").number(static_cast<long long>(timeSigNumerator)).text("/");
        line.number(static_cast<long long>(timeSigDenominator)).text(")");
        line.text(" bpm:").number(tempo, 6).text(" play:").number(static_cast<long long>(playing));
        line.text(" loop:").number(static_cast<long long>(cycleActive));
        line.text(" diff:").number(static_cast<long long>(transportChanged));
        line.text(" sr:").number(sampleRate).text(" sl:").number(static_cast<long long>(blockLength), 5);
        line.text(" sp:").number(samplePos).text(" ls:").number(cycleStartPos).text(" le:").number(cycleEndPos);
        logError() << line.view();
        reset();
        return;
    }

    const double ratio = timeSigNumerator * 4.0 / timeSigDenominator;
    const double barLength = ratio > 0.0 ? ratio : 4.0;
    // In 4/4 with bar start 4 and position 5 this is 4 - 5 + 4 = 3 quarters; at 120 bpm and 48000
    // Hz, 3 * 48000 / 2 = 72000 samples. A position on the bar start gives 0, not a whole bar.
    const double distance =
        sameOrUnordered(barStartPos, ppqPos) ? 0.0 : wrapIntoBar(barStartPos - ppqPos + barLength, barLength);
    const double quartersPerSecond = tempo * 0.016666666666666666;
    barStartOffset = samplesOrZero(distance * rate / quartersPerSecond);
    blockLengthPpq = quartersPerSecond / rate * length;
    // A block that ends exactly on the next bar start is not counted; the one that begins there
    // is, through the equality test. The loop flag works the same way with loop end and loop
    // start.
    barInBlock = sameOrUnordered(ppqPos, barStartPos) || ppqPos + blockLengthPpq > barStartPos + quarterNotesPerBar;
    loopInBlock = cycleActive && (sameOrUnordered(ppqPos, cycleStartPos) || ppqPos + blockLengthPpq > cycleEndPos);
}

}  // namespace quorel
