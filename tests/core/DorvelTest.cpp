// The module base: identity, standard parameters, mode bookkeeping, renaming, the module
// window, attributes, placements and the save hooks.

#include "core/Dorvel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "core/DorvelGUI.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Takes the number after the four-character prefix, so "UID_17" gives 17. A wrong prefix only
// records a failure: std::stoll still runs on the rest and throws if no digits follow.
int64_t uidNumber(const std::string& uid) {
    EXPECT_EQ(uid.rfind("UID_", 0), 0u) << uid;
    return std::stoll(uid.substr(4));
}

// Modules are locals of the test bodies, so they are destroyed before these members. The context
// and the settings must outlive every module initialised with them, because modules hold pointers
// to both.
class DorvelTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    // The second value is the block size, 128 samples.
    DSPInfo settings{44100, 128, 512, 2, 0, false};
    FakeContext context;
};

TEST_F(DorvelTest, ConsecutiveModulesGetConsecutiveUIDsAndTakenOnesAreSkipped) {
    TestModule first;
    TestModule second;
    EXPECT_EQ(uidNumber(second.getUID()), uidNumber(first.getUID()) + 1);
    EXPECT_EQ(Dorvel::findByUID(first.getUID()), &first);

    // A module loaded under a uid the counter has not reached yet: the counter skips it.
    std::string probe;
    // With k = 10: the probe takes 10, the constructor of loaded takes 11, and setUID then moves
    // that module to 13. The next call gives 12, and the one after finds 13 taken and gives 14.
    Dorvel::makeUID(probe);
    const int64_t k = uidNumber(probe);
    TestModule loaded;
    loaded.setUID("UID_" + std::to_string(k + 3));
    std::string next;
    Dorvel::makeUID(next);
    EXPECT_EQ(uidNumber(next), k + 2);
    Dorvel::makeUID(next);
    EXPECT_EQ(uidNumber(next), k + 4);
}

// The module is on the heap so that it can be destroyed in mid-test and its uid looked up
// afterwards.
TEST_F(DorvelTest, SetUIDMovesTheRegistrationAndDestructionRemovesIt) {
    auto module = std::make_unique<TestModule>();
    const std::string old = module->getUID();
    module->setUID("UID_moved_for_test");
    EXPECT_EQ(Dorvel::findByUID("UID_moved_for_test"), module.get());
    EXPECT_EQ(Dorvel::findByUID(old), nullptr);
    EXPECT_EQ(module->getSourceUID(), "UID_moved_for_test");
    module.reset();
    EXPECT_EQ(Dorvel::findByUID("UID_moved_for_test"), nullptr);
}

// The newcomer's destructor must not erase the registration by uid text alone, or the owner, still
// alive, could no longer be found.
TEST_F(DorvelTest, AnUIDAlreadyRegisteredKeepsItsModuleEvenWhenTheNewcomerGoes) {
    TestModule owner;
    auto newcomer = std::make_unique<TestModule>();
    newcomer->setUID(owner.getUID());
    EXPECT_EQ(Dorvel::findByUID(owner.getUID()), &owner);
    newcomer.reset();
    EXPECT_EQ(Dorvel::findByUID(owner.getUID()), &owner);
}

// There is no init here: the parameters must exist as soon as the constructor returns.
TEST_F(DorvelTest, ConstructorCreatesTheStandardParameters) {
    struct Row {
        int32_t id;
        const char* name;
        int32_t type;
        int32_t controlKind;
        bool listed;
        bool hostListed;
        bool saveable;
        bool strictBool;
        double value;
    };
    // The three strict booleans, Randomize, Mutate and Open UI, are listed but not saved. Use
    // fades is the reverse: saved, unlisted and not strict, and it starts at 1.
    const Row rows[] = {
        {-2, "Mode", Parameter::typeDouble, 3, true, true, true, false, 0.0},
        {-3, "Randomize", Parameter::typeBool, 6, true, true, false, true, 0.0},
        {-4, "Mutate", Parameter::typeBool, 6, true, true, false, true, 0.0},
        {-5, "Preset Number", Parameter::typeDouble, 3, false, false, true, false, 0.0},
        {-6, "Sync Source", Parameter::typeDouble, 0, false, false, false, false, 0.0},
        {-7, "Use fades", Parameter::typeBool, 2, false, false, true, false, 1.0},
        {-8, "Open UI", Parameter::typeBool, 2, true, true, false, true, 0.0},
        {-9, "Num Columns", Parameter::typeDouble, 0, false, false, true, false, 1.0},
    };
    TestModule module;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Parameter* parameter = module.getParameter(row.id);
        // The lines below dereference the pointer, so a missing parameter ends the whole test here
        // and the remaining rows go unchecked.
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getName(), row.name);
        EXPECT_EQ(parameter->getType(), row.type);
        EXPECT_EQ(parameter->getControlKind(), row.controlKind);
        EXPECT_EQ(parameter->isListed(), row.listed);
        EXPECT_EQ(parameter->isHostListed(), row.hostListed);
        EXPECT_EQ(parameter->isSaveable(), row.saveable);
        EXPECT_EQ(parameter->isStrictBool(), row.strictBool);
        // No row expects -1, so a getValue that wrote nothing would be noticed.
        double value = -1.0;
        parameter->getValue(value);
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(parameter->getModule(), &module);
    }
    // The position of a choice is the mode's value: Bypass, at index 2, is the 2 that the mode
    // test below reads back from this parameter.
    const std::vector<std::string> modes = {"Processing", "Mute", "Bypass"};
    EXPECT_EQ(module.getParameter(Dorvel::idMode)->getChoices(), modes);
    std::string dynamic;
    EXPECT_TRUE(module.getParameter(Dorvel::idPresetNumber)->getAttribute("isDynamicChoice", dynamic));
    EXPECT_EQ(dynamic, "1");
    EXPECT_EQ(module.getParameter(Dorvel::idPresetNumber)->getCurve(), Parameter::curveLinear);
    EXPECT_EQ(module.getFlags(), Dorvel::defaultFlags);
    EXPECT_TRUE(module.hasFlags(8 | 16 | 32));
    EXPECT_FALSE(module.hasFlags(128));
}

// The preference is read once per process, so each case runs in a fresh process.
int presetCurveWithPreference(int32_t stored) {
    ScopedPreferences scoped;
    // Must come before the module is constructed, since the constructor creates Preset Number
    // together with its curve.
    writeConfigInt("Parameter.presetUsesIntegerScaling", stored);
    TestModule module;
    return module.getParameter(Dorvel::idPresetNumber)->getCurve();
}

TEST(DorvelPreferenceTest, PresetNumberUsesIntegerStepsOnlyWhenThePreferenceIsOne) {
    // In this style the child process runs the test binary anew instead of continuing from a fork,
    // so it starts with the preference still unread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child hands its result back as its exit code: it exits with the curve it found, and the
    // parent compares that number with the expected constant.
    EXPECT_EXIT(std::exit(presetCurveWithPreference(1)), ::testing::ExitedWithCode(Parameter::curveIntegerSteps),
                "");
    // Storing 2 shows that the preference is compared with 1 and not merely tested for being
    // non-zero.
    EXPECT_EXIT(std::exit(presetCurveWithPreference(2)), ::testing::ExitedWithCode(Parameter::curveLinear), "");
}

TEST_F(DorvelTest, SetModeStartsAFadeAtTheNextBlockAndAsksForOneRedrawOnlyWhenTheModeChanges) {
    TestModule module({.sampleIn = 1, .sampleOut = 1});
    ASSERT_TRUE(module.init(&context, &settings));
    // 40 is neither zero nor the 128 a new fade starts from, so it shows whether anything has
    // touched the counter.
    module.setFadeCounterTo(40);
    // The module is already in this mode, so the call must neither restart the fade nor ask for a
    // redraw.
    module.setMode(Dorvel::modeProcessing, false);
    EXPECT_EQ(module.getFadeCounter(), 40u);
    EXPECT_EQ(context.count(InstanceEvent::redrawRequest), 0u);

    // From the caller's side the mode changes at once and one redraw is requested; the rest of the
    // change waits for a block.
    module.setMode(Dorvel::modeBypass, false);
    EXPECT_EQ(module.getMode(), Dorvel::modeBypass);
    EXPECT_EQ(context.count(InstanceEvent::redrawRequest), 1u);
    // The fade state is the audio thread's: the block takes the change, its fade from the start.
    EXPECT_EQ(module.getFadeCounter(), 40u);
    const double* samples = nullptr;
    // Pulling an output runs a block. At its start the module notes Processing as the previous
    // mode, makes Bypass the effective one and sets the counter from 40 to 128.
    module.getSampleOutput(module.getPort(portOutput, 0), 1, samples);
    EXPECT_EQ(module.getPreviousMode(), Dorvel::modeProcessing);
    EXPECT_EQ(module.getEffectiveMode(), static_cast<int32_t>(Dorvel::modeBypass));
    EXPECT_EQ(module.getFadeCounter(), 128u);
    int32_t mirrored = -1;
    module.getParameter(Dorvel::idMode)->getValue(mirrored);
    EXPECT_EQ(mirrored, 2);

    // postLoad brings the previous mode level with the current one, without a block having to run.
    module.postLoad();
    EXPECT_EQ(module.getPreviousMode(), Dorvel::modeBypass);
}

TEST_F(DorvelTest, InitStoresContextCreatesPortsAndReadsUseFades) {
    TestModule module({.sampleIn = 1, .sampleOut = 1});
    // Before init the parameter and the module's own fade setting may differ: usesFades still
    // answers true after this call, and only init takes over the stored false.
    module.setParameterValue(module.getParameter(Dorvel::idUseFades), false);
    EXPECT_TRUE(module.usesFades());
    ASSERT_TRUE(module.init(&context, &settings));
    EXPECT_EQ(module.getContext(), &context);
    EXPECT_EQ(module.getDSPInfo(), &settings);
    EXPECT_EQ(module.getPorts(portInput).size(), 1u);
    EXPECT_FALSE(module.usesFades());
}

// A null settings pointer must be refused before ports or buffers are made, so that a failed init
// leaves the module as empty as it was.
TEST_F(DorvelTest, InitWithoutSettingsFailsWithAnErrorLine) {
    LogCapture log;
    TestModule module({.sampleIn = 1});
    EXPECT_FALSE(module.init(&context, nullptr));
    EXPECT_FALSE(module.hasBuffers());
    EXPECT_TRUE(module.getPorts(portInput).empty());
    EXPECT_FALSE(log.texts("E:").empty());
}

TEST_F(DorvelTest, RenameIsDeferredToTheInstanceAndAppliedAtOnceWithoutOne) {
    TestModule module;
    module.setName("Before init");
    EXPECT_EQ(module.getName(), "Before init");

    ASSERT_TRUE(module.init(&context, &settings));
    // Longer than the event's text can carry: of the 600 characters, 510 arrive.
    const std::string longName(600, 'n');
    module.setName(longName);
    // With a context, setName only pushes a request. The fake instance records it without acting
    // on it, so the old name stays until the test calls applyName in the instance's place.
    EXPECT_EQ(module.getName(), "Before init");
    // An assertion, because back() on an empty list is undefined.
    ASSERT_EQ(context.count(InstanceEvent::renameModule), 1u);
    const InstanceEvent& event = context.events.back().record;
    EXPECT_EQ(event.kind, InstanceEvent::renameModule);
    EXPECT_EQ(std::string(event.uid), module.getUID());
    // The std::string is built up to the first zero character, so this also checks that the
    // shortened text is still terminated.
    EXPECT_EQ(std::string(event.payload.text), std::string(510, 'n'));

    module.applyName("Applied");
    EXPECT_EQ(module.getName(), "Applied");
}

TEST_F(DorvelTest, AttributesAndPlacements) {
    TestModule module;
    EXPECT_FALSE(module.hasAttribute("missing"));
    // Reading an unknown attribute creates it with an empty value. That is why hasAttribute has to
    // be asked first above, and why "missing" turns up among the names below.
    EXPECT_EQ(module.getAttribute("missing"), "");
    EXPECT_TRUE(module.hasAttribute("missing"));
    module.setAttribute("b", "2");
    module.setAttribute("a", "1");
    std::vector<std::string> names;
    module.getAttributeNames(names);
    // The names come back sorted, not in the order in which they were set.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "missing"}));

    // Setting index 2 grows the list to three entries. The skipped ones hold the unset placement,
    // x = -1 with no width, and reading beyond the end, as with 99, gives x = -1 too instead of
    // failing.
    module.setPlacement({1.0f, 2.0f, 3.0f, 4.0f}, 2);
    ASSERT_EQ(module.getPlacements().size(), 3u);
    EXPECT_EQ(module.getPlacement(0).x, -1.0f);
    EXPECT_EQ(module.getPlacement(0).width, 0.0f);
    EXPECT_EQ(module.getPlacement(2).height, 4.0f);
    EXPECT_EQ(module.getPlacement(99).x, -1.0f);

    LogCapture log;
    // An index this large must be refused with an error line, not met by growing the list to four
    // billion entries.
    module.setPlacement({}, size_t{4000000000});
    EXPECT_EQ(module.getPlacements().size(), 3u);
    EXPECT_FALSE(log.texts("E:").empty());
}

TEST_F(DorvelTest, BodyColourRoundTripsThroughItsAttribute) {
    TestModule module;
    module.setBodyColour(0.5f, 0.25f, 1.0f, 1.0f);
    // The colour becomes an attribute only when a save is prepared; completeLoad goes the other
    // way, reading the attribute and then removing it.
    module.prepareSave();
    EXPECT_EQ(module.getAttribute("CustomBodyColour"), "0.5;0.25;1;1");

    TestModule loaded;
    loaded.setAttribute("CustomBodyColour", "0.5;0.25;1;1");
    loaded.completeLoad();
    EXPECT_TRUE(loaded.hasBodyColour());
    EXPECT_EQ(loaded.getBodyColour()[1], 0.25f);
    EXPECT_FALSE(loaded.hasAttribute("CustomBodyColour"));

    // Too few fields, too many, or a word in place of a number leave the module without a colour.
    // The attribute is removed all the same, so damaged text does not stay behind.
    for (const char* damaged : {"1;0;0", "1;0;0;1;1", "red;0;0;1", ""}) {
        SCOPED_TRACE(damaged);
        TestModule other;
        other.setAttribute("CustomBodyColour", damaged);
        other.completeLoad();
        EXPECT_FALSE(other.hasBodyColour());
        EXPECT_FALSE(other.hasAttribute("CustomBodyColour"));
    }

    // prepareSave above left the attribute on this module, so clearing must remove it along with
    // the colour; otherwise the old colour would still be there to load.
    module.clearBodyColour();
    EXPECT_FALSE(module.hasBodyColour());
    EXPECT_FALSE(module.hasAttribute("CustomBodyColour"));
}

// ---------------------------------------------------------------------------------------------
// Module window

struct FakeWindowLog {
    int made = 0;
    int destroyed = 0;
    std::vector<bool> shows;
    std::vector<std::string> titles;
    WindowPlacement placement;
};
// The counts live outside the windows because a module deletes its own window, and the tests read
// the log after that.
FakeWindowLog g_windows;

// Keeps no state of its own: visibility and position come from the shared log, so the answers make
// sense for one window at a time.
class FakeWindow : public GUIContainer {
public:
    ~FakeWindow() override { ++g_windows.destroyed; }
    // A window that was never shown has no entry, and back() on an empty vector is undefined.
    bool isShown() const override { return g_windows.shows.empty() ? false : g_windows.shows.back(); }
    WindowPlacement getWindowRect() const override { return g_windows.placement; }
    void onGuiIdle(double) override {}
    void show(bool visible) override { g_windows.shows.push_back(visible); }
    void onDorvelRenamed(const std::string& newName) override { g_windows.titles.push_back(newName); }
    void markParameterChanged(int32_t) override {}
    void refreshPresetList() override {}
    bool handleWindowCommand(const std::string&, const std::string&) override { return false; }
};

// The caller takes ownership of the returned window; the tests check this by counting destructor
// calls. The placement is kept so that a test can see which position the module passed on.
GUIContainer* makeFakeWindow(Dorvel&, const WindowPlacement& placement, wxWindow*) {
    ++g_windows.made;
    g_windows.placement = placement;
    return new FakeWindow;
}

class DorvelWindowTest : public DorvelTest {
protected:
    void SetUp() override {
        // The log is global, so counts from an earlier test would otherwise carry over.
        g_windows = {};
        ModuleWindowFactory factory;
        factory.createWindow = makeFakeWindow;
        setModuleWindowFactory(factory);
    }
    // The factory is set through a free function and would outlast the fixture; an empty one takes
    // the window layer away again.
    void TearDown() override { setModuleWindowFactory({}); }
};

TEST_F(DorvelWindowTest, OpenShowsOneWindowThatTheInstanceTicksUntilItCloses) {
    TestModule module;
    ASSERT_TRUE(module.init(&context, &settings));
    module.setWindowPosition({10.0f, 20.0f, 300.0f, 200.0f});
    module.openUI(nullptr);
    // A second open must reuse the window: one is made, it is shown twice, and the instance still
    // has a single idle listener.
    module.openUI(nullptr);
    EXPECT_EQ(g_windows.made, 1);
    EXPECT_EQ(g_windows.placement.x, 10.0f);
    EXPECT_EQ(g_windows.shows, (std::vector<bool>{true, true}));
    ASSERT_NE(module.getWindowGUI(), nullptr);
    EXPECT_TRUE(module.getWindowGUI()->isShown());
    EXPECT_EQ(context.guiIdleListeners.size(), 1u);

    // Hiding keeps the window alive, which is why the rename that follows still reaches it.
    module.hideUI();
    EXPECT_FALSE(g_windows.shows.back());
    module.applyName("Renamed");
    EXPECT_EQ(g_windows.titles, (std::vector<std::string>{"Renamed"}));

    // Open UI starts out false, so it is set to true first to make the reset by closeUI visible.
    module.setParameterValue(module.getParameter(Dorvel::idOpenUI), true);
    module.closeUI();
    bool open = true;
    module.getParameter(Dorvel::idOpenUI)->getValue(open);
    EXPECT_FALSE(open);
    EXPECT_EQ(g_windows.destroyed, 1);
    EXPECT_EQ(module.getWindowGUI(), nullptr);
    EXPECT_TRUE(context.guiIdleListeners.empty());
}

// Neither module has been given to init, so openUI and createPanel must also cope without an
// instance.
TEST_F(DorvelWindowTest, NoWindowForOtherUIKindsOrWithoutAWindowLayer) {
    TestModule noWindow;
    noWindow.setUIKindTo(Dorvel::uiNone);
    noWindow.openUI(nullptr);
    EXPECT_EQ(g_windows.made, 0);
    EXPECT_EQ(noWindow.getWindowGUI(), nullptr);

    setModuleWindowFactory({});
    TestModule headless;
    headless.openUI(nullptr);
    EXPECT_EQ(headless.getWindowGUI(), nullptr);
    EXPECT_EQ(headless.createPanel(nullptr), nullptr);
}

// The inner scope destroys the module while the context lives on. A listener left in the context's
// list would then be a dangling pointer.
TEST_F(DorvelWindowTest, DestroyingAModuleDestroysItsWindow) {
    {
        TestModule module;
        ASSERT_TRUE(module.init(&context, &settings));
        module.openUI(nullptr);
    }
    EXPECT_EQ(g_windows.destroyed, 1);
    EXPECT_TRUE(context.guiIdleListeners.empty());
}

TEST(LinkInfoTest, EqualOnlyWhenAllFourFieldsAre) {
    const LinkInfo base{"UID_1", 2, "UID_3", 4};
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators of macro arguments.
    EXPECT_EQ(base, (LinkInfo{"UID_1", 2, "UID_3", 4}));
    // Each comparison changes a single field to a 9 that occurs nowhere in base, so an operator
    // that skipped that field would be caught.
    EXPECT_FALSE(base == (LinkInfo{"UID_9", 2, "UID_3", 4}));
    EXPECT_FALSE(base == (LinkInfo{"UID_1", 9, "UID_3", 4}));
    EXPECT_FALSE(base == (LinkInfo{"UID_1", 2, "UID_9", 4}));
    EXPECT_FALSE(base == (LinkInfo{"UID_1", 2, "UID_3", 9}));
}

}  // namespace
}  // namespace quorel::test
