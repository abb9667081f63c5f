// What the table and curve editors compute without a display: the lookup table's clipboard text
// both ways, the ramps of both "Graph Settings" dialogs, the check of the lookup dialog's
// entries, the fill of the points a fast stroke skips, and the cut status texts.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "modules/shared/TableEditing.h"

namespace quorel::tables {
namespace {

TEST(TableClipboardText, WritesEachValueFollowedByASemicolon) {
    const std::vector<double> values = {0.0, 0.5, -1.0, 0.25};
    EXPECT_EQ(clipboardText(values), "0.0;0.500000;-1.0;0.250000;");
    EXPECT_EQ(clipboardText({}), "");
}

TEST(TableClipboardText, ReadsNumbersPieceByPiece) {
    struct Case {
        std::string text;
        size_t count;
        std::vector<std::optional<double>> numbers;
    };
    const Case cases[] = {
        {"0.5;abc;2", 512, {0.5, std::nullopt, 2.0}},
        {"0.0;0.500000;-1.0;0.250000;", 4, {0.0, 0.5, -1.0, 0.25}},
        {"1;2;3;4;5", 2, {1.0, 2.0}},  // pieces beyond the table are not looked at
        {";;0,5", 8, {std::nullopt, std::nullopt, 0.5}},
        {"nan;1e999;-0.25x", 8, {std::nullopt, std::nullopt, std::nullopt}},
        {"", 8, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseClipboardText(c.text, c.count), c.numbers) << c.text;
}

TEST(TableClipboardText, WhatItWritesReadsBackAndAnyBytesAreSafe) {
    std::vector<double> values;
    for (int i = 0; i < 512; ++i) values.push_back(std::sin(2 * M_PI * i / 512));
    const auto numbers = parseClipboardText(clipboardText(values), values.size());
    ASSERT_EQ(numbers.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(*numbers[i], values[i], 1e-6) << i;

    std::string junk(1 << 20, '\0');
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 2654435761u) >> 13);
    EXPECT_LE(parseClipboardText(junk, 4096).size(), 4096u);
    EXPECT_EQ(parseClipboardText(std::string(100000, ';'), 4096).size(), 4096u);
}

// Runs the ramp as the canvas does and returns the points it set, in the order set.
std::vector<std::pair<int32_t, double>> lookupRamp(int32_t from, double s, int32_t to, double e, int32_t function,
                                                   int32_t N = 512) {
    std::vector<std::pair<int32_t, double>> set;
    applyRamp(
        from, s, to, e, [&](int32_t X, int32_t D) { return lookupRampValue(function, s, e, X, D, N); },
        [&](int32_t i, double v) { set.emplace_back(i, v); });
    return set;
}

std::map<int32_t, double> last(const std::vector<std::pair<int32_t, double>>& set) {
    return std::map<int32_t, double>(set.begin(), set.end());
}

TEST(LookupTableRamp, TheThreeFunctionsBetweenTwoPoints) {
    // Start above end: the smaller index takes the start value.
    auto linear = lookupRamp(10, 0.5, 5, -0.5, rampLinear);
    ASSERT_EQ(linear.size(), 6u);
    EXPECT_EQ(linear[0], std::make_pair(5, 0.5));
    EXPECT_EQ(linear[1], std::make_pair(10, -0.5));
    const double between[] = {0.3, 0.1, -0.1, -0.3};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(linear[2 + k].second, between[k], 1e-12) << k;

    auto log = last(lookupRamp(0, -1.0, 100, 1.0, rampLog10));
    EXPECT_NEAR(log[1], -1.0 / 3, 1e-3);
    EXPECT_NEAR(log[10], 1.0 / 3, 1e-3);
    EXPECT_NEAR(log[50], 0.799, 1e-3);
    EXPECT_NEAR(log[99], 0.997, 1e-3);

    auto exp = last(lookupRamp(0, -1.0, 4, 1.0, rampExponential));
    EXPECT_NEAR(exp[1], (std::pow(1024.0, 0.25) - 512) / 512, 1e-9);
    EXPECT_NEAR(exp[2], -0.9375, 1e-9);
    EXPECT_NEAR(exp[3], (std::pow(1024.0, 0.75) - 512) / 512, 1e-9);
    EXPECT_NEAR(exp[1], -0.9890, 1e-4);
    EXPECT_NEAR(exp[3], -0.6464, 1e-4);
    auto falling = last(lookupRamp(0, 1.0, 4, -1.0, rampExponential));
    EXPECT_NEAR(falling[2], 0.9375, 1e-9);

    // Equal values: exponential and log10 set only the ends, linear every point between.
    EXPECT_EQ(lookupRamp(3, 0.2, 9, 0.2, rampExponential).size(), 2u);
    EXPECT_EQ(lookupRamp(3, 0.2, 9, 0.2, rampLog10).size(), 2u);
    EXPECT_EQ(lookupRamp(3, 0.2, 9, 0.2, rampLinear).size(), 7u);
    // One point: it takes the start value, then the end value.
    EXPECT_EQ(lookupRamp(7, 0.1, 7, 0.9, rampLinear), (std::vector<std::pair<int32_t, double>>{{7, 0.1}, {7, 0.9}}));
    // log10 dips below the start only within a thousandth of the run, and is clamped there.
    EXPECT_EQ(*lookupRampValue(rampLog10, -1.0, 1.0, 1, 4000, 4096), -1.0);
}

TEST(LookupTableRamp, DialogEntriesAreTakenOnlyWhenTheyParseAndFit) {
    struct Case {
        const char *start, *end, *startValue, *endValue;
        bool taken;
    };
    const Case cases[] = {
        {"0", "511", "-1.0", "1.0", true},  {"10", "5", "0.5", "-0.5", true}, {"12abc", "20", "0", "1", false},
        {"", "20", "0", "1", false},        {"0", "512", "0", "1", false},   {"-1", "20", "0", "1", false},
        {"0", "20", "0", "1.5", false},     {"0", "20", "x", "1", false},    {"0", "99999999999999999999", "0", "1", false},
        {"0", "20", "0,5", "-1", true},
    };
    for (const Case& c : cases) {
        RampRequest request;
        request.startIndex = 77;
        EXPECT_EQ(parseRampRequest(c.start, c.end, c.startValue, c.endValue, rampLog10, 512, request), c.taken)
            << c.start << " " << c.end << " " << c.startValue << " " << c.endValue;
        if (!c.taken) {
            EXPECT_EQ(request.startIndex, 77) << "a refusal leaves the request alone";
        }
    }
    RampRequest request;
    ASSERT_TRUE(parseRampRequest("10", "5", "0,5", "-0.5", rampExponential, 512, request));
    EXPECT_EQ(request.startIndex, 10);
    EXPECT_EQ(request.endIndex, 5);
    EXPECT_EQ(request.startValue, 0.5);
    EXPECT_EQ(request.endValue, -0.5);
    EXPECT_EQ(request.function, rampExponential);
}

std::map<int32_t, int32_t> midiRamp(int32_t from, int32_t s, int32_t to, int32_t e, int32_t function) {
    std::map<int32_t, int32_t> set;
    applyRamp(
        from, s, to, e,
        [&](int32_t X, int32_t n) -> std::optional<double> {
            if (auto v = midiRampValue(function, s, e, X, n)) return *v;
            return std::nullopt;
        },
        [&](int32_t i, double v) { set[i] = static_cast<int32_t>(v); });
    return set;
}

TEST(MIDICurveRamp, WholeValuesBetweenTwoPoints) {
    const auto identity = midiRamp(0, 0, 127, 127, rampLinear);
    ASSERT_EQ(identity.size(), 128u);
    for (const auto& [i, v] : identity) EXPECT_EQ(v, i);

    const auto exp = midiRamp(0, 0, 127, 127, rampExponential);
    EXPECT_EQ(exp.at(1), 1);    // 127^(1/127) = 1.04
    EXPECT_EQ(exp.at(126), 122);  // 127^(126/127) = 122.2
    for (const auto& [i, v] : exp) {
        if (i > 0 && i < 127) {
            EXPECT_GE(v, 1) << "never below s + 1 between the ends";
        }
    }

    const auto reversed = midiRamp(100, 10, 20, 90, rampLinear);
    EXPECT_EQ(reversed.at(20), 10);
    EXPECT_EQ(reversed.at(100), 90);
    EXPECT_EQ(reversed.at(60), 50);

    EXPECT_EQ(midiRamp(10, 64, 50, 64, rampLog10).size(), 2u);
    EXPECT_EQ(midiRamp(10, 64, 50, 64, rampExponential).size(), 2u);
    const auto flat = midiRamp(10, 64, 50, 64, rampLinear);
    EXPECT_EQ(flat.size(), 41u);
    EXPECT_EQ(flat.at(30), 64);

    const auto log = midiRamp(0, 127, 127, 0, rampLog10);
    EXPECT_EQ(log.at(127), 0);
    for (const auto& [i, v] : log) EXPECT_TRUE(v >= 0 && v <= 127) << i;
}

std::map<int32_t, double> gap(int32_t lastIndex, double lastLevel, int32_t index, double level, double low, double high) {
    std::map<int32_t, double> set;
    fillStrokeGap(lastIndex, lastLevel, index, level, low, high, [&](int32_t i, double v) { set[i] = v; });
    return set;
}

TEST(StrokeGap, StepsWholeLevelsPerPoint) {
    // Lookup table: 10 points right, 15 pixels lower: 1 pixel per point from the previous row.
    auto right = gap(100, 50, 110, 65, 20, 260);
    ASSERT_EQ(right.size(), 9u);
    for (int i = 101; i < 110; ++i) EXPECT_EQ(right[i], 50 + (i - 100)) << i;
    // FIR table: 20 points left, 10 pixels higher: 0 per point, the points take this row.
    auto left = gap(200, 100, 180, 90, 0, 400);
    ASSERT_EQ(left.size(), 19u);
    for (const auto& [i, row] : left) EXPECT_EQ(row, 90) << i;
    // Left with a slope: from the current sample upward.
    auto slope = gap(10, 40, 0, 0, 0, 127);
    EXPECT_EQ(slope[1], 4);
    EXPECT_EQ(slope[9], 36);
    // Held to the band.
    auto clamped = gap(0, 250, 4, 300, 20, 260);
    EXPECT_EQ(clamped[3], 260);
    // Neighbours and the same point: nothing between.
    EXPECT_TRUE(gap(5, 10, 6, 100, 0, 127).empty());
    EXPECT_TRUE(gap(6, 10, 5, 100, 0, 127).empty());
    EXPECT_TRUE(gap(6, 10, 6, 100, 0, 127).empty());
}

TEST(TableBands, RowsAndValues) {
    EXPECT_EQ(lookupRow(1.0, 240), 20.0f);
    EXPECT_EQ(lookupRow(0.0, 240), 260.0f);
    EXPECT_EQ(lookupRow(0.5, 240), 140.0f);
    EXPECT_DOUBLE_EQ(lookupValueOfRow(20, 240), 1.0);
    EXPECT_DOUBLE_EQ(lookupValueOfRow(260, 240), -1.0);
    EXPECT_DOUBLE_EQ(lookupValueOfRow(140, 240), 0.0);
    EXPECT_DOUBLE_EQ(midiRowOfValue(127, 128), 20.0);
    EXPECT_DOUBLE_EQ(midiRowOfValue(0, 128), 148.0);
    EXPECT_EQ(midiValueOfRow(20, 1.0 / 128), 127);
    EXPECT_EQ(midiValueOfRow(148, 1.0 / 128), 0);
    EXPECT_EQ(midiValueOfRow(84, 1.0 / 128), 63);  // 63.5 truncated
}

TEST(TableStatus, CutToTheLimitWithoutSplittingACharacter) {
    EXPECT_EQ(cutStatus("Point 17: 0.250000", 30), "Point 17: 0.250000");
    EXPECT_EQ(cutStatus(std::string(40, 'x'), 30).size(), 30u);
    const std::string umlauts = std::string(29, 'a') + "\xC3\xBC" + "b";  // the 30th character is two bytes
    EXPECT_EQ(cutStatus(umlauts, 30), std::string(29, 'a'));
}

}  // namespace
}  // namespace quorel::tables
