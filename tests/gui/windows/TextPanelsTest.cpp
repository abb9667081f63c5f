// The comment panel of the registry's comment module, and the plug-in device and monitor panels
// on stand-in modules with their parameters: entries, refusals, refreshes and which clicked
// addresses open.

#include <gtest/gtest.h>

#include <wx/sizer.h>

#include <string>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/TextPanels.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/LayoutCheck.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/URLHandlerStub.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/support/ModuleFaceSupport.h"

namespace quorel::test {
namespace {

// Handled before the call returns, so callers check the result on the next line. The event carries
// no new state: a control's value must be set first, as the check box cases do.
void command(wxWindow* control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

// ChangeValue raises no text event, so a parameter that changes afterwards was changed by the
// Enter event.
void enter(TextBox* box, const std::string& text) {
    box->ChangeValue(wxString::FromUTF8(text));
    command(box, wxEVT_COMMAND_TEXT_ENTER);
}

// The id must exist in the module, as the lookup is dereferenced unchecked.
std::string stringOf(Dorvel& module, int id) {
    std::string text;
    module.getParameter(id)->getValue(text);
    return text;
}

// The plug-in device's latency settings and a monitor's parameters on plain modules: the panels
// are built into each module's own window.
class StandIn : public FaceModule {
public:
    void add(Parameter* parameter) { insert(parameter); }
};

TEST(CommentPanelTest, EditsTheCommentAndOpensOnlyWebAddresses) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    Dorvel* module = bench.make("com.quorel.Comment");
    ASSERT_NE(module, nullptr);
    // Set before the panel opens, so the text compared below is what the panel loaded while it was
    // being built.
    module->setParameterValue(module->getParameter(0), std::string("see https://example.org and file:///etc/passwd"));
    auto* panel = openPanel<CommentGUI>(*module);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->focusControl, panel->commentBox);
    EXPECT_TRUE(panel->commentBox->GetWindowStyle() & wxTE_AUTO_URL);
    const std::string text = textOf(panel->commentBox);
    EXPECT_EQ(text, "see https://example.org and file:///etc/passwd");

    // The text is plain ASCII, so byte offsets from find serve as positions in the control. Here
    // web is 4 and the address has 19 characters, so its end is 23; file is 28 and that address
    // runs to the end of the text, 46.
    const long web = static_cast<long>(text.find("https")), file = static_cast<long>(text.find("file:"));
    // The toolkit's end is one past the address.
    EXPECT_EQ(clickedWebAddress(*panel->commentBox, web, web + 19), "https://example.org");
    EXPECT_EQ(clickedWebAddress(*panel->commentBox, file, static_cast<long>(text.size())), "");

    // Typing updates the parameter; Enter inserts a line break first.
    panel->commentBox->SetInsertionPointEnd();
    // Unlike ChangeValue, WriteText raises the text event, just as typing does.
    panel->commentBox->WriteText("!");
    EXPECT_EQ(stringOf(*module, 0), text + "!");
    // No key is pressed, so the line break must come from the panel's own handler. The caret still
    // stands after the "!", which puts the break at the end.
    command(panel->commentBox, wxEVT_COMMAND_TEXT_ENTER);
    EXPECT_EQ(stringOf(*module, 0), text + "!\n");

    // A change from elsewhere keeps the caret.
    panel->commentBox->SetInsertionPoint(3);
    // The new text has 16 characters, so caret position 3 is still valid in it. The box catches up
    // on the idle tick, called directly here.
    module->setParameterValue(module->getParameter(0), std::string("other words here"));
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_EQ(textOf(panel->commentBox), "other words here");
    EXPECT_EQ(panel->commentBox->GetInsertionPoint(), 3);
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "comment_panel", 1);
    module->closeUI();
}

TEST(CommentPanelTest, AClickOnAnAddressOpensItWithoutTheCharacterAfterIt) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    Dorvel* module = bench.make("com.quorel.Comment");
    ASSERT_NE(module, nullptr);
    // The two addresses end differently, one before a full stop and one before a space; neither
    // character may reach the opened address.
    module->setParameterValue(module->getParameter(0), std::string("see https://example.org. Or http://b.example/x y"));
    auto* panel = openPanel<CommentGUI>(*module);
    ASSERT_NE(panel, nullptr);
    // The clicks below are aimed at screen positions, so the window is placed, raised and given
    // time to draw first.
    windowOf(*module)->Move(40, 40);
    windowOf(*module)->Raise();
    pump(300);
    // Must exist before the first click and last through the loop: its constructor puts the stub's
    // folder first in PATH and its destructor restores the old value.
    const URLHandlerStub handler;  // no browser starts
    const std::string text = textOf(panel->commentBox);
    for (const char* address : {"https://example.org", "http://b.example/x"}) {
        // Aims at the fourth character of the address, well inside it. The point returned is that
        // character's upper left corner, so the click is moved a little into the glyph.
        const wxPoint at = panel->commentBox->PositionToCoords(static_cast<long>(text.find(address)) + 3);
        ASSERT_NE(at, wxDefaultPosition);
        pointerClick(panel->commentBox, at + wxPoint(2, 5));
        EXPECT_EQ(panel->lastOpened, address);
    }
    module->closeUI();
}

TEST(PluginDevicePanelTest, LatencyAndTailEntries) {
    REQUIRE_DISPLAY();
    setUpWindows();
    StandIn module;
    module.add(new Parameter(&module, 64000, "User-specified latency", 4, true, 0.0, 0.0, 3.4028234663852886e38,
                             0.01, "", 3, Parameter::curveLinear, ""));
    module.add(new Parameter(&module, 64001, "User-specified tail time", 4, true, 0.0, 0.0, 3.4028234663852886e38,
                             0.01, "", 3, Parameter::curveLinear, ""));
    module.add(new Parameter(&module, 64002, "On: in samples / Off: in ms", true, 2, true, Parameter::curveLinear));
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);
    auto* panel = new PluginDeviceGUI(module, *window);
    // In the window in place of the generic panel: the three rows lie apart, each labelled.
    auto* generic = dynamic_cast<wxWindow*>(window->panel());
    ASSERT_NE(generic, nullptr);
    // A sizer gives hidden windows no room, so the fitting size computed below leaves the generic
    // panel out.
    generic->Hide();
    window->mainSizerControl()->Add(panel, 1, wxEXPAND, 0);
    window->SetClientSize(window->mainSizerControl()->ComputeFittingClientSize(window));
    pump(100);
    for (const std::string& problem : layoutProblems(window)) ADD_FAILURE() << problem;
    EXPECT_GE(panel->inSamplesBox->GetPosition().y, panel->tailBox->GetRect().GetBottom()) << "the toggle lies below";
    saveScreenshot(captureWindow(window), "plugin-device-panel", 1);
    // Detach takes the panel out of the sizer without deleting it; it stays usable until Destroy
    // below.
    window->mainSizerControl()->Detach(panel);
    EXPECT_TRUE(panel->inSamplesBox->GetValue());
    // 12.5 is exact in single precision and can be compared directly. The tail value further down
    // is not, so its expected value goes through a float first.
    enter(panel->latencyBox, "12.5");
    double value = 0.0;
    module.getParameter(64000)->getValue(value);
    EXPECT_EQ(value, 12.5);
    enter(panel->tailBox, "0.1234567891");
    module.getParameter(64001)->getValue(value);
    EXPECT_EQ(value, static_cast<double>(0.1234567891f)) << "single precision";
    // The entry is no number: losing focus must put the stored 12.5 back into the box.
    panel->latencyBox->ChangeValue("abc");
    command(panel->latencyBox, EVT_TEXTBOX_FOCUS_LOST);
    EXPECT_EQ(textOf(panel->latencyBox), "12.500000") << "the value again";
    // SetValue raises no event, so the click is sent separately. The local below starts as true,
    // so a read that wrote nothing would fail the check.
    panel->inSamplesBox->SetValue(false);
    command(panel->inSamplesBox, wxEVT_COMMAND_CHECKBOX_CLICKED);
    bool inSamples = true;
    module.getParameter(64002)->getValue(inSamples);
    EXPECT_FALSE(inSamples);
    // The box was left unchecked above, so finding it checked proves that the refresh read the
    // parameter.
    module.setParameterValue(module.getParameter(64002), true);
    panel->updateParameters({64002});
    EXPECT_TRUE(panel->inSamplesBox->GetValue());
    // Destroyed while its window still exists, since closing the module's UI comes next; the
    // pointer is invalid from here on.
    panel->Destroy();
    module.closeUI();
}

TEST(MIDIMonitorPanelTest, FreezeClearAndTheLogsEnd) {
    REQUIRE_DISPLAY();
    setUpWindows();
    StandIn module;
    module.add(new Parameter(&module, 0, "Freeze", false, 2, true, Parameter::curveLinear));
    module.add(new Parameter(&module, 1, "MIDI Activity", std::string("first line\n"), 5, true, "",
                             Parameter::curveLinear));
    module.add(new Parameter(&module, 2, "Clear Buffer", int32_t{0}, 6, true, "", 0, 1, Parameter::curveLinear));
    module.openUI(nullptr);
    ModuleWindow* window = windowOf(module);
    ASSERT_NE(window, nullptr);
    auto* panel = new MIDIMonitorGUI(module, *window);
    // No refresh has run yet, so the constructor itself loaded the log.
    EXPECT_EQ(textOf(panel->logBox), "first line\n");
    panel->freezeBox->SetValue(true);
    command(panel->freezeBox, wxEVT_COMMAND_CHECKBOX_CLICKED);
    bool frozen = false;
    module.getParameter(0)->getValue(frozen);
    EXPECT_TRUE(frozen);
    wxWindow* button = wxWindow::FindWindowById(panel->buttonId, panel);
    ASSERT_NE(button, nullptr);
    // This button's press reaches the panel as a menu event, not as a button event.
    command(button, wxEVT_MENU);
    int32_t clear = 0;
    module.getParameter(2)->getValue(clear);
    EXPECT_EQ(clear, 1);

    std::string log;
    for (int i = 0; i < 40; ++i) log += "note on " + std::to_string(i) + "\n";
    module.setParameterValue(module.getParameter(1), log);
    // The caret is moved to the start so that finding it at the end can be credited to the
    // refresh. The comment panel does the opposite and keeps its caret.
    panel->logBox->SetInsertionPoint(0);
    panel->updateParameters({1});
    // Full equality also shows that the refresh replaces the old text, as "first line" is gone.
    EXPECT_EQ(textOf(panel->logBox), log);
    EXPECT_EQ(panel->logBox->GetInsertionPoint(), panel->logBox->GetLastPosition()) << "the newest lines in view";
    panel->Destroy();
    module.closeUI();
}

}  // namespace
}  // namespace quorel::test
