// The window of a module-interface plug-in: the generic module window, whose rows are the
// bundle's listed parameters and whose edits reach the bundle.

#include <gtest/gtest.h>

#include <wx/choice.h>

#include <string>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GUIGeneric.h"
#include "hosting/module/DorvelPlug.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/hosting/testmodule/TestModule.h"

namespace quorel::test {
namespace {

TEST(ModulePluginWindowTest, TheGenericWindowShowsAndEditsTheBundlesParameters) {
    REQUIRE_DISPLAY();
    setUpWindows();
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    DorvelPlug plug("com.dorvel.test.Full", "Full Test", std::string(DORVEL_TEST_MODULES) + "/Testmodule.so");
    ASSERT_TRUE(plug.init(&context, &settings));
    auto& record = *static_cast<dorveltest::TestModuleRecord*>(plug.getInstance()->user);
    auto* panel = openPanel<GUIGeneric>(plug);
    ASSERT_NE(panel, nullptr);
    ModuleWindow* window = windowOf(plug);

    // A row per parameter, its control by the display kind the unit gave.
    for (int32_t id : {0, 1, 2, 3, 4}) EXPECT_NE(panel->controlOf(id), nullptr) << id;
    EXPECT_NE(dynamic_cast<TextBox*>(panel->controlOf(1)->control), nullptr);
    EXPECT_NE(dynamic_cast<CheckBox*>(panel->controlOf(2)->control), nullptr);
    auto* shape = dynamic_cast<wxChoice*>(panel->controlOf(3)->control);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->GetCount(), 3u);
    EXPECT_EQ(shape->GetString(2), "Square");
    EXPECT_EQ(shape->GetSelection(), 1);

    // Moving the gain's slider reaches the bundle, which reads the value back through the host.
    auto* slider = dynamic_cast<Slider*>(panel->controlOf(0)->control);
    ASSERT_NE(slider, nullptr);
    slider->SetValue(200);
    wxCommandEvent moved(wxEVT_COMMAND_SLIDER_UPDATED, slider->GetId());
    moved.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(moved);
    double gain = 0.0;
    plug.getParameter(0)->getValue(gain);
    EXPECT_NE(gain, 1.0);
    EXPECT_EQ(record.gain.load(), gain);

    pump(100);
    saveScreenshot(captureWindow(window), "module-plugin-generic", 1);
    plug.closeUI();
}

}  // namespace
}  // namespace quorel::test
