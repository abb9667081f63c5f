// Module presets: the list, its mirror in "Preset Number", dynamic and static presets, recall,
// copying, resetting, removing and reordering.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModuleFaceSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// These tests take a module's preset list through adding, recalling, copying, resetting,
// reordering and removing, and check the parameter values, the stored entries and the "Preset
// Number" choices after each step. SetUp gives the module a double, an integer and a text
// parameter, whose start values 0.5, 3 and "first" recur in the expectations. Most recalls go
// through choose(), which sets "Preset Number" and fires its update. The state that links the
// steps is the active index: it is -1 until a recall, and edits made while a dynamic preset is
// active are stored into that preset before another one takes over.
class DorvelPresetsTest : public ::testing::Test {
protected:
    // Declared before the module, so it is constructed first and destroyed last.
    ScopedPreferences prefs;
    FaceModule module;
    // These four point to parameters of the module and are not freed by the tests. Each is usable
    // only while the module still has that parameter.
    Parameter* level = nullptr;
    Parameter* steps = nullptr;
    Parameter* label = nullptr;
    Parameter* presetNumber = nullptr;

    void SetUp() override {
        level = module.addDouble(0, 0.5);
        steps = module.addInt(1, 3, 0, 10);
        label = module.addText(2, "first");
        presetNumber = module.getParameter(Dorvel::idPresetNumber);
    }

    // What a user's choice in the preset menu does.
    void choose(int32_t index) {
        // The value is set before the update is fired, so whatever reacts to the update reads the
        // new index.
        module.setParameterValue(presetNumber, index);
        module.fireParameterUpdate(presetNumber, true);
    }

    std::vector<std::string> names() {
        std::vector<std::string> list;
        module.getPresetNames(list);
        return list;
    }

    static bool listedIn(const std::vector<Parameter*>& list, const Parameter* parameter) {
        return std::find(list.begin(), list.end(), parameter) != list.end();
    }
};

TEST_F(DorvelPresetsTest, NewPresetsAreNumberedAndMirroredInPresetNumber) {
    // The return value is the new number of presets. The first argument makes the preset static,
    // which shows as readonly.
    EXPECT_EQ(module.addPreset(false, true), 1u);
    EXPECT_EQ(module.addPreset(false, true), 2u);
    EXPECT_EQ(module.addPreset(true, false), 3u);
    const std::vector<std::string> expected = {"Preset 1", "Preset 2", "Preset 3"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(presetNumber->getChoices(), expected);
    // Choices are zero-based indices, so three presets give a maximum of 2.
    EXPECT_EQ(presetNumber->getHardMax(), 2.0);
    // Adding a preset does not select it. Nothing is active until one is recalled.
    EXPECT_EQ(module.active(), -1);
    EXPECT_TRUE(module.getPresets()[2]->readonly);
    EXPECT_FALSE(module.getPresets()[0]->readonly);

    // The snapshot holds module parameters, "Use fades" and "Mode" only.
    std::vector<int32_t> ids;
    for (const auto& entry : module.getPresets()[0]->values) ids.push_back(entry.first);
    // Comparing the whole list also proves that no other standard parameter slipped into the
    // snapshot.
    EXPECT_EQ(ids, (std::vector<int32_t>{Dorvel::idUseFades, Dorvel::idMode, 0, 1, 2}));
    EXPECT_EQ(module.getPresets()[0]->values.at(0).doubleValue, 0.5);
    EXPECT_EQ(module.getPresets()[0]->values.at(2).textValue, "first");

    module.renamePreset(1, "Bright");
    EXPECT_EQ(presetNumber->getChoices()[1], "Bright");
    // Index 3 is one past the last of three presets, so the rename is ignored.
    module.renamePreset(3, "nowhere");
    EXPECT_EQ(names()[1], "Bright");
}

TEST_F(DorvelPresetsTest, TheFirstPresetMakesPresetNumberVisibleAndTheLastOneHidesItAgain) {
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_NE(pool, nullptr);
    // Registered while there is no preset yet, so the pool has to follow the parameter both when
    // it appears and when it goes.
    pool->registerSource(&module);
    std::vector<Parameter*> listed;
    module.collectParameters(listed);
    EXPECT_FALSE(listedIn(listed, presetNumber));
    EXPECT_FALSE(pool->isRegistered(presetNumber));

    module.addPreset(false, true);
    // Emptied first, so that a hit can only come from this second collection.
    listed.clear();
    module.collectParameters(listed);
    EXPECT_TRUE(listedIn(listed, presetNumber));
    std::vector<Parameter*> host;
    module.collectParametersForHost(host);
    EXPECT_TRUE(listedIn(host, presetNumber));
    EXPECT_TRUE(pool->isRegistered(presetNumber));

    module.addPreset(false, true);
    // removePreset returns how many presets remain. One is left here, so "Preset Number" has to
    // stay listed until the next removal.
    EXPECT_EQ(module.removePreset(0), 1u);
    EXPECT_TRUE(presetNumber->isListed());
    EXPECT_EQ(module.removePreset(0), 0u);
    EXPECT_FALSE(presetNumber->isListed());
    EXPECT_FALSE(presetNumber->isHostListed());
    EXPECT_FALSE(pool->isRegistered(presetNumber));
    EXPECT_TRUE(presetNumber->getChoices().empty());
    EXPECT_EQ(module.active(), -1);
    // The pool was given the module's address, which must be withdrawn before the fixture destroys
    // the module.
    pool->unregisterSource(&module);
}

TEST_F(DorvelPresetsTest, TheFirstPresetTakesTheModuleAttributesAndCustomState) {
    module.setAttribute("colour", "blue");
    module.addPreset(false, true);
    EXPECT_EQ(module.customSaves, 1);
    EXPECT_EQ(module.getPresets()[0]->attributes.at("colour"), "blue");
    // Only the first preset takes over attributes and custom state. The second one starts without
    // attributes and triggers no further custom save.
    module.addPreset(false, true);
    EXPECT_EQ(module.customSaves, 1);
    EXPECT_TRUE(module.getPresets()[1]->attributes.empty());

    // A fresh module is needed, since only a first preset could take the state at all. With false
    // as second argument even that one leaves it alone.
    FaceModule bare;
    bare.setAttribute("colour", "red");
    bare.addPreset(false, false);
    EXPECT_EQ(bare.customSaves, 0);
    EXPECT_TRUE(bare.getPresets()[0]->attributes.empty());
}

TEST_F(DorvelPresetsTest, ADynamicPresetKeepsEditsAcrossRecallsAndAStaticOneLosesThem) {
    // All three snapshots are taken before any edit, so each holds 0.5 and "first".
    module.addPreset(false, true);  // 0: dynamic
    module.addPreset(true, true);   // 1: static
    module.addPreset(false, true);  // 2: dynamic
    choose(0);
    EXPECT_EQ(module.active(), 0);

    module.setParameterValue(level, 0.9);
    module.setParameterValue(label, std::string("edited"));
    module.setAttribute("note", "x");
    // Leaving dynamic preset 0 writes 0.9, "edited" and the note into it, and only then are the
    // values of preset 2 loaded. Without that first step the return to 0 below would show 0.5.
    choose(2);
    EXPECT_EQ(doubleOf(level), 0.5);
    EXPECT_EQ(label->getStringValue(), "first");
    EXPECT_FALSE(module.hasAttribute("note"));  // the attributes are the recalled preset's
    choose(0);
    EXPECT_EQ(doubleOf(level), 0.9);
    EXPECT_EQ(label->getStringValue(), "edited");
    EXPECT_EQ(module.getAttribute("note"), "x");

    choose(1);
    EXPECT_EQ(doubleOf(level), 0.5);
    // Preset 1 is static, so this edit is not stored when preset 2 is chosen, and coming back
    // gives 0.5 again.
    module.setParameterValue(level, 0.1);
    choose(2);
    choose(1);
    EXPECT_EQ(doubleOf(level), 0.5);
}

TEST_F(DorvelPresetsTest, RecallRestoresModeAndFadesButNoOtherStandardParameter) {
    // Both presets are taken before the changes, so preset 1 keeps the initial mode and fades for
    // the comparison.
    module.addPreset(false, true);
    module.addPreset(false, true);
    choose(0);
    Parameter* mode = module.getParameter(Dorvel::idMode);
    Parameter* fades = module.getParameter(Dorvel::idUseFades);
    module.setParameterValue(mode, int32_t{1});
    module.fireParameterUpdate(mode, true);
    module.setParameterValue(fades, false);
    module.fireParameterUpdate(fades, true);
    Parameter* columns = module.getParameter(Dorvel::idNumColumns);
    // No update is fired for the columns or the open flag, because the checks below read the
    // parameters themselves.
    module.setParameterValue(columns, 4.0);
    Parameter* openUI = module.getParameter(Dorvel::idOpenUI);
    module.setParameterValue(openUI, true);

    // Muting and disabled fades go into preset 0 on leaving it, and preset 1 brings back
    // processing with fades. Columns and the open flag have no entry in a snapshot, so the recall
    // cannot touch them.
    choose(1);
    EXPECT_EQ(module.getMode(), Dorvel::modeProcessing);
    EXPECT_TRUE(module.usesFades());
    EXPECT_EQ(doubleOf(columns), 4.0);
    EXPECT_TRUE(boolOf(openUI));
    choose(0);
    EXPECT_EQ(module.getMode(), Dorvel::modeMute);
    EXPECT_FALSE(module.usesFades());
}

TEST_F(DorvelPresetsTest, RecallAppliesUserSettingsAndRefreshesTheWindow) {
    module.addPreset(false, true);
    module.addPreset(false, true);
    choose(0);
    // Fatal on refusal, because the later expectation of 0.8 depends on this limit being accepted.
    ASSERT_TRUE(level->setUserMax(0.8));
    level->setLockedForRandom(true);
    level->setMutationFactor(0.3);
    choose(1);
    EXPECT_EQ(level->getUserMax(), 1.0);
    EXPECT_FALSE(level->isLockedForRandom());
    EXPECT_EQ(level->getMutationFactor(), 0.1);

    // Attached only now, so the marks it records come from the next recall and not from earlier
    // ones.
    RecordingWindow& window = module.attachWindow();
    choose(0);
    EXPECT_EQ(level->getUserMax(), 0.8);
    EXPECT_TRUE(level->isLockedForRandom());
    EXPECT_EQ(level->getMutationFactor(), 0.3);
    // Every module parameter must be marked, including the two whose values did not change.
    // Repeated marks are allowed.
    for (int32_t id : {0, 1, 2}) EXPECT_NE(std::count(window.marked.begin(), window.marked.end(), id), 0) << id;

    // Entries for parameters the module does not have (an older file) are skipped.
    module.getPresets()[1]->values[42] = ParameterBasic{};
    choose(1);
    EXPECT_EQ(module.active(), 1);
    EXPECT_EQ(module.getParameter(42), nullptr);
}

TEST_F(DorvelPresetsTest, RemovingTheActivePresetRecallsTheOneThatTookItsPlace) {
    for (int i = 0; i < 3; ++i) {
        // Each preset stores the level current when it is added, giving 0.1, 0.2 and 0.3 at
        // indices 0, 1 and 2. No preset is active yet, so changing the level does not alter the
        // earlier ones.
        module.setParameterValue(level, 0.1 * (i + 1));
        module.addPreset(false, true);
    }
    choose(1);
    EXPECT_DOUBLE_EQ(doubleOf(level), 0.2);
    // The preset with 0.3 moves from index 2 to 1. The active index stays 1, but it now means
    // another preset, so that one has to be recalled.
    EXPECT_EQ(module.removePreset(1), 2u);
    EXPECT_EQ(module.active(), 1);
    // A tolerant comparison, since 0.1 * 3 is not exactly the double written as 0.3.
    EXPECT_DOUBLE_EQ(doubleOf(level), 0.3);
    EXPECT_EQ(intOf(presetNumber), 1);

    // The active last one: the new last one follows.
    EXPECT_EQ(module.removePreset(1), 1u);
    EXPECT_EQ(module.active(), 0);
    EXPECT_DOUBLE_EQ(doubleOf(level), 0.1);
    EXPECT_EQ(presetNumber->getChoices(), std::vector<std::string>{"Preset 1"});
}

TEST_F(DorvelPresetsTest, RemovingAnEarlierPresetKeepsTheActiveOneAndItsNumber) {
    for (int i = 0; i < 3; ++i) {
        module.setParameterValue(level, 0.1 * (i + 1));
        module.addPreset(false, true);
    }
    choose(2);
    module.setParameterValue(level, 0.75);
    // The active preset moves from index 2 to 1. Its unsaved 0.75 must survive, while loading the
    // stored snapshot would bring back 0.3.
    EXPECT_EQ(module.removePreset(0), 2u);
    EXPECT_EQ(module.active(), 1);
    EXPECT_EQ(doubleOf(level), 0.75);
    // "Preset Number" names the same preset as before, so a save and reload recalls it.
    EXPECT_EQ(intOf(presetNumber), 1);
    // Leaving and returning proves that the edit was stored at the shifted index. Storing it under
    // the old index would lose it.
    choose(0);
    choose(1);
    EXPECT_EQ(doubleOf(level), 0.75);
    // There is no index 5, so the count comes back unchanged.
    EXPECT_EQ(module.removePreset(5), 2u);
}

TEST_F(DorvelPresetsTest, ReorderingRecallsThePresetNowAtTheSelectedPositionWithoutStoringIntoIt) {
    for (int i = 0; i < 3; ++i) {
        module.setParameterValue(level, 0.1 * (i + 1));
        module.addPreset(false, true);
    }
    module.renamePreset(0, "A");
    module.renamePreset(1, "B");
    module.renamePreset(2, "C");
    choose(1);
    module.setParameterValue(level, 0.66);  // an edit of B
    RecordingWindow& window = module.attachWindow();

    // Position i receives the preset that was at order[i], so {2, 0, 1} turns A, B, C into C, A,
    // B. The static flags are keyed by the old index: 0 is A, which ends up readonly at position
    // 1.
    module.reorderPresets({2, 0, 1}, {{0, true}, {1, false}, {2, false}});
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(presetNumber->getChoices(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_TRUE(module.getPresets()[1]->readonly);
    EXPECT_EQ(window.presetListRefreshes, 1);
    // Position 1 now holds A, whose values are current; B kept the edit stored before the reorder.
    EXPECT_EQ(module.active(), 1);
    EXPECT_DOUBLE_EQ(doubleOf(level), 0.1);
    // Had the edit been stored after the move, it would have gone to the preset now at the active
    // position, and A would hold 0.66.
    EXPECT_DOUBLE_EQ(module.getPresets()[1]->values.at(0).doubleValue, 0.1);
    EXPECT_DOUBLE_EQ(module.getPresets()[2]->values.at(0).doubleValue, 0.66);
}

TEST_F(DorvelPresetsTest, AnOrderThatIsNoPermutationIsRefused) {
    module.addPreset(false, true);
    module.addPreset(false, true);
    LogCapture capture;
    // The four orders are in turn too short, a repeated index, an index out of range, and too
    // long. Each must log exactly one error and leave the list as it was.
    for (const std::vector<size_t>& order :
         {std::vector<size_t>{0}, std::vector<size_t>{0, 0}, std::vector<size_t>{0, 2}, std::vector<size_t>{0, 1, 1}}) {
        module.reorderPresets(order, {});
        EXPECT_EQ(names(), (std::vector<std::string>{"Preset 1", "Preset 2"}));
    }
    EXPECT_EQ(capture.texts("E:").size(), 4u);
}

TEST_F(DorvelPresetsTest, CopyingFromADynamicPresetTakesItsEntriesAndFromAStaticOneTheModuleState) {
    // The levels stored are 0.5 in dynamic preset 0, 0.2 in static preset 1 and 0.3 in dynamic
    // preset 2.
    module.addPreset(false, true);
    module.setParameterValue(level, 0.2);
    module.addPreset(true, true);
    module.setParameterValue(level, 0.3);
    module.addPreset(false, true);
    module.setPresetAttribute(0, "from", "zero");

    // The source index comes first, then the destination. Attributes are copied along with the
    // values.
    module.copyPreset(0, 2);
    EXPECT_EQ(module.getPresets()[2]->values.at(0).doubleValue, 0.5);
    EXPECT_EQ(module.getPresets()[2]->attributes.at("from"), "zero");

    module.setParameterValue(level, 0.9);
    // The static source hands over what the module holds now, 0.9, and keeps its own 0.2.
    module.copyPreset(1, 2);
    EXPECT_EQ(module.getPresets()[2]->values.at(0).doubleValue, 0.9);
    EXPECT_EQ(module.getPresets()[1]->values.at(0).doubleValue, 0.2);

    // Copying out of the active dynamic preset stores the current values into it first.
    choose(0);
    module.setParameterValue(level, 0.4);
    // The edit of 0.4 reaches preset 0 before the copy reads it. Being static does not protect
    // preset 1 from being a destination.
    module.copyPreset(0, 1);
    EXPECT_EQ(module.getPresets()[0]->values.at(0).doubleValue, 0.4);
    EXPECT_EQ(module.getPresets()[1]->values.at(0).doubleValue, 0.4);
    // A missing source or destination index only has to be tolerated, so nothing is checked
    // afterwards.
    module.copyPreset(0, 9);
    module.copyPreset(9, 0);
}

TEST_F(DorvelPresetsTest, ResettingAPresetReturnsItToTheParameterDefaults) {
    // Everything is changed before the preset is added, so the snapshot holds non-default values
    // throughout and each reset field is a visible change.
    ASSERT_TRUE(level->setUserMax(0.8));
    level->setMutationFactor(0.7);
    level->setLockedForRandom(true);
    module.setParameterValue(level, 0.6);
    module.setParameterValue(steps, int32_t{9});
    module.addPreset(false, true);
    module.setPresetAttribute(0, "a", "b");
    // An entry that belongs to no parameter has no default to return to. The 7.0 makes it
    // noticeable if the reset overwrites it.
    module.getPresets()[0]->values[42] = ParameterBasic{};
    module.getPresets()[0]->values.at(42).doubleValue = 7.0;

    module.resetPreset(0);
    const ModulePreset& preset = *module.getPresets()[0];
    const ParameterBasic& reset = preset.values.at(0);
    EXPECT_EQ(reset.doubleValue, 0.5);  // the default text of the parameter
    EXPECT_EQ(reset.userMin, 0.0);
    EXPECT_EQ(reset.userMax, 1.0);
    EXPECT_EQ(reset.mutationFactor, 0.1);
    EXPECT_EQ(reset.lockedForRandom, 0);
    EXPECT_EQ(preset.values.at(1).intValue, 3);
    EXPECT_EQ(preset.values.at(2).textValue, "first");
    EXPECT_EQ(preset.values.at(42).doubleValue, 7.0);  // no such parameter: left alone
    EXPECT_TRUE(preset.attributes.empty());
    module.resetPreset(1);
}

TEST_F(DorvelPresetsTest, PresetParametersFromAFileSetValuesAndRaiseUserRangeFlags) {
    module.addPreset(false, true);
    module.addPreset(false, true);
    // The parameter converts the text to a value. The range flags follow from comparing with its
    // limits 0 and 1: a minimum of 0.1 differs and raises its flag, a maximum of 1.0 equals the
    // limit and does not.
    module.setPresetParameter(1, 0, level, "0.25", true, 0.1, 1.0, 0.4);
    const ParameterBasic& entry = module.getPresets()[1]->values.at(0);
    EXPECT_EQ(entry.doubleValue, 0.25);
    EXPECT_EQ(entry.userMin, 0.1);
    EXPECT_EQ(entry.hasUserMin, 1);
    EXPECT_EQ(entry.userMax, 1.0);
    EXPECT_EQ(entry.hasUserMax, 0);
    EXPECT_EQ(entry.lockedForRandom, 1);
    EXPECT_EQ(entry.mutationFactor, 0.4);

    // Without a parameter only the settings are stored; ids without an entry change nothing.
    module.setPresetParameter(0, 0, nullptr, "0.75", false, 0.2, 0.9, 0.2);
    EXPECT_EQ(module.getPresets()[0]->values.at(0).doubleValue, 0.5);
    EXPECT_EQ(module.getPresets()[0]->values.at(0).userMin, 0.2);
    module.setPresetParameter(0, 42, level, "0.75", false, 0.2, 0.9, 0.2);
    EXPECT_EQ(module.getPresets()[0]->values.count(42), 0u);
    module.setPresetParameter(7, 0, level, "0.75", false, 0.2, 0.9, 0.2);

    // This reaches every preset at once but changes settings only: 2 and 8 lie inside the range 0
    // to 10 and raise both flags, and the value 3 stays.
    module.setParameterSettingsInPresets(1, true, 2.0, 8.0, 0.5);
    for (ModulePreset* preset : module.getPresets()) {
        const ParameterBasic& settings = preset->values.at(1);
        EXPECT_EQ(settings.userMin, 2.0);
        EXPECT_EQ(settings.userMax, 8.0);
        EXPECT_EQ(settings.hasUserMin, 1);
        EXPECT_EQ(settings.hasUserMax, 1);
        EXPECT_EQ(settings.lockedForRandom, 1);
        EXPECT_EQ(settings.mutationFactor, 0.5);
        EXPECT_EQ(settings.intValue, 3);
    }
}

TEST_F(DorvelPresetsTest, OperationsOnMissingIndicesChangeNothing) {
    module.addPreset(false, true);
    choose(0);
    // An unsaved edit, used as a detector: if a refused recall reloaded preset 0, the level would
    // fall back to 0.5.
    module.setParameterValue(level, 0.7);
    module.recallPreset(1);
    module.recallPreset(-1);
    module.renamePreset(1, "x");
    module.setPresetAttribute(1, "a", "b");
    EXPECT_EQ(module.active(), 0);
    EXPECT_EQ(doubleOf(level), 0.7);
    EXPECT_EQ(names(), std::vector<std::string>{"Preset 1"});
    EXPECT_TRUE(module.getPresets()[0]->attributes.empty());
}

// A module without the presets capability may still be handed a preset file. Before anything
// collected its parameters, its first preset's question to the pool does, and that deletes
// "Preset Number", which it lacks: the preset must be added without touching it.
TEST_F(DorvelPresetsTest, AModuleWithoutPresetsTakesPresetsAndDropsPresetNumberAtTheFirst) {
    ASSERT_NE(ParameterPool::instance(), nullptr);
    FaceModule bare;
    // Only the presets bit is taken out, so the module otherwise keeps its default capabilities.
    bare.setFlagsTo(Dorvel::defaultFlags & ~Dorvel::flagPresets);
    Parameter* value = bare.addDouble(0, 0.25);
    EXPECT_EQ(bare.addPreset(false, false), 1u);
    EXPECT_EQ(bare.getParameter(Dorvel::idPresetNumber), nullptr);
    // The second preset is added when "Preset Number" is already gone, so mirroring the names has
    // to cope with the absent parameter.
    EXPECT_EQ(bare.addPreset(true, true), 2u);

    bare.setParameterValue(value, 0.75);
    // Recalled directly, because choose() works through "Preset Number", which this module no
    // longer has.
    bare.recallPreset(0);
    EXPECT_EQ(doubleOf(value), 0.25);
    // Two presets exist, so index 2 is out of range and preset 0 stays active.
    bare.recallPreset(2);
    EXPECT_EQ(bare.active(), 0);
    EXPECT_EQ(bare.removePreset(0), 1u);
    EXPECT_EQ(bare.removePreset(0), 0u);
}

TEST_F(DorvelPresetsTest, ClearingPresetsEmptiesTheListAndTheChoices) {
    module.addPreset(false, true);
    module.addPreset(false, true);
    // One preset is made active first, so that clearing has an active index to reset to -1.
    choose(1);
    module.clearPresets();
    EXPECT_TRUE(module.getPresets().empty());
    EXPECT_TRUE(presetNumber->getChoices().empty());
    EXPECT_EQ(module.active(), -1);
    EXPECT_EQ(module.addPreset(false, true), 1u);
    // Numbering starts over after clearing and does not continue at 3.
    EXPECT_EQ(names(), std::vector<std::string>{"Preset 1"});
}

TEST_F(DorvelPresetsTest, SavingStoresTheCurrentValuesIntoTheActiveDynamicPreset) {
    module.addPreset(false, true);
    choose(0);
    module.setParameterValue(level, 0.8);
    // Saving must store the edit first, otherwise the preset would still hold 0.5 while the module
    // shows 0.8.
    module.prepareSave();
    EXPECT_EQ(module.getPresets()[0]->values.at(0).doubleValue, 0.8);
    // Adding the first preset already caused one custom save and prepareSave adds at least one
    // more, hence the lower bound.
    EXPECT_GE(module.customSaves, 2);
    module.completeLoad();
    EXPECT_EQ(module.customLoads, 1);
}

}  // namespace
}  // namespace quorel::test
