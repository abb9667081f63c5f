// Module windows under Xvfb: bars by flags, closing that hides, placement, refresh on the tick,
// message routing, the generic panel's controls per kind, and every offered module type.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/NameChangeBroadcaster.h"
#include "core/NumberText.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "core/Skin.h"
#include "core/SyncSource.h"
#include "devices/MIDIParamsSource.h"
#include "engine/MediaPoolInterface.h"
#include "gui/widgets/ChoiceDialogs.h"
#include "gui/widgets/FileSelectorPanel.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QKnob.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GUIGeneric.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/PresetsDialogs.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/control/ToneGenerator.h"
#include "persistence/PresetSerializer.h"
#include "persistence/XMLSerializer.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/harness/RightPressPick.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModuleFaceSupport.h"
#include "tests/support/OfferedTypes.h"

namespace quorel::test {
namespace {

// One parameter of every control kind 1 to 19, ids 0 to 18.
class KindModule : public FaceModule {
public:
    // The id is one less than the kind throughout, so a test reaches kind 11 through
    // controlOf(10). The argument order depends on the value's type: a double takes its kind
    // before the value, while bool, int and string take it after. "Level" is thus kind 1 with
    // value 0.5 in 0 to 1, and "Switch" is true with kind 2.
    KindModule() {
        typeId = "com.quorel.KindTest";
        add(new Parameter(this, 0, "Level", 1, true, 0.5, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
        add(new Parameter(this, 1, "Switch", true, 2, true, Parameter::curveLinear));
        // The range 0 to 2 matches the three choices by index, and the start value 1 is "Saw". A
        // test that replaces the choices has to keep value and list in step itself.
        auto* choice = new Parameter(this, 2, "Shape", int32_t{1}, 3, true, "", 0, 2, Parameter::curveLinear);
        choice->setChoices({"Sine", "Saw", "Square"});
        add(choice);
        // A number of kind 4 is typed as text. The range 0 to 10 with step 1 is what lets the edit
        // test have "7" accepted, "70" refused for its range and "7.5" refused for its fraction.
        add(new Parameter(this, 3, "Count", 4, true, 3.0, 0.0, 10.0, 1.0, "", 0, Parameter::curveLinear, ""));
        add(new Parameter(this, 4, "Notes", std::string("see https://example.org"), 5, true, "", Parameter::curveLinear));
        add(new Parameter(this, 5, "Fire", int32_t{0}, 6, true, "", 0, 1, Parameter::curveLinear));
        add(new Parameter(this, 6, "File", std::string("/tmp/a.wav"), 7, true, "", Parameter::curveLinear));
        add(new Parameter(this, 7, "Media", int32_t{0}, 8, true, "", 0, 1, Parameter::curveLinear));
        add(new Parameter(this, 8, "Hold", false, 9, true, Parameter::curveLinear));
        add(new Parameter(this, 9, "Value", std::string("42"), 10, true, "", Parameter::curveLinear));
        add(new Parameter(this, 10, "Beat", false, 11, true, Parameter::curveLinear));
        add(new Parameter(this, 11, "Wave", int32_t{0}, 12, true, "", 0, 1, Parameter::curveLinear));
        add(new Parameter(this, 12, "Big", std::string("7"), 13, true, "", Parameter::curveLinear));
        add(new Parameter(this, 13, "Pan", 14, true, 0.25, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
        add(new Parameter(this, 14, "Fader", 15, true, 0.75, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
        add(new Parameter(this, 15, "On", true, 16, true, Parameter::curveLinear));
        add(new Parameter(this, 16, "Press", int32_t{0}, 17, true, "", 0, 1, Parameter::curveLinear));
        add(new Parameter(this, 17, "Medium", std::string("abc"), 18, true, "", Parameter::curveLinear));
        add(new Parameter(this, 18, "Plain", 19, true, 0.1, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
    }
    void add(Parameter* parameter) { insert(parameter); }
    // Replaces the whole mask instead of adding to it, so a caller who wants to keep the usual
    // bars has to include Dorvel::defaultFlags. The tests call it before openUI, since they look
    // at the bars of the window as it was opened.
    void setFlags(uint32_t mask) { flags = mask; }
};

// A module of every control kind with its window open and its generic panel.
class KindWindowTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the bodies can use window and
    // panel without checking them again. TearDown still runs in that case, with or without a
    // window.
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
        module.openUI(nullptr);
        window = windowOf(module);
        ASSERT_NE(window, nullptr);
        panel = dynamic_cast<GUIGeneric*>(window->panel());
        ASSERT_NE(panel, nullptr);
    }
    // Also runs after a test that has already closed the window itself, as the message routing
    // test does, so closeUI has to put up with a module that has no window.
    void TearDown() override { module.closeUI(); }

    KindModule module;
    // Both pointers are borrowed from the module's open window and are good until closeUI. A test
    // that closes the window early must not touch them afterwards.
    ModuleWindow* window = nullptr;
    GUIGeneric* panel = nullptr;
};

TEST(ModuleWindowTest, DefaultFlagsGiveBothBarsAndClosingHides) {
    REQUIRE_DISPLAY();
    setUpWindows();
    KindModule module;
    module.setName("Kinds");
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetId(), 199);
    EXPECT_EQ(window->GetTitle(), "Kinds");
    EXPECT_TRUE(window->isShown());
    EXPECT_NE(window->presetsBarControl(), nullptr);
    EXPECT_NE(window->presetChoiceControl(), nullptr);
    EXPECT_NE(window->modeChoiceControl(), nullptr);
    EXPECT_NE(window->midiLearnControl(), nullptr);
    EXPECT_EQ(window->syncChoiceControl(), nullptr) << "no Sync without flag 2";
    EXPECT_FALSE(window->presetChoiceControl()->IsEnabled()) << "no presets yet";
    ASSERT_NE(window->GetStatusBar(), nullptr);
    EXPECT_EQ(window->GetStatusBar()->GetName(), "status_line");
    EXPECT_GE(window->GetPosition().y, 50) << "a window without a place is centred at least 50 down";

    // Set to true first so that the false read back after the close event can only come from the
    // window's close handler. A parameter that was false from the start would prove nothing.
    module.getParameter(Dorvel::idOpenUI)->setValue(true);
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, 199);
    close.SetEventObject(window);
    // wxWidgets ignores a veto on a close event that does not allow one, and GetVeto would then
    // report false. With the permission given, the veto shows that the handler chose to keep the
    // window.
    close.SetCanVeto(true);
    window->GetEventHandler()->ProcessEvent(close);
    EXPECT_TRUE(close.GetVeto());
    EXPECT_FALSE(boolOf(module.getParameter(Dorvel::idOpenUI)));
    EXPECT_EQ(windowOf(module), window) << "closing only hides";
    EXPECT_FALSE(window->isShown());
    // Opening again has to bring back the hidden window, not build a second one; the pointer
    // comparison that follows tells the two apart.
    module.openUI(nullptr);
    EXPECT_EQ(windowOf(module), window);
    EXPECT_TRUE(window->IsShown());

    // Moving stores the place at once; the size goes to the module only at destruction.
    window->Move(130, 140);
    pump(50);
    // The move event is handed straight to the window's handler, so the check of the stored place
    // does not depend on the X server reporting the move within the 50 ms pumped before.
    wxMoveEvent moved(wxPoint(130, 140), 199);
    window->GetEventHandler()->ProcessEvent(moved);
    EXPECT_EQ(module.getWindowPosition().x, 130.0f);
    EXPECT_EQ(module.getWindowPosition().y, 140.0f);
    // Read before closeUI, because the window no longer exists once the module has taken over its
    // size.
    const wxSize size = window->GetSize();
    module.closeUI();
    EXPECT_EQ(module.getWindowGUI(), nullptr);
    EXPECT_EQ(module.getWindowPosition().width, static_cast<float>(size.GetWidth()));
}

TEST(ModuleWindowTest, WithoutPresetAndButtonFlagsThereIsNoFirstBar) {
    REQUIRE_DISPLAY();
    setUpWindows();
    KindModule module;
    // Neither the preset flag nor the button flag is in this mask, so the first bar with its Mode
    // list goes away while the sync list appears. With no context set there are no sources to
    // offer, which leaves "None" as the single entry at index 0.
    module.setFlags(Dorvel::flagMIDILearn | Dorvel::flagFollowsSync);
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->presetsBarControl(), nullptr);
    EXPECT_EQ(window->modeChoiceControl(), nullptr);
    ASSERT_NE(window->syncChoiceControl(), nullptr);
    EXPECT_EQ(window->syncChoiceControl()->GetCount(), 1u);
    EXPECT_EQ(window->syncChoiceControl()->GetString(0), "None");
    EXPECT_EQ(window->syncChoiceControl()->GetSelection(), 0);
    module.closeUI();
}

TEST_F(KindWindowTest, TickRefreshesMarkedControlsAndRoutesMessages) {

    // A change made elsewhere (automation) shows on the next tick, and only then.
    auto* slider = static_cast<Slider*>(panel->controlOf(0)->control);
    // The slider counts from 0 to 255 and the position is cut, not rounded: 0.5 * 255 = 127.5
    // gives 127.
    EXPECT_EQ(slider->GetValue(), 127);
    module.setParameterValue(module.getParameter(0), 1.0);
    module.setParameterValue(module.getParameter(1), false);
    module.setParameterValue(module.getParameter(Dorvel::idMode), int32_t{2});
    // The slider still stands at its old position although the parameter is 1.0 by now. Setting a
    // parameter marks it, and the controls are touched by the tick alone, which is what lets other
    // threads change parameters.
    EXPECT_EQ(slider->GetValue(), 127);
    window->onGuiIdle(20.0);
    EXPECT_EQ(slider->GetValue(), 255);
    EXPECT_FALSE(static_cast<CheckBox*>(panel->controlOf(1)->control)->GetValue());
    EXPECT_EQ(window->modeChoiceControl()->GetSelection(), 2);
    // rfind with start position 0 finds the text only at the very beginning, so this is a "starts
    // with" test. Both Level (id 0) and Switch (id 1) were changed, and the line names Switch; the
    // value text after the colon is left open.
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0).utf8_string().rfind("Switch: ", 0), 0u)
        << "the status line names the highest refreshed parameter";

    // The LED of kind 11 flashes for 50 ms of ticks.
    auto* led = static_cast<LED2*>(panel->controlOf(10)->control);
    module.setParameterValue(module.getParameter(10), true);
    window->onGuiIdle(20.0);
    EXPECT_EQ(led->state, LED_FLASH);
    // The tick that saw the change started the flash. Three more ticks of 20 ms add up to 60 ms,
    // past the 50 ms limit, whereas two would stop at 40 ms with the flash still due.
    window->onGuiIdle(20.0);
    window->onGuiIdle(20.0);
    window->onGuiIdle(20.0);
    EXPECT_EQ(led->state, LED_OFF);

    // The prefix picks the receiver: CONTAINER_ messages are for the window, CONTAINED_ messages
    // for its panel. They differ on unknown content: the window reports an unknown message as
    // handled, while the panel returns false.
    EXPECT_TRUE(window->processUIMessage("CONTAINER_Preset_Add", "First"));
    EXPECT_EQ(window->presetChoiceControl()->GetCount(), 1u);
    EXPECT_TRUE(window->presetChoiceControl()->IsEnabled());
    EXPECT_TRUE(window->processUIMessage("CONTAINER_Nothing", ""));
    EXPECT_FALSE(window->processUIMessage("CONTAINED_", "")) << "the panel knows no empty message";
    // The argument is a parameter id and has to parse as a whole, so "2x" is refused rather than
    // read as 2. An id that parses must also belong to a choice: 0 is the Level slider and is
    // refused too.
    EXPECT_FALSE(window->processUIMessage("CONTAINED_choice_reset", "2x")) << "an argument that does not parse";
    EXPECT_FALSE(window->processUIMessage("CONTAINED_choice_reset", "")) ;
    EXPECT_FALSE(window->processUIMessage("CONTAINED_choice_reset", "0")) << "not a choice";
    // Changing the parameter's choices does not refill the list on screen. The choice_reset
    // message with id 2 does that, after which entry 1 reads "Two" instead of "Saw".
    module.getParameter(2)->clearChoices();
    module.getParameter(2)->setChoices({"One", "Two"});
    EXPECT_TRUE(window->processUIMessage("CONTAINED_choice_reset", "2"));
    EXPECT_EQ(static_cast<Choice*>(panel->controlOf(2)->control)->GetString(1), "Two");
    EXPECT_FALSE(window->processUIMessage("SHORT", ""));
    // The module accepts the same messages with UI_ in front and passes them to its window. Once
    // the window is closed there is nobody to pass them to, and the same call returns false.
    EXPECT_TRUE(module.handleCommand("UI_CONTAINER_Anything", ""));
    module.closeUI();
    EXPECT_FALSE(module.handleCommand("UI_CONTAINER_Anything", "")) << "no window";
}

TEST_F(KindWindowTest, EveryKindEditsItsParameter) {
    EXPECT_EQ(panel->columns(), 3) << "one parameter per row, three cells for the slider";
    // Control ids are handed out in row order from 221. The slider takes 221 and its value box
    // 222, so the next parameter's check box gets 223. The box's own id maps to no parameter,
    // which keeps an event from it from being taken for an edit of Level.
    EXPECT_EQ(panel->controlOf(0)->controlId, 221);
    EXPECT_EQ(panel->controlOf(1)->controlId, 223) << "the slider's box took 222";
    EXPECT_EQ(panel->getParameterForControl(222), nullptr);
    EXPECT_EQ(panel->getParameterForControl(221), module.getParameter(0));

    // Setting a wx control from code sends no command event, so the tests put the control into its
    // new state first and then send the event a user's action would have caused. The integer
    // matters to controls that report their state in the event itself, such as kind 17.
    auto send = [&](int32_t parameterId, wxEventType type, int integer = 0) {
        wxWindow* control = panel->controlOf(parameterId)->control;
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        event.SetInt(integer);
        control->GetEventHandler()->ProcessEvent(event);
    };
    // 51 / 255 is exactly one fifth, so the expected value 0.2 can be checked closely.
    static_cast<Slider*>(panel->controlOf(0)->control)->SetValue(51);
    send(0, wxEVT_COMMAND_SLIDER_UPDATED);
    EXPECT_NEAR(doubleOf(module.getParameter(0)), 0.2, 1e-9) << "position / 255";
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0).utf8_string().rfind("Level: ", 0), 0u);
    static_cast<CheckBox*>(panel->controlOf(1)->control)->SetValue(false);
    send(1, wxEVT_COMMAND_CHECKBOX_CLICKED);
    EXPECT_FALSE(boolOf(module.getParameter(1)));
    static_cast<Choice*>(panel->controlOf(2)->control)->SetSelection(2);
    send(2, wxEVT_COMMAND_CHOICE_SELECTED);
    EXPECT_EQ(intOf(module.getParameter(2)), 2);
    auto* count = static_cast<TextBox*>(panel->controlOf(3)->control);
    // ChangeValue is used because SetValue would send a text event of its own. The edit should be
    // taken on Enter, sent on the next line.
    count->ChangeValue("7");
    send(3, wxEVT_COMMAND_TEXT_ENTER);
    EXPECT_EQ(doubleOf(module.getParameter(3)), 7.0);
    // A refused text must leave the parameter at 7 and must not stay in the box either, or the
    // window would show a number the module does not have.
    count->ChangeValue("70");
    send(3, wxEVT_COMMAND_TEXT_ENTER);
    EXPECT_EQ(doubleOf(module.getParameter(3)), 7.0) << "out of range";
    EXPECT_EQ(count->GetValue(), "7") << "refilled with the value";
    count->ChangeValue("7.5");
    send(3, wxEVT_COMMAND_TEXT_ENTER);
    EXPECT_EQ(doubleOf(module.getParameter(3)), 7.0) << "not an integer";
    send(5, wxEVT_COMMAND_MENU_SELECTED);
    EXPECT_EQ(intOf(module.getParameter(5)), 1);
    auto* knob = static_cast<QKnob*>(panel->controlOf(13)->control);
    // The knob uses the slider's scale: 0.25 * 255 = 63.75 is cut to 63, and in the other
    // direction 102 / 255 gives 0.4.
    EXPECT_EQ(knob->value, 63);
    knob->value = 102;
    send(13, wxEVT_COMMAND_SLIDER_UPDATED);
    EXPECT_NEAR(doubleOf(module.getParameter(13)), 0.4, 1e-9);
    auto* fader = static_cast<Slider*>(panel->controlOf(14)->control);
    EXPECT_EQ(fader->GetValue(), 63) << "vertical: (1 - 0.75) * 255";
    // Position 0 of a vertical slider is its top, so the scale is turned round: 0 has to give 1 -
    // 0 / 255 = 1.0.
    fader->SetValue(0);
    send(14, wxEVT_COMMAND_SLIDER_UPDATED);
    EXPECT_NEAR(doubleOf(module.getParameter(14)), 1.0, 1e-9);
    // For this kind the value follows the event's integer, 1 while pressed and 0 when released.
    // The button of kind 6 above differs: its event carries 0 and still sets the parameter to 1.
    send(16, wxEVT_COMMAND_MENU_SELECTED, 1);
    EXPECT_EQ(intOf(module.getParameter(16)), 1);
    send(16, wxEVT_COMMAND_MENU_SELECTED, 0);
    EXPECT_EQ(intOf(module.getParameter(16)), 0);
    // Nothing has been ticked in this test, so the lit LED shows that opening the window already
    // fills the controls from the parameters.
    EXPECT_EQ(static_cast<LED2*>(panel->controlOf(15)->control)->state, LED_ON);

    pump(100);
    saveScreenshot(captureWindow(window), "generic-panel-every-kind", 1);
    // The panel is taller than the display: its last rows, scrolled into view.
    auto* scrolled = dynamic_cast<wxScrolledWindow*>(panel->controlOf(0)->control->GetParent());
    ASSERT_NE(scrolled, nullptr);
    // The target lies beyond the end of the scroll range, and wx stops at the last possible
    // position. That saves working out the scroll step here.
    scrolled->Scroll(0, scrolled->GetVirtualSize().GetHeight());
    pump(100);
    saveScreenshot(captureWindow(window), "generic-panel-every-kind-end", 1);
}

class EveryTypeWindowTest : public testing::Test {};

// Every offered type opens its window with its panel; one control edits its parameter and a
// change made elsewhere shows on the next tick.
TEST(EveryTypeWindowTest, OpensEditsAndFollows) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    // Counts the modules whose check box was really tried. Without the final check on it, the loop
    // could skip every type and the test would still pass.
    int edited = 0;
    constexpr size_t maxGenericParameters = 300;
    std::vector<std::string> tooLarge;
    for (const std::string& typeId : offeredTypeIds()) {
        Dorvel* module = bench.make(typeId);
        ASSERT_NE(module, nullptr) << typeId;
        // Types that do not ask for the generic kind of window are left out before any window is
        // opened.
        if (module->getUIKind() != Dorvel::uiGeneric) continue;
        std::vector<Parameter*> all;
        module->collectAllParameters(all);
        // Table modules (hundreds of points) get editors of their own; a generic panel of
        // thousands of toolkit controls would take minutes to build here.
        if (all.size() > maxGenericParameters) {
            tooLarge.push_back(typeId);
            continue;
        }
        module->openUI(nullptr);
        ModuleWindow* window = windowOf(*module);
        ASSERT_NE(window, nullptr) << typeId;
        ASSERT_NE(window->panel(), nullptr) << typeId;
        auto* panel = dynamic_cast<GUIGeneric*>(window->panel());
        // Modules with a panel of their own are looked at by their panels' tests.
        if (panel == nullptr) {
            module->closeUI();
            continue;
        }
        for (Parameter* parameter : all) {
            const GUIGeneric::Shown* shown = panel->controlOf(parameter->getId());
            // The trial needs an editable check box (kind 2) that the panel actually shows.
            // controlOf returns null for a parameter without a control, so that is tested before
            // kind is read.
            if (shown == nullptr || shown->kind != 2 || !parameter->isEditable()) continue;
            auto* box = static_cast<CheckBox*>(shown->control);
            const bool before = boolOf(parameter);
            // The box is flipped first and the event sent afterwards, because the handler takes
            // the new value from the control. With a parameter that was true, the box shows false
            // and the parameter must follow to false.
            box->SetValue(!before);
            wxCommandEvent event(wxEVT_COMMAND_CHECKBOX_CLICKED, shown->controlId);
            event.SetEventObject(box);
            box->GetEventHandler()->ProcessEvent(event);
            EXPECT_EQ(boolOf(parameter), !before) << typeId << " " << parameter->getName();
            // The old value comes back through the module, not through the box, which still shows
            // the opposite. The box can therefore match again only if the tick refreshed it. This
            // also leaves the module as it was found.
            module->setParameterValue(parameter, before);
            window->onGuiIdle(20.0);
            EXPECT_EQ(box->GetValue(), before) << typeId << " " << parameter->getName();
            ++edited;
            // One check box per module is enough here; going through all of them would lengthen
            // the run without trying another path.
            break;
        }
        module->closeUI();
    }
    EXPECT_GT(edited, 0);
    for (const std::string& typeId : tooLarge)
        std::cout << "Not opened (more than " << maxGenericParameters << " parameters): " << typeId << "\n";
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// The preset menu's commands on a module with the preset flags, with real ".dprs" files.
TEST(ModuleWindowCommandsTest, PresetsAddRemoveSaveAndLoad) {
    REQUIRE_DISPLAY();
    setUpWindows();
    installPresetSerializer();
    KindModule module;
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);
    Choice* choice = window->presetChoiceControl();
    // The preset bar's menu items arrive at the window as menu commands, so sending the event to
    // its handler runs the same code as a chosen item without opening a menu.
    auto command = [&](int id) {
        wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, id);
        window->GetEventHandler()->ProcessEvent(event);
    };

    EXPECT_FALSE(choice->IsEnabled());
    command(windowIds::presetAdd);
    EXPECT_TRUE(choice->IsEnabled()) << "the first preset enables the preset items";
    ASSERT_EQ(choice->GetCount(), 1u);
    EXPECT_EQ(intOf(module.getParameter(Dorvel::idPresetNumber)), 0);

    // Gives the second preset a value that differs from the first one's 0.5. The second is then
    // selected, and the read-only copy made from it is appended at index 2 and becomes the
    // selection.
    module.setParameterValue(module.getParameter(0), 0.9);
    command(windowIds::presetAdd);
    choice->SetSelection(1);
    command(windowIds::presetAddCopyReadOnly);
    ASSERT_EQ(module.getPresets().size(), 3u);
    EXPECT_TRUE(module.getPresets()[2]->readonly);
    EXPECT_EQ(choice->GetSelection(), 2);

    const std::string folder = quorel::test::processTempFolder().file("window-presets");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/kinds.dprs";
    window->savePresetFile(path);
    ASSERT_TRUE(std::filesystem::exists(path));

    // Each removal moves the remaining presets up, so removing index 0 three times empties the
    // list. This has to come before the load: the three presets found afterwards can then only
    // come from the file.
    for (int i = 0; i < 3; ++i) {
        choice->SetSelection(0);
        command(windowIds::presetRemove);
    }
    EXPECT_TRUE(module.getPresets().empty());
    EXPECT_FALSE(choice->IsEnabled()) << "removing the last preset disables the items";

    EXPECT_TRUE(window->loadPresetFile(path));
    EXPECT_EQ(module.getPresets().size(), 3u);
    EXPECT_EQ(choice->GetCount(), 3u);
    EXPECT_TRUE(choice->IsEnabled());
    EXPECT_EQ(choice->GetSelection(), 0);

    // A cut-short file, a file of no presets at all and presets of another type leave the
    // presets as they are and say why.
    const std::string whole = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const std::string cut = folder + "/cut.dprs", junk = folder + "/junk.dprs", other = folder + "/other.dprs";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file. A named stream still open during loadPresetFile could leave the text in its buffer.
    std::ofstream(cut) << whole.substr(0, whole.size() / 2);
    std::ofstream(junk) << "not a preset file";
    std::string foreign = whole;
    const size_t at = foreign.find("com.quorel.KindTest");
    ASSERT_NE(at, std::string::npos);
    // 19 is the length of "com.quorel.KindTest". The file stays well formed and only names another
    // type, so it must be refused for its type and not as damaged.
    foreign.replace(at, 19, "com.quorel.Gain");
    std::ofstream(other) << foreign;
    // The second text is the beginning of the expected message. For the two damaged files it stops
    // at the opening bracket, because the reader's own explanation follows there.
    const std::pair<std::string, std::string> refusals[] = {
        {cut, "Cannot load the presets of " + cut + "\nit is not a preset file, or it is damaged ("},
        {junk, "Cannot load the presets of " + junk + "\nit is not a preset file, or it is damaged ("},
        {other, "Presets are not for this type of dorvel"},
        {folder + "/missing.dprs", "Cannot load the presets of " + folder + "/missing.dprs\nthe file cannot be read"},
    };
    for (const auto& [bad, told] : refusals) {
        // Cleared for each file, so the count of one below means one message per refusal and not
        // one for the whole loop.
        shownMessages().clear();
        EXPECT_FALSE(window->loadPresetFile(bad)) << bad;
        EXPECT_EQ(module.getPresets().size(), 3u) << bad;
        ASSERT_EQ(shownMessages().size(), 1u) << bad;
        EXPECT_EQ(shownMessages()[0].rfind(told, 0), 0u) << shownMessages()[0];
    }

    // Random sets its standard parameter; MIDI learn without a MIDI input explains and stays off.
    shownMessages().clear();
    command(windowIds::midiLearn);
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_NE(shownMessages()[0].find("MIDI input"), std::string::npos);
    EXPECT_FALSE(window->midiLearnControl()->isDown());
    module.closeUI();
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// Waits, pumping the toolkit, until done() holds or about three seconds passed.
wxPoint screenPoint(wxWindow* control, double fractionX) {
    // The fraction runs along the width and the height is always the middle. On a control 200
    // pixels wide, 0.5 gives x = 100 and 0.98 gives 196, still inside the control. The result is
    // in screen coordinates, which is what xdotool takes.
    const wxSize size = control->GetSize();
    return control->ClientToScreen(wxPoint(static_cast<int>(size.GetWidth() * fractionX), size.GetHeight() / 2));
}

// A real pointer on a real window: a click ticks the check box and a drag moves the slider.
// The oscillator's window: its wave list and the window's Mode list each open the parameter menu
// on a right press through the X server, on the text and on the arrow, and its reset works.
TEST(ModuleWindowMenuTest, ChoiceListsOpenTheParameterMenu) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    Dorvel* oscillator = bench.make("com.quorel.Oscillator");
    ASSERT_NE(oscillator, nullptr);
    oscillator->openUI(nullptr);
    ModuleWindow* window = windowOf(*oscillator);
    ASSERT_NE(window, nullptr);
    // The right presses go through the X server to whatever lies under the pointer, so the window
    // needs a known place and has to be on top. The pause lets both requests take effect before
    // positions are read.
    window->Move(60, 60);
    window->Raise();
    pump(300);
    auto* panel = dynamic_cast<GUIGeneric*>(window->panel());
    ASSERT_NE(panel, nullptr);
    const GUIGeneric::Shown* wave = panel->controlOf(ToneGenerator::idWaveType);
    ASSERT_NE(wave, nullptr);
    struct Case {
        wxWindow* list;
        Parameter* parameter;
        double changed;
        bool atTheArrow, slow;
    };
    Parameter* waveType = oscillator->getParameter(ToneGenerator::idWaveType);
    Parameter* mode = oscillator->getParameter(Dorvel::idMode);
    // Both lists are tried on the text and on the arrow, and with the slow and the quick press, in
    // four cases instead of eight. The third number is set before the menu opens, so that the
    // reset has something to undo.
    for (const Case& c : {Case{wave->control, waveType, 2, false, false}, Case{wave->control, waveType, 3, true, true},
                          Case{window->modeChoiceControl(), mode, 2, false, true},
                          Case{window->modeChoiceControl(), mode, 1, true, false}}) {
        ASSERT_NE(c.list, nullptr);
        const std::string what = c.parameter->getName() + (c.atTheArrow ? " arrow" : " text") + (c.slow ? " slow" : "");
        c.parameter->setValue(c.changed);
        // The arrow is aimed at 8 pixels from the right edge and the text at 6 pixels from the
        // left, both at half height.
        const wxPoint at(c.atTheArrow ? c.list->GetSize().x - 8 : 6, c.list->GetSize().y / 2);
        EXPECT_EQ(rightPressAndPick(c.list, at, c.slow, "Reset to default value"),
                  (std::vector<std::string>{"Reset to default value"})) << what;
        // The two start values differ on purpose: if reading the parameter failed and left them
        // untouched, -1 and -2 could not pass as equal. The default is kept as text and is parsed
        // before the comparison.
        double value = -1, expected = -2;
        c.parameter->getValue(value);
        ASSERT_TRUE(QStringToDouble(c.parameter->getDefaultText(), expected));
        EXPECT_EQ(value, expected) << what << ": reset from the menu";
    }
    saveScreenshot(captureWindow(window), "oscillator_window_menus", 1);
    oscillator->closeUI();
}

TEST(ModuleWindowSmokeTest, PointerTicksACheckBoxAndDragsASlider) {
    REQUIRE_DISPLAY();
    // The pointer is driven by an external program, so a machine without it skips the test instead
    // of failing it.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    setUpWindows();
    KindModule module;
    module.setName("Pointer smoke");
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);
    window->Move(60, 60);
    pump(300);
    auto* panel = dynamic_cast<GUIGeneric*>(window->panel());
    ASSERT_NE(panel, nullptr);

    const wxPoint box = screenPoint(panel->controlOf(1)->control, 0.5);
    // The trailing & runs the command in the background. The test has to go on pumping events
    // while the pointer moves, and waiting for the command would block the thread that handles the
    // click. The zero checked below therefore says that the shell started it, not that the click
    // has arrived.
    const std::string click = "xdotool mousemove " + std::to_string(box.x) + " " + std::to_string(box.y) +
                              " sleep 0.1 click 1 >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(pumpUntil([&] { return !boolOf(module.getParameter(1)); })) << "the click unticks the box";

    wxWindow* slider = panel->controlOf(0)->control;
    // Level starts at 0.5, so its thumb sits near the middle of the slider and the press there
    // takes hold of it. The drag passes a point half way before the end, so that the slider sees
    // movement with the button down and not a single jump.
    const wxPoint from = screenPoint(slider, 0.5), to = screenPoint(slider, 0.98);
    const std::string drag = "xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                             " sleep 0.1 mousedown 1 sleep 0.1 mousemove " + std::to_string((from.x + to.x) / 2) + " " +
                             std::to_string(to.y) + " sleep 0.1 mousemove " + std::to_string(to.x) + " " +
                             std::to_string(to.y) + " sleep 0.1 mouseup 1 >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(drag.c_str()), 0);
    // The limit of 0.8 is loose because the thumb travels less than the full width of the control,
    // by an amount that depends on the theme.
    EXPECT_TRUE(pumpUntil([&] { return doubleOf(module.getParameter(0)) > 0.8; }))
        << "the drag to the right end raises the level, now " << doubleOf(module.getParameter(0));
    pump(200);
    module.closeUI();
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {


TEST(ModuleWindowSyncTest, TheSyncListFollowsSourcesAndNames) {
    REQUIRE_DISPLAY();
    setUpWindows();
    SyncContext context;
    TestSource a("Clock A", "a1"), b("Clock B", "b1");
    KindModule module;
    module.setUID("self");
    // This source has the same UID as the module, which is how the list knows it as the module's
    // own and leaves it out. A module could otherwise be told to follow itself.
    TestSource own("Own clock", "self");
    context.manager.addSyncSource(&a);
    context.manager.addSyncSource(&own);
    context.manager.addSyncSource(&b);
    module.setContext(&context);
    module.setFlags(Dorvel::defaultFlags | Dorvel::flagFollowsSync);
    // Set before the window opens, so the list has to find the followed source while it is being
    // filled: None, Clock A, Clock B puts it at index 2.
    module.setSyncSource(&b);
    b.addListener(&module);
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);
    Choice* sync = window->syncChoiceControl();
    ASSERT_NE(sync, nullptr);
    ASSERT_EQ(sync->GetCount(), 3u) << "the module's own source is not listed";
    EXPECT_EQ(sync->GetString(1), "Clock A");
    EXPECT_EQ(sync->GetSelection(), 2) << "the followed source";
    EXPECT_TRUE(sync->IsShown());

    TestSource c("Clock C", "c1");
    // The window is open by now, and the list grows from three to four entries without a tick. The
    // rename that follows also changes its entry in place.
    context.manager.addSyncSource(&c);
    ASSERT_EQ(sync->GetCount(), 4u);
    NameChangeBroadcaster::instance()->broadcast(&a, "Clock A", "Tempo");
    EXPECT_EQ(sync->GetString(1), "Tempo");

    // Following a source that is not listed leaves the selection where it was.
    sync->SetSelection(3);
    module.setSyncSource(&own);
    window->markParameterChanged(Dorvel::idSyncSource);
    window->onGuiIdle(20.0);
    EXPECT_EQ(sync->GetSelection(), 3);
    module.setSyncSource(nullptr);
    window->markParameterChanged(Dorvel::idSyncSource);
    window->onGuiIdle(20.0);
    EXPECT_EQ(sync->GetSelection(), 0);

    sync->SetSelection(2);
    // The entry that goes away is the selected one, so the list falls back to "None". What remains
    // is None, Tempo and Clock C, which is why index 2 means Clock C from here on.
    context.manager.removeSyncSource(&b);
    EXPECT_EQ(sync->GetCount(), 3u);
    EXPECT_EQ(sync->GetSelection(), 0) << "removing a source selects None";

    // Choosing an entry makes the module follow it, and the canvas redraws; "None" follows none.
    // Who follows whom is saved: a new source is an edit, the same one again none.
    context.events.clear();
    sync->SetSelection(2);
    wxCommandEvent chosen(wxEVT_COMMAND_CHOICE_SELECTED, windowIds::syncChoice);
    chosen.SetInt(2);
    window->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(module.getSyncSource(), &c);
    EXPECT_EQ(context.count(InstanceEvent::redrawRequest), 1u);
    EXPECT_EQ(context.count(InstanceEvent::modifiedMark), 1u);
    EXPECT_EQ(context.events.size(), 2u);
    // Choosing the same source again still asks for a redraw but is no edit. That explains the
    // totals after the third choice: three redraws, two modified marks.
    window->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(context.count(InstanceEvent::modifiedMark), 1u) << "the same source again";
    sync->SetSelection(0);
    chosen.SetInt(0);
    window->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(module.getSyncSource(), nullptr);
    EXPECT_EQ(context.count(InstanceEvent::redrawRequest), 3u);
    EXPECT_EQ(context.count(InstanceEvent::modifiedMark), 2u);
    module.closeUI();
    // The sources own and c are declared after the module and are destroyed before it. The module
    // therefore lets go of its source, and the manager forgets the sources, while all of them
    // still exist.
    module.setSyncSource(nullptr);
    context.manager.removeSyncSource(&a);
    context.manager.removeSyncSource(&own);
    context.manager.removeSyncSource(&c);
    module.setContext(nullptr);
}

// Displays come through the core's hook, which tests fill with lists of their own.
std::vector<DisplayBounds> twoDisplays() { return {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}}; }

TEST(ModuleWindowPlacementTest, OpensWhereRememberedOnAnyDisplayElseCentred) {
    REQUIRE_DISPLAY();
    setUpWindows();
    // The hooks are shared by the whole process, so the copy taken here is put back at the end;
    // later tests would otherwise be placed on displays that do not exist.
    const WindowHooks saved = windowHooks();
    windowHooks().displays = &twoDisplays;
    struct Case {
        WindowPlacement remembered;
        bool atPlace;
    };
    // The last two cases have no size, which marks a place that was never stored. The point 0, 0
    // does lie on the first display, so the position alone could not tell the difference.
    const Case cases[] = {
        {{1400, 300, 240, 180}, true},   // on the second display
        {{100, 120, 240, 180}, true},
        {{5000, 300, 240, 180}, false},  // on none: centred
        {{-1, -1, 0, 0}, false},         // never placed
        {{0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        KindModule module;
        module.setWindowPosition(c.remembered);
        module.openUI(nullptr);
        ModuleWindow* window = windowOf(module);
        ASSERT_NE(window, nullptr);
        pump(30);
        if (c.atPlace) {
            EXPECT_EQ(window->GetPosition(), wxPoint(static_cast<int>(c.remembered.x), static_cast<int>(c.remembered.y)))
                << c.remembered.x;
        } else {
            // Centring depends on the size the window gets, so the check is limited to the rule
            // that a centred window starts at least 50 pixels down.
            EXPECT_GE(window->GetPosition().y, 50) << c.remembered.x;
        }
        module.closeUI();
    }
    windowHooks() = saved;
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// A pool that records what it is asked to load.
class FakePool : public MediaPoolInterface {
public:
    // The path is recorded before the answer is given, so a refused file shows up in loads too.
    // That lets the test tell "asked and refused" from "not asked at all".
    bool load(const std::string& path) override {
        loads.push_back(path);
        return path.find("broken") == std::string::npos;
    }
    bool unload(const std::string&) override { return true; }
    std::vector<std::string> loads;
};
// The provider is a plain function without arguments, so the pool has to reach it through a
// global. It points to a local of the running test and must be cleared before that local goes
// away.
FakePool* g_pool = nullptr;
MediaPoolInterface* fakePool() { return g_pool; }

TEST(MediaFileChooserTest, LoadsEachFileAndNamesEachFailure) {
    const std::string folder = quorel::test::processTempFolder().file("media-chooser");
    std::filesystem::create_directories(folder);
    const std::string first = folder + "/a.wav", broken = folder + "/broken.wav", third = folder + "/c.wav";
    // The files must exist on disk, because a path without a file is reported before the pool is
    // asked. Their content does not matter to the fake pool.
    for (const std::string& path : {first, broken, third}) std::ofstream(path) << "RIFF";

    setMediaPoolProvider(nullptr);
    shownMessages().clear();
    EXPECT_EQ(loadChosenMediaFiles({first, third}), 0);
    ASSERT_EQ(shownMessages().size(), 1u) << "without a pool: one message";

    FakePool pool;
    g_pool = &pool;
    setMediaPoolProvider(&fakePool);
    shownMessages().clear();
    // The result counts the files that were loaded. Of the four, missing.wav never reaches the
    // pool and broken.wav is refused by it, which leaves 2. A failure does not stop the rest:
    // c.wav comes last and is still loaded.
    EXPECT_EQ(loadChosenMediaFiles({first, folder + "/missing.wav", broken, third}), 2);
    EXPECT_EQ(pool.loads, (std::vector<std::string>{first, broken, third}));
    ASSERT_EQ(shownMessages().size(), 2u);
    EXPECT_EQ(shownMessages()[0], "File not found : " + folder + "/missing.wav");
    EXPECT_EQ(shownMessages()[1], "Load failed : " + broken);
    setMediaPoolProvider(nullptr);
    g_pool = nullptr;

    EXPECT_STREQ(mediaKindInfo(0).folderKey, "Application.audioDir");
    EXPECT_STREQ(mediaKindInfo(3).folderKey, "Application.mediaDir");
    // 9 lies outside the known kinds and gets the same folder key as kind 3, so a wrong kind gives
    // a usable dialog and no failure.
    EXPECT_STREQ(mediaKindInfo(9).folderKey, "Application.mediaDir") << "an unknown kind offers every media file";
    EXPECT_EQ(std::string(mediaKindInfo(1).wildcard).rfind("All Files|", 0), 0u);
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// Another thread changes a parameter (and so marks it) while the GUI thread ticks the window:
// the last value always shows after the next tick.
TEST_F(KindWindowTest, MarksFromAnotherThreadReachTheTick) {
    auto* slider = static_cast<Slider*>(panel->controlOf(0)->control);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // i % 256 walks through the slider's positions again and again, so the marks keep coming
        // while the GUI thread clears them. The closing 1.0 is written before done is set.
        for (int i = 0; i <= 20000; ++i) module.setParameterValue(module.getParameter(0), (i % 256) / 255.0);
        module.setParameterValue(module.getParameter(0), 1.0);
        done = true;
    });
    while (!done) window->onGuiIdle(1.0);
    writer.join();
    // The loop may end without a tick that saw the last value. After the join no more writes can
    // come, so this tick has to show 1.0 as 255; a mark lost between the two threads would leave
    // an older position.
    window->onGuiIdle(1.0);
    EXPECT_EQ(slider->GetValue(), 255);
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// A MIDI input whose controller 7 arrives when the test says so.
class FakeMIDISource : public MIDICCSource {
public:
    FakeMIDISource() {
        typeId = "com.quorel.FakeMIDISource";
        controller = new Parameter(this, 0, "CC 7", 1, true, 0.0, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, "");
        parameters[0] = controller;
    }
    void process() override {}
    bool offersLearn() override { return true; }  // its controller is made by hand
    // Reports the controller as a real device would when it is moved, so a test decides the moment
    // itself and needs no MIDI hardware.
    void moveController() { controllerArrived(controller); }
    Parameter* controller = nullptr;
};

TEST_F(KindWindowTest, MidiLearnLinksTheTouchedParameterToTheMovedController) {
    auto press = [&] {
        wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, windowIds::midiLearn);
        window->GetEventHandler()->ProcessEvent(event);
    };
    // No MIDI input anywhere: the two-line message, and learning stays off.
    shownMessages().clear();
    press();
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0],
              "You need at least a MIDI input in the patchbay\n to control a parameter from a MIDI controller");
    EXPECT_FALSE(window->isLearning());
    EXPECT_FALSE(window->midiLearnControl()->isDown());

    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    DorvelGroup group(nullptr);
    group.init(&context, &settings);
    // The source is declared after the group and the context, so it is destroyed before them.
    // Giving it a parent group is what lets the window find it; the module under test is not in
    // that group.
    auto source = std::make_unique<FakeMIDISource>();
    source->setUID("UID_learn_source");
    source->setName("Keyboard");
    source->setParentGroup(&group);
    press();
    ASSERT_TRUE(window->isLearning());
    EXPECT_EQ(window->learningSource(), source.get());
    EXPECT_EQ(panel->owner, window) << "the panel reports its edits to the window";

    // Touching the level makes it the target and arms the source; the controller then links.
    wxWindow* slider = panel->controlOf(0)->control;
    // The slider's position is left as it is: touching a control is enough to make its parameter
    // the target while learning is on.
    wxCommandEvent moved(wxEVT_COMMAND_SLIDER_UPDATED, slider->GetId());
    moved.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(moved);
    EXPECT_EQ(window->currentParameter, module.getParameter(0));
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "Level");
    source->moveController();
    // The link and the new status text are checked after a tick, since that is when the window
    // takes up what the source reported.
    window->onGuiIdle(20.0);
    std::vector<ParameterLink> links;
    ParameterPool::instance()->getLinks(module.getParameter(0), links);
    EXPECT_EQ(links.size(), 1u);
    EXPECT_EQ(window->currentParameter, nullptr) << "learning goes on without a target";
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(0), "Level: CC 7");
    // The parameter pool is a single instance that outlives this test, so the link is taken out
    // while both of its parameters still exist.
    ParameterPool::instance()->unlinkParameters(source->controller, module.getParameter(0), nullptr);

    // The source going away ends learning.
    source->setParentGroup(nullptr);
    source.reset();
    EXPECT_FALSE(window->isLearning());
    EXPECT_EQ(window->learningSource(), nullptr);
    EXPECT_EQ(panel->owner, nullptr);
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

TEST_F(KindWindowTest, FileSelectorShowsTheNameAndTakesTheChosenPath) {
    auto* selector = dynamic_cast<FileSelectorPanel*>(panel->controlOf(6)->control);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->m_label->GetLabel(), "a.wav");
    // No attributes: a save of an audio file; with no preferred format the first filter is AIFF.
    selector->applyChosenPath("/tmp/takes/take", 0);
    EXPECT_EQ(module.getParameter(6)->getStringValue(), "/tmp/takes/take.aiff");
    EXPECT_EQ(selector->m_label->GetLabel(), "take.aiff");
    module.setParameterValue(module.getParameter(6), std::string("/elsewhere/loop.flac"));
    window->onGuiIdle(20.0);
    EXPECT_EQ(selector->m_label->GetLabel(), "loop.flac");
    // The same filter index 0 is passed as before, but the parameter now describes a load. An
    // existing file must keep its own name, so ".ogg" is not replaced or extended.
    module.getParameter(6)->setAttribute("fileOperation", "load");
    selector->applyChosenPath("/tmp/takes/take.ogg", 0);
    EXPECT_EQ(module.getParameter(6)->getStringValue(), "/tmp/takes/take.ogg") << "a load keeps the path";

    // Enable returns whether the state changed, as is usual in wx, hence the false for the second
    // call. IsThisEnabled looks at the button's own state and ignores its parents, so it shows
    // that the panel passed the change on to the button.
    EXPECT_TRUE(selector->Enable(false));
    EXPECT_FALSE(selector->m_button->IsThisEnabled());
    EXPECT_TRUE(selector->Enable(true));
    EXPECT_FALSE(selector->Enable(true)) << "already enabled";

    // Declared before the selector that uses it, so that it is destroyed after it.
    Parameter empty(&module, 40, "Empty", std::string(), 7, true, "", Parameter::curveLinear);
    FileSelectorPanel unnamed(window, -1, &empty, false);
    EXPECT_EQ(unnamed.m_label->GetLabel(), "No Selection               ");
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// An open window that was moved is written as shown at its place, and the reloaded module is
// listed to open its window there again.
TEST(ModuleWindowLayoutTest, ALayoutKeepsAnOpenWindowAndItsPlace) {
    REQUIRE_DISPLAY();
    setUpWindows();
    layout::Instance instance;
    auto top = std::make_unique<DorvelGroup>(nullptr);
    top->init(&instance, instance.getDSPInfo());
    Dorvel* gain = Factory::instance()->newInstance(&instance, "com.quorel.Gain", "");
    ASSERT_NE(gain, nullptr);
    gain->init(&instance, instance.getDSPInfo());
    top->addDorvel(gain);
    // The layout takes the window's visibility from the module, and this parameter is the module's
    // record of it. The test sets it and opens the window, so both agree when the layout is
    // written.
    gain->getParameter(Dorvel::idOpenUI)->setValue(true);
    gain->openUI(nullptr);
    ModuleWindow* window = windowOf(*gain);
    ASSERT_NE(window, nullptr);
    // Only the event is sent; the window itself is not moved. The place in the layout must
    // therefore come from what the module stored, not from asking the window.
    wxMoveEvent moved(wxPoint(210, 230), 199);
    window->GetEventHandler()->ProcessEvent(moved);

    const std::string text = layout::layoutText(*top, &instance);
    EXPECT_NE(text.find("hidden=\"false\""), std::string::npos);
    // The window is closed before the group that holds its module is released. The first module is
    // then gone, so whatever is found below was read from the file.
    gain->closeUI();
    top.reset();

    const std::string path = quorel::test::processTempFolder().file("window-layout.dorvel");
    std::ofstream(path, std::ios::binary) << text;
    // Loading lists the modules whose windows should be open, and the test opens the window itself
    // afterwards. The pointers are borrowed from the loaded group and are good as long as it
    // lives.
    std::vector<Dorvel*> windowsToOpen;
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, &windowsToOpen));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(windowsToOpen.size(), 1u);
    Dorvel* reloaded = windowsToOpen.front();
    EXPECT_EQ(reloaded->getTypeId(), "com.quorel.Gain");
    EXPECT_EQ(reloaded->getWindowPosition().x, 210.0f);
    EXPECT_EQ(reloaded->getWindowPosition().y, 230.0f);
    reloaded->openUI(nullptr);
    ASSERT_NE(windowOf(*reloaded), nullptr);
    pump(30);
    EXPECT_EQ(windowOf(*reloaded)->GetPosition(), wxPoint(210, 230));
    reloaded->closeUI();
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// The knob's ring read back from the screen: the fill starts at the fraction 0.015 (value 4,
// not 3) and covers the top of the ring at full scale.
TEST(KnobPixelTest, TheRingFillsFromTheThreshold) {
    REQUIRE_DISPLAY();
    setUpWindows();
    // Large enough that two neighbouring values lie pixels apart on the ring.
    TestFrame frame(wxSize(240, 240), "knob");
    auto* knob = new QKnob(frame.panel(), wxID_ANY, 0, wxSize(200, 200));
    knob->Move(10, 10);
    // A point counts as filled when its colour differs from the corner pixel at 1, 1, which lies
    // outside the ring. This keeps the test free of fixed colours. Refresh merely asks for a
    // repaint, so the events are pumped before the picture is taken.
    auto filled = [&](int value, int x, int y) {
        knob->value = value;
        knob->Refresh();
        pump(60);
        const wxImage image = captureWindow(knob);
        return pixelAt(image, x, y) != pixelAt(image, 1, 1);
    };
    // At the band's middle radius (75 pixels): 122 degrees, just past the start of the ring,
    // which value 3 (123.5 degrees) would reach but leaves unfilled, and value 4 (124.7) fills.
    EXPECT_FALSE(filled(3, 60, 163));
    // 4 / 255 is about 0.0157 and passes the threshold of 0.015, while 3 / 255 is about 0.0118 and
    // does not.
    EXPECT_TRUE(filled(4, 60, 163));
    EXPECT_FALSE(filled(0, 100, 25));
    EXPECT_TRUE(filled(128, 60, 163));
    // The ring starts at 120 degrees and covers 300, so value 128 ends at 120 + 128 / 255 * 300,
    // about 270.6 degrees, which is the top. The point 137, 35 lies about 30 degrees further on
    // and is reached by larger values such as 255.
    EXPECT_FALSE(filled(128, 137, 35)) << "half way the fill ends at the top";
    EXPECT_TRUE(filled(255, 137, 35));
    knob->value = 180;
    knob->Refresh();
    pump(60);
    saveScreenshot(captureWindow(knob), "knob-180", 1);
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// "Num Columns" parameters share a row; the widest kind sets the cells of every row part.
TEST(GenericPanelLayoutTest, ColumnsFollowNumColumnsAndTheWidestKind) {
    REQUIRE_DISPLAY();
    setUpWindows();
    // The window is closed again after the count, so the next call builds a new panel that
    // includes parameters inserted in between. A module without a generic panel gives -1, which
    // cannot be mistaken for an empty grid's 0.
    auto columnsOf = [](FaceModule& module) {
        module.openUI(nullptr);
        auto* panel = dynamic_cast<GUIGeneric*>(windowOf(module)->panel());
        const int columns = panel ? panel->columns() : -1;
        module.closeUI();
        return columns;
    };
    FaceModule twoKinds;
    twoKinds.insert(new Parameter(&twoKinds, Dorvel::idNumColumns, "Num Columns", int32_t{2}, 0, false, "", 1, 8,
                                  Parameter::curveLinear));
    twoKinds.addBool(0, true);
    twoKinds.insert(new Parameter(&twoKinds, 1, "Name", std::string("x"), 4, true, "", Parameter::curveLinear));
    // Two parameters share a row and the widest kind here needs two cells, which makes 2 * 2 = 4.
    // The slider added next needs three, and since all row parts get the widest size, the count
    // rises to 2 * 3 = 6.
    EXPECT_EQ(columnsOf(twoKinds), 4);
    twoKinds.addDouble(2, 0.5);  // kind 1: three cells
    EXPECT_EQ(columnsOf(twoKinds), 6);

    FaceModule knobs;
    knobs.insert(new Parameter(&knobs, Dorvel::idNumColumns, "Num Columns", int32_t{4}, 0, false, "", 1, 8,
                               Parameter::curveLinear));
    // Six knobs at four a row leave the second row half full. The column count must follow the
    // setting and not the number of parameters.
    for (int32_t id = 0; id < 6; ++id)
        knobs.insert(new Parameter(&knobs, id, "k" + std::to_string(id), 14, true, 0.5, 0.0, 1.0, 0.01, "", 3,
                                   Parameter::curveLinear, ""));
    EXPECT_EQ(columnsOf(knobs), 4) << "four label-over-knob boxes a row";

    FaceModule none;
    EXPECT_EQ(columnsOf(none), 0) << "nothing shown: the grid has no columns";
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// A pool that tells its users of each file it takes (kind by extension, unique name the file
// name) and takes each file once.
class NotifyingPool : public MediaPoolInterface {
public:
    bool load(const std::string& path) override {
        if (!held.insert(path).second) return true;  // already in the pool: nobody is told
        const int32_t kind = path.ends_with(".mid") ? MediaPoolUser::kindMIDI : MediaPoolUser::kindAudio;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        // The users are called while the list is being walked, so a user must not register or
        // leave from inside fileAdded or fileRemoved.
        for (MediaPoolUser* user : users[kind]) user->fileAdded(path, name, kind);
        return true;
    }
    bool unload(const std::string& path) override {
        // A path the pool does not hold is refused without telling anybody, so users hear of a
        // removal only after an addition.
        if (held.erase(path) == 0) return false;
        const int32_t kind = path.ends_with(".mid") ? MediaPoolUser::kindMIDI : MediaPoolUser::kindAudio;
        for (MediaPoolUser* user : users[kind]) user->fileRemoved(path, path.substr(path.find_last_of('/') + 1), kind);
        return true;
    }
    // Takes a user as often as it is offered. A panel that registered once per parameter would
    // therefore be seen twice in the list, which the test's count of one relies on.
    void addUser(int32_t kind, MediaPoolUser* user) override { users[kind].push_back(user); }
    void removeUser(int32_t kind, MediaPoolUser* user) override { std::erase(users[kind], user); }
    std::set<std::string> held;
    std::vector<MediaPoolUser*> users[MediaPoolUser::kindCount];
};
NotifyingPool* g_notifyingPool = nullptr;
MediaPoolInterface* notifyingPool() { return g_notifyingPool; }

TEST(GenericPanelMediaTest, ChoicesListPoolFilesAndDropsAssignTheFirstNewFile) {
    REQUIRE_DISPLAY();
    setUpWindows();
    NotifyingPool pool;
    g_notifyingPool = &pool;
    setMediaPoolProvider(&notifyingPool);
    FaceModule module;
    for (int32_t id = 0; id < 2; ++id) {
        auto* file = new Parameter(&module, id, "Sample " + std::to_string(id), std::string(), 3, true, "",
                                   Parameter::curveLinear);
        // The attribute is set before the window opens, because the panel decides while it is
        // built which kinds of pool file it has to follow.
        file->setAttribute("isMediaPoolAudio", "");
        module.insert(file);
    }
    auto* midi = new Parameter(&module, 2, "Song", std::string(), 3, true, "", Parameter::curveLinear);
    midi->setAttribute("isMediaPoolMIDI", "");
    module.insert(midi);
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    auto* panel = dynamic_cast<GUIGeneric*>(window->panel());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(pool.users[MediaPoolUser::kindAudio].size(), 1u) << "registered once for both audio choices";
    ASSERT_EQ(pool.users[MediaPoolUser::kindMIDI].size(), 1u);
    auto* first = static_cast<Choice*>(panel->controlOf(0)->control);
    auto* song = static_cast<Choice*>(panel->controlOf(2)->control);

    // Loaded before the drop, so that the drop below contains one file the pool already holds.
    pool.load("/old/kick.wav");
    EXPECT_EQ(first->GetCount(), 1u);
    // The files are given out of order. Of the audio files, kick.wav is not new, and of the other
    // two b.wav comes before z.wav by path, so both audio parameters get b.wav. The MIDI file goes
    // to the MIDI parameter alone.
    EXPECT_TRUE(panel->dropFiles({"/drop/z.wav", "/drop/b.wav", "/old/kick.wav", "/drop/tune.mid"}));
    EXPECT_EQ(first->GetCount(), 3u) << "kick, then the two new files";
    EXPECT_EQ(module.getParameter(0)->getStringValue(), "b.wav") << "the first new file in path order";
    EXPECT_EQ(module.getParameter(1)->getStringValue(), "b.wav");
    EXPECT_EQ(module.getParameter(2)->getStringValue(), "tune.mid");
    // The modules keep such a parameter's choices to the pool's files as well; the refresh then
    // selects the assigned file.
    for (int32_t id : {0, 1}) module.getParameter(id)->setChoices({"kick.wav", "z.wav", "b.wav"});
    midi->setChoices({"tune.mid"});
    window->onGuiIdle(20.0);
    EXPECT_EQ(first->GetStringSelection(), "b.wav");
    EXPECT_EQ(song->GetStringSelection(), "tune.mid");
    pool.unload("/old/kick.wav");
    EXPECT_EQ(first->FindString("kick.wav"), wxNOT_FOUND);

    // The window has to close while the provider still returns the pool, because the panel signs
    // off from the pool as it goes.
    module.closeUI();
    EXPECT_TRUE(pool.users[MediaPoolUser::kindAudio].empty()) << "the panel leaves the pool with its window";
    setMediaPoolProvider(nullptr);
    g_notifyingPool = nullptr;

    shownMessages().clear();
    module.openUI(nullptr);
    auto* lonely = dynamic_cast<GUIGeneric*>(windowOf(module)->panel());
    // The drop is still reported as handled without a pool; the user learns of the problem through
    // the message.
    EXPECT_TRUE(lonely->dropFiles({"/drop/a.wav"}));
    EXPECT_EQ(shownMessages().size(), 1u) << "without a pool: one message, nothing loaded";
    module.closeUI();
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

void menuCommand(ModuleWindow* window, int id) {
    wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, id);
    window->GetEventHandler()->ProcessEvent(event);
}

void pressDialogButton(wxWindow* dialog, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    // The event goes to the button's own handler and travels up to the dialog from there, as
    // command events do. The dialog must contain a control with this id, since the result of
    // FindWindow is used unchecked.
    dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(event);
}

// "Organize" and "Remove multiple" open their dialogs; the preset choice follows what OK did.
TEST(ModuleWindowCommandsTest, OrganizeAndRemoveMultipleOpenThePresetsDialogs) {
    REQUIRE_DISPLAY();
    setUpWindows();
    KindModule module;
    for (int i = 0; i < 3; ++i) module.addPreset(false, true);
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);
    Choice* choice = window->presetChoiceControl();
    ASSERT_EQ(choice->GetCount(), 3u);

    // Remove multiple without a removal leaves the choice; with one it rebuilds it.
    choice->SetString(0, "untouched");
    // The answer has to be arranged before the command is sent: the dialog is modal, and
    // menuCommand does not return until it has been closed.
    whenModalShown([](wxWindow* dialog) { pressDialogButton(dialog, wxID_OK); });
    menuCommand(window, windowIds::presetRemoveMultiple);
    EXPECT_EQ(choice->GetString(0), "untouched");
    whenModalShown([](wxWindow* dialog) {
        auto* shown = static_cast<DeletePresetsDialog*>(dialog);
        // Row 1 is "Preset 2". The action button removes it from the dialog's list, and OK then
        // applies that to the module, so "Preset 1" and "Preset 3" remain.
        shown->listControl()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        pressDialogButton(dialog, presetDialogIds::action);
        pressDialogButton(dialog, wxID_OK);
    });
    menuCommand(window, windowIds::presetRemoveMultiple);
    ASSERT_EQ(module.getPresets().size(), 2u);
    EXPECT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(0), "Preset 1");
    EXPECT_EQ(choice->GetString(1), "Preset 3");

    // Organize: the last row onto the upper part of the first, then OK.
    whenModalShown([](wxWindow* dialog) {
        auto* shown = static_cast<PresetsDialog*>(dialog);
        wxListCtrl* list = shown->listControl();
        wxRect first;
        list->GetItemRect(0, first);
        int flags = 0;
        // The first row's place below the header depends on the theme, so y goes down pixel by
        // pixel until the hit test answers row 0. That pixel is the row's top edge and so lies in
        // its upper part, and the limit of 200 ends the search if no row is found.
        int y = 0;
        while (y < 200 && list->HitTest(wxPoint(5, y), flags) != 0) ++y;
        shown->dropText(5, y, "1,1-");
        pressDialogButton(dialog, wxID_OK);
    });
    menuCommand(window, windowIds::presetOrganize);
    EXPECT_EQ(module.getPresets()[0]->name, "Preset 3");
    EXPECT_EQ(choice->GetString(0), "Preset 3") << "the module refreshed the window's list";
    module.closeUI();
}

// MIDI learn picks its source and CC type through the device dialogs.
TEST_F(KindWindowTest, MidiLearnAsksForTheDeviceAndItsCCType) {
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    DorvelGroup group(nullptr);
    group.init(&context, &settings);
    auto first = std::make_unique<FakeMIDISource>(), second = std::make_unique<FakeMIDISource>();
    first->setUID("UID_learn_a");
    first->setName("Keys");
    first->setParentGroup(&group);
    // A stored setting that decides whether the CC type is asked for. It is set back to 0 for the
    // last part of this test, which expects the device list alone.
    writeConfigInt("MIDICCSources.advancedCCTypes", 1);

    // One input, advanced types: the CC type dialog; Cancel still learns, with CC type 0.
    whenModalShown([](wxWindow* dialog) {
        EXPECT_NE(dynamic_cast<CCTypeChoiceDialog*>(dialog), nullptr);
        static_cast<wxDialog*>(dialog)->EndModal(wxID_CANCEL);
    });
    menuCommand(window, windowIds::midiLearn);
    ASSERT_TRUE(window->isLearning());
    EXPECT_EQ(window->learningSource(), first.get());
    // Naming an edited parameter arms the source, and the CC type is read after that. The same
    // menu command that started learning then ends it.
    window->parameterEdited(module.getParameter(0));
    EXPECT_EQ(first->getCCType(), 0);
    menuCommand(window, windowIds::midiLearn);
    EXPECT_FALSE(window->isLearning());

    // Two inputs, advanced types: the second with "Relative (binary offset)".
    second->setUID("UID_learn_b");
    second->setName("Pads");
    second->setParentGroup(&group);
    // Answers both dialogs in turn: source 1 is the second one in the list, "Pads", and 2 is its
    // CC type. The type is also kept as the default under the source's name, as readDefaultCCType
    // shows below.
    answerSourceAndCCType(1, 2);
    menuCommand(window, windowIds::midiLearn);
    ASSERT_TRUE(window->isLearning());
    EXPECT_EQ(window->learningSource(), second.get());
    window->parameterEdited(module.getParameter(2));
    EXPECT_EQ(second->getCCType(), 2);
    EXPECT_EQ(readDefaultCCType("Pads"), 2);
    menuCommand(window, windowIds::midiLearn);

    // Plain types: the device list alone; Cancel ends learning.
    writeConfigInt("MIDICCSources.advancedCCTypes", 0);
    whenModalShown([](wxWindow* dialog) {
        EXPECT_NE(dynamic_cast<SingleCCChoiceDialog*>(dialog), nullptr);
        static_cast<wxDialog*>(dialog)->EndModal(wxID_CANCEL);
    });
    // Cancel means something different here: without a device there is nothing to learn from, so
    // learning stays off and the button comes up again. Cancelling the CC type dialog above still
    // left a device to use.
    menuCommand(window, windowIds::midiLearn);
    EXPECT_FALSE(window->isLearning());
    EXPECT_FALSE(window->midiLearnControl()->isDown());
    first->setParentGroup(nullptr);
    second->setParentGroup(nullptr);
}

// A group inside a wrapper shows and sets the wrapper's Mode.
TEST(ModuleWindowModeOwnerTest, AWrappedGroupShowsAndSetsTheWrappersMode) {
    REQUIRE_DISPLAY();
    setUpWindows();
    KindModule wrapper;
    // The group refers to its wrapper by UID, so the UID has to be set before setAdapter is given
    // it.
    wrapper.setUID("UID_wrapper_of_group");
    wrapper.setMode(2, false);
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    // A group shows a window once it exposes a parameter with a control.
    class ShownGroup : public DorvelGroup {
    public:
        // The constructor adds one parameter of kind 1 and asks for the generic window. Both are
        // done before init and openUI, so the window finds them when it is built.
        ShownGroup() : DorvelGroup(nullptr) {
            parameters[0] = new Parameter(this, 0, "Depth", 1, true, 0.5, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, "");
            uiKind = uiGeneric;
        }
    } group;
    group.init(&context, &settings);
    group.setAdapter(true, wrapper.getUID());
    group.openUI(nullptr);
    ModuleWindow* window = windowOf(group);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->showsModeOfOwner());
    ASSERT_NE(window->modeChoiceControl(), nullptr);
    EXPECT_EQ(window->modeChoiceControl()->GetSelection(), 2) << "the wrapper's Bypass";
    // The window answers for its Mode list with the wrapper's parameter instead of the group's,
    // which is how the choice sent below ends up in the wrapper.
    EXPECT_EQ(window->getParameterForControl(windowIds::modeChoice), wrapper.getParameter(Dorvel::idMode));

    wxCommandEvent chosen(wxEVT_CHOICE, windowIds::modeChoice);
    chosen.SetInt(1);
    window->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(intOf(wrapper.getParameter(Dorvel::idMode)), 1);
    EXPECT_EQ(intOf(group.getParameter(Dorvel::idMode)), 0) << "the group's own Mode stays";
    // A change of the wrapper's Mode made elsewhere shows on the next tick, though nothing marks
    // it in the group's window.
    wrapper.getParameter(Dorvel::idMode)->setValue(int32_t{0});
    window->onGuiIdle(20.0);
    EXPECT_EQ(window->modeChoiceControl()->GetSelection(), 0);
    group.closeUI();
}

// The full-screen query holds plain functions, so the state they report and the count of requests
// have to be globals. Each test sets them before use.
bool g_fullScreen = false;
int g_leaveRequests = 0;
bool fakeIsFullScreen(wxTopLevelWindow&) { return g_fullScreen; }
void fakeLeave(wxTopLevelWindow&) { ++g_leaveRequests; }

// Hidden in full screen, the window first leaves full screen and hides once it has.
TEST_F(KindWindowTest, HidingInFullScreenWaitsForTheExit) {
    const FullScreenQuery saved = fullScreenQuery();
    fullScreenQuery() = {&fakeIsFullScreen, &fakeLeave};
    g_fullScreen = true;
    g_leaveRequests = 0;
    window->showWindow(false);
    EXPECT_EQ(g_leaveRequests, 1);
    EXPECT_TRUE(window->IsShown()) << "still on screen until full screen is left";
    // The two calls answer different questions: IsShown is the toolkit's state on screen, isShown
    // is what the window was last told to be. They differ while the exit from full screen is
    // pending.
    EXPECT_FALSE(window->isShown());
    EXPECT_TRUE(window->waitsForFullScreenExit());
    // Entering full screen sends the same event type with the flag true. The waiting window must
    // ignore it and hide only on the event that reports leaving.
    wxFullScreenEvent entered(window->GetId(), true);
    window->GetEventHandler()->ProcessEvent(entered);
    EXPECT_TRUE(window->IsShown());
    wxFullScreenEvent left(window->GetId(), false);
    window->GetEventHandler()->ProcessEvent(left);
    EXPECT_FALSE(window->IsShown());
    EXPECT_FALSE(window->waitsForFullScreenExit());

    // Shown again before the exit arrived: the window stays.
    window->showWindow(true);
    window->showWindow(false);
    // Showing the window again cancels the wait. The exit event that arrives late would otherwise
    // hide a window that is wanted on screen.
    window->showWindow(true);
    window->GetEventHandler()->ProcessEvent(left);
    EXPECT_TRUE(window->IsShown());
    g_fullScreen = false;
    window->showWindow(false);
    EXPECT_FALSE(window->IsShown()) << "not in full screen: hidden at once";
    fullScreenQuery() = saved;
}

// A panel taller than the display opens in a window that fits, and its area scrolls.
TEST(GenericPanelScrollTest, ATallPanelScrollsInsideAWindowThatFits) {
    REQUIRE_DISPLAY();
    setUpWindows();
    FaceModule module;
    for (int32_t id = 0; id < 90; ++id) module.addDouble(id, id / 90.0);
    module.setName("Tall");
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);
    pump(100);
    const wxRect area = wxDisplay(0u).GetClientArea();
    // The window starts at least 50 pixels down, so its height has to stay 50 below that of the
    // display's usable area for the lower edge to remain visible.
    EXPECT_LE(window->GetSize().GetHeight(), area.GetHeight() - 50);
    EXPECT_GE(window->GetPosition().y, 50);
    auto* panel = dynamic_cast<GUIGeneric*>(window->panel());
    ASSERT_NE(panel, nullptr);
    auto* scrolled = dynamic_cast<wxScrolledWindow*>(panel->controlOf(0)->control->GetParent());
    ASSERT_NE(scrolled, nullptr);
    const int content = scrolled->GetVirtualSize().GetHeight();
    EXPECT_GT(content, scrolled->GetClientSize().GetHeight()) << "the rows go on below the visible part";
    // 90 rows of at least 20 pixels make 1800. Rows squeezed to fit the window would stay below
    // that.
    EXPECT_GT(content, 90 * 20) << "every row is laid out";

    // The last row comes into view by scrolling.
    wxWindow* last = panel->controlOf(89)->control;
    // A child's position is counted from the visible corner of the scrolled area, so it changes as
    // the area scrolls: first below the visible height, and after the scroll between 0 and that
    // height.
    EXPECT_GT(last->GetPosition().y, scrolled->GetClientSize().GetHeight());
    scrolled->Scroll(0, content);
    pump(100);
    const int lastTop = last->GetPosition().y;
    EXPECT_GE(lastTop, 0);
    EXPECT_LT(lastTop, scrolled->GetClientSize().GetHeight());
    saveScreenshot(captureWindow(window), "generic-panel-scrolled", 1);

    // A user who makes the window smaller gets the same.
    window->SetSize(window->GetSize().GetWidth(), 300);
    pump(100);
    EXPECT_LE(scrolled->GetClientSize().GetHeight(), 300);
    EXPECT_GT(scrolled->GetClientSize().GetHeight(), 100) << "the panel takes the room the bars leave";
    module.closeUI();
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// The same with the toolkit's leave and its window-state signal. No window manager does full
// screen here, so the test says the window is in it and sends the state change GDK sends when
// the window manager reports that full screen is over.
TEST_F(KindWindowTest, HidingInFullScreenFollowsTheWindowState) {
    const FullScreenQuery saved = fullScreenQuery();
    // Only the question is replaced; leaving full screen stays with the toolkit's own function,
    // unlike in the test with both fakes.
    fullScreenQuery().isFullScreen = &fakeIsFullScreen;
    g_fullScreen = true;
    pump(50);
    window->showWindow(false);
    EXPECT_TRUE(window->IsShown());
    // A GTK widget has its GDK window only once it is realized, which is why the result is checked
    // before events are built on it.
    GdkWindow* native = gtk_widget_get_window(window->GetHandle());
    ASSERT_NE(native, nullptr);
    auto emitState = [&](GdkWindowState changed, GdkWindowState now) {
        GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
        // gdk_event_free releases the event's window, so the event needs a reference of its own.
        // Without it the real window would lose one with each emitted event.
        event->window_state.window = GDK_WINDOW(g_object_ref(native));
        event->window_state.changed_mask = changed;
        event->window_state.new_window_state = now;
        gboolean handled = FALSE;
        g_signal_emit_by_name(window->GetHandle(), "window-state-event", event, &handled);
        gdk_event_free(event);
        pump(50);
    };
    emitState(GDK_WINDOW_STATE_FOCUSED, GDK_WINDOW_STATE_FOCUSED);
    EXPECT_TRUE(window->IsShown()) << "another state change";
    // The mask says that the full-screen bit changed and the new state no longer contains it,
    // which together mean that full screen was left. The fake query still answers true at this
    // point, so the hiding has to follow from the event.
    emitState(GDK_WINDOW_STATE_FULLSCREEN, GDK_WINDOW_STATE_FOCUSED);
    EXPECT_FALSE(window->IsShown()) << "hidden once full screen is over";
    EXPECT_FALSE(window->waitsForFullScreenExit());
    g_fullScreen = false;
    fullScreenQuery() = saved;
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// The file dialog the preset menu shows: what it proposes. The user cancels (GTK's chooser
// takes no path from outside before it has run, so the chosen-path side is tested through
// loadPresetFile and savePresetFile).
class PresetFileChoice : public wxExpectModalBase<wxFileDialog> {
public:
    // OnInvoked is const in the base class, so the fields it fills have to be mutable for the test
    // to read them afterwards.
    mutable std::string proposedName, wildcard;
    mutable long style = 0;

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        proposedName = dialog->GetFilename().utf8_string();
        wildcard = dialog->GetWildcard().utf8_string();
        style = dialog->GetWindowStyle();
        return wxID_CANCEL;
    }
};

TEST(ModuleWindowCommandsTest, SaveAndLoadProposeTheirFileAndCancelChangesNothing) {
    REQUIRE_DISPLAY();
    setUpWindows();
    installPresetSerializer();
    KindModule module;
    for (int i = 0; i < 2; ++i) module.addPreset(false, true);
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);

    PresetFileChoice save;
    // wxTEST_DIALOG answers the dialog through the object given and reports a failure if the
    // command opens no such dialog, so a menu item that does nothing cannot pass.
    wxTEST_DIALOG(menuCommand(window, windowIds::presetSave), save);
    // The proposed name is the module's type id followed by the preset extension.
    EXPECT_EQ(save.proposedName, "com.quorel.KindTest.dprs");
    EXPECT_EQ(save.wildcard, "Dorvel Presets files (*.dprs)|*.dprs");
    EXPECT_NE(save.style & wxFD_SAVE, 0);
    EXPECT_NE(save.style & wxFD_OVERWRITE_PROMPT, 0);

    PresetFileChoice load;
    wxTEST_DIALOG(menuCommand(window, windowIds::presetLoad), load);
    EXPECT_EQ(load.proposedName, "");
    EXPECT_NE(load.style & wxFD_OPEN, 0);
    // The presets must not be cleared before a file has been chosen, so after the cancelled load
    // both are still there and the list is still enabled.
    EXPECT_EQ(module.getPresets().size(), 2u);
    EXPECT_EQ(window->presetChoiceControl()->GetCount(), 2u);
    EXPECT_TRUE(window->presetChoiceControl()->IsEnabled());
    module.closeUI();
}

}  // namespace
}  // namespace quorel::test
