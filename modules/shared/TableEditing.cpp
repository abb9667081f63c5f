/*
 * Does the arithmetic and text handling behind table editing and keeps no state between calls.
 * Typed entries pass through parseRampRequest; applyRamp then walks the points and asks a callback
 * for each value between the ends, a shape that lookupRampValue and midiRampValue fit. Both of
 * these share one formula and differ in scale, precision and clamping. Results go out as return
 * values or through the set callbacks, so no table is touched directly.
 */
#include "modules/shared/TableEditing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/NumberText.h"

namespace quorel::tables {

std::string clipboardText(std::span<const double> values) {
    std::string text, number;
    for (double value : values) {
        doubleToString(number, false, value);
        text += number;
        text += ';';
    }
    return text;
}

std::vector<std::optional<double>> parseClipboardText(std::string_view text, size_t count) {
    std::vector<std::optional<double>> numbers;
    size_t start = 0;
    // The pieces are read in place: a huge paste costs no copy of pieces that are never used.
    while (numbers.size() < count && start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        double value = 0.0;
        const bool parsed = QStringToDouble(text.substr(start, end - start), value) && !std::isnan(value);
        numbers.push_back(parsed ? std::optional<double>(value) : std::nullopt);
        // For "0.5;1;" start now equals the size and no third, empty entry appears. Without the
        // closing ";" it ends one past the size, which the loop test also stops.
        start = end + 1;
    }
    return numbers;
}

namespace {

// X must be at least 1 and D not zero, since log10 of 0 is minus infinity. scale is the point
// count for lookup tables and 1 for MIDI curves.
double between(int32_t function, double s, double e, int32_t X, int32_t D, double scale, bool single) {
    const double fraction = static_cast<double>(X) / static_cast<double>(D);
    // With s = 0, e = 1, scale = 100 and X/D = 0.5 the base is 100 and the rise 10 / 100 = 0.1. A
    // falling ramp subtracts the same rise.
    if (function == rampExponential) {
        const float exponent = static_cast<float>(fraction);
        const float base = static_cast<float>(scale * std::fabs(e - s));
        const double rise = std::pow(static_cast<double>(base), static_cast<double>(exponent)) / scale;
        return e > s ? s + rise : s - rise;
    }
    if (function == rampLog10) {
        // The factor 1000 and the division by 3 make the rise complete at X = D, as log10(1000) =
        // 3. At X/D = 0.1 it is 2/3 of the way; below 0.001 the logarithm turns negative.
        const double argument = single ? static_cast<double>(static_cast<float>(1000.0 * fraction)) : 1000.0 * fraction;
        const double rise = std::log10(argument) * std::fabs(e - s) / 3.0;
        return e > s ? s + rise : s - rise;
    }
    if (single) {
        const float fs = static_cast<float>(s), fe = static_cast<float>(e);
        return static_cast<double>(fs + static_cast<float>(X) * (fe - fs) / static_cast<float>(D));
    }
    return s + X * (e - s) / D;
}

}  // namespace

std::optional<double> lookupRampValue(int32_t function, double s, double e, int32_t X, int32_t D, int32_t N) {
    // A linear ramp between equal values still flattens the points to s; for the other two, the
    // empty result makes applyRamp leave the point alone.
    if (function != rampLinear && s == e) return std::nullopt;
    // (base^(X/D) + N s) / N with base = N (e - s): the rise over s is base^(X/D) / N.
    return std::clamp(between(function, s, e, X, D, static_cast<double>(N), false), -1.0, 1.0);
}

std::optional<int32_t> midiRampValue(int32_t function, int32_t s, int32_t e, int32_t X, int32_t n) {
    if (function != rampLinear && s == e) return std::nullopt;
    const double v = between(function, s, e, X, n, 1.0, true);
    // The inner clamp keeps the double within int32_t's range, outside which the cast is
    // undefined. From 0 to 127 with X = 1 and n = 4, 31.75 becomes 31.
    return std::clamp(static_cast<int32_t>(std::clamp(v, -1.0, 128.0)), 0, 127);
}

namespace {

bool wholeIndex(const std::string& text, int32_t count, int32_t& out) {
    // strtol would read an empty text as 0 with end at the text's end, which the test below would
    // accept.
    if (text.empty()) return false;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // index.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno == ERANGE || end != text.c_str() + text.size() || value < 0 || value >= count) return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool unitValue(const std::string& text, double& out) {
    double value = 0.0;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!QStringToDouble(text, value) || !(value >= -1.0 && value <= 1.0)) return false;
    out = value;
    return true;
}

}  // namespace

bool parseRampRequest(const std::string& startIndex, const std::string& endIndex, const std::string& startValue,
                      const std::string& endValue, int32_t function, int32_t pointCount, RampRequest& out) {
    RampRequest request;
    if (!wholeIndex(startIndex, pointCount, request.startIndex) || !wholeIndex(endIndex, pointCount, request.endIndex) ||
        !unitValue(startValue, request.startValue) || !unitValue(endValue, request.endValue))
        return false;
    request.function = std::clamp(function, 0, 2);
    // out is written only once every entry has passed, so a refused request leaves it unchanged.
    out = request;
    return true;
}

void applyRamp(int32_t startIndex, double startValue, int32_t endIndex, double endValue,
               const std::function<std::optional<double>(int32_t X, int32_t D)>& between,
               const std::function<void(int32_t index, double value)>& set) {
    // With start 7 and end 3, point 3 takes startValue, point 7 endValue, and X runs 1 to 3 with D
    // = 4. Equal indices set one point twice, and endValue stays.
    const int32_t lo = std::min(startIndex, endIndex), hi = std::max(startIndex, endIndex);
    set(lo, startValue);
    set(hi, endValue);
    for (int32_t i = lo + 1; i < hi; ++i)
        if (const std::optional<double> v = between(i - lo, hi - lo)) set(i, *v);
}

void fillStrokeGap(int32_t lastIndex, double lastLevel, int32_t index, double level, double low, double high,
                   const std::function<void(int32_t index, double level)>& set) {
    if (index - lastIndex >= 2) {
        // From point 2 at level 10 to point 5 at level 20 the step is trunc(10 / 3) = 3, so points
        // 3 and 4 get 13 and 16. A difference smaller than the gap gives step 0.
        const double step = std::trunc((level - lastLevel) / (index - lastIndex));
        for (int32_t i = lastIndex + 1; i < index; ++i) set(i, std::clamp(lastLevel + (i - lastIndex) * step, low, high));
    } else if (lastIndex - index >= 2) {
        const double step = std::trunc((lastLevel - level) / (lastIndex - index));
        for (int32_t i = index + 1; i < lastIndex; ++i) set(i, std::clamp(level + (i - index) * step, low, high));
    }
}

float lookupRow(double normalized, int32_t graphHeight) {
    return static_cast<float>(graphHeight) * (1.0f - static_cast<float>(normalized)) + 20.0f;
}

double lookupValueOfRow(double row, int32_t graphHeight, double bottom, double top) {
    // Row 70 at height 200 gives -1 + 2 * (1 - 50 / 200) = 0.5. Rows outside the band are not
    // clamped.
    return bottom + static_cast<double>(static_cast<float>((top - bottom) * (1.0 + (20.0 - row) / graphHeight)));
}

double midiRowOfValue(double value, int32_t graphHeight) { return graphHeight * (1.0 + value / (0.0 - 127.0)) + 20.0; }

int32_t midiValueOfRow(double row, double inverseHeight) {
    // inverseHeight is 1 / graphHeight. Row 120 at height 200 gives 63.5, truncated to 63.
    return static_cast<int32_t>(127.0 * ((20.0 - row) * inverseHeight + 1.0));
}

std::string cutStatus(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    // limit counts bytes. text[cut] is the first byte dropped; while it is a continuation byte,
    // the cut would split a character and moves back.
    size_t cut = limit;
    // Never half a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace quorel::tables
