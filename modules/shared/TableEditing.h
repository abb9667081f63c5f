#pragma once
// What the table and curve editors compute, kept apart from their drawing: the lookup table's
// clipboard text, the ramps of the two "Graph Settings" dialogs, the mapping between pixel rows
// and values, and the fill of the points a fast mouse stroke skips.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorel::tables {

// The clipboard text of a table: each value as doubleToString writes it, followed by ";".
std::string clipboardText(std::span<const double> values);

// The numbers of a clipboard text for a table of `count` points, split at ";": entry i is the
// number of piece i, empty where the piece is no whole number (and for NaN). Pieces beyond
// `count` are not looked at; a text of any length or bytes is read safely.
std::vector<std::optional<double>> parseClipboardText(std::string_view text, size_t count);

enum RampFunction : int32_t { rampLinear = 0, rampExponential = 1, rampLog10 = 2 };

// A lookup table's ramp: the value of the X-th point after the start (1 .. D - 1) between the
// start value s and the end value e, D points apart, in a table of N points; clamped to -1..1.
// Empty where the point keeps its value: the exponential and log10 ramps between equal values.
std::optional<double> lookupRampValue(int32_t function, double s, double e, int32_t X, int32_t D, int32_t N);

// A MIDI curve's ramp, as lookupRampValue with whole values: truncated, clamped to 0..127.
std::optional<int32_t> midiRampValue(int32_t function, int32_t s, int32_t e, int32_t X, int32_t n);

// The lookup table's "Graph Settings" entries. Taken only when both indices are whole numbers
// inside 0 .. pointCount - 1 and both values numbers inside -1..1; an entry that does not parse
// is refused like one out of range.
struct RampRequest {
    int32_t startIndex = 0;
    int32_t endIndex = 0;
    double startValue = 0.0;
    double endValue = 0.0;
    int32_t function = rampLinear;
};
bool parseRampRequest(const std::string& startIndex, const std::string& endIndex, const std::string& startValue,
                      const std::string& endValue, int32_t function, int32_t pointCount, RampRequest& out);

// A ramp applied from the smaller index (which takes the start value) to the larger one, the
// points between in increasing order: set(index, value) for each point, end points first.
void applyRamp(int32_t startIndex, double startValue, int32_t endIndex, double endValue,
               const std::function<std::optional<double>(int32_t X, int32_t D)>& between,
               const std::function<void(int32_t index, double value)>& set);

// The points a stroke skips between the previous sample (lastIndex, lastLevel) and this one
// (index, level), two or more points apart: moving right they step from the previous sample,
// moving left from this one, by the level difference per point truncated to a whole number;
// each level is held to low..high. Nothing for neighbours or the same point.
void fillStrokeGap(int32_t lastIndex, double lastLevel, int32_t index, double level, double low, double high,
                   const std::function<void(int32_t index, double level)>& set);

// The lookup table's band: rows 20 (value 1) to graphHeight + 20 (value -1).
float lookupRow(double normalized, int32_t graphHeight);
double lookupValueOfRow(double row, int32_t graphHeight, double bottom = -1.0, double top = 1.0);

// The MIDI curve's band: rows 20 (127) to graphHeight + 20 (0).
double midiRowOfValue(double value, int32_t graphHeight);
int32_t midiValueOfRow(double row, double inverseHeight);

// The status line texts are cut to this many characters.
std::string cutStatus(const std::string& text, size_t limit);

}  // namespace quorel::tables
