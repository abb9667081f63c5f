// The module's parameter setters, its reaction to changed parameters, the parameter lists it
// hands out, and randomize and mutate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "tests/support/ModuleFaceSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Checks how a module's parameters are set, listed and acted upon. Setters change a value and mark
// it in an open window, while reactions run in parameterChanged and show up as events in the fake
// context. The tests therefore often set a value, clear the recorded events and only then report
// the change. Randomize and mutate are started through their button parameters and checked over
// many runs against the user's range.
class DorvelParameterAccessTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    FakeContext context;

    // Keeps the order of the list, so comparing ids also checks the order in which parameters are
    // handed out.
    static std::vector<int32_t> idsOf(const std::vector<Parameter*>& list) {
        std::vector<int32_t> ids;
        for (Parameter* parameter : list) ids.push_back(parameter->getId());
        return ids;
    }
};

TEST_F(DorvelParameterAccessTest, SettersRefuseMissingParametersAndMarkTheOpenWindow) {
    FaceModule module;
    Parameter* level = module.addDouble(0, 0.25);
    // Wraps each setter in the same signature, so that one table serves both passes, first without
    // and then with a window.
    struct Row {
        const char* what;
        std::function<bool(Parameter*)> set;
        double expected;
    };
    // Neighbouring rows expect different values, so a setter that did nothing would fail. The last
    // two get the new value as an argument beside the 2, and that value is what must be stored.
    const std::vector<Row> rows = {
        {"float", [&](Parameter* p) { return module.setParameterValue(p, 0.5f); }, 0.5},
        {"int", [&](Parameter* p) { return module.setParameterValue(p, int32_t{1}); }, 1.0},
        {"text", [&](Parameter* p) { return module.setParameterValue(p, std::string("0.75")); }, 0.75},
        {"bool", [&](Parameter* p) { return module.setParameterValue(p, false); }, 0.0},
        {"double", [&](Parameter* p) { return module.setParameterValue(p, 0.125); }, 0.125},
        {"incremented", [&](Parameter* p) { return module.setParameterIncremented(p, 2, 0.625); }, 0.625},
        {"decremented", [&](Parameter* p) { return module.setParameterDecremented(p, 2, 0.375); }, 0.375},
    };

    // Without a window the value changes and nothing else happens.
    for (const Row& row : rows) {
        EXPECT_FALSE(row.set(nullptr)) << row.what;
        EXPECT_TRUE(row.set(level)) << row.what;
        EXPECT_DOUBLE_EQ(doubleOf(level), row.expected) << row.what;
    }
    EXPECT_FALSE(module.setParameter(77, "0.5"));

    // The same setters again, now watched by a window: one mark with id 0 for a change, no mark
    // for a refused null.
    RecordingWindow& window = module.attachWindow();
    for (const Row& row : rows) {
        window.marked.clear();
        EXPECT_FALSE(row.set(nullptr)) << row.what;
        EXPECT_TRUE(window.marked.empty()) << row.what;
        EXPECT_TRUE(row.set(level)) << row.what;
        EXPECT_EQ(window.marked, std::vector<int32_t>{0}) << row.what;
    }
    window.marked.clear();
    // No parameter has id 77, so the call fails and the window isn't bothered. The same call with
    // id 0 converts the text.
    EXPECT_FALSE(module.setParameter(77, "0.5"));
    EXPECT_TRUE(window.marked.empty());
    EXPECT_TRUE(module.setParameter(0, "0.5"));
    EXPECT_DOUBLE_EQ(doubleOf(level), 0.5);

    FaceModule other;
    Parameter* source = other.addDouble(0, 1.0);
    window.marked.clear();
    EXPECT_TRUE(module.setParameterFrom(level, source));
    EXPECT_DOUBLE_EQ(doubleOf(level), 1.0);
    module.setParameterEditable(level, false);
    EXPECT_FALSE(level->isEditable());
    // Two marks: one for the copied value and one for the editable state, which the window must
    // hear of although the value stayed the same.
    EXPECT_EQ(window.marked, (std::vector<int32_t>{0, 0}));
}

// The request takes two steps: the module pushes a command to the instance, and the instance's
// call of handleCommand brings it to the window.
TEST_F(DorvelParameterAccessTest, AChoiceChangeAsksTheWindowToRebuildItsControlThroughTheInstance) {
    FaceModule module;
    module.setContext(&context);
    Parameter* choice = module.addText(3, "a");
    context.events.clear();
    module.parameterChoicesChanged(choice);
    ASSERT_EQ(context.events.size(), 1u);
    // Refers into context.events, so it is read in full before the list is cleared further down.
    const auto& pushed = context.events[0];
    EXPECT_EQ(pushed.kind, InstanceEvent::moduleCommand);
    ASSERT_TRUE(pushed.hadRecord);
    EXPECT_STREQ(pushed.record.uid, module.getUID().c_str());
    // "UI_" marks the command as one for the window, and the second text carries the parameter's
    // id, 3, as digits.
    EXPECT_STREQ(pushed.record.payload.texts.text1, "UI_CONTAINED_choice_reset");
    EXPECT_STREQ(pushed.record.payload.texts.text2, "3");

    // Applied by the instance, the command reaches the window without its prefix.
    RecordingWindow& window = module.attachWindow();
    // handleCommand takes off "UI_" and passes on the rest with the id unchanged.
    EXPECT_TRUE(module.handleCommand(pushed.record.payload.texts.text1, pushed.record.payload.texts.text2));
    ASSERT_EQ(window.commands.size(), 1u);
    EXPECT_EQ(window.commands[0].first, "CONTAINED_choice_reset");
    EXPECT_EQ(window.commands[0].second, "3");

    context.events.clear();
    module.parameterChoicesChanged(nullptr);
    EXPECT_TRUE(context.events.empty());
}

TEST_F(DorvelParameterAccessTest, StandardParametersTakeEffectAndOnlySaveableChangesMarkThePatchModified) {
    FaceModule module;
    module.setContext(&context);

    Parameter* mode = module.getParameter(Dorvel::idMode);
    module.setParameterValue(mode, int32_t{2});
    // Cleared after the value is set, so that the events counted below come from parameterChanged
    // alone.
    context.events.clear();
    module.parameterChanged(Dorvel::idMode, mode);
    // The parameter's value 2 selects bypass. The mode is part of the patch, hence the modified
    // mark.
    EXPECT_EQ(module.getMode(), Dorvel::modeBypass);
    EXPECT_EQ(context.count(InstanceEvent::modifiedMark), 1u);

    Parameter* fades = module.getParameter(Dorvel::idUseFades);
    module.setParameterValue(fades, false);
    module.parameterChanged(Dorvel::idUseFades, fades);
    EXPECT_FALSE(module.usesFades());

    Parameter* openUI = module.getParameter(Dorvel::idOpenUI);
    // Both directions push exactly one event, to show or to hide, with the module's uid and an
    // empty text.
    for (bool open : {true, false}) {
        context.events.clear();
        module.setParameterValue(openUI, open);
        module.parameterChanged(Dorvel::idOpenUI, openUI);
        ASSERT_EQ(context.events.size(), 1u) << open;  // "Open UI" is not saveable: no modified mark
        const auto& pushed = context.events[0];
        EXPECT_EQ(pushed.kind, open ? InstanceEvent::showModuleWindow : InstanceEvent::hideModuleWindow);
        ASSERT_TRUE(pushed.hadRecord);
        EXPECT_STREQ(pushed.record.uid, module.getUID().c_str());
        EXPECT_STREQ(pushed.record.payload.text, "");
    }

    // A module parameter: no reaction of its own, but a modified mark.
    Parameter* level = module.addDouble(0, 0.5);
    context.events.clear();
    module.parameterChanged(0, level);
    EXPECT_EQ(context.count(InstanceEvent::modifiedMark), 1u);

    // The initial call of init copies "Use fades" and marks nothing; a call without a parameter does nothing.
    module.setParameterValue(fades, true);
    context.events.clear();
    module.parameterChanged(-1, nullptr);
    EXPECT_TRUE(module.usesFades());
    module.parameterChanged(Dorvel::idMode, nullptr);
    EXPECT_TRUE(context.events.empty());
}

// Flags and window kind decide which standard parameters a module has. The first collection
// removes the others for good, after which they can't be found by id either.
TEST_F(DorvelParameterAccessTest, TheFirstCollectionDropsTheStandardParametersTheModuleLacks) {
    struct Row {
        uint32_t flags;
        int32_t uiKind;
        bool keepOpenUI;
        std::vector<int32_t> listed;
        std::vector<int32_t> gone;
    };
    // A parameter can be missing from the list and still exist: -5 is never listed, not even with
    // the default flags, so only the lookup by id shows that it was dropped. In the last row
    // keepOpenUI saves -8 although the module has no window.
    const std::vector<Row> rows = {
        {Dorvel::defaultFlags, Dorvel::uiGeneric, false, {-8, -4, -3, -2, 0}, {}},
        {Dorvel::defaultFlags & ~Dorvel::flagModeParameters, Dorvel::uiGeneric, false, {-8, -4, -3, 0}, {-2, -7}},
        {Dorvel::defaultFlags & ~Dorvel::flagRandomizeParameters, Dorvel::uiGeneric, false, {-8, -2, 0}, {-3, -4}},
        {Dorvel::defaultFlags & ~Dorvel::flagPresets, Dorvel::uiGeneric, false, {-8, -4, -3, -2, 0}, {-5}},
        {Dorvel::defaultFlags, Dorvel::uiNone, false, {-4, -3, -2, 0}, {-8}},
        {Dorvel::defaultFlags, Dorvel::uiNone, true, {-8, -4, -3, -2, 0}, {}},
    };
    for (const Row& row : rows) {
        FaceModule module;
        // All of this must be set before the first collectParameters, which settles what is
        // dropped.
        module.setFlagsTo(row.flags);
        module.setUIKindTo(row.uiKind);
        module.keepOpenUI(row.keepOpenUI);
        module.addDouble(0, 0.5);
        // Exists but isn't listed, so id 1 must appear in none of the rows.
        module.addDouble(1, 0.5)->setListed(false);

        std::vector<Parameter*> listed;
        module.collectParameters(listed);
        EXPECT_EQ(idsOf(listed), row.listed) << row.flags << " " << row.uiKind;
        for (int32_t id : row.gone) EXPECT_EQ(module.getParameter(id), nullptr) << id;
        // Later calls find the same set.
        listed.clear();
        module.collectParameters(listed);
        EXPECT_EQ(idsOf(listed), row.listed);
    }
}

TEST_F(DorvelParameterAccessTest, TheHostListComesFromTheHostListedFlag) {
    FaceModule module;
    module.setFlagsTo(Dorvel::defaultFlags & ~Dorvel::flagPresets);
    // The two parameters are opposites: 0 is listed but not for the host, 1 is for the host but
    // not listed. The host list must hold 1 and not 0.
    module.addDouble(0, 0.5)->setHostListed(false);
    module.addDouble(1, 0.5)->setListed(false);
    std::vector<Parameter*> host;
    module.collectParametersForHost(host);
    EXPECT_EQ(idsOf(host), (std::vector<int32_t>{-8, -4, -3, -2, 1}));
    // Collecting for the host drops the unsupported parameters as well, even when it is the first
    // collection.
    EXPECT_EQ(module.getParameter(Dorvel::idPresetNumber), nullptr);
}

// A module with one parameter of every kind that randomize and mutate must leave alone.
struct RandomFixture {
    FaceModule module;
    Parameter* free0;
    Parameter* wide;
    Parameter* steps;
    Parameter* text;
    Parameter* locked;
    Parameter* kind8;

    RandomFixture() {
        free0 = module.addDouble(0, 0.5);
        // The full range is -10 to 10, but the user limits below narrow it to -2 to 3. A value
        // outside those shows that the wrong range was used.
        wide = module.addDouble(1, 0.0, -10.0, 10.0);
        wide->setUserMin(-2.0);
        wide->setUserMax(3.0);
        steps = module.addInt(2, 5, 0, 10);
        text = module.addText(3, "keep");
        locked = module.addDouble(4, 0.5);
        locked->setLockedForRandom(true);
        kind8 = module.insert(
            new Parameter(&module, 5, "k", 8, true, 0.5, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
    }

    // Besides the text, the locked parameter and kind 8, the standard parameters must keep their
    // values: a random mode or a window opened by chance would disturb the user.
    void expectUntouchedOnes() {
        EXPECT_EQ(text->getStringValue(), "keep");
        EXPECT_EQ(doubleOf(locked), 0.5);
        EXPECT_EQ(doubleOf(kind8), 0.5);
        EXPECT_EQ(module.getMode(), Dorvel::modeProcessing);
        EXPECT_EQ(doubleOf(module.getParameter(Dorvel::idMode)), 0.0);
        EXPECT_TRUE(boolOf(module.getParameter(Dorvel::idUseFades)));
        EXPECT_FALSE(boolOf(module.getParameter(Dorvel::idOpenUI)));
    }
};

TEST_F(DorvelParameterAccessTest, RandomizeSpreadsModuleParametersOverTheirUserRangeAndReleasesItsButton) {
    RandomFixture fixture;
    FaceModule& module = fixture.module;
    Parameter* button = module.getParameter(Dorvel::idRandomize);

    // The start values lie outside the possible results, so the first draw replaces them.
    double lowest = 1e9, highest = -1e9, sum = 0.0;
    int32_t lowestStep = 99, highestStep = -99;
    const int draws = 2000;
    for (int i = 0; i < draws; ++i) {
        module.setParameterValue(button, true);
        // Pressing the button is setting it to true and firing the update. The module sets it back
        // to false, ready for the next press.
        module.fireParameterUpdate(button, true);
        EXPECT_FALSE(boolOf(button));
        const double value = doubleOf(fixture.wide);
        ASSERT_GE(value, -2.0);
        ASSERT_LE(value, 3.0);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        sum += doubleOf(fixture.free0);
        lowestStep = std::min(lowestStep, intOf(fixture.steps));
        highestStep = std::max(highestStep, intOf(fixture.steps));
    }
    // The range is 5 wide, so the lowest 0.1 is 2 percent of it. With an even spread, 2000 draws
    // all missing it is practically impossible.
    EXPECT_LT(lowest, -1.9);
    EXPECT_GT(highest, 2.9);
    // The mean of 2000 even draws strays by about 0.006, so 0.05 leaves ample room.
    EXPECT_NEAR(sum / draws, 0.5, 0.05);
    EXPECT_EQ(lowestStep, 0);
    // Both ends can be drawn: whole numbers run from 0 to 10 inclusive.
    EXPECT_EQ(highestStep, 10);
    fixture.expectUntouchedOnes();
}

TEST_F(DorvelParameterAccessTest, MutateStaysInsideTheUserRangeEvenWithLargeFactors) {
    RandomFixture fixture;
    FaceModule& module = fixture.module;
    ASSERT_TRUE(Dorvel::mutateOverRange());  // the default
    // A factor this large makes steps wider than the user range, so results have to be cut off at
    // -2 and 3.
    fixture.wide->setMutationFactor(5.0);
    fixture.free0->setValue(0.0);
    Parameter* button = module.getParameter(Dorvel::idMutate);

    bool zeroMoved = false;
    bool reachedBothEnds[2] = {false, false};
    for (int i = 0; i < 500; ++i) {
        module.setParameterValue(button, true);
        module.fireParameterUpdate(button, true);
        EXPECT_FALSE(boolOf(button));
        const double value = doubleOf(fixture.wide);
        ASSERT_GE(value, -2.0);
        ASSERT_LE(value, 3.0);
        // Exact equality is meant: a value that was cut off lands precisely on the limit.
        reachedBothEnds[0] = reachedBothEnds[0] || value == -2.0;
        reachedBothEnds[1] = reachedBothEnds[1] || value == 3.0;
        const double small = doubleOf(fixture.free0);
        ASSERT_GE(small, 0.0);
        ASSERT_LE(small, 1.0);
        zeroMoved = zeroMoved || small != 0.0;
        const int32_t step = intOf(fixture.steps);
        ASSERT_GE(step, 0);
        ASSERT_LE(step, 10);
    }
    EXPECT_TRUE(reachedBothEnds[0] && reachedBothEnds[1]);
    // Over the range, a value of 0 moves by up to a tenth of the range.
    EXPECT_TRUE(zeroMoved);
    fixture.expectUntouchedOnes();
}

// The preference is read once per process (by the first module), so this runs in a fresh one.
int zeroMovesWithoutMutateOverRange() {
    ScopedPreferences scoped;
    // Must be written before the module below is constructed, because that first module reads it
    // for the whole process.
    writeConfigInt("Parameter.useMutateOverRange", 0);
    FaceModule module;
    if (Dorvel::mutateOverRange()) return 2;
    // Zero lies in the middle of its range and has the full factor, so a step taken from the range
    // would move it at once.
    Parameter* zero = module.addDouble(0, 0.0, -1.0, 1.0);
    zero->setMutationFactor(1.0);
    Parameter* half = module.addDouble(1, 0.5, 0.0, 1.0);
    // The first step is at most 0.5 * 0.5 = 0.25, giving 0.25 to 0.75. Later steps start from the
    // new value: 0.75 could reach 1.125 and must be held at 1.
    half->setMutationFactor(0.5);
    bool halfMoved = false;
    for (int i = 0; i < 200; ++i) {
        module.mutate();
        if (doubleOf(zero) != 0.0) return 1;
        const double value = doubleOf(half);
        // Without the range the step is a share of the value itself: 0.5 * value at most.
        if (value < 0.0 || value > 1.0) return 3;
        halfMoved = halfMoved || value != 0.5;
    }
    return halfMoved ? 0 : 4;
}

TEST(DorvelMutatePreferenceTest, WithoutMutateOverRangeAZeroValueNeverMoves) {
    // This style starts the test program anew for the child instead of only forking, so the child
    // doesn't inherit a preference already read by an earlier test's module.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(zeroMovesWithoutMutateOverRange()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorel::test
