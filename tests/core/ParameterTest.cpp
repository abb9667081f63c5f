/*
 * Pins what a Parameter does for its types double, int, bool and text: construction, the curves
 * between value and normalised position, conversions in getters and setters, texts for display and
 * storage, ranges, choice lists, stepping, copying and snapshots. The fixture builds parameters
 * that name one recording source as owner. A typical test sets a value through one type and reads
 * it back through another, or as a position from 0 to 1. Failed conversions mostly show as an
 * unchanged value and a log entry, so several tests capture the log. Results that depend on the
 * rounding mode are chosen by rounding().
 */
#include "core/Parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/Preferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ParameterTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

using test::LogCapture;
using test::RecordingSource;
using test::ScopedPreferences;

class ParameterTest : public ::testing::Test {
protected:
    // The round behaviour is read once per process: read it here from an empty store (so on),
    // unless an earlier test already did. Cases that differ between the modes ask which one holds;
    // both modes are pinned by the death tests at the end.
    static void SetUpTestSuite() {
        ScopedPreferences prefs;
        Parameter::usesRoundBehaviour();
    }
    static bool rounding() { return Parameter::usesRoundBehaviour(); }

    // Mind the argument order: the double constructor takes the value after the control kind and
    // the listed flag, while the int, bool and text ones take it straight after the name. The
    // empty last argument lets the default text come from the value.
    Parameter makeDouble(double value, double min, double max, int32_t curve = Parameter::curveLinear,
                         uint16_t precision = 3, double step = 0.1) {
        return Parameter(&owner, 1, "d", 1, true, value, min, max, step, "", precision, curve, "");
    }
    Parameter makeInt(int32_t value, int32_t min, int32_t max) { return Parameter(&owner, 2, "i", value, 0, true, "", min, max, 0); }
    Parameter makeBool(bool value) { return Parameter(&owner, 3, "b", value, 0, true, 0); }
    Parameter makeText(const std::string& value) { return Parameter(&owner, 4, "t", value, 0, true, "", 0); }
    // The text is set before the list exists, so a value outside the list, such as "elsewhere", is
    // kept. Filling the list in the constructor lets makeChoice return the object directly from
    // its return expression.
    struct ChoiceParameter : Parameter {
        ChoiceParameter(ParameterSource* owner, const std::string& value, const std::vector<std::string>& choices)
            : Parameter(owner, 4, "t", value, 0, true, "", 0) {
            setChoices(choices);
        }
    };
    ChoiceParameter makeChoice(const std::string& value, const std::vector<std::string>& choices = {"low", "mid", "high"}) {
        return ChoiceParameter(&owner, value, choices);
    }

    // The parameters built above point to this source but aren't added to it; they live and die
    // with the test that made them.
    RecordingSource owner{"UID_1"};
};

// ---------------------------------------------------------------------------------------------

TEST_F(ParameterTest, TextConstructorSettings) {
    Parameter p(&owner, 4, "Name", "hello", 2, true, "u", 0);
    EXPECT_EQ(p.getType(), Parameter::typeText);
    EXPECT_EQ(p.getStringValue(), "hello");
    EXPECT_EQ(p.getName(), "Name");
    EXPECT_EQ(p.getId(), 4);
    EXPECT_EQ(p.getOwner(), &owner);
    EXPECT_EQ(p.getModule(), nullptr);
    EXPECT_EQ(p.getControlKind(), 2);
    EXPECT_TRUE(p.isListed());
    EXPECT_TRUE(p.isHostListed());
    EXPECT_TRUE(p.isEditable());
    EXPECT_TRUE(p.isSaveable());
    // Text starts out locked and with mutation factor 0. Numbers start unlocked with 0.1, as the
    // next tests show.
    EXPECT_TRUE(p.isLockedForRandom());
    EXPECT_EQ(p.getMutationFactor(), 0.0);
    EXPECT_EQ(p.getDefaultMutationFactor(), 0.0);
    EXPECT_EQ(p.getDefaultText(), "hello");
    EXPECT_EQ(p.getUnit(), "u");
    // A text without choices has no range: bounds and step are 0 until a choice list gives it one.
    EXPECT_EQ(p.getHardMax(), 0.0);
    EXPECT_EQ(p.getStep(), 0.0);
    EXPECT_FALSE(p.isChoice());
}

TEST_F(ParameterTest, DoubleConstructorSettings) {
    Parameter p(&owner, 1, "Freq", 1, false, 0.25, -1.0, 2.0, 0.5, "Hz", 3, Parameter::curveQuadratic, "");
    EXPECT_EQ(p.getType(), Parameter::typeDouble);
    // The one constructor flag sets both the listed and the host-listed state. They can be set
    // apart later.
    EXPECT_FALSE(p.isListed());
    EXPECT_FALSE(p.isHostListed());
    EXPECT_EQ(p.getHardMin(), -1.0);
    EXPECT_EQ(p.getHardMax(), 2.0);
    EXPECT_EQ(p.getUserMin(), -1.0);
    EXPECT_EQ(p.getUserMax(), 2.0);
    EXPECT_EQ(p.getPresetMin(), -1.0);
    EXPECT_EQ(p.getPresetMax(), 2.0);
    EXPECT_EQ(p.getStep(), 0.5);
    EXPECT_EQ(p.getPrecision(), 3);
    EXPECT_STREQ(p.getDisplayFormat(), "%.3f");
    EXPECT_EQ(p.getCurve(), Parameter::curveQuadratic);
    EXPECT_EQ(p.getMutationFactor(), 0.1);
    EXPECT_EQ(p.getDefaultMutationFactor(), 0.1);
    EXPECT_FALSE(p.isLockedForRandom());
    EXPECT_EQ(p.getDefaultText(), "0.250000") << "an empty default text is the value's text";

    // A whole value gets one decimal, "3.0", even at precision 0. The precision shapes the display
    // format and not the default text.
    Parameter whole(&owner, 1, "w", 0, true, 3.0, 0.0, 5.0, 1.0, "", 0, 0, "");
    EXPECT_EQ(whole.getDefaultText(), "3.0");
    EXPECT_STREQ(whole.getDisplayFormat(), "%.0f");
    Parameter given(&owner, 1, "g", 0, true, 3.0, 0.0, 5.0, 1.0, "", 0, 0, "4");
    EXPECT_EQ(given.getDefaultText(), "4");
    // The largest uint16_t gives the longest format: eight characters, so nine bytes with the
    // terminator.
    Parameter widest(&owner, 1, "x", 0, true, 3.0, 0.0, 5.0, 1.0, "", 65535, 0, "");
    EXPECT_STREQ(widest.getDisplayFormat(), "%.65535f");
}

TEST_F(ParameterTest, IntAndBoolConstructorSettings) {
    Parameter i = makeInt(-5, -10, 10);
    EXPECT_EQ(i.getType(), Parameter::typeInt);
    EXPECT_EQ(i.getStep(), 1.0);
    EXPECT_EQ(i.getPrecision(), 0);
    // An int's bounds are handed out as doubles, like those of the other types.
    EXPECT_EQ(i.getUserMin(), -10.0);
    EXPECT_EQ(i.getPresetMax(), 10.0);
    EXPECT_EQ(i.getMutationFactor(), 0.1);
    EXPECT_EQ(i.getDefaultText(), "-5");

    Parameter on(&owner, 3, "On", true, 2, true, 0);
    EXPECT_EQ(on.getType(), Parameter::typeBool);
    // A bool carries the range 0 to 1 with step 1, so code that works on ranges needs no special
    // case to read it.
    EXPECT_EQ(on.getHardMin(), 0.0);
    EXPECT_EQ(on.getHardMax(), 1.0);
    EXPECT_EQ(on.getUserMax(), 1.0);
    EXPECT_EQ(on.getStep(), 1.0);
    EXPECT_EQ(on.getUnit(), "");
    EXPECT_EQ(on.getDefaultText(), "1");
    EXPECT_EQ(on.getDefaultMutationFactor(), 0.1);
    EXPECT_EQ(makeBool(false).getDefaultText(), "0");
}

// ---------------------------------------------------------------------------------------------
// Curves

struct CurveCase {
    // x is the position in the test from position to value, and the value in the test of the
    // inverse. Tolerance 0 asks for exact equality.
    int32_t curve;
    double min, max, x, expected, tolerance;
};

TEST_F(ParameterTest, FromNormalizedFollowsEachCurve) {
    // Linear: -1 + 0.25 * 4 = 0. Quadratic: 0.5 * 0.5 * 4 = 1. Both cubic curves: 0.125 * 8 = 1.
    // Frequency is 20 * 2^(10x) and ignores the range: 0.5 gives 640, 1 gives 20480. Decibel
    // blends gains, not decibels: -60 dB is 0.001 and 0 dB is 1, the middle is 0.5005, which is
    // -6.0119 dB. Integer steps add trunc(x * (max - min + 1)) to the minimum: trunc(0.74 * 4) =
    // 2.
    const CurveCase cases[] = {
        {Parameter::curveLinear, -1, 3, 0.25, 0.0, 0},
        {Parameter::curveQuadratic, 0, 4, 0.5, 1.0, 0},
        {Parameter::curveCubic, 0, 8, 0.5, 1.0, 0},
        {Parameter::curveCubicGain, 0, 8, 0.5, 1.0, 0},
        {Parameter::curveFrequency, 0, 1, 0.5, 640.0, 0},
        {Parameter::curveFrequency, 100, 200, 1.0, 20480.0, 0},
        {Parameter::curveFrequency, 100, 200, 0.0, 20.0, 0},
        {Parameter::curveDecibel, -60, 0, 0.0, -60.0, 1e-12},
        {Parameter::curveDecibel, -60, 0, 1.0, 0.0, 1e-12},
        {Parameter::curveDecibel, -60, 0, 0.5, -6.0119, 1e-4},
        {Parameter::curveDecibel, -1e6, 0, 0.0, -1e6, 0},  // gain exactly 0 gives the minimum
        {Parameter::curveIntegerSteps, 0, 3, 1.0, 3.0, 0},  // trunc(4) capped at the maximum
        {Parameter::curveIntegerSteps, 0, 3, 0.74, 2.0, 0},
        {Parameter::curveIntegerSteps, 2, 5, 0.5, 4.0, 0},
    };
    for (const CurveCase& c : cases) {
        Parameter p = makeDouble(0.0, c.min, c.max, c.curve);
        // A value that none of the rows expects, so an output left unwritten would fail.
        double out = 12345.0;
        ASSERT_TRUE(p.fromNormalized(out, c.x)) << "curve " << c.curve;
        if (c.tolerance == 0)
            EXPECT_EQ(out, c.expected) << "curve " << c.curve << " x " << c.x;
        else
            EXPECT_NEAR(out, c.expected, c.tolerance) << "curve " << c.curve << " x " << c.x;
    }
}

TEST_F(ParameterTest, UnknownCurveWritesNothingAndHasPositionZero) {
    // Just outside the curves 0 to 6 that the test of the empty range goes through.
    for (int32_t curve : {7, -1}) {
        Parameter p = makeDouble(0.5, 0, 1, curve);
        double out = 12345.0;
        // fromNormalized can report failure and leaves the output alone. toNormalized has no such
        // way out and answers 0, which a caller can't tell from a real 0.
        EXPECT_FALSE(p.fromNormalized(out, 0.5));
        EXPECT_EQ(out, 12345.0);
        EXPECT_EQ(p.toNormalized(), 0.0);
    }
}

TEST_F(ParameterTest, ToNormalizedInvertsEachCurve) {
    // The roots undo the powers: sqrt(1 / 4) and the cube root of 1 / 8 are both 0.5. Frequency is
    // log2(1000 / 20) / 10 = 0.5644. Integer steps divide by max - min, 2 / 3, and not by the four
    // steps; going back, trunc(4 * 2 / 3) is 2 again, so the round trip holds.
    const CurveCase cases[] = {
        {Parameter::curveLinear, 0, 4, 1.0, 0.25, 0},
        {Parameter::curveQuadratic, 0, 4, 1.0, 0.5, 0},
        {Parameter::curveCubic, 0, 8, 1.0, 0.5, 1e-15},
        {Parameter::curveCubicGain, 0, 8, 1.0, 0.5, 1e-15},
        {Parameter::curveFrequency, 0, 1, 1000.0, 0.5644, 1e-4},
        {Parameter::curveFrequency, 0, 1, 640.0, 0.5, 1e-15},
        {Parameter::curveDecibel, -60, 0, 20.0 * std::log10(0.5005), 0.5, 1e-12},
        {Parameter::curveIntegerSteps, 0, 3, 2.0, 2.0 / 3.0, 0},
    };
    for (const CurveCase& c : cases) {
        Parameter p = makeDouble(c.x, c.min, c.max, c.curve);
        if (c.tolerance == 0)
            EXPECT_EQ(p.toNormalized(), c.expected) << "curve " << c.curve;
        else
            EXPECT_NEAR(p.toNormalized(), c.expected, c.tolerance) << "curve " << c.curve;
    }
}

TEST_F(ParameterTest, EmptyUserRangeHasPositionZeroForEveryCurveButFrequency) {
    // With userMin equal to userMax the other curves would divide by a width of zero, so they
    // answer 0. Frequency works on its fixed scale from 20 to 20480 and still places 1000 at
    // 0.5644.
    for (int32_t curve = 0; curve <= 6; ++curve) {
        Parameter p = makeDouble(1000.0, 5.0, 5.0, curve);
        if (curve == Parameter::curveFrequency)
            EXPECT_NEAR(p.toNormalized(), 0.5644, 1e-4);
        else
            EXPECT_EQ(p.toNormalized(), 0.0) << "curve " << curve;
    }
}

TEST_F(ParameterTest, NormalizedPositionOfChoicesBoolsAndInts) {
    // A choice's position is its index over the count less one: "mid" is 1 / 2. A list of one
    // would divide by zero and gives 0, as does a text that isn't in the list.
    EXPECT_EQ(makeChoice("mid").toNormalized(), 0.5);
    EXPECT_EQ(makeChoice("high").toNormalized(), 1.0);
    EXPECT_EQ(makeChoice("elsewhere").toNormalized(), 0.0);
    EXPECT_EQ(makeChoice("only", {"only"}).toNormalized(), 0.0);
    EXPECT_EQ(makeText("mid").toNormalized(), 0.0) << "free text";
    EXPECT_EQ(makeBool(true).toNormalized(), 1.0);
    EXPECT_EQ(makeBool(false).toNormalized(), 0.0);
    EXPECT_EQ(makeInt(5, 0, 10).toNormalized(), 0.5);
    EXPECT_EQ(makeInt(5, 5, 5).toNormalized(), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Getters

TEST_F(ParameterTest, GettersConvertFromEachType) {
    // 2.4 becomes 2 both by rounding and by cutting off, so this case holds in either mode.
    Parameter d = makeDouble(2.4, 0, 10);
    int32_t i = 0;
    bool b = false;
    EXPECT_TRUE(d.getValue(i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(d.getValue(b));
    EXPECT_TRUE(b);
    // Read as a bool, a double turns on around 0.5: 2.4 is on and 0.4999 is off.
    d.setValue(0.4999);
    d.getValue(b);
    EXPECT_FALSE(b);

    Parameter t = makeText("12.5");
    double x = 0;
    float f = 0;
    t.getValue(x);
    t.getValue(f);
    // A text's number is made whole for the int getter, 12.5 to 12. For the bool getter this text
    // is on, while "0" and "false" below are off.
    t.getValue(i);
    t.getValue(b);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(f, 12.5f);
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(b);
    for (const char* no : {"0", "false"}) {
        Parameter n = makeText(no);
        // Starts as true, so a getter that wrote nothing would fail.
        bool flag = true;
        n.getValue(flag);
        EXPECT_FALSE(flag) << no;
    }

    // Read as a number, a choice gives its index in the list and not its text.
    auto c = makeChoice("high");
    c.getValue(i);
    c.getValue(x);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(x, 2.0);

    Parameter on = makeBool(true);
    on.getValue(i);
    on.getValue(x);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(x, 1.0);

    Parameter n = makeInt(7, 0, 10);
    n.getValue(x);
    n.getValue(b);
    EXPECT_EQ(x, 7.0);
    EXPECT_TRUE(b);
}

TEST_F(ParameterTest, ATextThatIsNoChoiceOrNoNumberLeavesTheOutputAlone) {
    LogCapture log;
    auto stray = makeChoice("elsewhere");
    int32_t i = 77;
    double x = 7.5;
    // The getter returns true although it wrote nothing, so the return value doesn't tell a caller
    // whether the output is fresh. The output needs a sensible value beforehand.
    EXPECT_TRUE(stray.getValue(i));
    EXPECT_TRUE(stray.getValue(x));
    EXPECT_EQ(i, 77);
    EXPECT_EQ(x, 7.5);

    // Id 7 appears in the expected message below.
    Parameter bad(&owner, 7, "t", "abc", 0, true, "", 0);
    float f = 1.5f;
    EXPECT_TRUE(bad.getValue(x));
    EXPECT_TRUE(bad.getValue(f));
    EXPECT_EQ(x, 7.5);
    EXPECT_EQ(f, 1.5f);
    auto errors = log.texts("E:");
    // One error from the double getter and one from the float getter. The choice missing from its
    // list, read twice above, is not logged.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Parameter(7)::getValue QStringToDouble error:abc");
}

TEST_F(ParameterTest, DisplayTextOfEachType) {
    struct Case {
        double value;
        uint16_t precision;
        bool withChoices;
        std::string roundOn, roundOff;
    };
    // At precision 0 a number shows as a whole one, and here the modes part: 2.6 is 3 when
    // rounding and 2 when cut off. At precision 3 it shows with six decimals, or with one if it is
    // whole. With choices the whole number picks the entry, but -0.2 shows as "0" and not as the
    // first entry.
    const Case cases[] = {
        {0.5, 3, false, "0.500000", "0.500000"},
        {2.0, 3, false, "2.0", "2.0"},
        {2.4, 0, false, "2", "2"},
        {2.6, 0, false, "3", "2"},
        {-2.6, 0, false, "-3", "-2"},
        {1.2, 0, true, "b", "b"},
        {2.7, 0, true, "3", "c"},  // rounds past the last choice: shown as the number
        {3.0, 0, true, "3", "3"},
        {-0.2, 0, true, "0", "0"},
    };
    for (const Case& c : cases) {
        Parameter p = makeDouble(c.value, -10, 10, 0, c.precision);
        // Three choices move the hard maximum to -10 + 2 = -8. The value now lies above it and is
        // left as it was.
        if (c.withChoices) p.setChoices({"a", "b", "c"});
        std::string text;
        EXPECT_TRUE(p.getValue(text));
        EXPECT_EQ(text, rounding() ? c.roundOn : c.roundOff) << c.value;
    }

    // An int shows the entry at its value while there is one. 5 and -1 are outside the list and
    // show as numbers, so the text never comes from a wrong entry.
    Parameter n = makeInt(1, -5, 5);
    std::string text;
    n.getValue(text);
    EXPECT_EQ(text, "1");
    n.setChoices({"a", "b", "c"});
    n.getValue(text);
    EXPECT_EQ(text, "b");
    n.setValue(5);
    n.getValue(text);
    EXPECT_EQ(text, "5");
    n.setValue(-1);
    n.getValue(text);
    EXPECT_EQ(text, "-1");

    makeBool(true).getValue(text);
    EXPECT_EQ(text, "1");
    makeText("free").getValue(text);
    EXPECT_EQ(text, "free");
}

TEST_F(ParameterTest, StorageTextOfEachType) {
    std::string text;
    makeDouble(0.5, 0, 1).getValueText(text);
    EXPECT_EQ(text, "0.500000");
    makeDouble(3.0, 0, 5).getValueText(text);
    EXPECT_EQ(text, "3.0");
    // Six decimals would store this as 0.000000 and lose it, so the longer exact text is used.
    makeDouble(1e-7, 0, 1).getValueText(text);
    EXPECT_EQ(text, "9.9999999999999995e-08");
    makeText("a,b").getValueText(text);
    EXPECT_EQ(text, "a,b");
    makeBool(false).getValueText(text);
    EXPECT_EQ(text, "0");
    makeInt(-3, -5, 5).getValueText(text);
    EXPECT_EQ(text, "-3");

    // One snapshot has a field for each type, and the parameter picks the field of its own type.
    // The parameters' own values differ from the fields, so reading the wrong one would show.
    ParameterBasic basic;
    basic.doubleValue = 0.25;
    basic.intValue = 9;
    basic.boolValue = 1;
    basic.textValue = "x";
    makeDouble(0, 0, 1).getBasicValueText(basic, text);
    EXPECT_EQ(text, "0.250000");
    makeInt(0, 0, 1).getBasicValueText(basic, text);
    EXPECT_EQ(text, "9");
    makeBool(false).getBasicValueText(basic, text);
    EXPECT_EQ(text, "1");
    makeText("").getBasicValueText(basic, text);
    EXPECT_EQ(text, "x");
}

TEST_F(ParameterTest, AStoredValueTextIsTheStorageTextOfTheValueAtTheTake) {
    // The text is taken by building the StoredValueText, then the parameter is changed, and the
    // stored text must still be the old one. The ASSERT_NE guards the check itself: if the change
    // didn't show, the final comparison would prove nothing.
    auto check = [](Parameter& parameter, const std::string& later) {
        std::string expected;
        parameter.getValueText(expected);
        const StoredValueText stored(parameter);
        parameter.setValue(later);
        std::string now;
        parameter.getValueText(now);
        ASSERT_NE(now, expected) << "the change shows in the parameter";
        std::string text;
        stored.get(text);
        EXPECT_EQ(text, expected);
    };
    struct Case {
        const char* what;
        Parameter parameter;
        std::string later;
    };
    // 0.1 + 0.2 is 0.30000000000000004 as a double, which six decimals can't carry.
    Case cases[] = {
        {"a number six decimals hold", makeDouble(3.0, 0, 5), "4"},
        {"a number they do not", makeDouble(0.1 + 0.2, 0, 1), "0.5"},
        {"an integer", makeInt(-3, -5, 5), "2"},
        {"a bool", makeBool(false), "1"},
        {"a text", makeText("a,b"), "c"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        check(c.parameter, c.later);
    }
    // A kind of parameter of its own gives its text at the take.
    SCOPED_TRACE("a parameter of a derived kind");
    // Kept out of the table above, because a Case holds a plain Parameter and a ChoiceParameter
    // put there would be cut down to its base part.
    ChoiceParameter choice = makeChoice("mid");
    check(choice, "high");
}

// Six decimals would change a value on reload: such a value is stored in the shortest text
// that reads back exactly, while a value six decimals hold keeps its familiar text.
TEST_F(ParameterTest, StorageTextReadsBackTheVeryValue) {
    struct Case {
        double value;
        const char* text;  // expected storage text; null where only the exact reading counts
    };
    // The rows cover both sides of the six-decimal limit and the ends of the double range: 5e-324
    // is the smallest value above zero, the last row the largest finite one. 20.125 fits six
    // decimals and keeps them, while one third needs sixteen digits.
    const Case cases[] = {
        {0.0000456789, "4.56789e-05"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.123456789123, "0.123456789123"},
        {-2205.0123456789, "-2205.0123456789"},
        {123456.1234567, "123456.1234567"},
        {0.5, "0.500000"},
        {-0.25, "-0.250000"},
        {20.125, "20.125000"},
        {3.0, "3.0"},
        {-0.0, "-0.0"},
        {1e-7, "9.9999999999999995e-08"},
        {1e12 + 0.5, nullptr},
        {5e-324, nullptr},
        {1.7976931348623157e308, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string text;
        Parameter stored = makeDouble(c.value, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        stored.getValueText(text);
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text);
        }
        // A second parameter, starting at 0, reads the text, so the value has to have come through
        // the text.
        Parameter back = makeDouble(0.0, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        back.setValue(text);
        double value = 0.0;
        back.getValue(value);
        // -0.0 equals 0.0 in a comparison, so a lost sign would pass the next line unseen.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        EXPECT_EQ(value, c.value) << text;

        // A value saved through a snapshot has to read the same as one saved straight from the
        // parameter.
        ParameterBasic basic;
        basic.doubleValue = c.value;
        std::string basicText;
        stored.getBasicValueText(basic, basicText);
        EXPECT_EQ(basicText, text);
    }
}

// ---------------------------------------------------------------------------------------------
// Setters

TEST_F(ParameterTest, SettingFromAnInt) {
    auto c = makeChoice("low");
    // On a choice an int is an index: 2 is "high". 3 and -1 are outside the list of three and
    // leave the entry standing instead of being moved to an end.
    c.setValue(2);
    EXPECT_EQ(c.getStringValue(), "high");
    c.setValue(3);
    c.setValue(-1);
    EXPECT_EQ(c.getStringValue(), "high") << "indices outside the list are ignored";

    Parameter t = makeText("");
    t.setValue(42);
    EXPECT_EQ(t.getStringValue(), "42");

    Parameter b = makeBool(false);
    b.setValue(3);
    EXPECT_EQ(b.toNormalized(), 1.0);
    b.setValue(0);
    EXPECT_EQ(b.toNormalized(), 0.0);
    b.setValue(-1);
    EXPECT_EQ(b.toNormalized(), 1.0) << "any integer but 0 is on; a number must pass the threshold";
    b.setValue(-1.0);
    EXPECT_EQ(b.toNormalized(), 0.0);

    Parameter d = makeDouble(0, 0, 10);
    d.setValue(4);
    double x = 0;
    d.getValue(x);
    EXPECT_EQ(x, 4.0);
}

TEST_F(ParameterTest, SettingFromAText) {
    LogCapture log;
    Parameter d = makeDouble(1.0, 0, 10);
    double x = 0;
    // A comma is taken as the decimal point, so 3,25 is 3.25.
    d.setValue("3,25");
    d.getValue(x);
    EXPECT_EQ(x, 3.25);
    // A text with no number leaves the value as it was and logs an error.
    d.setValue("junk");
    d.getValue(x);
    EXPECT_EQ(x, 3.25);

    auto c = makeChoice("low");
    c.setValue("mid");
    EXPECT_EQ(c.getStringValue(), "mid");
    c.setValue("nope");
    EXPECT_EQ(c.getStringValue(), "mid");

    Parameter b = makeBool(false);
    bool flag = false;
    // The order matters. "true" meets a flag that is off and turns it on; the two that follow meet
    // a flag already on, so they show that neither clears it, not that either would set it.
    for (const char* text : {"true", "maybe", "TRUE"}) {
        b.setValue(text);
        b.getValue(flag);
        EXPECT_TRUE(flag) << text << " leaves a set flag set";
    }
    b.setValue("0");
    b.getValue(flag);
    EXPECT_FALSE(flag);
    b.setValue("1");
    b.getValue(flag);
    EXPECT_TRUE(flag);
    b.setValue("false");
    b.getValue(flag);
    EXPECT_FALSE(flag);

    Parameter n = makeInt(0, 0, 100);
    int32_t i = 0;
    // The number at the start counts and the rest is dropped, without a log entry.
    n.setValue("17x");
    n.getValue(i);
    EXPECT_EQ(i, 17);

    // Two entries for the whole test: the junk number and the unknown choice. The bool's "maybe"
    // is passed over in silence.
    EXPECT_EQ(log.texts("E:"), (std::vector<std::string>{"Parameter::setValue.str QStringToDouble error",
                                                         "Parameter::setValue.str choice isn't there: nope"}));
}

TEST_F(ParameterTest, SettingFromABool) {
    auto c = makeChoice("mid");
    // For a choice, true picks the first of the three entries and false the last. This is not the
    // index 1 or 0 that true and false give elsewhere.
    c.setValue(true);
    EXPECT_EQ(c.getStringValue(), "low");
    c.setValue(false);
    EXPECT_EQ(c.getStringValue(), "high");
    Parameter t = makeText("x");
    t.setValue(true);
    EXPECT_EQ(t.getStringValue(), "1");
    Parameter d = makeDouble(0.5, 0, 1);
    d.setValue(false);
    EXPECT_EQ(d.toNormalized(), 0.0);
    Parameter n = makeInt(5, 0, 10);
    n.setValue(true);
    int32_t i = 0;
    n.getValue(i);
    EXPECT_EQ(i, 1);
}

TEST_F(ParameterTest, SettingFromANumber) {
    auto c = makeChoice("low");
    // The number is made whole and then used as an index: 1.4 is 1 in both modes, while 1.6 is 2
    // when rounding and 1 when cut off.
    c.setValue(1.4);
    EXPECT_EQ(c.getStringValue(), "mid");
    c.setValue(1.6);
    EXPECT_EQ(c.getStringValue(), rounding() ? "high" : "mid");
    c.setValue(-0.4);
    EXPECT_EQ(c.getStringValue(), "low");
    // 3.2 becomes 3 and -1.2 becomes -1 in either mode. Both miss the list, so "low" from the step
    // before remains.
    c.setValue(3.2);
    c.setValue(-1.2);
    EXPECT_EQ(c.getStringValue(), "low") << "indices outside the list are ignored";
    c.setValue(2.0f);
    EXPECT_EQ(c.getStringValue(), "high");

    Parameter t = makeText("");
    // A text parameter receives the number in the storage style: six decimals, or one for a whole
    // number.
    t.setValue(0.5);
    EXPECT_EQ(t.getStringValue(), "0.500000");
    t.setValue(2.0f);
    EXPECT_EQ(t.getStringValue(), "2.0");

    Parameter n = makeInt(0, -10, 10);
    int32_t i = 0;
    n.setValue(2.7);
    n.getValue(i);
    EXPECT_EQ(i, rounding() ? 3 : 2);
    // Converting a double beyond 32 bits to int32_t is undefined in C++, so the setter has to
    // limit the value first.
    n.setValue(1e300);
    n.getValue(i);
    EXPECT_EQ(i, INT32_MAX) << "saturates";
}

// A value from outside is held to the hard range, not to the user range: beyond it (infinities
// too) the nearer end, NaN the default; what the range allows stays as it was written, its ends
// rounded to single precision included. A number choice is held to its list, one entry or many;
// an integer's text in exponent form is read as the number it is. Text, bool and text choice
// parameters, an empty range (which modules give numbers they keep themselves), a nominal range
// (which the module writes beyond) and a list that follows what is there hold nothing.
TEST_F(ParameterTest, AValueFromOutsideIsHeldToTheHardRange) {
    // The user maximum of 2 sits below the hard maximum of 10, so "5" standing in the table shows
    // that the user range isn't what holds.
    Parameter gain = makeDouble(1.0, 0.0, 10.0);
    gain.setUserMax(2.0);
    Parameter wide = makeDouble(0.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    Parameter empty = makeDouble(1.0, 0.0, 0.0);
    Parameter nominal = makeDouble(0.0, 0.0, 1.0);
    nominal.setAttribute(Parameter::nominalRangeKey, "1");
    // Its top as a float setter leaves it is 1000000.
    Parameter ppq = makeDouble(512.0, 0.0, 999999.999);
    Parameter steps = makeInt(5, 0, 127);
    Parameter flag = makeBool(false);
    Parameter text = makeText("x");
    auto choice = makeChoice("low");
    // The range starts empty, and the list then moves the top to 3, the last index. That is why 12
    // and 99 come back as 3 here, while the empty range without a list lets 7 through.
    Parameter wave = makeDouble(1.0, 0.0, 0.0);
    wave.setChoices({"Sine", "Saw", "Square", "Triangle"});
    Parameter single = makeDouble(0.0, 0.0, 0.0);
    single.setChoices({"Only"});
    Parameter presets = makeDouble(0.0, 0.0, 0.0);
    // The attribute marks a list that may change, so "5" stands although the list has a single
    // entry now.
    presets.setAttribute("isDynamicChoice", "1");
    presets.setChoices({"First"});
    Parameter operatorIndex = makeInt(0, 0, 0);
    operatorIndex.setChoices({"AND", "OR", "XOR"});
    struct Case {
        Parameter* parameter;
        const char* text;
        const char* held;  // null: the text stands
    };
    // 1e400 overflows to infinity and goes to the nearer end; 1e-400 underflows to zero, which is
    // in range, so its text stands. "nan" gives the default: 1.0 for gain, 5 for steps. "abc" is
    // no number and is left for the setter to deal with. 6.4e1 is 64, in range, and keeps its
    // spelling. A held text is written in the parameter's own style: "3.0" for a double, "2" for
    // an int.
    const Case cases[] = {
        {&gain, "5", nullptr},         {&gain, "10.5", "10.0"},        {&gain, "-1e30", "0.0"},
        {&gain, "1e400", "10.0"},        {&gain, "nan", "1.0"},          {&gain, " -Inf", "0.0"},
        {&gain, "Infinity", "10.0"},     {&gain, "abc", nullptr},      {&gain, "1e-400", nullptr},
        {&gain, "0.30000000000000004", nullptr},
        {&ppq, "1000000", nullptr},    {&ppq, "1000000.1", "999999.999000"},
        {&wide, "inf", nullptr},       {&wide, "-1e300", nullptr},   {&empty, "7", nullptr},
        {&nominal, "689.0625", nullptr}, {&nominal, "-3", nullptr},
        {&steps, "200", "127"},        {&steps, "-4", "0"},          {&steps, "64", nullptr},
        {&steps, "1e10", "127"},       {&steps, "1e30", "127"},      {&steps, "1e308", "127"},
        {&steps, "-1e400", "0"},       {&steps, "6.4e1", nullptr},   {&steps, "nan", "5"},
        {&flag, "5", nullptr},         {&text, "1e308", nullptr},    {&choice, "7", nullptr},
        {&wave, "99", "3.0"},          {&wave, "-1", "0.0"},         {&wave, "12", "3.0"},
        {&wave, "1e10", "3.0"},        {&wave, "1e308", "3.0"},      {&wave, "2", nullptr},
        {&single, "1", "0.0"},         {&presets, "5", nullptr},
        {&operatorIndex, "99", "2"},   {&operatorIndex, "-1", "0"},  {&operatorIndex, "1e10", "2"},
    };
    for (const Case& c : cases) {
        std::string value = c.text;
        // The result tells whether the text was changed, so the null in the table stands for both
        // "returns false" and "text untouched".
        EXPECT_EQ(c.parameter->holdToHardRange(value), c.held != nullptr) << c.parameter->getName() << " " << c.text;
        EXPECT_EQ(value, c.held != nullptr ? c.held : c.text) << c.parameter->getName() << " " << c.text;
    }
    // The overload for numbers follows the same rule: NaN gives the default and infinity the
    // nearer end. On the int parameter below, the held number is still a double.
    double number = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(gain.holdToHardRange(number));
    EXPECT_EQ(number, 1.0);
    number = -std::numeric_limits<double>::infinity();
    EXPECT_TRUE(gain.holdToHardRange(number));
    EXPECT_EQ(number, 0.0);
    number = 1e30;
    EXPECT_TRUE(steps.holdToHardRange(number));
    EXPECT_EQ(number, 127.0);
}

// An integer's text is the number it is, exponent form included, made whole toward zero and
// kept inside 32 bits; what follows the number is left out, and a text with no number is none
// to any number parameter.
TEST_F(ParameterTest, AnIntegerTextIsReadAsTheNumberItIs) {
    Parameter n = makeInt(0, INT32_MIN, INT32_MAX);
    const struct {
        const char* text;
        // Text is cut off toward zero in both modes: 2.9 is 2 here, while setValue(2.7) with a
        // double may give 3. One parameter is reused for the rows, so "abc" comes right after
        // INT32_MAX. Its 0 shows that a text with no number writes 0 to an int, where a double
        // would keep its value.
        int32_t value;
    } cases[] = {{"1e3", 1000},        {"1e10", INT32_MAX}, {"1e308", INT32_MAX}, {"-1e400", INT32_MIN},
                 {"2.9", 2},           {"-2.9", -2},        {"17x", 17},          {" +12", 12},
                 {"1e-400", 0},        {"inf", INT32_MAX},  {"abc", 0}};
    for (const auto& c : cases) {
        n.setValue(c.text);
        // No row expects 1, so a getter that wrote nothing would fail.
        int32_t value = 1;
        n.getValue(value);
        EXPECT_EQ(value, c.value) << c.text;
    }
    Parameter d = makeDouble(0.0, 0.0, 1.0);
    for (const char* text : {"", "abc", "-", "."}) {
        EXPECT_FALSE(n.readsAsNumber(text)) << text;
        EXPECT_FALSE(d.readsAsNumber(text)) << text;
    }
    for (const char* text : {"1e3", "nan", "-inf", "1e400", ",5"}) {
        EXPECT_TRUE(n.readsAsNumber(text)) << text;
        EXPECT_TRUE(d.readsAsNumber(text)) << text;
    }
    // The setter takes the number at the start of an integer's text, but a text from outside is
    // a number to an integer only where it is one to a double: the whole text.
    for (const char* text : {"17x", "1e"}) {
        EXPECT_FALSE(n.readsAsNumber(text)) << text;
        EXPECT_FALSE(d.readsAsNumber(text)) << text;
    }
    // For a text parameter any text will do, so the question is answered with true even for "abc".
    EXPECT_TRUE(makeText("").readsAsNumber("abc"));
}

TEST_F(ParameterTest, BoolThresholdsFromNumbers) {
    struct Case {
        bool strict;
        bool asFloat;
        double value;
        bool expected;
    };
    // Without strict the value must be above 0.5; 0.5 itself is off. With strict a double turns on
    // from 0.9999. The float nearest to 0.9999 is about 0.99989998, just below that limit, so the
    // same number handed over as a float stays off, and 1.0 is on.
    const Case cases[] = {
        {false, false, 0.5, false},    {false, false, 0.5000001, true}, {false, true, 0.5, false},
        {false, true, 0.50001, true},  {true, false, 0.9999, true},     {true, true, 0.9999, false},
        {true, false, 0.99989, false}, {true, true, 1.0, true},         {true, false, 0.9, false},
    };
    for (const Case& c : cases) {
        Parameter b = makeBool(false);
        b.setStrictBool(c.strict);
        if (c.asFloat)
            b.setValue(static_cast<float>(c.value));
        else
            b.setValue(c.value);
        // Set to the opposite of what is expected, so the getter has to write it.
        bool flag = !c.expected;
        b.getValue(flag);
        EXPECT_EQ(flag, c.expected) << "strict " << c.strict << " float " << c.asFloat << " value " << c.value;
    }
}

TEST_F(ParameterTest, IncrementedAndDecrementedValueSetTheDoubleValue) {
    Parameter d = makeDouble(0, 0, 1);
    // The second argument is the finished value and is stored as it is. The 5 steps don't count
    // for a double: with them added, the result would not be 0.75.
    d.setIncrementedValue(5, 0.75);
    EXPECT_EQ(d.toNormalized(), 0.75);
    d.setDecrementedValue(5, 0.25);
    EXPECT_EQ(d.toNormalized(), 0.25);
}

// ---------------------------------------------------------------------------------------------
// Ranges

TEST_F(ParameterTest, UserRangeBoundsAreChecked) {
    // A user bound may meet the hard bound on its own side but not the opposite one, which would
    // leave an empty range. userMin can't pass userMax either, and a refused call leaves both
    // bounds as they were.
    Parameter d = makeDouble(2.0, 0, 10);
    EXPECT_FALSE(d.setUserMin(10.0)) << "equal to hardMax";
    EXPECT_FALSE(d.setUserMin(-1.0));
    EXPECT_TRUE(d.setUserMax(10.0)) << "equal to hardMax";
    EXPECT_FALSE(d.setUserMax(0.0)) << "equal to hardMin";
    EXPECT_TRUE(d.setUserMax(4.0));
    EXPECT_FALSE(d.setUserMin(5.0)) << "above userMax";
    EXPECT_EQ(d.getUserMin(), 0.0);
    EXPECT_EQ(d.getUserMax(), 4.0);
    // Comparisons with NaN are false, so a check written as "refuse if outside" would let it in.
    EXPECT_FALSE(d.setUserMax(std::nan("")));
}

TEST_F(ParameterTest, NarrowingTheUserRangeKeepsTheNormalizedPositionOfAValueLeftOutside) {
    Parameter below = makeDouble(2.0, 0, 10);
    // The value 2 falls out of the new range [5, 10]. Its old position was 2 / 10 = 0.2, so it
    // becomes 5 + 0.2 * 5 = 6 and not the nearer end, 5.
    EXPECT_TRUE(below.setUserMin(5.0));
    double x = 0;
    below.getValue(x);
    EXPECT_DOUBLE_EQ(x, 6.0) << "position 0.2 of [5, 10]";

    Parameter inside = makeDouble(8.0, 0, 10);
    // 8 lies inside [5, 10], so the value is kept and its position changes instead.
    EXPECT_TRUE(inside.setUserMin(5.0));
    inside.getValue(x);
    EXPECT_EQ(x, 8.0);

    Parameter above = makeDouble(8.0, 0, 10);
    EXPECT_TRUE(above.setUserMax(5.0));
    above.getValue(x);
    EXPECT_DOUBLE_EQ(x, 4.0) << "position 0.8 of [0, 5]";

    // The same for an int: position 0.8 of [0, 5] is 4.
    Parameter n = makeInt(8, 0, 10);
    EXPECT_TRUE(n.setUserMax(5.0));
    int32_t i = 0;
    n.getValue(i);
    EXPECT_EQ(i, 4);

    // Beyond the old user range there is no position to keep: the value stays, also on the
    // decibel curve, whose position of a large linear value is not finite.
    Parameter beyond = makeDouble(8.0, 0, 10);
    ASSERT_TRUE(beyond.setUserMax(5.0));
    // The setter doesn't hold the value to the user range, which is how a value can come to lie
    // beyond it.
    beyond.setValue(9.0);
    EXPECT_TRUE(beyond.setUserMax(4.0));
    beyond.getValue(x);
    EXPECT_EQ(x, 9.0);
    Parameter decibel = makeDouble(1.0, 0, 100000, Parameter::curveDecibel);
    ASSERT_TRUE(decibel.setUserMax(5.623413251903491));
    for (double value : {10.0, 100000.0}) {
        decibel.setValue(value);
        // The range shrinks by a hair while the value is far above it. Carrying a position over
        // would turn a large but valid value into something else.
        EXPECT_TRUE(decibel.setUserMax(5.62341));
        decibel.getValue(x);
        EXPECT_EQ(x, value);
    }

    Parameter b = makeBool(true);
    // For a bool, false doesn't mean that the bound was refused, so a caller can't use the result
    // to learn whether userMin changed.
    EXPECT_FALSE(b.setUserMin(0.5)) << "stored, but reported false for a bool";
    EXPECT_EQ(b.getUserMin(), 0.5);
}

TEST_F(ParameterTest, HardRangeMovesTheUserRangeAlong) {
    Parameter open = makeDouble(1, 0, 10);
    // The user maximum equals the hard maximum, which counts as open: it follows the hard maximum
    // upwards, and the preset maximum does too.
    open.setHardMax(20.0);
    EXPECT_EQ(open.getUserMax(), 20.0) << "a user range open at the top follows";
    EXPECT_EQ(open.getPresetMax(), 20.0);

    Parameter narrowed = makeDouble(1, 0, 10);
    narrowed.setUserMax(8.0);
    // A narrowed user maximum stays at 8 when the hard one rises to 20, and is pulled down to 6
    // when the hard one drops below it.
    narrowed.setHardMax(20.0);
    EXPECT_EQ(narrowed.getUserMax(), 8.0);
    narrowed.setHardMax(6.0);
    EXPECT_EQ(narrowed.getUserMax(), 6.0);

    Parameter squeezed = makeDouble(5, 0, 10);
    squeezed.setUserMin(4.0);
    squeezed.setUserMax(8.0);
    // The new hard maximum of 3 lies below userMin as well. The user maximum goes to 3, and a
    // minimum left at 4 would turn the range upside down.
    squeezed.setHardMax(3.0);
    EXPECT_EQ(squeezed.getUserMax(), 3.0);
    EXPECT_EQ(squeezed.getUserMin(), 0.0) << "back to hardMin";

    Parameter low = makeDouble(5, 0, 10);
    low.setUserMin(2.0);
    // Raising the hard minimum to 3 lifts the user minimum of 2 to the same number. From then on
    // it counts as open, so the next call takes it down to -5.
    low.setHardMin(3.0);
    EXPECT_EQ(low.getUserMin(), 3.0);
    low.setHardMin(-5.0);
    EXPECT_EQ(low.getUserMin(), -5.0) << "open at the bottom again, so it follows";
    EXPECT_EQ(low.getPresetMin(), -5.0);
    low.setUserMin(2.0);
    low.setUserMax(8.0);
    // Here the hard minimum passes both user bounds. The user maximum goes to 9 too, not back to
    // the hard maximum of 10, so the two ends are not treated alike: the squeezed case above reset
    // the other bound.
    low.setHardMin(9.0);
    EXPECT_EQ(low.getUserMin(), 9.0);
    EXPECT_EQ(low.getUserMax(), 9.0);
}

// ---------------------------------------------------------------------------------------------
// Choices

TEST_F(ParameterTest, ChoiceListOperations) {
    Parameter t = makeText("a");
    t.setChoices({"a", "b"});
    // A second call adds to the list and doesn't replace it. The hard maximum follows as minimum
    // plus count less one: four entries give 3.
    t.setChoices({"c", "d"});
    EXPECT_EQ(t.getChoices(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(t.getHardMax(), t.getHardMin() + 3);
    EXPECT_TRUE(t.isChoice());

    // An empty list switches the choice state off and sets the maximum to 0, but the four entries
    // stay stored. That is why adding "e" below gives a maximum of 4: five entries, not one.
    t.setChoices({});
    EXPECT_FALSE(t.isChoice());
    EXPECT_EQ(t.getHardMax(), 0.0);

    EXPECT_TRUE(t.addChoice("e"));
    EXPECT_TRUE(t.isChoice());
    EXPECT_EQ(t.getHardMax(), 4.0);
    // The new entry goes in front of the one named first. If the named entry isn't in the list,
    // nothing is inserted and the call returns false.
    EXPECT_TRUE(t.insertChoice("b", "x"));
    EXPECT_TRUE(t.insertChoice("", "z"));
    EXPECT_FALSE(t.insertChoice("none", "y"));
    EXPECT_EQ(t.getChoices(), (std::vector<std::string>{"a", "x", "b", "c", "d", "e", "z"}));
    EXPECT_EQ(t.getHardMax(), 6.0);

    EXPECT_TRUE(t.removeChoice("x"));
    EXPECT_FALSE(t.removeChoice("x"));
    // Six entries are left after "x" went, so 6 is one past the last index.
    EXPECT_FALSE(t.removeChoiceAt(6));
    EXPECT_FALSE(t.removeChoiceAt(-1));
    EXPECT_TRUE(t.removeChoiceAt(0));
    EXPECT_EQ(t.getHardMax(), 4.0);
    // Replaces the entry in place, so the count and the maximum don't change. Index 5 is one past
    // the end of the five entries.
    EXPECT_TRUE(t.setChoiceAt("B", 0));
    EXPECT_FALSE(t.setChoiceAt("?", 5));
    EXPECT_EQ(t.getChoices(), (std::vector<std::string>{"B", "c", "d", "e", "z"}));

    // Taking out the last entry also ends the choice state and resets the maximum.
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(t.removeChoiceAt(0));
    EXPECT_FALSE(t.isChoice());
    EXPECT_EQ(t.getHardMax(), 0.0);

    t.addChoice("q");
    // Unlike setChoices with an empty list, this really empties the stored entries.
    t.clearChoices();
    EXPECT_TRUE(t.getChoices().empty());
    EXPECT_FALSE(t.isChoice());
    EXPECT_EQ(t.getHardMax(), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Increment and decrement

TEST_F(ParameterTest, IncrementAndDecrementStayInsideTheUserRange) {
    Parameter d = makeDouble(0.9, 0, 1, 0, 3, 0.25);
    // 0.9 + 0.25 would be 1.15 and is cut to the user maximum. The result is true because the
    // value changed; the next call starts at the maximum, changes nothing and returns false.
    EXPECT_TRUE(d.increment(1));
    EXPECT_EQ(d.toNormalized(), 1.0);
    EXPECT_FALSE(d.increment(1));
    EXPECT_TRUE(d.decrement(2));
    EXPECT_EQ(d.toNormalized(), 0.5);
    EXPECT_TRUE(d.decrement(5));
    EXPECT_EQ(d.toNormalized(), 0.0);
    EXPECT_FALSE(d.decrement(1));

    auto c = makeChoice("high");
    EXPECT_FALSE(c.increment(1));
    EXPECT_EQ(c.getStringValue(), "high");
    // A choice is cut at the end of its list like a double: index 2 - 5 becomes 0.
    EXPECT_TRUE(c.decrement(5));
    EXPECT_EQ(c.getStringValue(), "low");
    EXPECT_FALSE(c.decrement(1));
    EXPECT_TRUE(c.increment(1));
    EXPECT_EQ(c.getStringValue(), "mid");
    // Free text has no list to step through, so both directions report no change.
    EXPECT_FALSE(makeText("free").increment(1));
    EXPECT_FALSE(makeText("free").decrement(1));

    Parameter b = makeBool(false);
    EXPECT_TRUE(b.increment(1));
    EXPECT_FALSE(b.increment(1));
    EXPECT_TRUE(b.decrement(1));
    EXPECT_FALSE(b.decrement(1));

    Parameter n = makeInt(4, 0, 5);
    // An int differs from doubles and choices here: 4 + 2 would pass 5, so the whole step is
    // refused and the value stays 4.
    EXPECT_FALSE(n.increment(2)) << "no partial step";
    EXPECT_TRUE(n.increment(1));
    EXPECT_FALSE(n.increment(1));
    int32_t i = 0;
    n.getValue(i);
    EXPECT_EQ(i, 5);
    // 5 - 5 = 0 lands exactly on the minimum, so the step fits and is taken.
    EXPECT_TRUE(n.decrement(5));
    EXPECT_FALSE(n.decrement(1));
    n.getValue(i);
    EXPECT_EQ(i, 0);
}

// ---------------------------------------------------------------------------------------------
// Comparison and copying

TEST_F(ParameterTest, EqualsComparesIdTypeAndExactValue) {
    Parameter a = makeDouble(0.3, 0, 1);
    Parameter b = makeDouble(0.3, 0, 1);
    EXPECT_TRUE(a.equals(&b));
    // 0.1 + 0.2 differs from 0.3 in the last bits of the double. There is no tolerance, so the two
    // count as different.
    b.setValue(0.1 + 0.2);
    EXPECT_FALSE(a.equals(&b));
    Parameter otherId(&owner, 9, "d", 1, true, 0.3, 0.0, 1.0, 0.1, "", 3, 0, "");
    EXPECT_FALSE(a.equals(&otherId));
    Parameter t1(&owner, 1, "t", "x", 0, true, "", 0), t2(&owner, 1, "t", "x", 0, true, "", 0);
    EXPECT_TRUE(t1.equals(&t2));
    EXPECT_FALSE(t1.equals(&a)) << "same id, other type";
    EXPECT_FALSE(a.equals(nullptr));
}

TEST_F(ParameterTest, CopyFromTakesOverTheOtherNormalizedPosition) {
    Parameter source = makeDouble(2.5, 0, 10);  // position 0.25
    double x = 0;
    int32_t i = 0;
    bool flag = true;

    Parameter d = makeDouble(0, 100, 200);
    // Position 0.25 of [100, 200] is 125; the value 2.5 itself plays no part.
    d.copyFrom(&source);
    d.getValue(x);
    EXPECT_EQ(x, 125.0);

    Parameter n = makeInt(0, 0, 8);
    // 0.25 * 8 = 2 exactly, so the rounding mode doesn't matter.
    n.copyFrom(&source);
    n.getValue(i);
    EXPECT_EQ(i, 2);

    Parameter b = makeBool(true);
    // Position 0.25 is below one half and turns the bool off. It started as on, so the copy has to
    // have written it.
    b.copyFrom(&source);
    b.getValue(flag);
    EXPECT_FALSE(flag);

    auto c = makeChoice("a", {"a", "b", "c", "d"});
    c.copyFrom(&source);
    EXPECT_EQ(c.getStringValue(), "b") << "trunc(4 * 0.25)";
    // At the top the position is 1 and trunc(4 * 1) = 4, one past the last index of 3, hence the
    // cap.
    source.setValue(10.0);
    c.copyFrom(&source);
    EXPECT_EQ(c.getStringValue(), "d") << "capped at the last choice";

    Parameter t = makeText("");
    t.copyFrom(&source);
    EXPECT_EQ(t.getStringValue(), "10.0") << "the other's display text";
    Parameter otherText = makeText("not a choice");
    // Text to text goes round the position and the list, so a choice can end up holding a text
    // that its list doesn't have.
    c.copyFrom(&otherText);
    EXPECT_EQ(c.getStringValue(), "not a choice") << "text to text copies the text";

    // Copying from itself and from null both leave the value as it was.
    c.copyFrom(&c);
    c.copyFrom(nullptr);
    EXPECT_EQ(c.getStringValue(), "not a choice");
}

TEST(ParameterLinkPosition, HeldInsideZeroToOneWithNoNumberAsZero) {
    // NaN needs its own case: it compares false against both ends, so a plain clamp would hand it
    // on.
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[][2] = {{-inf, 0.0}, {-0.5, 0.0}, {0.0, 0.0}, {0.25, 0.25}, {1.0, 1.0},
                               {1.5, 1.0}, {inf, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const auto& c : cases) EXPECT_EQ(Parameter::linkPosition(c[0]), c[1]) << c[0];
}

// A decibel parameter shaped like the unlimited gain: hard range to 100000, user range to +15 dB.
// Above its user range its position exceeds 1, and beyond a linear 6165.95 it is infinite.
TEST_F(ParameterTest, CopyFromPinsASourceOutsideItsUserRangeAtTheEnds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double sourceValue;
        double expected;  // value of a linear [100, 200] target; NaN: the source's own position
    };
    // From 10 upwards the source is above its user maximum of about 5.62, its position passes 1
    // and is pinned there, giving 200. -50 and NaN are pinned to 0, giving 100. The NaN in the
    // expected column is a marker and not a result.
    const Case cases[] = {{0.5, nan}, {5.623413251903491, 200.0}, {10.0, 200.0}, {10000.0, 200.0},
                          {100000.0, 200.0}, {-50.0, 100.0}, {nan, 100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceValue);
        Parameter source = makeDouble(1.0, 0, 100000, Parameter::curveDecibel);
        ASSERT_TRUE(source.setUserMax(5.623413251903491));
        source.setValue(c.sourceValue);
        Parameter target = makeDouble(150.0, 100, 200);
        target.copyFrom(&source);
        double x = 0;
        target.getValue(x);
        if (std::isnan(c.expected)) {
            double inside = 0;
            // The marked case is worked out from the source's own position, so it stays right
            // without a number copied from the curve.
            ASSERT_TRUE(target.fromNormalized(inside, source.toNormalized()));
            EXPECT_EQ(x, inside) << "a value inside the user range is carried unchanged";
        } else {
            EXPECT_EQ(x, c.expected);
        }
        Parameter gain = makeDouble(1.0, 0, 100000, Parameter::curveDecibel);
        ASSERT_TRUE(gain.setUserMax(5.623413251903491));
        gain.copyFrom(&source);
        gain.getValue(x);
        // Written as one condition that must be true, so a NaN fails it as well: both comparisons
        // would be false.
        EXPECT_TRUE(x >= 0.0 && x <= 5.623413251903491) << x;
        // An infinite position times the range has no int32_t value, so the pinning must come
        // before the conversion. The -1 below is outside 0 to 8 and shows an output that wasn't
        // written.
        Parameter n = makeInt(0, 0, 8);
        n.copyFrom(&source);
        int32_t i = -1;
        n.getValue(i);
        EXPECT_TRUE(i >= 0 && i <= 8) << i;
    }
}

TEST_F(ParameterTest, CopyFromABoolUsesTheStrictThresholdWhenAsked) {
    struct Case {
        double position;
        bool strict, expected;
    };
    // When copying, one half is already on, whereas setting the number 0.5 leaves a bool off.
    // Strict asks for at least 0.9999 here too. With the range 0 to 1 the value of the source is
    // its position.
    const Case cases[] = {{0.5, false, true},      {0.4999, false, false}, {0.9999, true, true},
                          {0.99989, true, false},  {0.99989, false, true}, {1.0, true, true}};
    for (const Case& c : cases) {
        Parameter from = makeDouble(c.position, 0, 1);
        // Starts as the opposite of what is expected, so a copy that did nothing would show.
        Parameter b = makeBool(!c.expected);
        b.setStrictBool(c.strict);
        b.copyFrom(&from);
        bool flag = !c.expected;
        b.getValue(flag);
        EXPECT_EQ(flag, c.expected) << c.position << " strict " << c.strict;
    }
}

TEST_F(ParameterTest, CopySettingsReplacesRangesChoicesAttributesAndTags) {
    Parameter other = makeDouble(2.6, -5, 5);
    other.setChoices({"x", "y"});  // moves hardMax to -4
    // Has to come before the user bounds. With the maximum at -4 a userMin of -2 would lie above
    // it and be refused.
    other.setHardMax(6);
    other.setUserMin(-2);
    other.setUserMax(3);
    other.setLockedForRandom(true);
    other.setMutationFactor(0.3);
    other.setAttribute("a", "1");
    other.setTag("t", 5);

    Parameter n = makeInt(1, 0, 10);
    n.setAttribute("old", "z");
    n.setTag("old", 1);
    // With false the settings come over but the value doesn't, so n still reads 1 below.
    n.copySettingsFrom(&other, false);
    EXPECT_EQ(n.getHardMin(), other.getHardMin());
    EXPECT_EQ(n.getHardMax(), other.getHardMax());
    EXPECT_EQ(n.getHardMax(), 6.0);
    EXPECT_EQ(n.getUserMin(), -2.0);
    EXPECT_EQ(n.getUserMax(), 3.0);
    EXPECT_TRUE(n.isLockedForRandom());
    EXPECT_EQ(n.getMutationFactor(), 0.3);
    EXPECT_EQ(n.getChoices(), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(n.isChoice());
    std::map<std::string, std::string> attributes;
    n.copyAttributesTo(attributes);
    // Replaced and not merged: the attribute and the tag named "old" are gone, and a missing tag
    // reads as 0.
    EXPECT_EQ(attributes, (std::map<std::string, std::string>{{"a", "1"}}));
    EXPECT_EQ(n.getTag("t"), 5);
    EXPECT_EQ(n.getTag("old"), 0);
    int32_t i = 0;
    n.getValue(i);
    EXPECT_EQ(i, 1);

    // 2.6 read as an int is 3 when rounding and 2 when cut off.
    n.copySettingsFrom(&other, true);
    n.getValue(i);
    EXPECT_EQ(i, rounding() ? 3 : 2) << "through the other's int getter";
}

TEST_F(ParameterTest, BasicSnapshotRoundTrip) {
    Parameter d = makeDouble(0.5, 0, 10);
    ParameterBasic basic;
    // A marker value, to see whether getBasic writes this field.
    basic.saveable = 7;
    d.getBasic(basic, true);
    // Both flags are 0 while the user range is untouched; the minimum's turns to 1 once it is
    // narrowed below.
    EXPECT_EQ(basic.hasUserMin, 0);
    EXPECT_EQ(basic.hasUserMax, 0);
    EXPECT_EQ(basic.doubleValue, 0.5);
    EXPECT_EQ(basic.mutationFactor, 0.1);
    EXPECT_EQ(basic.saveable, 7) << "written only for a parameter that has isMutableSaveable";

    d.setUserMin(1.0);
    d.setAttribute("isMutableSaveable", "");
    d.setSaveable(false);
    d.getBasic(basic, false);
    EXPECT_EQ(basic.hasUserMin, 1);
    EXPECT_EQ(basic.userMin, 1.0);
    EXPECT_EQ(basic.saveable, 0);

    ParameterBasic restore;
    // The flag decides, not the number: with 0 the 3.0 beside it is ignored and the user minimum
    // returns to 0.
    restore.hasUserMin = 0;
    restore.userMin = 3.0;
    restore.hasUserMax = 1;
    restore.userMax = 7.0;
    restore.lockedForRandom = 2;  // only 1 means locked
    restore.mutationFactor = 0.4;
    restore.doubleValue = 6.5;
    // Locked beforehand, so that the unlocked state after restoring has to come from the snapshot.
    d.setLockedForRandom(true);
    d.setFromBasic(restore, true);
    EXPECT_EQ(d.getUserMin(), 0.0) << "the preset minimum";
    EXPECT_EQ(d.getUserMax(), 7.0);
    EXPECT_FALSE(d.isLockedForRandom());
    EXPECT_EQ(d.getMutationFactor(), 0.4);
    double x = 0;
    d.getValue(x);
    EXPECT_EQ(x, 6.5);

    Parameter b = makeBool(true);
    restore.boolValue = 2;
    b.setFromBasic(restore, true);
    bool flag = true;
    b.getValue(flag);
    EXPECT_FALSE(flag) << "only 1 is true";
}

TEST_F(ParameterTest, ParsingIntoASnapshotFollowsTheTextSetterRules) {
    LogCapture log;
    ParameterBasic basic;
    Parameter d = makeDouble(0, 0, 1);
    // The comma counts as a decimal point, as in the text setter. The junk text after it leaves
    // the field at 1.5.
    d.setValueToBasic(basic, "1,5");
    EXPECT_EQ(basic.doubleValue, 1.5);
    d.setValueToBasic(basic, "x");
    EXPECT_EQ(basic.doubleValue, 1.5);

    Parameter b = makeBool(false);
    b.setValueToBasic(basic, "true");
    EXPECT_EQ(basic.boolValue, 1);
    // The field is already 1, so this shows that an unknown text leaves it standing.
    b.setValueToBasic(basic, "maybe");
    EXPECT_EQ(basic.boolValue, 1);

    makeInt(0, 0, 1).setValueToBasic(basic, "42");
    EXPECT_EQ(basic.intValue, 42);

    auto c = makeChoice("low");
    c.setValueToBasic(basic, "mid");
    EXPECT_EQ(basic.textValue, "mid");
    c.setValueToBasic(basic, "nope");
    EXPECT_EQ(basic.textValue, "mid");
    EXPECT_EQ(c.getStringValue(), "low") << "the parameter itself is not touched";

    auto errors = log.texts("E:");
    // One error for the number and one for the unknown choice. As with the text setter, the bool's
    // "maybe" isn't logged.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Parameter::setValueToBasic QStringToDouble error");
}

TEST_F(ParameterTest, AttributesAndTags) {
    Parameter p = makeDouble(0, 0, 1);
    p.setAttribute("k", "1");
    p.setAttribute("k", "2");
    p.setAttribute("j", "3");
    std::string value;
    EXPECT_TRUE(p.getAttribute("k", value));
    EXPECT_EQ(value, "2");
    // A missing key returns false and leaves the output with its old text, so the result has to be
    // checked before the text is used.
    EXPECT_FALSE(p.getAttribute("none", value));
    EXPECT_EQ(value, "2");
    EXPECT_TRUE(p.hasAttribute("j"));
    // Keys already in the target map win: "k" keeps its entry and only "j" is added. Tags below
    // are merged the same way, in contrast to copySettingsFrom, which replaces.
    std::map<std::string, std::string> attributes{{"k", "kept"}};
    p.copyAttributesTo(attributes);
    EXPECT_EQ(attributes, (std::map<std::string, std::string>{{"j", "3"}, {"k", "kept"}}));

    p.setTag("t", -1);
    // Too large for 32 bits, so the tag has to be kept in 64. A missing tag reads as 0 and can't
    // be told from one set to 0.
    p.setTag("t", 1LL << 40);
    EXPECT_EQ(p.getTag("t"), 1LL << 40);
    EXPECT_EQ(p.getTag("none"), 0);
    std::map<std::string, int64_t> tags{{"t", 9}, {"u", 2}};
    p.copyTagsTo(tags);
    EXPECT_EQ(tags, (std::map<std::string, int64_t>{{"t", 9}, {"u", 2}}));

    EXPECT_FALSE(p.reservedQueryA());
    EXPECT_FALSE(p.reservedQueryB());
}

// ---------------------------------------------------------------------------------------------
// Round behaviour: read once per process, so each mode is checked in a fresh process.

// Runs in the child: -1 leaves the preference key absent.
int checkRoundBehaviour(int preference, bool expectOn) {
    ScopedPreferences prefs;
    LogCapture log;
    // Must come before the first Parameter is built, since the mode is settled on first use. The
    // log capture is in place by then too, so it can catch the announcement.
    if (preference >= 0) writeConfigInt("Parameter.useRoundBehavior", preference);
    RecordingSource owner("UID_1");
    Parameter n(&owner, 1, "i", 0, 0, true, "", -10, 10, 0);
    int failures = 0;
    // 2.5 and 3.5 tell the kinds of rounding apart: 2.5 gives 2 and 3.5 gives 4, so halves go to
    // the even neighbour. With the mode off the numbers are cut toward zero, -2.7 to -2.
    const double inputs[] = {2.7, 3.5, 2.5, -2.7};
    const int32_t on[] = {3, 4, 2, -3};
    const int32_t off[] = {2, 3, 2, -2};
    for (int k = 0; k < 4; ++k) {
        n.setValue(inputs[k]);
        int32_t i = 0;
        n.getValue(i);
        int32_t expected = expectOn ? on[k] : off[k];
        if (i != expected) {
            std::fprintf(stderr, "%g stored %d, expected %d\n", inputs[k], i, expected);
            ++failures;
        }
    }
    bool announced = false;
    // The loop looks for the exact line anywhere in the captured entries. With the mode off the
    // line must be missing.
    for (const std::string& line : log.texts("I:")) announced |= line == "Parameter round behaviour enabled";
    if (announced != expectOn) {
        std::fprintf(stderr, "announcement %d\n", announced);
        ++failures;
    }
    // Read once: a later change of the preference does not switch it.
    writeConfigInt("Parameter.useRoundBehavior", expectOn ? 0 : 1);
    Parameter later(&owner, 2, "i", 0, 0, true, "", -10, 10, 0);
    if (Parameter::usesRoundBehaviour() != expectOn) {
        std::fprintf(stderr, "switched after the first read\n");
        ++failures;
    }
    return failures;
}

TEST(ParameterRoundBehaviourDeathTest, OnWhenThePreferenceIsAbsentOrOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::_Exit ends the child without running static destructors, so the exit code comes from
    // the count alone. The two calls need two children, because one process can settle on one mode
    // only.
    EXPECT_EXIT(std::_Exit(checkRoundBehaviour(-1, true)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::_Exit(checkRoundBehaviour(1, true)), ::testing::ExitedWithCode(0), "");
}

TEST(ParameterRoundBehaviourDeathTest, OffForAnyOtherValue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(checkRoundBehaviour(0, false)), ::testing::ExitedWithCode(0), "");
    // 2 switches the mode off as 0 does, so the preference is compared with 1 and not taken as
    // "anything but zero".
    EXPECT_EXIT(std::_Exit(checkRoundBehaviour(2, false)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorel
