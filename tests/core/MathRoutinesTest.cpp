/*
 * Checks two numeric helpers: the conversion of a wavelength to red, green and blue between 0 and
 * 1, and a base-2 logarithm made by scaling the natural one. The colour cases compare against
 * values worked out by hand, while the logarithm is compared with the standard library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/MathRoutines.h"

namespace quorel {
namespace {

struct ColourCase {
    double wavelength;
    double red, green, blue;
};

class WavelengthCases : public ::testing::TestWithParam<ColourCase> {};

TEST_P(WavelengthCases, Colour) {
    const ColourCase& c = GetParam();
    // Starting at -1 shows that all three components are written, also where the result is black.
    std::array<float, 3> rgb{-1.0f, -1.0f, -1.0f};
    wavelengthToRGB(rgb, c.wavelength);
    EXPECT_NEAR(rgb[0], c.red, 1e-6) << c.wavelength;
    EXPECT_NEAR(rgb[1], c.green, 1e-6) << c.wavelength;
    EXPECT_NEAR(rgb[2], c.blue, 1e-6) << c.wavelength;
}

// The intensity falls to 0.3 at both ends of the visible range, 380 and 780, and the product of
// colour and intensity is raised to 0.8.
const double p3 = std::pow(0.3, 0.8);

// At 400, red is (440 - 400) / 60 and the intensity is 0.3 + 0.7 * 20 / 40 = 0.65, so red is their
// product to the power 0.8, and blue, full in this band, is 0.65 to the same power.
INSTANTIATE_TEST_SUITE_P(
    Wavelengths, WavelengthCases,
    ::testing::Values(ColourCase{380, p3, 0, p3}, ColourCase{500, 0, 1, std::pow(0.5, 0.8)},
                      ColourCase{700, std::pow(0.3 + 0.7 * 80 / 130, 0.8), 0, 0},
                      ColourCase{440, 0, 0, 1}, ColourCase{465, 0, std::pow(0.5, 0.8), 1},
                      ColourCase{545, std::pow(0.5, 0.8), 1, 0}, ColourCase{580, 1, std::pow(65.0 / 65, 0.8), 0},
                      ColourCase{780, p3, 0, 0}, ColourCase{400, std::pow(0.65 * 40 / 60, 0.8), 0, std::pow(0.65, 0.8)},
                      // Between whole-number band edges (of colour or intensity) and outside the visible range: black.
                      ColourCase{439.5, 0, 0, 0}, ColourCase{650.5, 0, 0, 0},
                      ColourCase{649.5, 1, 0, 0},
                      ColourCase{379, 0, 0, 0}, ColourCase{781, 0, 0, 0},
                      ColourCase{std::numeric_limits<double>::quiet_NaN(), 0, 0, 0}));

// The start-up's twelve pitch-class colours all lie in the visible range.
TEST(WavelengthToRGB, PitchClassColoursAreVisible) {
    // Note 69 has a frequency of 440 and a wavelength of about 619.7. The range runs from about
    // 736.9 at note 66 down to about 390.4 at note 77, inside 380 to 780.
    for (int note = 66; note <= 77; ++note) {
        const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        std::array<float, 3> rgb{};
        wavelengthToRGB(rgb, 272659.6521824831 / frequency);
        EXPECT_GT(rgb[0] + rgb[1] + rgb[2], 0.3f) << note;
        for (const float component : rgb) {
            EXPECT_GE(component, 0.0f);
            EXPECT_LE(component, 1.0f);
        }
    }
}

TEST(Log2Checked, ScalesTheNaturalLogarithm) {
    for (const double x : {8.0, 0.5, 20.0, 1e-300, 3.0}) {
        // This comparison is exact, so it fixes the way of computing as well; the next one allows
        // a small relative error against the library's own function.
        EXPECT_EQ(log2Checked(x), std::log(x) * 1.4426950408889634) << x;
        EXPECT_NEAR(log2Checked(x), std::log2(x), 1e-12 * std::fabs(std::log2(x)) + 1e-15) << x;
    }
    EXPECT_EQ(log2Checked(1.0), 0.0);
}

TEST(Log2Checked, NonPositiveGivesTheLogarithmsOwnResult) {
    // Zero and negative input are passed through without a clamp or an error value: zero gives
    // minus infinity and -1 gives NaN. NaN never equals itself, hence the isnan checks.
    EXPECT_EQ(log2Checked(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(log2Checked(-1.0)));
    EXPECT_TRUE(std::isnan(log2Checked(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace quorel
