// The crosspoint matrices' grid panel under Xvfb: labels, the check boxes of each matrix kind,
// clicks that toggle the cell under the release, renames through the dialog and through OSC,
// and the crosses read back from the screen.

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "core/Parameter.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/windows/MatrixGUI.h"
#include "modules/audio/Matrix2.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

using matrixgrid::cellSize;

int crosspoint(Dorvel& module, int id) {
    int32_t value = 0;
    module.getParameter(id)->getValue(value);
    return value;
}

// The centre of the cell of that input and output, in the grid's own coordinates.
wxPoint cellCentre(int input, int output) { return {cellSize * (input + 1) + 10, cellSize * (output + 1) + 10}; }

// Dark pixels inside the cell, away from its lines: where a cross is drawn.
int inkInCell(const wxImage& image, int input, int output) {
    int dark = 0;
    for (int y = cellSize * (output + 1) + 2; y < cellSize * (output + 2) - 1; ++y)
        for (int x = cellSize * (input + 1) + 2; x < cellSize * (input + 2) - 1; ++x) {
            const Rgb pixel = pixelAt(image, x, y);
            if (pixel.red + pixel.green + pixel.blue < 300) ++dark;
        }
    return dark;
}

TEST(MatrixGridTest, LabelsAndHits) {
    const std::string bass = "Bass";
    const std::string one = "K";
    const std::string accented = "\xc3\xa9\xc3\xa8z";  // two 2-byte characters, then "z"
    struct Case {
        uint32_t index, size;
        const std::string* name;
        const char* expected;
    } cases[] = {
        {0, 8, nullptr, "1"},    {7, 8, nullptr, "8"},          {0, 16, nullptr, " 1"},
        {8, 16, nullptr, " 9"},  {9, 16, nullptr, "10"},        {0, 100, nullptr, "  1"},
        {98, 100, nullptr, " 99"}, {3, 16, &bass, "Ba"},        {3, 16, &one, "K"},
        {0, 8, &accented, "\xc3\xa9\xc3\xa8"},
    };
    for (const Case& c : cases) EXPECT_EQ(matrixgrid::label(c.index, c.size, c.name), c.expected) << c.index;
    EXPECT_EQ(matrixgrid::hitAt(19, 19).column, 0);
    EXPECT_EQ(matrixgrid::hitAt(20, 39).column, 1);
    EXPECT_EQ(matrixgrid::hitAt(20, 39).row, 1);
}

TEST(MatrixPanelTest, CheckBoxesFollowTheMatrixKind) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    struct Case {
        const char* type;
        int boxes;
    } cases[] = {{"com.quorel.AudioMatrix", 1}, {"com.quorel.AudioMatrix2_16", 1}, {"com.quorel.MIDIMatrix2_16", 2}};
    for (const Case& c : cases) {
        Dorvel* module = bench.make(c.type);
        ASSERT_NE(module, nullptr);
        auto* panel = openPanel<MatrixGUI2>(*module);
        ASSERT_NE(panel, nullptr) << c.type;
        const int n = static_cast<int>(dynamic_cast<Matrix2*>(module)->getSize());
        EXPECT_EQ((panel->firstBox != nullptr) + (panel->secondBox != nullptr), c.boxes) << c.type;
        ASSERT_NE(panel->firstBox, nullptr);
        EXPECT_EQ(panel->firstBox->GetId(), windowIds::lastWindowId + 1);
        EXPECT_EQ(panel->getParameterForControl(panel->firstBox->GetId()), module->getParameter(n * n));
        EXPECT_EQ(panel->getParameterForControl(panel->firstBox->GetId() + 5), nullptr);
        // The box writes the switch; a change from elsewhere reaches the box on the tick.
        bool before = false;
        module->getParameter(n * n)->getValue(before);
        clickCheckBox(panel->firstBox, !before);
        bool after = before;
        module->getParameter(n * n)->getValue(after);
        EXPECT_EQ(after, !before) << c.type;
        module->setParameterValue(module->getParameter(n * n), before);
        windowOf(*module)->onGuiIdle(20.0);
        EXPECT_EQ(panel->firstBox->GetValue(), before) << c.type;
        int unitX = 0, unitY = 0;
        panel->grid->GetScrollPixelsPerUnit(&unitX, &unitY);
        EXPECT_EQ(unitX, 10);
        EXPECT_EQ(unitY, 10);
        pump(50);
        saveScreenshot(captureWindow(windowOf(*module)), std::string("matrix_panel_") + c.type, 1);
        module->closeUI();
    }
}

TEST(MatrixPanelTest, ReleaseTogglesTheCellUnderIt) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    // The first-wave audio matrix: 8 x 8.
    Dorvel* module = bench.make("com.quorel.AudioMatrix");
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<MatrixGUI2>(*module);
    ASSERT_NE(panel, nullptr);
    MatrixCanvas2* grid = panel->grid;
    const int n = 8;
    const auto press = [&](wxPoint down, wxPoint up) {
        sendMouse(grid, wxEVT_LEFT_DOWN, down.x, down.y);
        sendMouse(grid, wxEVT_LEFT_UP, up.x, up.y);
        EXPECT_FALSE(grid->HasCapture());
    };
    // Down on input 0 / output 0, up on input 2 / output 5: the cell under the release.
    press(cellCentre(0, 0), cellCentre(2, 5));
    EXPECT_EQ(crosspoint(*module, 2 * n + 5), 1);
    EXPECT_EQ(crosspoint(*module, 0), 0);
    EXPECT_EQ(grid->cell(2, 5), 1);
    // Releases on a label, the corner or beyond the last row change nothing.
    for (wxPoint elsewhere : {wxPoint(5, 50), wxPoint(50, 5), wxPoint(5, 5), wxPoint(50, 20 * n + 25)}) {
        press(cellCentre(1, 1), elsewhere);
        for (int id = 0; id < n * n; ++id) EXPECT_EQ(crosspoint(*module, id), id == 2 * n + 5 ? 1 : 0) << id;
    }
    press(cellCentre(7, 0), cellCentre(7, 0));
    EXPECT_EQ(crosspoint(*module, 7 * n), 1);
    // A crosspoint set elsewhere shows after the window's tick.
    module->setParameterValue(module->getParameter(3 * n + 3), static_cast<int32_t>(1));
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_EQ(grid->cell(3, 3), 1);
    pump(100);
    const wxImage shot = captureWindow(grid);
    for (auto [in, out] : std::vector<std::pair<int, int>>{{2, 5}, {7, 0}, {3, 3}})
        EXPECT_GT(inkInCell(shot, in, out), 8) << in << " " << out;
    for (auto [in, out] : std::vector<std::pair<int, int>>{{0, 0}, {5, 2}, {1, 1}})
        EXPECT_EQ(inkInCell(shot, in, out), 0) << in << " " << out;
    // The grid lines: the one under the header row and the one right of the first column.
    EXPECT_LT(pixelAt(shot, 100, 20).red, 80);
    EXPECT_LT(pixelAt(shot, 40, 100).red, 80);
    saveScreenshot(shot, "matrix_grid_crosses", 2);
    // Undone by a second click.
    press(cellCentre(2, 5), cellCentre(2, 5));
    EXPECT_EQ(crosspoint(*module, 2 * n + 5), 0);
    module->closeUI();
}

TEST(MatrixPanelTest, RenamesThroughTheDialogAndThroughOSC) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench(true);
    Dorvel* module = bench.make("com.quorel.AudioMatrix2_16");
    ASSERT_NE(module, nullptr);
    auto* matrix = dynamic_cast<Matrix2*>(module);
    auto* panel = openPanel<MatrixGUI2>(*module);
    ASSERT_NE(panel, nullptr);
    MatrixCanvas2* grid = panel->grid;
    EXPECT_EQ(grid->inputs()[0], " 1");
    EXPECT_EQ(grid->inputs()[9], "10");

    // Renames input 3 (column 4 of the label row) and returns the text the dialog showed.
    const auto rename = [&](wxPoint at, const std::string& typed, bool ok) {
        std::string shown;
        whenModalShown([&shown, typed, ok](wxWindow* shownDialog) {
            auto* dialog = dynamic_cast<RenameDialog*>(shownDialog);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->entryField()->GetValue().utf8_string();
            dialog->entryField()->SetValue(wxString::FromUTF8(typed));
            wxCommandEvent button(wxEVT_BUTTON, ok ? wxID_OK : wxID_CANCEL);
            button.SetEventObject(dialog->FindWindow(ok ? wxID_OK : wxID_CANCEL));
            dialog->GetEventHandler()->ProcessEvent(button);
        });
        sendMouse(grid, wxEVT_LEFT_DCLICK, at.x, at.y);
        pump(50);
        return shown;
    };
    EXPECT_EQ(rename(wxPoint(4 * cellSize + 5, 5), "Kick drum", true), " 4");
    std::string name;
    ASSERT_TRUE(matrix->getIOName(3, true, name));
    EXPECT_EQ(name, "Kick drum");
    EXPECT_EQ(grid->inputs()[3], "Ki");
    // The dialog offers the whole name; a cancel keeps it.
    EXPECT_EQ(rename(wxPoint(4 * cellSize + 5, 5), "Snare", false), "Kick drum");
    EXPECT_EQ(grid->inputs()[3], "Ki");
    // Output 1 (row 2 of the label column).
    rename(wxPoint(5, 2 * cellSize + 5), "L", true);
    EXPECT_EQ(grid->outputs()[1], "L");
    // A double click on a cell or the corner opens no dialog.
    bool opened = false;
    whenModalShown([&opened](wxWindow* dialog) {
        opened = true;
        static_cast<wxDialog*>(dialog)->EndModal(wxID_CANCEL);
    });
    sendMouse(grid, wxEVT_LEFT_DCLICK, cellCentre(2, 2).x, cellCentre(2, 2).y);
    sendMouse(grid, wxEVT_LEFT_DCLICK, 5, 5);
    pump(100);
    EXPECT_FALSE(opened);
    // Clears the pending action.
    whenModalShown([](wxWindow*) {});

    // An OSC rename reaches the open panel through the refresh message.
    OSCArgument index;
    index.intValue = 4;
    OSCArgument text;
    text.type = OSCArgument::typeString;
    text.stringValue = "Vox";
    module->executeCommand("/output_name_set", {index, text});
    EXPECT_EQ(grid->outputs()[4], "Vo");
    EXPECT_FALSE(panel->processUIMessage("MATRIXGUI_IONames_Refreshed", ""));
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "matrix_panel_renamed", 1);
    module->closeUI();
}

}  // namespace
}  // namespace quorel::test
