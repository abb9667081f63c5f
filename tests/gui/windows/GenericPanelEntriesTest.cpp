// The generic panel's text boxes used with the real pointer and keyboard: what leaving a value box
// commits, and which address a click on a marked web address opens.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GUIGeneric.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/URLHandlerStub.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/support/ModuleFaceSupport.h"

namespace quorel::test {
namespace {

// A slider with its value box, a number box and a comment with a web address.
class EntriesModule : public FaceModule {
public:
    EntriesModule() {
        typeId = "com.quorel.EntriesTest";
        insert(new Parameter(this, 0, "Pan", 1, true, std::numbers::pi / 4, 0.0, 1.0, 0.01, "", 6,
                             Parameter::curveLinear, ""));
        insert(new Parameter(this, 1, "Width", 4, true, 2.0, 0.0, 10.0, 0.5, "", 2, Parameter::curveLinear, ""));
        insert(new Parameter(this, 2, "Notes", std::string("see https://example.org. And more"), 5, true, "",
                             Parameter::curveLinear));
    }
};

class GenericPanelEntriesTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
        panel = openPanel<GUIGeneric>(module);
        ASSERT_NE(panel, nullptr);
        window = windowOf(module);
        window->Move(40, 40);
        window->Raise();
        pump(300);
    }
    void TearDown() override { module.closeUI(); }
    TextBox* valueBox() const {
        return dynamic_cast<TextBox*>(wxWindow::FindWindowById(panel->controlOf(0)->controlId + 1, window));
    }
    TextBox* box(int32_t id) const { return dynamic_cast<TextBox*>(panel->controlOf(id)->control); }

    EntriesModule module;
    ModuleWindow* window = nullptr;
    GUIGeneric* panel = nullptr;
};

TEST_F(GenericPanelEntriesTest, LeavingAValueBoxCommitsOnlyWhatWasTyped) {
    TextBox* pan = valueBox();
    ASSERT_NE(pan, nullptr);
    ASSERT_NE(box(1), nullptr);
    EXPECT_EQ(textOf(pan), "0.785398");

    // Looked at only: into the box and out again leaves the value exactly as it was.
    pointerClick(pan);
    pointerClick(box(1));
    EXPECT_EQ(doubleOf(module.getParameter(0)), std::numbers::pi / 4);
    EXPECT_EQ(doubleOf(module.getParameter(1)), 2.0);

    // Typed into, then left: the typed number is taken.
    pointerClick(pan);
    pan->SelectAll();
    wxUIActionSimulator keys;
    keys.Text("0.5");
    ASSERT_TRUE(pumpUntil([&] { return textOf(pan) == "0.5"; })) << textOf(pan);
    pointerClick(box(1));
    EXPECT_EQ(doubleOf(module.getParameter(0)), 0.5);
    EXPECT_EQ(doubleOf(module.getParameter(1)), 2.0) << "the box clicked into is untouched";
}

TEST_F(GenericPanelEntriesTest, AClickOnAWebAddressOpensItWithoutTheFullStopAfterIt) {
    TextBox* notes = box(2);
    ASSERT_NE(notes, nullptr);
    URLHandlerStub handler;
    const long inside = static_cast<long>(textOf(notes).find("example"));
    wxPoint at;
    ASSERT_TRUE((at = notes->PositionToCoords(inside)) != wxDefaultPosition);
    pointerClick(notes, at + wxPoint(3, 5));
    EXPECT_EQ(handler.opened(), "https://example.org");
}

}  // namespace
}  // namespace quorel::test
