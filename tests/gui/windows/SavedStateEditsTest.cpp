// Editors of what a patch saves besides the values, driven through the X server: a parameter's
// user range typed into a box, a point added to or dragged in an envelope's editor, the locks of
// Randomize and Mutate set in the Lock dialog. A change is an edit (a modified mark, which the host
// hears of); the same entry again, or a dialog that changes nothing, is none.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "gui/prefs/LockedParametersDialog.h"
#include "gui/prefs/ParameterPropertiesDialog.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/BoundsPanels.h"
#include "gui/windows/ControlPanels.h"
#include "gui/windows/EnvelopeGUI.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/SyncTransportGUI.h"
#include "gui/windows/VariableGUI.h"
#include "modules/audio/Envelope.h"
#include "modules/control/ParameterModulator.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/PopupMenuPick.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

class SavedStateEditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
    }
    // Ctrl+A and the text typed through X Test into the shown box, after a click into it.
    void typeOver(TextBox* box, const std::string& text) {
        pointerClick(box);
        wxUIActionSimulator keys;
        keys.Char('a', wxMOD_CONTROL);
        keys.Text(text.c_str());
        pump(60);
    }
    // The module's window opened, moved into sight and raised above the others.
    ModuleWindow* shownWindow(Dorvel& module) {
        module.openUI(nullptr);
        ModuleWindow* window = windowOf(module);
        if (window == nullptr) return nullptr;
        window->Move(40, 40);
        window->Raise();
        pump(200);
        return window;
    }

    ModuleBench bench;
};

// The Min box with Return and with the box left, the Max box, and each entered again.
TEST_F(SavedStateEditsTest, AUserRangeTypedIntoTheModulatorsBoxesIsAnEditOnce) {
    Dorvel* module = bench.make("com.quorel.ParameterModulator");
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<ParameterModulatorGUI>(*module);
    ASSERT_NE(panel, nullptr);
    ModuleWindow* window = windowOf(*module);
    window->Move(40, 40);
    window->Raise();
    pump(200);
    Parameter* modulation = module->getParameter(ParameterModulator::idModulation);
    const struct {
        const char* step;
        bool lower;
        const char* typed;
        bool leaveByClick;  // the box left for the other one, else Return
        double min, max;
        bool edit;
    } steps[] = {
        {"Min -0.5 and Return", true, "-0.5", false, -0.5, 1.0, true},
        {"Min -0.5 again", true, "-0.5", false, -0.5, 1.0, false},
        {"Min -0.25, the box left", true, "-0.25", true, -0.25, 1.0, true},
        {"Max 4 and Return", false, "4", false, -0.25, 4.0, true},
        {"Max refused", false, "-3", false, -0.25, 4.0, false},
        {"Max 4 again, the box left", false, "4.0", true, -0.25, 4.0, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        TextBox* box = s.lower ? panel->minBox : panel->maxBox;
        const size_t before = bench.modifiedMarks();
        typeOver(box, s.typed);
        if (s.leaveByClick) {
            pointerClick(s.lower ? panel->maxBox : panel->minBox);
        } else {
            wxUIActionSimulator keys;
            keys.Char(WXK_RETURN);
            pump(60);
        }
        ASSERT_TRUE(pumpUntil([&] { return modulation->getUserMin() == s.min && modulation->getUserMax() == s.max; }))
            << modulation->getUserMin() << " to " << modulation->getUserMax();
        pump(60);
        EXPECT_EQ(bench.modifiedMarks() > before, s.edit) << bench.modifiedMarks() - before << " marks";
    }
    saveScreenshot(captureShown(window), "modulator_range_entered", 1);
    module->closeUI();
}

// A click on the empty graph adds a point, a press and drag through the X server moves one: each
// an edit of the saved points. A click on a point only selects it.
TEST_F(SavedStateEditsTest, APointAddedOrDraggedInTheEnvelopesEditorIsAnEdit) {
    auto* envelope = dynamic_cast<Envelope*>(bench.make("com.quorel.GraphicalTriggeredEnvelope"));
    ASSERT_NE(envelope, nullptr);
    auto* panel = openPanel<EnvelopeGUI>(*envelope);
    ASSERT_NE(panel, nullptr);
    pointerClick(panel->FindWindow(panel->buttonId()));
    ASSERT_TRUE(pumpUntil([&] { return panel->editorFrame() != nullptr && panel->editorFrame()->view() != nullptr; }));
    panel->editorFrame()->Move(60, 60);
    panel->editorFrame()->Raise();
    pump(300);
    CurveView* view = panel->editorFrame()->view();
    TLLayerGraph& graph = *view->graph();

    size_t before = bench.modifiedMarks();
    pointerClick(view, wxPoint(100 + 5, 40 + 12));
    ASSERT_TRUE(pumpUntil([&] { return envelope->getPoints().size() == 1; })) << "the click added no point";
    EXPECT_GT(bench.modifiedMarks(), before) << "a point added";
    envelope->preSave();
    EXPECT_EQ(envelope->getAttribute("mapContents").empty(), false);

    // Apart by more than the toolkit's double-click time: a double click opens the reposition dialog.
    const auto apart = [] { pump(700); };
    apart();
    before = bench.modifiedMarks();
    pointerClick(view, wxPoint(100 + 5, 40 + 12));
    pump(100);
    EXPECT_EQ(envelope->getPoints().size(), 1u);
    EXPECT_EQ(bench.modifiedMarks(), before) << "a click that selects a point";

    apart();
    before = bench.modifiedMarks();
    const wxPoint from = view->ClientToScreen(wxPoint(100 + 5, 40 + 12));
    const wxPoint to = view->ClientToScreen(wxPoint(220 + 5, 70 + 12));
    wxUIActionSimulator mouse;
    mouse.MouseMove(from);
    pump(60);
    mouse.MouseDown();
    pump(60);
    for (int step = 1; step <= 4; ++step) {
        mouse.MouseMove(from + (to - from) * step / 4);
        pump(40);
    }
    mouse.MouseUp();
    ASSERT_TRUE(pumpUntil([&] { return envelope->getPoints().count(220.0 / 128) == 1 && !view->HasCapture(); }))
        << "the drag moved no point";
    EXPECT_EQ(envelope->getPoints().size(), 1u);
    EXPECT_DOUBLE_EQ(envelope->getPoints().begin()->second, graph.pixelToY(70));
    EXPECT_GT(bench.modifiedMarks(), before) << "a point dragged";
    saveScreenshot(captureShown(view), "envelope_point_dragged", 1);
    envelope->closeUI();
}

// "Lock", Add All, OK: the locks are saved, an edit. Again, with all already locked: none; and
// Remove All then Cancel changes nothing.
TEST_F(SavedStateEditsTest, LocksSetInTheLockDialogAreAnEdit) {
    Dorvel* module = bench.make("com.quorel.Oscillator");
    ASSERT_NE(module, nullptr);
    ModuleWindow* window = shownWindow(*module);
    ASSERT_NE(window, nullptr);
    auto* lock = dynamic_cast<QButton*>(wxWindow::FindWindowById(windowIds::lock, window->presetsBarControl()));
    ASSERT_NE(lock, nullptr);
    Parameter* wave = module->getParameter(0);
    ASSERT_FALSE(wave->isLockedForRandom());

    const struct {
        const char* step;
        int pressed;  // the dialog's button before it ends
        int end;      // wxID_OK or wxID_CANCEL
        bool locked;
        bool edit;
    } steps[] = {
        {"Add All, OK", LockedParametersDialog::idAddAll, wxID_OK, true, true},
        {"Add All again, OK", LockedParametersDialog::idAddAll, wxID_OK, true, false},
        {"Remove All, Cancel", LockedParametersDialog::idRemoveAll, wxID_CANCEL, true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        const size_t before = bench.modifiedMarks();
        bool shown = false;
        whenModalShown([&](wxWindow* dialog) {
            auto* locks = dynamic_cast<LockedParametersDialog*>(dialog);
            ASSERT_NE(locks, nullptr);
            shown = true;
            locks->Move(80, 80);
            pump(150);
            QButton* button = locks->getButton(s.pressed);
            if (button->IsEnabled()) pointerClick(button);
            if (s.pressed == LockedParametersDialog::idAddAll) saveScreenshot(captureShown(locks), "lock_dialog", 1);
            pointerClick(locks->FindWindow(s.end));
            if (locks->IsModal()) locks->EndModal(wxID_CANCEL);  // never left open
        });
        pointerClick(lock);
        ASSERT_TRUE(pumpUntil([&] { return shown; })) << "no Lock dialog";
        pump(100);
        EXPECT_EQ(wave->isLockedForRandom(), s.locked);
        EXPECT_EQ(bench.modifiedMarks() > before, s.edit) << bench.modifiedMarks() - before << " marks";
    }
    module->closeUI();
}

// "Params": a parameter picked in the list and OK with its settings as they were is no edit; a
// mutation factor typed in and OK is one.
TEST_F(SavedStateEditsTest, ParameterPropertiesChangedOnlyByANewSetting) {
    Dorvel* module = bench.make("com.quorel.Oscillator");
    ASSERT_NE(module, nullptr);
    ModuleWindow* window = shownWindow(*module);
    ASSERT_NE(window, nullptr);
    auto* params = dynamic_cast<QButton*>(wxWindow::FindWindowById(windowIds::params, window->presetsBarControl()));
    ASSERT_NE(params, nullptr);
    const struct {
        const char* step;
        const char* mutation;  // typed into the field, null: left as shown
        bool edit;
    } steps[] = {{"OK as it was", nullptr, false}, {"a mutation of 50 %", "50", true}, {"50 % again", "50", false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        const size_t before = bench.modifiedMarks();
        bool shown = false;
        whenModalShown([&](wxWindow* dialog) {
            auto* properties = dynamic_cast<ParameterPropertiesDialog*>(dialog);
            ASSERT_NE(properties, nullptr);
            shown = true;
            properties->Move(80, 80);
            pump(150);
            wxRect row;
            if (properties->getList()->GetItemRect(0, row)) pointerClick(properties->getList(), row.GetLeftTop() + wxPoint(20, row.height / 2));
            pumpUntil([&] { return !properties->getSelection().empty(); });
            if (s.mutation != nullptr) {
                pointerClick(properties->getMutationField());
                wxUIActionSimulator keys;
                keys.Char('a', wxMOD_CONTROL);
                keys.Text(s.mutation);
                pump(60);
            }
            pointerClick(properties->FindWindow(wxID_OK));
            if (properties->IsModal()) properties->EndModal(wxID_CANCEL);  // never left open
        });
        pointerClick(params);
        ASSERT_TRUE(pumpUntil([&] { return shown; })) << "no Params dialog";
        pump(100);
        EXPECT_EQ(bench.modifiedMarks() > before, s.edit) << bench.modifiedMarks() - before << " marks";
    }
    EXPECT_DOUBLE_EQ(module->getParameter(0)->getMutationFactor(), 0.5);
    module->closeUI();
}

// Presets added and removed through the window's Presets menu: the presets are saved, each an edit.
TEST_F(SavedStateEditsTest, PresetsAddedOrRemovedInTheMenuAreEdits) {
    Dorvel* module = bench.make("com.quorel.Oscillator");
    ASSERT_NE(module, nullptr);
    ModuleWindow* window = shownWindow(*module);
    ASSERT_NE(window, nullptr);
    QPullUpButton* menu = nullptr;
    for (wxWindow* child : window->presetsBarControl()->GetChildren())
        if (menu == nullptr) menu = dynamic_cast<QPullUpButton*>(child);
    ASSERT_NE(menu, nullptr) << "no Presets menu";
    const struct {
        int item;
        size_t presets;
    } picks[] = {{windowIds::presetAdd, 1}, {windowIds::presetAddCopy, 2}, {windowIds::presetRemove, 1}};
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.item);
        const size_t before = bench.modifiedMarks();
        pickFromPullUp(menu, pick.item);
        ASSERT_TRUE(pumpUntil([&] { return module->getPresets().size() == pick.presets; }))
            << module->getPresets().size() << " presets";
        EXPECT_GT(bench.modifiedMarks(), before);
    }
    module->closeUI();
}

// The value boxes of the bounds and variable panels: a new value is an edit; the same value again,
// typed as shown or otherwise, is none.
TEST_F(SavedStateEditsTest, TheSameValueEnteredAgainIsNoEdit) {
    const struct {
        const char* type;
        std::function<TextBox*(wxWindow* panel)> box;
        std::vector<std::pair<const char*, bool>> entries;  // typed, edit
    } cases[] = {
        {"com.quorel.Clip", [](wxWindow* panel) { return dynamic_cast<ClipGUI*>(panel)->lowerBox; },
         {{"-0.5", true}, {"-0.5", false}, {"-0.50", false}, {"-0.25", true}}},
        {"com.quorel.Counter", [](wxWindow* panel) { return dynamic_cast<CounterGUI*>(panel)->higherBox; },
         {{"9", true}, {"9", false}, {"+9", false}}},
        {"com.quorel.VariableInt", [](wxWindow* panel) { return dynamic_cast<VariableGUI*>(panel)->valueBox; },
         {{"3", true}, {"3", false}, {"4", true}}},
        {"com.quorel.Variable", [](wxWindow* panel) { return dynamic_cast<VariableGUI*>(panel)->minBox; },
         {{"-2", true}, {"-2", false}, {"-2.0", false}}},
        {"com.quorel.SyncTransport",
         [](wxWindow* panel) {
             auto* transport = dynamic_cast<SyncTransportGUI*>(panel);
             return dynamic_cast<TextBox*>(transport->control(SyncTransportGUI::tempo));
         },
         {{"140", true}, {"140", false}, {"140.0", false}, {"90", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Dorvel* module = bench.make(c.type);
        ASSERT_NE(module, nullptr);
        ModuleWindow* window = shownWindow(*module);
        ASSERT_NE(window, nullptr);
        TextBox* box = c.box(dynamic_cast<wxWindow*>(window->panel()));
        ASSERT_NE(box, nullptr);
        for (const auto& [typed, edit] : c.entries) {
            SCOPED_TRACE(typed);
            const size_t before = bench.modifiedMarks();
            keyInAndEnter(box, typed);
            // An edit is waited for; where none may come, the entry has a while to make one.
            if (edit)
                pumpUntil([&] { return bench.modifiedMarks() > before; });
            else
                pump(200);
            EXPECT_EQ(bench.modifiedMarks() > before, edit) << bench.modifiedMarks() - before << " marks";
        }
        module->closeUI();
    }
}

}  // namespace
}  // namespace quorel::test
