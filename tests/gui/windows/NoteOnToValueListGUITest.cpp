// The note-on-to-value list's panel on the real module: a list typed in the panel becomes the
// module's list, and one set over OSC shows in the panel at the window's tick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/OSCCallback.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/ValueListPanels.h"
#include "modules/midi/MIDINoteOnToValueList.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {
namespace {

TEST(NoteOnToValueListGUITest, TheListFollowsThePanelAndOSC) {
    REQUIRE_DISPLAY();
    setUpWindows();
    layout::Instance instance;
    MIDINoteOnToValueList list(true);
    ASSERT_TRUE(list.init(&instance, instance.getDSPInfo()));
    auto* panel = openPanel<MIDINoteOnToValueListGUI>(list);
    ASSERT_NE(panel, nullptr);
    panel->listBox->ChangeValue("0.1;0.5;\n0.9");
    wxCommandEvent changed(wxEVT_COMMAND_TEXT_UPDATED, panel->listBox->GetId());
    changed.SetEventObject(panel->listBox);
    panel->listBox->GetEventHandler()->ProcessEvent(changed);
    EXPECT_EQ(list.values(), (std::vector<double>{0.1, 0.5, 0.9}));

    OSCArgument text;
    text.type = OSCArgument::typeString;
    text.stringValue = "1;2";
    list.executeCommand("/dorvel/list/value_list_set", {text});
    windowOf(list)->onGuiIdle(20.0);
    EXPECT_EQ(panel->listBox->GetValue().utf8_string(), "1;2");
    EXPECT_EQ(list.values(), (std::vector<double>{1, 2}));

    pump(50);
    saveScreenshot(captureWindow(windowOf(list)), "note_on_value_list_panel", 1);
    list.closeUI();
}

}  // namespace
}  // namespace quorel::test
