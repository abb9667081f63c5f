/*
 * Checks the routines that turn 16-bit and float samples into doubles, by plain conversion or by
 * interpolating at fractional positions. The converters take a count and a start index, the
 * interpolators a count, a first position and a step. Results are compared for exact equality, so
 * a change of rounding or precision inside a routine shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/SampleConversion.h"

namespace quorel {
namespace {

// Marks output that must not be written; no scaled 16-bit sample can reach it, since those lie
// between -1 and 1.
constexpr double untouched = -12345.0;

TEST(SampleConversion, ConvertersCopyExactlyCountSamplesFromStart) {
    std::vector<int16_t> shorts = {5, 32767, -32768, 0, 1, -1, 16384, -16384, 100, -100, 7, 9};
    std::vector<double> out(12, untouched);
    convertInt16Samples(shorts.data(), out.data(), 10, 1);
    // With start 1 the first output is source[1]: 32767 / 32768 = 0.999969482421875. Likewise
    // out[5] is source[6], 16384 / 32768 = 0.5, and out[10] lies past the ten samples asked for.
    EXPECT_EQ(out[0], 0.999969482421875);
    EXPECT_EQ(out[1], -1.0);
    EXPECT_EQ(out[5], 0.5);
    EXPECT_EQ(out[9], 7 * 0.000030517578125);
    EXPECT_EQ(out[10], untouched);

    std::vector<float> floats = {0.0f, 0.1f, -3.5f, 1e-30f};
    convertFloatSamples(floats.data(), out.data(), 3, 1);
    // The float 0.1f is not the double 0.1, so the expected value is widened from float as well.
    EXPECT_EQ(out[0], static_cast<double>(0.1f));
    EXPECT_EQ(out[1], -3.5);
    EXPECT_EQ(out[2], static_cast<double>(1e-30f));
    EXPECT_EQ(out[3], 0.000030517578125);  // left from the 16-bit run
}

TEST(SampleConversion, NothingIsWrittenForAnEmptyOrNegativeCount) {
    int16_t shorts[4] = {1, 2, 3, 4};
    float floats[4] = {1, 2, 3, 4};
    double out[4] = {untouched, untouched, untouched, untouched};
    // The count is signed, so negative values must be treated like zero and not as a huge length.
    for (int32_t count : {0, -1, -100}) {
        convertInt16Samples(shorts, out, count, 0);
        convertFloatSamples(floats, out, count, 0);
        interpolateInt16Samples(shorts, out, count, 1.0, 1.0f);
        interpolateFloatSamples(floats, out, count, 1.0, 1.0f);
    }
    for (double value : out) EXPECT_EQ(value, untouched);
    convertFloatSamples(nullptr, out, 4, 0);  // refused with an error line, no crash
    EXPECT_EQ(out[0], untouched);
}

TEST(SampleConversion, IntegralPositionsWithUnitStepReturnTheSourceSamples) {
    std::vector<float> floats = {9.0f, 0.25f, -0.75f, 0.3f, 1.0f, -0.5f, 8.0f, 8.0f};
    std::vector<int16_t> shorts = {9, 32767, -32768, 1234, -1, 0, 8, 8};
    std::vector<double> out(5);
    interpolateFloatSamples(floats.data(), out.data(), 5, 1.0, 1.0f);
    // Output k lies at position 1 + k with no fraction, so it must equal source[k + 1] exactly.
    // The outer samples 9 and 8 are only neighbours and must not leak into the result.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(out[k], static_cast<double>(floats[k + 1])) << k;
    interpolateInt16Samples(shorts.data(), out.data(), 5, 1.0, 1.0f);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(out[k], shorts[k + 1] * 0.000030517578125) << k;
}

// Expected values worked out independently with each operation rounded as the routines
// define; a computation in the other precision differs from each of them.
TEST(SampleConversion, FloatInterpolationIsSinglePrecisionThroughout) {
    std::vector<float> source = {0.25f, -0.75f, 0.5f, 1.0f, -0.125f, 0.3f, -0.9f, 0.61f, 0.07f, -0.33f};
    // Hexadecimal literals state the bits exactly, which a comparison without tolerance needs. The
    // positions run from 1.1 in steps of 0.37, so the last is about 2.95 and its value lies close
    // to source[3] = 1.0.
    const double expected[6] = {-0x1.6ced92p-1, -0x1.11886ep-2, 0x1.45c79p-2,
                                0x1.5d6abp-1,   0x1.e2e654p-1,  0x1.0336c8p+0};
    std::vector<double> out(6);
    interpolateFloatSamples(source.data(), out.data(), 6, 1.1, 0.37f);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], expected[k]) << k;
}

TEST(SampleConversion, Int16InterpolationEvaluatesThePolynomialInDouble) {
    std::vector<int16_t> source = {1000, -2000, 30000, -32768, 12345, 7, -9, 32767, -15000, 222};
    const double expected[6] = {0x1.f4cb126e978d6p-3,  0x1.cb7d82b77f126p-1, -0x1.690b64c2ec0eep-1,
                                -0x1.b61e952afee40p-2, 0x1.9dd7338395d2ap-2, 0x1.9e1b632a98740p-7};
    std::vector<double> out(6);
    // Positions run from 1.3 to about 4.95 here, so the six outputs cross several source intervals
    // and not just one.
    interpolateInt16Samples(source.data(), out.data(), 6, 1.3, 0.73f);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], expected[k]) << k;
}

}  // namespace
}  // namespace quorel
