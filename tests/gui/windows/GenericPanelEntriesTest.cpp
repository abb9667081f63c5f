// The generic panel's text boxes used with the real pointer and keyboard: what leaving a value box
// commits, which address a click on a marked web address opens, and which entries are edits.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/InstanceEvent.h"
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

// Two sliders with their value boxes (one in decibels), a number box and a comment with a web address.
class EntriesModule : public FaceModule {
public:
    EntriesModule() {
        typeId = "com.quorel.EntriesTest";
        insert(new Parameter(this, 0, "Pan", 1, true, std::numbers::pi / 4, 0.0, 1.0, 0.01, "", 6,
                             Parameter::curveLinear, ""));
        insert(new Parameter(this, 1, "Width", 4, true, 2.0, 0.0, 10.0, 0.5, "", 2, Parameter::curveLinear, ""));
        insert(new Parameter(this, 3, "Steps", 4, 4, true, "", 1, 16, Parameter::curveLinear));
        insert(new Parameter(this, 4, "Level", 1, true, 0.1, 0.0, 3.1622776601683795, 0.01, "dB", 3,
                             Parameter::curveCubicGain, ""));
        insert(new Parameter(this, 2, "Notes", std::string("see https://example.org. And more"), 5, true, "",
                             Parameter::curveLinear));
    }
};

class GenericPanelEntriesTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
        module.setContext(&context);
        panel = openPanel<GUIGeneric>(module);
        ASSERT_NE(panel, nullptr);
        window = windowOf(module);
        window->Move(40, 40);
        window->Raise();
        pump(300);
    }
    void TearDown() override { module.closeUI(); }
    TextBox* valueBox(int32_t id = 0) const {
        return dynamic_cast<TextBox*>(wxWindow::FindWindowById(panel->controlOf(id)->controlId + 1, window));
    }
    TextBox* box(int32_t id) const { return dynamic_cast<TextBox*>(panel->controlOf(id)->control); }

    size_t edits() const { return context.count(InstanceEvent::modifiedMark); }

    FakeContext context;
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

// A box refusing an entry shows the value again as it showed it at opening: decibels typed and
// taken read back as typed, not as the six places of a gain that misses them by a rounding.
TEST_F(GenericPanelEntriesTest, ARefusedEntryShowsTheValueInTheBoxsOwnText) {
    TextBox* level = valueBox(4);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(textOf(level), "-20.0");
    keyInAndEnter(level, "-6");
    EXPECT_DOUBLE_EQ(doubleOf(module.getParameter(4)), std::pow(10.0, -0.3));
    for (const char* refused : {"abc", "40"}) {
        keyInAndEnter(level, refused);
        EXPECT_EQ(textOf(level), "-6.0") << refused;
    }
    RecordProperty("screenshot", saveScreenshot(captureWindow(window), "generic_panel_refused_decibels", 1));
    EXPECT_DOUBLE_EQ(doubleOf(module.getParameter(4)), std::pow(10.0, -0.3));
    // The value shown, entered again, is no edit.
    const size_t before = edits();
    keyInAndEnter(level, "-6.0");
    EXPECT_EQ(edits(), before);
}

// Only an entry that changes the stored value marks the patch (what the host hears of as an edit):
// neither Return on the value shown, nor a box left after it was typed into, nor a value the box
// refuses (beyond the range, not a number, not a whole number where one is asked).
TEST_F(GenericPanelEntriesTest, OnlyAnEntryThatChangesTheValueIsAnEdit) {
    struct Entry {
        int32_t parameter;  // the slider's value box for 0
        const char* text;
        bool edit;
    };
    const Entry entries[] = {
        {1, "2", false},   {1, "2.00", false}, {1, "20", false},  {1, "-1", false},  {1, "inf", false},
        {1, "nan", false}, {1, "abc", false},  {1, "", false},    {0, "0.785398", false}, {0, "7", false},
        {0, "-inf", false}, {0, "nan", false}, {0, "x", false},   {3, "4", false},   {3, "abc", false},
        {3, "99", false},  {3, "1e10", false}, {3, "2.5", false}, {1, "3", true},    {0, "0.5", true},
        {3, "5", true},
    };
    const double width = doubleOf(module.getParameter(1));
    for (const Entry& entry : entries) {
        SCOPED_TRACE(std::to_string(entry.parameter) + " \"" + entry.text + "\"");
        TextBox* entered = entry.parameter == 0 ? valueBox() : box(entry.parameter);
        ASSERT_NE(entered, nullptr);
        const size_t before = edits();
        std::string stored, after;
        module.getParameter(entry.parameter)->getValueText(stored);
        keyInAndEnter(entered, entry.text);
        // Then out of the box into another, which commits its text again.
        pointerClick(entry.parameter == 1 ? valueBox() : box(1));
        module.getParameter(entry.parameter)->getValueText(after);
        EXPECT_EQ(after != stored, entry.edit) << stored << " became " << after;
        EXPECT_EQ(edits() > before, entry.edit);
    }
    EXPECT_NE(doubleOf(module.getParameter(1)), width);
}

}  // namespace
}  // namespace quorel::test
