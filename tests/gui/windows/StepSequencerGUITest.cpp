// The step sequencer's panel, grid and playlist editor under Xvfb: controls against the module,
// drawn pixels of notes and the cursor, the one editor window, and screenshots for review.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/bmpbuttn.h>
#include <wx/grid.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <cmath>
#include <string>

#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/StepSequencerGUI.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

using S = MIDIStepSequencer;
using G = MIDIStepSequencerGUI;

bool near(const Rgb& pixel, const Rgb& colour, int tolerance = 24) {
    return std::abs(pixel.red - colour.red) < tolerance && std::abs(pixel.green - colour.green) < tolerance &&
           std::abs(pixel.blue - colour.blue) < tolerance;
}

class StepSequencerGUITest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
        module = dynamic_cast<S*>(bench.make("com.quorel.MidiStepSequencer"));
        ASSERT_NE(module, nullptr);
        panel = openPanel<G>(*module);
        ASSERT_NE(panel, nullptr);
        window = windowOf(*module);
    }
    void TearDown() override {
        if (module != nullptr) module->closeUI();
    }
    void press(G::Control which, wxEventType type = wxEVT_BUTTON) {
        wxCommandEvent event(type, panel->idOf(which));
        event.SetEventObject(panel->control(which));
        panel->ProcessWindowEvent(event);
    }
    int selection(G::Control which) { return static_cast<Choice*>(panel->control(which))->GetSelection(); }

    ModuleBench bench;
    S* module = nullptr;
    G* panel = nullptr;
    ModuleWindow* window = nullptr;
};

TEST_F(StepSequencerGUITest, ChoicesTransportAndZoom) {
    EXPECT_EQ(panel->idOf(G::stop) - panel->idOf(G::bpm), 11);
    EXPECT_FALSE(panel->control(G::zoomIn)->IsEnabled());
    EXPECT_FALSE(panel->control(G::stop)->IsEnabled());
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::playlistMode)), module->getParameter(S::idPlaylistMode));
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::bpm)), nullptr);

    // Channel 3 shows sequence 3; choosing sequence 10 makes channel 3 play it.
    choose(static_cast<Choice*>(panel->control(G::channel)), 2);
    EXPECT_EQ(selection(G::sequence), 2);
    choose(static_cast<Choice*>(panel->control(G::sequence)), 9);
    EXPECT_EQ(module->sequenceOfChannel(2), 9);
    double perChannel = 0.0;
    module->getParameter(S::idChannelSequence + 2)->getValue(perChannel);
    EXPECT_EQ(perChannel, 1.0);

    press(G::play);
    EXPECT_TRUE(module->isPlaying());
    EXPECT_FALSE(panel->control(G::play)->IsEnabled());
    EXPECT_TRUE(panel->control(G::stop)->IsEnabled());
    press(G::stop);
    EXPECT_FALSE(module->isPlaying());
    EXPECT_TRUE(panel->control(G::play)->IsEnabled());

    for (int k = 0; k < 9; ++k) press(G::zoomOut);
    EXPECT_EQ(panel->grid()->zoomLevel(), 14);
    EXPECT_FALSE(panel->control(G::zoomOut)->IsEnabled());
    EXPECT_TRUE(panel->control(G::zoomIn)->IsEnabled());
    press(G::zoomOut);
    EXPECT_EQ(panel->grid()->zoomLevel(), 14);
    for (int k = 0; k < 9; ++k) press(G::zoomIn);
    EXPECT_EQ(panel->grid()->zoomLevel(), 32);

    // The tempo field takes numbers in the user range only.
    auto* field = static_cast<TextBox*>(panel->control(G::bpm));
    const std::string shown = field->GetValue().utf8_string();
    for (const char* text : {"fast", "2000"}) {
        field->ChangeValue(text);
        press(G::bpm, wxEVT_TEXT_ENTER);
        EXPECT_EQ(field->GetValue().utf8_string(), shown) << text;
    }
    field->ChangeValue("90");
    press(G::bpm, wxEVT_TEXT_ENTER);
    double tempo = 0.0;
    module->getParameter(S::idBPM)->getValue(tempo);
    EXPECT_EQ(tempo, 90.0);

    auto* box = static_cast<CheckBox*>(panel->control(G::playlistMode));
    box->SetValue(true);
    press(G::playlistMode, wxEVT_CHECKBOX);
    EXPECT_FALSE(panel->control(G::bpm)->IsEnabled());
    EXPECT_FALSE(panel->control(G::steps)->IsEnabled());
    EXPECT_FALSE(panel->control(G::channel)->IsEnabled());
}

TEST_F(StepSequencerGUITest, TheGridDrawsNotesAndTheCursor) {
    window->SetSize(wxSize(640, 520));
    pump(100);
    SequencerCanvas* grid = panel->grid();
    // A click on step 2, row 3 (note 124) draws a one-step note at full velocity.
    click(grid, 28 + 2 * 16 + 8, 5 + 3 * 16 + 8);
    EXPECT_EQ(module->cell(0, 2, 124), 127);
    pump(100);  // only the band around the row repaints
    EXPECT_FALSE(pixelAt(captureWindow(grid), 28 + 2 * 16 + 8, 5 + 3 * 16 + 8) == (Rgb{0, 0, 0}));
    // A drag from step 6 to step 9 on note 120 draws a held note.
    sendMouse(grid, wxEVT_LEFT_DOWN, 28 + 6 * 16 + 4, 5 + 7 * 16 + 8);
    sendMouse(grid, wxEVT_MOTION, 28 + 9 * 16 + 4, 5 + 7 * 16 + 8, wxMOD_NONE);
    module->setCell(0, 7, 120, -1);
    module->setCell(0, 8, 120, -1);
    module->setCell(0, 9, 120, -2);
    sendMouse(grid, wxEVT_LEFT_UP, 28 + 9 * 16 + 4, 5 + 7 * 16 + 8);
    grid->Refresh(false);
    pump(100);
    const wxImage shot = captureWindow(grid);
    ASSERT_TRUE(shot.IsOk());
    const auto& colour = noteColours[124];
    const Rgb expected{static_cast<int>(static_cast<unsigned char>(static_cast<int>(254 * colour[0]))),
                       static_cast<int>(static_cast<unsigned char>(static_cast<int>(254 * colour[1]))),
                       static_cast<int>(static_cast<unsigned char>(static_cast<int>(254 * colour[2])))};
    EXPECT_TRUE(near(pixelAt(shot, 28 + 2 * 16 + 8, 5 + 3 * 16 + 8), expected))
        << pixelAt(shot, 28 + 2 * 16 + 8, 5 + 3 * 16 + 8) << " against " << expected;
    EXPECT_EQ(pixelAt(shot, 28 + 4 * 16 + 8, 5 + 3 * 16 + 8), (Rgb{0, 0, 0}));  // an empty cell stays black
    // The bar of the held note runs across steps 7 and 8.
    EXPECT_FALSE(pixelAt(shot, 28 + 8 * 16 + 8, 5 + 7 * 16 + 8) == (Rgb{0, 0, 0}));
    // The cursor: once playing, the position check repaints with a green line.
    press(G::play);
    for (int k = 0; k < 200; ++k) module->broadcastSyncInfo();
    grid->onGuiIdle(150.0);
    pump(100);
    const wxImage playing = captureWindow(grid);
    const int cursor = 28 + static_cast<int>(module->getPositionInSequence() * 0.25 * 32 * 16);
    EXPECT_TRUE(near(pixelAt(playing, cursor, 300), Rgb{0, 255, 0}, 60)) << pixelAt(playing, cursor, 300);
    std::cout << "screenshot: " << saveScreenshot(captureWindow(window), "step_sequencer_panel", 1) << "\n";
}

// A click through the X server on an empty grid cell draws a note, which is saved: an edit the host
// hears of. A click on the note names or on the note again changes nothing, and is none.
TEST_F(StepSequencerGUITest, AClickOnAGridCellIsAnEdit) {
    window->SetSize(wxSize(640, 520));
    window->Raise();
    pump(200);
    SequencerCanvas* grid = panel->grid();
    const wxPoint cell(28 + 2 * 16 + 8, 5 + 3 * 16 + 8);  // step 2, note 124
    const size_t before = bench.modifiedMarks();
    pointerClick(grid, wxPoint(10, cell.y));
    EXPECT_EQ(bench.modifiedMarks(), before) << "a click on the note names";
    pointerClick(grid, cell);
    ASSERT_EQ(module->cell(0, 2, 124), 127);
    const size_t drawn = bench.modifiedMarks();
    EXPECT_GT(drawn, before) << "the note drawn";
    pointerClick(grid, cell);
    EXPECT_EQ(module->cell(0, 2, 124), 127);
    EXPECT_EQ(bench.modifiedMarks(), drawn) << "a click on the note";
}

// No note name runs over the first step line: the cells right of it stay black in every label
// row, "F#10" and "C#10" included.
TEST_F(StepSequencerGUITest, NoteNamesStayLeftOfTheGrid) {
    SequencerCanvas* grid = panel->grid();
    const StepGridModel& m = grid->gridModel();
    const wxSize size(m.leftMargin + 32 * m.cellWidth, m.topMargin + 12 * m.rowHeight);
    const wxImage shot = renderToImage(size, [&](wxDC& dc) { grid->drawGrid(dc, size.x, size.y, false, 0, 11); });
    saveScreenshot(shot, "step_sequencer_names");
    for (int r = 0; r < 11; ++r) {
        bool inked = false;
        for (int y = r * m.rowHeight + m.rowHeight / 2; y < (r + 1) * m.rowHeight + m.rowHeight / 2; ++y) {
            if ((y - m.topMargin) % m.rowHeight == 0) continue;  // a row line
            for (int x = m.leftMargin + 1; x < m.leftMargin + 6; ++x) inked = inked || !(pixelAt(shot, x, y) == (Rgb{0, 0, 0}));
        }
        EXPECT_FALSE(inked) << "the name of note " << 127 - r << " runs into the grid";
    }
}

TEST_F(StepSequencerGUITest, OnePlaylistEditorAtATime) {
    press(G::editPlayList, wxEVT_MENU);
    PlayListGridFrame* editor = panel->openEditor();
    ASSERT_NE(editor, nullptr);
    press(G::editPlayList, wxEVT_MENU);
    EXPECT_EQ(panel->openEditor(), editor);
    wxGrid* grid = editor->gridControl();
    EXPECT_EQ(grid->GetNumberCols(), 16);
    EXPECT_EQ(grid->GetNumberRows(), 18);
    EXPECT_EQ(grid->GetCellValue(0, 0).utf8_string(), "none");
    EXPECT_EQ(grid->GetCellValue(16, 0).utf8_string(), "120");
    EXPECT_EQ(grid->GetColLabelValue(15).utf8_string(), "16");
    // Start 10 and End 16, then length 4: Start 1 and End 4, four columns.
    auto enter = [&](int id, const char* text) {
        editor->field(id)->ChangeValue(text);
        wxCommandEvent event(wxEVT_TEXT_ENTER, id);
        editor->ProcessWindowEvent(event);
    };
    enter(PlayListGridFrame::idStart, "10");
    enter(PlayListGridFrame::idLength, "4");
    EXPECT_EQ(grid->GetNumberCols(), 4);
    EXPECT_EQ(editor->field(PlayListGridFrame::idStart)->GetValue().utf8_string(), "1");
    EXPECT_EQ(editor->field(PlayListGridFrame::idEnd)->GetValue().utf8_string(), "4");
    enter(PlayListGridFrame::idLength, "0");
    EXPECT_EQ(editor->field(PlayListGridFrame::idLength)->GetValue().utf8_string(), "0");
    enter(PlayListGridFrame::idLength, "6x");
    EXPECT_EQ(editor->field(PlayListGridFrame::idLength)->GetValue().utf8_string(), "4");
    grid->SetCellValue(0, 1, "5");
    EXPECT_EQ(module->playListEvent(1).seq[0], 4);
    pump(300);
    EXPECT_EQ(editor->GetStatusBar()->GetStatusText(1).utf8_string(), "Current event: 1");
    std::cout << "screenshot: " << saveScreenshot(captureWindow(editor), "step_sequencer_playlist", 1) << "\n";
    editor->Close(true);
    EXPECT_TRUE(pumpUntil([&] { return panel->openEditor() == nullptr; }));
    press(G::editPlayList, wxEVT_MENU);
    EXPECT_NE(panel->openEditor(), nullptr);
    module->closeUI();  // the editor goes with the panel
    module = nullptr;
}

// The playlist's table is taller and wider than its window: both scrollbars show, taking room of
// their own, before the pointer comes near them, and a click at the end of each through the X
// server brings the last channel, the step row and the last event into view.
TEST_F(StepSequencerGUITest, ThePlaylistTableScrollsToItsLastRowAndEvent) {
    press(G::editPlayList, wxEVT_MENU);
    PlayListGridFrame* editor = panel->openEditor();
    ASSERT_NE(editor, nullptr);
    editor->Show();
    editor->Raise();
    pump(300);
    wxGrid* grid = editor->gridControl();
    ASSERT_EQ(grid->GetNumberRows(), 18);
    ASSERT_EQ(grid->GetNumberCols(), 16);
    EXPECT_FALSE(grid->IsVisible(17, 0)) << "the whole table fits: nothing to scroll";
    EXPECT_FALSE(grid->IsVisible(0, 15));
    wxUIActionSimulator pointer;
    pointer.MouseMove(editor->ClientToScreen(wxPoint(5, 5)));
    pump(100);

    // Each bar is where a classic one stands, along the table's right and bottom edges, and
    // shows there: its pixels are not the table's white.
    const wxImage shot = captureWindow(editor);
    saveScreenshot(shot, "step_sequencer_playlist_scrollbars", 1);
    auto* scrolled = GTK_SCROLLED_WINDOW(grid->GetHandle());
    struct Bar {
        GtkWidget* widget;
        bool vertical;
    };
    for (const Bar& bar : {Bar{gtk_scrolled_window_get_vscrollbar(scrolled), true},
                           Bar{gtk_scrolled_window_get_hscrollbar(scrolled), false}}) {
        const char* which = bar.vertical ? "vertical" : "horizontal";
        ASSERT_NE(bar.widget, nullptr) << which;
        ASSERT_TRUE(gtk_widget_get_mapped(bar.widget)) << which;
        const wxSize client = grid->GetClientSize(), whole = grid->GetSize();
        EXPECT_LT(bar.vertical ? client.x : client.y, bar.vertical ? whole.x : whole.y) << which << ": the bar takes no room";
        const wxPoint inEditor = editor->ScreenToClient(grid->ClientToScreen(wxPoint(0, 0)));
        const wxPoint probe = bar.vertical ? inEditor + wxPoint(whole.x - 4, whole.y / 2) : inEditor + wxPoint(whole.x / 2, whole.y - 4);
        EXPECT_NE(pixelAt(shot, probe.x, probe.y), (Rgb{255, 255, 255})) << which << " bar not shown at " << probe.x << "," << probe.y;

        // A click near the bar's far end pages toward it; the bar's own ends are its limits.
        GtkAllocation area;
        gtk_widget_get_allocation(bar.widget, &area);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(bar.widget), &x, &y);
        const wxPoint end = bar.vertical ? wxPoint(x + area.x + area.width / 2, y + area.y + area.height - 3)
                                         : wxPoint(x + area.x + area.width - 3, y + area.y + area.height / 2);
        pointer.MouseMove(end);
        pump(60);
        for (int i = 0; i < 10 && !(bar.vertical ? grid->IsVisible(17, 0) : grid->IsVisible(0, 15)); ++i) {
            pointer.MouseClick();
            pump(120);
        }
        if (bar.vertical) {
            EXPECT_TRUE(grid->IsVisible(17, 0)) << "the step row";
            EXPECT_TRUE(grid->IsVisible(15, 0)) << "channel 16";
        } else {
            EXPECT_TRUE(grid->IsVisible(17, 15)) << "the last event";
        }
    }
    saveScreenshot(captureWindow(editor), "step_sequencer_playlist_scrolled", 1);
}

TEST_F(StepSequencerGUITest, FilesLoadSaveAndTellFailures) {
    TempFolder folder;
    module->setCell(3, 4, 5, 66);
    panel->saveTo(folder.file("one.dmsd"));
    module->setCell(3, 4, 5, 0);
    panel->loadFrom(folder.file("one.dmsd"));
    EXPECT_EQ(module->cell(3, 4, 5), 66);
    LogCapture log;
    panel->loadFrom(folder.file("missing.dmsd"));
    const auto errors = log.texts("E:");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Midi Sequencer loading error : Unable to load " + folder.file("missing.dmsd"));
}

}  // namespace
}  // namespace quorel::test
