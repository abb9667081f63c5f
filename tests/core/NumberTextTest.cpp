/*
 * Checks the conversion of text to double and back, including the decibel form. Reading reports
 * success through the return value, the number through an output argument and range trouble
 * through errno, so the tests look at these separately. Writing picks a whole, six-decimal or
 * scientific form by the size of the value. The last test joins both directions and expects the
 * same bits back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/NumberText.h"

namespace quorel {
namespace {

// Preset in the output so that a failure which writes 0 can be told from one which writes nothing.
constexpr double untouched = -12345.0;

struct ParseCase {
    const char* text;
    bool result;
    double value;  // `untouched` when out must keep its old value
};

class QStringToDoubleCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(QStringToDoubleCases, ResultAndValue) {
    const ParseCase& c = GetParam();
    double out = untouched;
    EXPECT_EQ(QStringToDouble(c.text, out), c.result) << '"' << c.text << '"';
    EXPECT_EQ(out, c.value) << '"' << c.text << '"';
}

// A false result can still deliver a number: "12abc" fails but stores the 12 read so far, and
// "abc" stores 0. A comma works as the decimal point, D as an exponent letter, and control bytes
// before the number are skipped. The range must be judged on the whole value, not on the exponent
// alone: 1e-21 * 1e321 is 1e300 and fits, and a zero stays zero under a huge exponent.
INSTANTIATE_TEST_SUITE_P(
    Texts, QStringToDoubleCases,
    ::testing::Values(ParseCase{"3,25", true, 3.25}, ParseCase{"  -1.5e2", true, -150.0},
                      ParseCase{"12abc", false, 12.0}, ParseCase{"abc", false, 0.0},
                      ParseCase{"", false, untouched}, ParseCase{"+7", true, 7.0},
                      ParseCase{"\t\x01\x7f 5", true, 5.0}, ParseCase{".5", true, 0.5},
                      ParseCase{"5.", true, 5.0}, ParseCase{"-", false, 0.0}, ParseCase{".", false, 0.0},
                      ParseCase{"2.5D3", true, 2500.0}, ParseCase{"4d-1", true, 0.4},
                      ParseCase{"1E+2", true, 100.0},
                      // An exponent letter without digits is not part of the number.
                      ParseCase{"1e", false, 1.0}, ParseCase{"1e+", false, 1.0},
                      ParseCase{" 3 ", false, 3.0}, ParseCase{"1.5.2", false, 1.5},
                      // Bytes with the top bit set end the number.
                      ParseCase{"\xC3\xA9", false, 0.0}, ParseCase{"5\xC2\xB0", false, 5.0},
                      ParseCase{"0.1", true, 0.1}, ParseCase{"0e-5", true, 0.0},
                      ParseCase{"1.7976931348623157e308", true, std::numeric_limits<double>::max()},
                      ParseCase{"4.9406564584124654e-324", true, std::numeric_limits<double>::denorm_min()},
                      ParseCase{"0e99999999999999999999", true, 0.0},
                      ParseCase{"0.000000000000000000001e321", true, 1e300}));

TEST(QStringToDouble, NullTextFailsWithOutUntouched) {
    double out = untouched;
    EXPECT_FALSE(QStringToDouble(static_cast<const char*>(nullptr), out));
    EXPECT_EQ(out, untouched);
}

// A value beyond the double range has no value to report: it fails, out untouched.
TEST(QStringToDouble, OverflowFailsWithRangeError) {
    // The last three exponents lie at or beyond the int32_t limit, where a wrapped exponent could
    // turn a huge number into a small one.
    for (const char* text : {"1e400", "-1e400", "1.8e308", "1e99999999999999999999", "123456e2147483647",
                             "1e2147483648"}) {
        double out = untouched;
        // Library calls do not reset errno to 0, so a range error from the previous text would
        // otherwise still be there.
        errno = 0;
        EXPECT_FALSE(QStringToDouble(text, out)) << text;
        EXPECT_EQ(errno, ERANGE) << text;
        EXPECT_EQ(out, untouched) << text;
    }
}

TEST(QStringToDouble, UnderflowGivesZeroWithRangeError) {
    for (const char* text : {"1e-400", "-1e-400", "1e-99999999999999999999", "1e-2147483649"}) {
        double out = untouched;
        errno = 0;
        EXPECT_TRUE(QStringToDouble(text, out)) << text;
        EXPECT_EQ(errno, ERANGE) << text;
        EXPECT_EQ(out, 0.0) << text;
        // Needed besides the comparison above, because -0.0 == 0.0 holds.
        EXPECT_EQ(std::signbit(out), text[0] == '-') << text;
    }
}

TEST(QStringToDouble, TextWithoutTerminatorIsReadToItsLength) {
    const std::string text = "2.5junk";
    double out = 0.0;
    // The view ends after "2.5"; reading on into the letters behind it would make the result
    // false.
    EXPECT_TRUE(QStringToDouble(std::string_view(text).substr(0, 3), out));
    EXPECT_EQ(out, 2.5);
}

struct FormatCase {
    double value;
    const char* text;
};

class DoubleToStringCases : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DoubleToStringCases, Text) {
    // The old content must be replaced, not extended. The same string is used for both flag
    // values, which give equal text for these cases.
    std::string out = "old";
    doubleToString(out, false, GetParam().value);
    EXPECT_EQ(out, GetParam().text);
    doubleToString(out, true, GetParam().value);
    EXPECT_EQ(out, GetParam().text);
}

// Whole values get ".0", moderate fractions six decimals, and very small or large fractions 17
// significant digits. So 1e13 is written out in full while the smaller 1234567890123.5 turns
// scientific.
INSTANTIATE_TEST_SUITE_P(
    Values, DoubleToStringCases,
    ::testing::Values(FormatCase{2.0, "2.0"}, FormatCase{-3.0, "-3.0"}, FormatCase{0.0, "0.0"},
                      FormatCase{0.5, "0.500000"}, FormatCase{-0.25, "-0.250000"},
                      FormatCase{123.456, "123.456000"}, FormatCase{1e-7, "9.9999999999999995e-08"},
                      FormatCase{1e-6, "9.9999999999999995e-07"}, FormatCase{1e13, "10000000000000.0"},
                      FormatCase{1234567890123.5, "1.2345678901235000e+12"},
                      // Beyond the 64-bit integers nothing counts as whole.
                      FormatCase{1e19, "1.0000000000000000e+19"},
                      FormatCase{-9223372036854775808.0, "-9223372036854775808.0"},
                      // Within 2.220446049250313e-16 of a whole number counts as whole.
                      FormatCase{1e-17, "0.0"}, FormatCase{-2.5e-300, "-0.0"},
                      FormatCase{std::numeric_limits<double>::infinity(), "inf"},
                      FormatCase{std::numeric_limits<double>::quiet_NaN(), "nan"}));

// Decibels computed back from typed ones read as typed; a gain of 0 or less, or not a number, takes
// the caller's text.
TEST(NumberText, DecibelsReadAsTyped) {
    struct Case {
        double gain;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The decibel value is 20 * log10(gain), so 0.1 gives -20. It is rounded to six decimals
    // before formatting: 1.0000001 gives about 0.00000087, shown as 0.000001, and 1 - 1e-9 gives a
    // tiny negative value, shown as 0.0 without a sign.
    const Case cases[] = {
        {std::pow(10.0, -6.0 / 20.0), "-6.0"}, {std::pow(10.0, -12.0 * 0.05), "-12.0"},
        {std::pow(10.0, -1.5 / 20.0), "-1.500000"}, {0.1, "-20.0"}, {0.5, "-6.020600"}, {1.0 - 1e-9, "0.0"},
        {1.0000001, "0.000001"}, {1e-300, "-6000.0"}, {inf, "inf"}, {0.0, "silent"}, {-1.0, "silent"},
        {nan, "silent"},
    };
    for (const Case& c : cases) {
        std::string out;
        decibelsToString(out, c.gain, "silent");
        EXPECT_EQ(out, c.text) << c.gain;
    }
}

// Whole and scientific texts carry every bit, so a value written and read back is the same.
TEST(NumberText, WrittenValuesReadBackExactly) {
    // Seventeen significant digits identify any double. Values in the six-decimal form are left
    // out, since that form can round digits away.
    for (const double value : {1e-7, 1234567890123.5, 6.02214076e23, -2.5e-9, 3.0000000000000004e-16,
                               std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                               0.1 * 1e-6, 42.0, -7e15}) {
        std::string text;
        doubleToString(text, true, value);
        double back = 0.0;
        ASSERT_TRUE(QStringToDouble(text, back)) << text;
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

}  // namespace
}  // namespace quorel
