// The parameter properties, locked parameters and polyphonic adapter dialogs on modules of a
// loaded patch and on a module with parameters of every kind they sort out.

#include <wx/listctrl.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/ModulePreset.h"
#include "groups/PolyphonicDorvel.h"
#include "gui/prefs/LockedParametersDialog.h"
#include "gui/prefs/ParameterPropertiesDialog.h"
#include "gui/prefs/PolyphonyConfigDialog.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "tests/gui/prefs/ParamDialogsSupport.h"

namespace quorel::test {
namespace {

// Doubles "P0" .. "P6" (0 .. 10, step 0.5), a gain in decibels on each of the two gain curves,
// and what the dialogs leave out: a text, an unnamed one, a media-pool shortcut, a standard one.
class KindsModule : public Dorvel {
public:
    // The ids decide what each dialog shows. The properties dialog lists 0 to 8; the
    // locked-parameters dialog also takes the unnamed 10. Neither shows 9, 11 or the negative id.
    KindsModule() {
        typeId = "com.test.Kinds";
        typeName = "Kinds";
        NamedObject::setName("Kinds");
        for (int32_t id = 0; id <= 6; ++id)
            parameters.emplace(id, new Parameter(this, id, "P" + std::to_string(id), 1, true, 5.0, 0.0, 10.0, 0.5, "", 2,
                                                 Parameter::curveLinear, ""));
        // Both gains reach 4.0, about +12 dB (20 * log10(4) = 12.04). That lies above the +10 dB
        // the cubic curve accepts and far below the +100 dB of the decibel curve, so the two
        // curves meet different limits in the decibel test.
        parameters.emplace(7, new Parameter(this, 7, "Volume", 1, true, 1.0, 0.0, 4.0, 0.01, "", 2,
                                            Parameter::curveCubicGain, ""));
        parameters.emplace(8, new Parameter(this, 8, "Level", 1, true, 1.0, 0.0, 4.0, 0.01, "", 2,
                                            Parameter::curveDecibel, ""));
        parameters.emplace(9, new Parameter(this, 9, "Text", std::string("x"), 4, true, "", 0));
        parameters.emplace(10, new Parameter(this, 10, "", 1, true, 0.0, 0.0, 1.0, 0.1, "", 2, 0, ""));
        parameters.emplace(11, new Parameter(this, 11, "Shortcut", 8, true, 0.0, 0.0, 1.0, 0.1, "", 2, 0, ""));
        parameters.emplace(-30, new Parameter(this, -30, "Standard", 1, true, 0.0, 0.0, 1.0, 0.1, "", 2, 0, ""));
    }
    void process() override {}
};

// Tests of exact lists and numbers use the hand-made kinds module, whose ids and ranges are known.
// Tests of saving, reloading and groups use the modules of the loaded patch.
class ParameterDialogsTest : public ParamDialogsTest {
protected:
    void SetUp() override {
        ParamDialogsTest::SetUp();
        // The skip in the base class leaves just the base's SetUp; without this check the code
        // below would run with no patch built.
        if (IsSkipped()) return;
        // Added after the base has saved and reloaded the patch, so this very object is the one in
        // the root group. A test that calls saveAndReload() again must look its modules up anew
        // and leave this pointer alone.
        kinds = new KindsModule;
        kinds->init(instance.get(), instance->getDSPInfo());
        root().addDorvel(kinds);
    }
    Parameter* p(int32_t id) { return kinds->getParameter(id); }
    // Reads through the double overload of getValue; a parameter that writes nothing yields 0.0.
    static double value(Parameter* parameter) {
        double v = 0.0;
        parameter->getValue(v);
        return v;
    }
    // Takes the bounds and the percentage as text, as the dialog's fields hold them. All four
    // fields go in together, so a call that names just the bounds also passes 10 % and "not
    // locked".
    properties::Applied apply(Parameter* parameter, const std::string& min, const std::string& max,
                              const std::string& percent = "10", bool locked = false, bool allPresets = false) {
        return properties::apply(*kinds, *parameter, properties::Fields{min, max, percent, locked}, allPresets);
    }
    static void select(wxListCtrl* list, long row, bool on) {
        // The last argument limits the change to the selected bit, and the pump lets the dialog
        // handle the selection before the caller looks at its fields and buttons.
        list->SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        pump();
    }

    TestFrame frame{wxSize(300, 200), "main"};
    KindsModule* kinds = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Parameter properties

TEST_F(ParameterDialogsTest, PropertiesListOnlyNamedNumberParameters) {
    std::vector<Parameter*> listed;
    properties::listedParameters(*kinds, listed);
    std::vector<std::string> names;
    for (Parameter* parameter : listed) names.push_back(parameter->getName());
    // Compared as a whole vector, so the order counts too: it follows the ids, which puts "Volume"
    // (7) before "Level" (8).
    EXPECT_EQ(names, (std::vector<std::string>{"P0", "P1", "P2", "P3", "P4", "P5", "P6", "Volume", "Level"}));
}

TEST_F(ParameterDialogsTest, UserRangeIsSwappedClampedAndRefusedPastTheOtherBound) {
    // The range before Apply, the two texts typed, the range afterwards and the texts Apply hands
    // back for the fields.
    struct Case {
        double userMin, userMax;
        std::string min, max;
        double resultMin, resultMax;
        std::string shownMin, shownMax;
    };
    // The minimum is handled before the maximum. In the second case 5 meets the old maximum 1 and
    // is refused, then 8 is taken, which leaves 0 .. 8 while the field still shows the typed 5.0.
    // Whole numbers are shown with one decimal place, others with six.
    const Case cases[] = {
        {0, 10, "8", "2", 2, 8, "2.0", "8.0"},          // swapped
        {0, 1, "5", "8", 0, 8, "5.0", "8.0"},           // 5 is above the current maximum: refused
        {0, 10, "-4", "12", 0, 10, "0.0", "10.0"},      // clamped to the hard range
        {2, 8, "abc", "7,5", 2, 7.5, "2.0", "7.500000"}, // no number: the current bound; a decimal comma
    };
    for (const Case& c : cases) {
        Parameter* parameter = p(0);
        // All cases share P0. Opening the range to its full 0 .. 10 first lets each case set its
        // own bounds from the same state, whatever the case before left behind.
        parameter->setUserMin(0);
        parameter->setUserMax(10);
        parameter->setUserMin(c.userMin);
        parameter->setUserMax(c.userMax);
        const properties::Applied applied = apply(parameter, c.min, c.max);
        EXPECT_EQ(parameter->getUserMin(), c.resultMin) << c.min << " " << c.max;
        EXPECT_EQ(parameter->getUserMax(), c.resultMax) << c.min << " " << c.max;
        EXPECT_EQ(applied.shownMinimum, c.shownMin);
        EXPECT_EQ(applied.shownMaximum, c.shownMax);
    }
    // The refused minimum is taken by a second Apply.
    apply(p(0), "5", "8");
    // The last case left the maximum at 7.5, so 5 is now below it and is accepted; in the second
    // case it had met a maximum of 1.
    EXPECT_EQ(p(0)->getUserMin(), 5.0);
    // The value moves into the new range.
    EXPECT_GE(value(p(0)), 5.0);
    EXPECT_LE(value(p(0)), 8.0);
}

// Percentages become factors between 0 and 1 (12.5 gives 0.125), and decibels become gains by
// 10^(dB / 20). The parameter stores the factor and the gain; the fields show the percentage and
// the decibels.
TEST_F(ParameterDialogsTest, MutationPercentIsClampedAndDecibelFieldsConverted) {
    struct Case {
        std::string percent;
        double factor;
        std::string shown;
    };
    p(1)->setMutationFactor(0.25);
    // The cases build on each other, so their order matters: text that is no usable number keeps
    // the current factor. "abc" therefore gives the 0.0 left by "-3", and "nan" the 0.125 left by
    // "12.5".
    for (const Case& c : {Case{"150", 1.0, "100.0"}, Case{"-3", 0.0, "0.0"}, Case{"abc", 0.0, "0.0"},
                          Case{"12.5", 0.125, "12.500000"}, Case{"nan", 0.125, "12.500000"}}) {
        const properties::Applied applied = apply(p(1), "0", "10", c.percent);
        EXPECT_DOUBLE_EQ(p(1)->getMutationFactor(), c.factor) << c.percent;
        EXPECT_EQ(applied.shownPercent, c.shown) << c.percent;
    }
    p(1)->setMutationFactor(0.25);
    // Starting from 0.25 shows that "abc" keeps the factor; in the loop above the kept value
    // happened to be 0.
    EXPECT_EQ(apply(p(1), "0", "10", "abc").shownPercent, "25.0");

    // Cubic gain: above +10 dB is not taken; 6 dB is the gain 10^0.3; a gain of 0 shows -99999.0.
    Parameter* volume = p(7);
    const double before = volume->getUserMax();
    // 12 dB is a gain of about 3.98, still under the hard maximum of 4.0, so it is the curve's +10
    // dB limit that refuses it and not the clamp. An accepted value would differ from the old
    // maximum.
    apply(volume, "-99999", "12");
    EXPECT_EQ(volume->getUserMax(), before);
    // The field reads the decibels as typed, not the six places of the gain's rounding.
    EXPECT_EQ(apply(volume, "-99999", "6").shownMaximum, "6.0");
    // 10^(6 / 20), about 1.995. The stored gain is exact to double precision, although the field
    // shows a plain 6.0.
    EXPECT_DOUBLE_EQ(volume->getUserMax(), std::pow(10.0, 0.3));
    EXPECT_EQ(properties::fieldText(*volume, 0.0), "-99999.0");
    // The decibel curve takes up to +100 dB, clamped to the hard maximum.
    apply(p(8), "-20", "50");
    // -20 dB is 10^(-20 / 20) = 0.1. The 50 dB typed as maximum would be a gain of about 316, so
    // the hard maximum 4.0 is stored.
    EXPECT_DOUBLE_EQ(p(8)->getUserMin(), 0.1);
    EXPECT_EQ(p(8)->getUserMax(), 4.0);
}

TEST_F(ParameterDialogsTest, ResetAndAllPresets) {
    // Three presets, two of which hold P2.
    for (int i = 0; i < 3; ++i) kinds->addPreset(false, true);
    // Taken out by hand, to see that applying to all presets changes the entries that exist and
    // adds none.
    kinds->getPresets()[1]->values.erase(2);
    apply(p(2), "1", "4", "50", true, true);
    EXPECT_TRUE(p(2)->isLockedForRandom());
    // The presets at 0 and 2 still hold the id. They store the lock as the number 1 and the 50 %
    // as the factor 0.5.
    for (size_t i : {0u, 2u}) {
        const ParameterBasic& basic = kinds->getPresets()[i]->values.at(2);
        EXPECT_EQ(basic.userMin, 1.0);
        EXPECT_EQ(basic.userMax, 4.0);
        EXPECT_EQ(basic.lockedForRandom, 1);
        EXPECT_DOUBLE_EQ(basic.mutationFactor, 0.5);
    }
    // Still absent after the Apply: a preset without the parameter stays without it.
    EXPECT_EQ(kinds->getPresets()[1]->values.count(2), 0u);

    // Reset on the module only: hard range, 10 %, unlocked; the presets keep what they hold.
    const properties::Applied reset = properties::reset(*kinds, *p(2), false);
    // Back to the hard range 0 .. 10, not to the user range in force before the Apply.
    EXPECT_EQ(p(2)->getUserMin(), 0.0);
    EXPECT_EQ(p(2)->getUserMax(), 10.0);
    EXPECT_DOUBLE_EQ(p(2)->getMutationFactor(), 0.1);
    EXPECT_FALSE(p(2)->isLockedForRandom());
    EXPECT_EQ(reset.shownPercent, "10.0");
    EXPECT_EQ(kinds->getPresets()[0]->values.at(2).userMin, 1.0);

    // Recalling a preset brings the applied settings back.
    kinds->recallPreset(2);
    // Range, lock and factor all come from the preset and replace what the reset wrote. They are
    // still there because the reset was called with false for the presets.
    EXPECT_EQ(p(2)->getUserMin(), 1.0);
    EXPECT_EQ(p(2)->getUserMax(), 4.0);
    EXPECT_TRUE(p(2)->isLockedForRandom());
    EXPECT_DOUBLE_EQ(p(2)->getMutationFactor(), 0.5);
}

TEST_F(ParameterDialogsTest, PropertiesDialogFollowsTheSelection) {
    ParameterPropertiesDialog dialog(frame.frame(), kinds);
    wxListCtrl* list = dialog.getList();
    // Nine rows for the ids 0 to 8 in order, so in this test a row number is also the parameter's
    // id. The selections below depend on that.
    ASSERT_EQ(list->GetItemCount(), 9);
    EXPECT_GE(dialog.GetPosition().y, 50);
    EXPECT_FALSE(dialog.getMinField()->IsEnabled());
    EXPECT_FALSE(dialog.getButton(ParameterPropertiesDialog::idApply)->IsEnabled());

    // Set before the rows are selected and on P4 alone, so the fields tell which of the two
    // selected rows they were filled from.
    p(4)->setUserMin(1.0);
    p(4)->setLockedForRandom(true);
    select(list, 3, true);
    select(list, 4, true);
    EXPECT_EQ(dialog.getSelection(), (std::vector<long>{3, 4}));
    // The fields follow the row selected last: 1.0 and the ticked lock are P4's, while P3 is still
    // at minimum 0 and unlocked.
    EXPECT_EQ(dialog.getMinField()->GetValue(), "1.0");
    EXPECT_EQ(dialog.getHardMaxLabel()->GetLabel(), "10.0");
    EXPECT_EQ(dialog.getIncrementLabel()->GetLabel(), "0.500000");
    EXPECT_TRUE(dialog.getLockBox()->GetValue());
    EXPECT_TRUE(dialog.getButton(ParameterPropertiesDialog::idApply)->IsEnabled());
    // No presets: the all-presets buttons stay disabled.
    EXPECT_FALSE(dialog.getButton(ParameterPropertiesDialog::idApplyToAllPresets)->IsEnabled());

    // Apply writes the second row's values into both.
    dialog.getMaxField()->ChangeValue("6");
    clickMenu(&dialog, ParameterPropertiesDialog::idApply);
    // Just the maximum was typed. The minimum 1.0 and the lock get to P3 from the fields that P4
    // had filled.
    for (int32_t id : {3, 4}) {
        EXPECT_EQ(p(id)->getUserMin(), 1.0) << id;
        EXPECT_EQ(p(id)->getUserMax(), 6.0) << id;
        EXPECT_TRUE(p(id)->isLockedForRandom()) << id;
    }

    // Shown without a modal loop, for the screenshot; the pump gives the window time to be drawn
    // before it is captured.
    dialog.Show();
    pump(300);
    const wxImage image = captureWindow(&dialog);
    ASSERT_TRUE(image.IsOk());
    saveScreenshot(image, "parameter_properties_dialog", 1);
    dialog.Hide();

    // One of two rows is still selected, so the fields stay enabled. Deselecting the second one
    // puts back the placeholders, "0" in the field and a blank in the label, and disables the
    // field.
    select(list, 3, false);
    EXPECT_TRUE(dialog.getMinField()->IsEnabled());
    select(list, 4, false);
    EXPECT_EQ(dialog.getMinField()->GetValue(), "0");
    EXPECT_EQ(dialog.getHardMinLabel()->GetLabel(), " ");
    EXPECT_FALSE(dialog.getMinField()->IsEnabled());
    EXPECT_TRUE(dialog.getIncrementLabel()->IsEnabled());
}

TEST_F(ParameterDialogsTest, PropertiesDialogOnALoadedModuleAppliesToItsPresets) {
    Dorvel* amp = find("Amp");
    Parameter* amplitude = parameter(amp, "Amplitude");
    // Added before the dialog is made, since the all-presets button is enabled for a module that
    // has a preset.
    amp->addPreset(false, true);
    ParameterPropertiesDialog dialog(frame.frame(), amp);
    wxListCtrl* list = dialog.getList();
    long row = -1;
    // Found by its text, because the row order of a registry module is not fixed by this test as
    // it is for kinds.
    for (long i = 0; i < list->GetItemCount(); ++i)
        if (list->GetItemText(i) == "Amplitude") row = i;
    ASSERT_NE(row, -1);
    select(list, row, true);
    EXPECT_TRUE(dialog.getButton(ParameterPropertiesDialog::idApplyToAllPresets)->IsEnabled());
    const double hardMax = amplitude->getHardMax();
    // fieldText writes the bound in the notation the field expects, decibels on a gain curve. The
    // value goes through text and back, hence the tolerance of 1e-6 in the checks.
    dialog.getMaxField()->ChangeValue(properties::fieldText(*amplitude, hardMax / 2));
    dialog.getMutationField()->ChangeValue("30");
    dialog.getLockBox()->SetValue(true);
    clickMenu(&dialog, ParameterPropertiesDialog::idApplyToAllPresets);
    EXPECT_NEAR(amplitude->getUserMax(), hardMax / 2, 1e-6);
    const ParameterBasic& stored = amp->getPresets()[0]->values.at(amplitude->getId());
    EXPECT_NEAR(stored.userMax, hardMax / 2, 1e-6);
    EXPECT_EQ(stored.lockedForRandom, 1);

    // OK ends with 5100, Cancel with 5101.
    whenModalShown([](wxWindow* shown) { clickButton(shown, wxID_OK); });
    // Ending a modal run hides the dialog without destroying it, so the same object can be run
    // again for Cancel.
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    whenModalShown([](wxWindow* shown) { clickButton(shown, wxID_CANCEL); });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);

    // The saved layout keeps the range, the lock and the mutation factor.
    const std::string uid = amp->getUID();
    saveAndReload();
    // Looked up again by name, because the reloaded patch brings its own modules. hardMax is a
    // plain copy and stays usable.
    Parameter* reloaded = parameter(find("Amp"), "Amplitude");
    EXPECT_NEAR(reloaded->getUserMax(), hardMax / 2, 1e-6);
    EXPECT_TRUE(reloaded->isLockedForRandom());
    EXPECT_DOUBLE_EQ(reloaded->getMutationFactor(), 0.3);
}

// ---------------------------------------------------------------------------------------------
// Locked parameters

std::vector<int32_t> ids(const std::vector<Parameter*>& parameters) {
    std::vector<int32_t> out;
    for (Parameter* parameter : parameters) out.push_back(parameter->getId());
    return out;
}

TEST_F(ParameterDialogsTest, LockedParametersMoveBetweenTreeAndList) {
    p(3)->setLockedForRandom(true);
    LockedParametersDialog dialog(frame.frame(), kinds);
    // The tree takes the unlocked parameters in id order and the list the locked ones. The text,
    // the shortcut and the standard parameter are in neither.
    EXPECT_EQ(ids(dialog.treeParameters()), (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(ids(dialog.listParameters()), (std::vector<int32_t>{3}));
    EXPECT_FALSE(dialog.getButton(LockedParametersDialog::idAdd)->IsEnabled());
    EXPECT_TRUE(dialog.getButton(LockedParametersDialog::idAddAll)->IsEnabled());
    EXPECT_TRUE(dialog.getButton(LockedParametersDialog::idRemoveAll)->IsEnabled());

    // Ids 5 and 2 selected: the list takes 2, then 5.
    wxTreeCtrl* tree = dialog.getTree();
    // Finds a tree item by its label, so it serves P0 to P6 and the unnamed 10, but not "Volume"
    // or "Level". For an id that has moved to the list it returns an invalid item.
    auto itemOf = [&](int32_t id) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(tree->GetRootItem(), cookie); child.IsOk();
             child = tree->GetNextChild(tree->GetRootItem(), cookie))
            if (tree->GetItemText(child) == (id == 10 ? "" : "P" + std::to_string(id))) return child;
        return wxTreeItemId();
    };
    // The tree allows several selected items, so the second call adds to the first. Picking 5
    // before 2 shows that the items move in tree order rather than in the order they were picked.
    tree->SelectItem(itemOf(5));
    tree->SelectItem(itemOf(2));
    EXPECT_TRUE(dialog.getButton(LockedParametersDialog::idAdd)->IsEnabled());
    clickMenu(&dialog, LockedParametersDialog::idAdd);
    // New entries go after those already there: 3 was locked from the start and keeps the first
    // row.
    EXPECT_EQ(ids(dialog.listParameters()), (std::vector<int32_t>{3, 2, 5}));

    // Removing 5 puts it back between 4 and 6; removing the locked 3 and adding it again keeps it.
    wxListCtrl* list = dialog.getList();
    // The rows are now 0 for id 3, 1 for id 2 and 2 for id 5.
    select(list, 2, true);
    EXPECT_TRUE(dialog.getButton(LockedParametersDialog::idRemove)->IsEnabled());
    select(list, 0, true);
    select(list, 0, false);
    // Row 2 is still selected at this point; the button reacts to the last event, not to what
    // remains selected. Selecting row 0 again enables it for the click below.
    EXPECT_FALSE(dialog.getButton(LockedParametersDialog::idRemove)->IsEnabled()) << "a deselection disables it";
    select(list, 0, true);
    clickMenu(&dialog, LockedParametersDialog::idRemove);
    // Both selected rows, ids 3 and 5, are back at their places by id rather than at the end of
    // the tree.
    EXPECT_EQ(ids(dialog.treeParameters()), (std::vector<int32_t>{0, 1, 3, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(ids(dialog.listParameters()), (std::vector<int32_t>{2}));
    // Selections add up in this tree, so any left over would move to the list along with 3.
    tree->UnselectAll();
    tree->SelectItem(itemOf(3));
    clickMenu(&dialog, LockedParametersDialog::idAdd);

    whenModalShown([](wxWindow* shown) { clickButton(shown, wxID_OK); });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // OK brings the module in line with the list. 5 was added and removed again, so it ends
    // unlocked; 3 was removed and added again, so it stays locked.
    for (int32_t id : {0, 1, 4, 5, 6, 7, 8}) EXPECT_FALSE(p(id)->isLockedForRandom()) << id;
    for (int32_t id : {2, 3}) EXPECT_TRUE(p(id)->isLockedForRandom()) << id;
}

TEST_F(ParameterDialogsTest, LockedParametersAddAllThenRandomizeChangesNothing) {
    {
        // In its own block, so this dialog is gone before the next one is made and reads the locks
        // afresh.
        LockedParametersDialog dialog(frame.frame(), kinds);
        clickMenu(&dialog, LockedParametersDialog::idAddAll);
        EXPECT_TRUE(dialog.treeParameters().empty());
        EXPECT_FALSE(dialog.getButton(LockedParametersDialog::idAddAll)->IsEnabled());
        whenModalShown([](wxWindow* shown) { clickButton(shown, wxID_CANCEL); });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_FALSE(p(0)->isLockedForRandom()) << "Cancel changes no lock";
    }
    LockedParametersDialog dialog(frame.frame(), kinds);
    clickMenu(&dialog, LockedParametersDialog::idAddAll);
    whenModalShown([](wxWindow* shown) { clickButton(shown, wxID_OK); });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Indexed by id below, which works because the ids start at 0 and have no gap up to 8.
    std::vector<double> before;
    for (int32_t id = 0; id <= 8; ++id) before.push_back(value(p(id)));
    // Both calls change parameter values, but must pass over those locked for random; with all
    // nine locked, no value may move.
    kinds->randomize();
    kinds->mutate();
    for (int32_t id = 0; id <= 8; ++id) EXPECT_EQ(value(p(id)), before[size_t(id)]) << id;

    // A loaded module's locks survive saving and reloading.
    Dorvel* osc = find("Osc");
    LockedParametersDialog oscDialog(frame.frame(), osc);
    clickMenu(&oscDialog, LockedParametersDialog::idAddAll);
    const std::vector<Parameter*> locked = oscDialog.listParameters();
    // With no parameter in the list the loop after the reload would check nothing and the test
    // would pass empty.
    ASSERT_FALSE(locked.empty());
    whenModalShown([](wxWindow* shown) { clickButton(shown, wxID_OK); });
    oscDialog.ShowModal();
    // Names are copied because the pointers in locked belong to the patch that the reload
    // replaces.
    std::vector<std::string> names;
    for (Parameter* parameter : locked) names.push_back(parameter->getName());
    saveAndReload();
    for (const std::string& name : names) EXPECT_TRUE(parameter(find("Osc"), name)->isLockedForRandom()) << name;
}

// ---------------------------------------------------------------------------------------------
// Polyphonic adapter

TEST_F(ParameterDialogsTest, PolyphonyDialogOnAGroupShowsTheDefaults) {
    PolyphonyConfigDialog dialog(frame.frame(), find("Voice"));
    EXPECT_EQ(dialog.getVoices(), 12);
    EXPECT_EQ(dialog.noteProtectionControl()->GetStringSelection(), "None");
    EXPECT_EQ(dialog.stealingPriorityControl()->GetStringSelection(), "Arbitrary");
    // Retriggering can be chosen for a single voice, so with 12 voices its box is disabled. The
    // button to undo polyphony is disabled too, as a plain group has no adapter to remove.
    EXPECT_FALSE(dialog.getRetrigger());
    EXPECT_FALSE(dialog.retriggerControl()->IsEnabled());
    EXPECT_FALSE(dialog.unpolyphonizeButton()->IsEnabled());
    EXPECT_GE(dialog.GetPosition().y, 50);
    // The spin control keeps the voice count inside 1 .. 128.
    dialog.voicesControl()->SetValue(500);
    EXPECT_EQ(dialog.getVoices(), 128);
    dialog.voicesControl()->SetValue(-3);
    EXPECT_EQ(dialog.getVoices(), 1);
    dialog.voicesControl()->SetValue(12);

    dialog.stealingPriorityControl()->SetSelection(2);
    dialog.noteProtectionControl()->SetSelection(3);
    EXPECT_EQ(dialog.stealingPriorityControl()->GetStringSelection(), "Closest to new");
    // The getters return the index of the chosen entry, counted from 0.
    EXPECT_EQ(dialog.getStealingPriority(), 2);
    EXPECT_EQ(dialog.getNoteProtection(), 3);
    struct Case {
        int button;
        int result;
    };
    for (const Case& c : {Case{wxID_OK, wxID_OK}, Case{wxID_CANCEL, wxID_CANCEL}}) {
        whenModalShown([button = c.button](wxWindow* shown) { clickButton(shown, button); });
        EXPECT_EQ(dialog.ShowModal(), c.result);
    }

    // A count typed into the field through the X server, then a click on OK or Enter: a count
    // outside 1 .. 128 ends as cancelled, though the field holds it to its range as it loses the
    // focus; one inside is taken.
    struct Typed {
        // What is typed, whether Enter or a click on OK ends the dialog, and the expected result.
        const char* text;
        bool enter;
        int result;
    };
    // The limits are tried from both sides: 0 and 200 are refused, 128 is still taken. For "200"
    // the field falls back to 128 when the click takes its focus, yet the run ends as cancelled,
    // so the typed count decides. An empty field counts as cancelled too.
    for (const Typed& t : {Typed{"0", false, wxID_CANCEL}, Typed{"3", false, wxID_OK}, Typed{"200", false, wxID_CANCEL},
                           Typed{"500", true, wxID_CANCEL}, Typed{"128", false, wxID_OK}, Typed{"7", true, wxID_OK},
                           Typed{"", false, wxID_CANCEL}}) {
        whenModalShown([t](wxWindow* shown) {
            auto* polyphony = static_cast<PolyphonyConfigDialog*>(shown);
            pointerClick(polyphony->voicesControl());
            // Selects the whole text, so the keys replace the old count instead of being added to
            // its digits.
            polyphony->voicesControl()->SetSelection(-1, -1);
            wxUIActionSimulator keys;
            // Nothing can be typed for the empty text; Backspace deletes the selected count
            // instead.
            if (*t.text == 0)
                keys.Char(WXK_BACK);
            else
                keys.Text(t.text);
            // The keys arrive through the X server, so the field must have received them before
            // Enter or the click follows.
            pump(60);
            if (t.enter)
                keys.Char(WXK_RETURN);
            else
                pointerClick(polyphony->FindWindow(wxID_OK));
            pump(60);
            // Still open means that neither way of closing worked. The modal loop would then hold
            // the test for good, so it is ended with -1, which matches no expected result.
            if (polyphony->IsShown()) {
                ADD_FAILURE() << "neither the click on OK nor Enter ended the dialog";
                polyphony->EndModal(-1);
            }
        });
        EXPECT_EQ(dialog.ShowModal(), t.result) << '"' << t.text << '"';
        // The count matters just when it was accepted; a cancelled run is judged by its result
        // alone.
        if (t.result == wxID_OK) {
            EXPECT_EQ(dialog.getVoices(), std::atoi(t.text)) << t.text;
        }
    }
}

TEST_F(ParameterDialogsTest, PolyphonyDialogOnAnAdapterShowsItsSettings) {
    auto* voice = dynamic_cast<DorvelGroup*>(find("Voice"));
    ASSERT_NE(voice, nullptr);
    // A separate group without a parent goes under the adapter, so the loaded patch stays as it
    // is.
    auto* group = new DorvelGroup(nullptr);
    group->init(instance.get(), instance->getDSPInfo());
    PolyphonicDorvel adapter(instance.get(), group, 1);
    // Set before the dialog is made, which takes its first state from the adapter.
    adapter.setRetrigger(true);
    adapter.setNoteProtection(2);
    adapter.setStealingPriority(4);
    PolyphonyConfigDialog dialog(frame.frame(), &adapter);
    EXPECT_EQ(dialog.getVoices(), 1);
    EXPECT_TRUE(dialog.getRetrigger());
    // One voice is the case in which the retrigger box can be used; the second voice set below
    // disables it.
    EXPECT_TRUE(dialog.retriggerControl()->IsEnabled());
    EXPECT_EQ(dialog.noteProtectionControl()->GetStringSelection(), "Lowest");
    EXPECT_EQ(dialog.stealingPriorityControl()->GetStringSelection(), "Newest");
    EXPECT_TRUE(dialog.unpolyphonizeButton()->IsEnabled());

    // Two voices: the check box is disabled and keeps its tick.
    dialog.voicesControl()->SetValue(2);
    // Setting the value from code does not stand for the user's change, so the spin event is sent
    // by hand for the dialog to update the check box.
    wxSpinEvent changed(wxEVT_SPINCTRL, PolyphonyConfigDialog::voicesId);
    changed.SetEventObject(dialog.voicesControl());
    dialog.GetEventHandler()->ProcessEvent(changed);
    EXPECT_FALSE(dialog.retriggerControl()->IsEnabled());
    EXPECT_TRUE(dialog.getRetrigger());

    whenModalShown([](wxWindow* shown) { clickButton(shown, PolyphonyConfigDialog::unpolyphonizeId); });
    // A third result besides wxID_OK and wxID_CANCEL, by which a caller can tell this button from
    // the other two.
    EXPECT_EQ(dialog.ShowModal(), 1000);
}

}  // namespace
}  // namespace quorel::test
