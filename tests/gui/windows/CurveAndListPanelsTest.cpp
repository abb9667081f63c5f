// The MIDI curve editor on the real remappers, the map panel's file buttons on the real Sample
// Map and on a map whose files fail, and the note-to-value list panel on a stand-in module,
// under Xvfb. Pixel read-backs of a curve point; screenshots for review.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MIDIGraphGUI.h"
#include "gui/windows/ValueListPanels.h"
#include "modules/control/MapModule.h"
#include "modules/control/SampleMap.h"
#include "modules/midi/MIDIValueTableRemappers.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/StrokeTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/support/ModuleFaceSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Reads through the int32_t overload of getValue. The local starts at 0, so a call that writes
// nothing makes this return 0, which looks the same as a stored 0.
int32_t entry(Dorvel& module, int32_t id) {
    int32_t value = 0;
    module.getParameter(id)->getValue(value);
    return value;
}

// Each test gets its own remapper with its window open. The window sits at a fixed place before
// anything is measured, and mouse positions are computed from the canvas geometry through xOf and
// rowOf, never written as fixed columns.
class MIDICurveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        setUpWindows();
        remapper = bench.make("com.quorel.MIDICCValueRemapper");
        ASSERT_NE(remapper, nullptr);
        panel = openPanel<MIDIGraphGUI>(*remapper);
        ASSERT_NE(panel, nullptr);
        canvas = panel->getCanvas();
        windowOf(*remapper)->Move(60, 60);
        pump(200);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp has skipped or failed, so the remapper may
        // still be null here. The pump afterwards lets pending window events run before the next
        // test.
        if (remapper != nullptr) remapper->closeUI();
        pump(30);
    }
    // The canvas x of a point's column and the row that draws a value.
    int xOf(int index) const { return static_cast<int>(canvas->pointX(index)) + 1; }
    // Linear from row 20 for 127 down to bandBottom for 0, cut to a whole row. With a bandBottom
    // of 220 the height is 200, and value 40 gives 20 + 200 * (1 - 40/127) = 157.008, so row 157.
    // The cut can cost a value step, which is why callers compare drawn values with a tolerance.
    int rowOf(int value) const {
        const int height = canvas->bandBottom() - 20;
        return static_cast<int>(20 + height * (1.0 - value / 127.0));
    }
    // Fills in the settings dialog and confirms it. The handler is registered before the
    // double-click because the click opens a modal dialog, and the code after it does not go on
    // until that dialog ends. The arguments are captured by copy. A failed ASSERT inside the
    // lambda leaves the lambda only, not the test.
    void runSettings(int start, int startValue, int end, int endValue, int function) {
        whenModalShown([=](wxWindow* shown) {
            auto* dialog = dynamic_cast<MIDIGraphParamsDialog*>(shown);
            ASSERT_NE(dialog, nullptr);
            // Checked at each opening, also after an earlier run chose another end point: the
            // dialog starts again with the last point selected.
            EXPECT_EQ(dialog->endPointChoice->GetSelection(), 127);
            // The entries are padded to three characters, so the one for 5 carries two leading
            // blanks.
            EXPECT_EQ(dialog->startValueChoice->GetString(5), "  5");
            dialog->startPointChoice->SetSelection(start);
            dialog->startValueChoice->SetSelection(startValue);
            dialog->endPointChoice->SetSelection(end);
            dialog->endValueChoice->SetSelection(endValue);
            dialog->functionChoice->SetSelection(function);
            // The dialog takes its OK as a menu event, not as a button event. ProcessEvent handles
            // it at once, so the selections above must be in place first.
            wxCommandEvent ok(wxEVT_MENU, wxID_OK);
            dialog->GetEventHandler()->ProcessEvent(ok);
        });
        sendMouse(canvas, wxEVT_LEFT_DCLICK, xOf(60), 60, wxMOD_NONE);
    }

    ModuleBench bench;
    Dorvel* remapper = nullptr;
    MIDIGraphGUI* panel = nullptr;
    MIDIGraphCanvas* canvas = nullptr;
};

TEST_F(MIDICurveTest, StrokesStepWholeValuesAndHoldToTheBand) {
    ASSERT_GT(canvas->leftMargin(), 0);
    ASSERT_GE(canvas->bandWidth(), 128) << "room for a column per point";
    // A flat start at 40 makes each point the stroke touches, or wrongly touches, stand out.
    for (int i = 0; i < 128; ++i) remapper->setParameterValue(remapper->getParameter(i), static_cast<int32_t>(40));
    // 10 points right, 15 higher: a step of 1 per point from the previous value.
    stroke(canvas, {{xOf(20), rowOf(40)}, {xOf(30), rowOf(55)}});
    // Later expectations count from the value really stored at point 20, because the row-to-value
    // conversion may be off by one.
    const int first = entry(*remapper, 20);
    EXPECT_NEAR(first, 40, 1);
    // The slope of 15 over 10 is 1.5, but the fill steps by whole values, so it climbs by 1: from
    // 40 at point 20 to 49 at point 29. Point 30 then takes the pointer's own value near 55, which
    // leaves a jump at the end of the stroke.
    for (int i = 21; i < 30; ++i) EXPECT_EQ(entry(*remapper, i), first + (i - 20)) << i;
    EXPECT_NEAR(entry(*remapper, 30), 55, 1);
    // The fill stops at the last point under the pointer; its right neighbour keeps the 40.
    EXPECT_EQ(entry(*remapper, 31), 40);
    // Reads the same point through the remapper's own accessor, so the edit is seen in the module
    // and not just in the parameter.
    EXPECT_EQ(static_cast<const MIDICCValueRemapper*>(remapper)->entry(25), first + 5) << "the module took the edits";

    // A click without moving changes nothing; above and below the band: its edges.
    click(canvas, xOf(80), rowOf(100));
    EXPECT_EQ(entry(*remapper, 80), 40);
    // Row -30 lies above the band and row 5000 far below it; the values are held at 127 and 0
    // instead of running out of range.
    stroke(canvas, {{xOf(90), -30}, {xOf(91), 5000}});
    EXPECT_EQ(entry(*remapper, 90), 127);
    EXPECT_EQ(entry(*remapper, 91), 0);
    // Hovering shows the point's value, cut to 30 characters.
    sendMouse(canvas, wxEVT_MOTION, xOf(25), rowOf(60), wxMOD_NONE);
    const wxString status = windowOf(*remapper)->GetStatusBar()->GetStatusText(0);
    EXPECT_TRUE(status.StartsWith("Point 25: ")) << status;
    EXPECT_LE(status.length(), 30u);
}

TEST_F(MIDICurveTest, GraphSettingsRampsAndAPointIsReadBack) {
    // Function 1 bends the ramp: point 126 ends at 122, where a straight line would give 126.
    runSettings(0, 0, 127, 127, 1);
    EXPECT_EQ(entry(*remapper, 1), 1);
    EXPECT_EQ(entry(*remapper, 126), 122);
    EXPECT_FALSE(canvas->HasCapture()) << "a double-click starts no stroke";
    // The start point lies right of the end point. The points are put in order but the values stay
    // with their roles, so the lower point 20 gets the start value 10 and the higher point 100 the
    // end value 90.
    runSettings(100, 10, 20, 90, 0);
    EXPECT_EQ(entry(*remapper, 20), 10);
    EXPECT_EQ(entry(*remapper, 100), 90);
    // Function 0 is the straight line, so 0 to 127 over 0 to 127 gives each point its own index
    // and clears what the two ramps above left behind.
    runSettings(0, 0, 127, 127, 0);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(entry(*remapper, i), i) << "the identity again";
    remapper->setParameterValue(remapper->getParameter(64), static_cast<int32_t>(120));

    // The window hands the marked ids to the panel on its tick.
    windowOf(*remapper)->onGuiIdle(20);
    // Confirms that the canvas has taken the new value before any pixel is looked at. Rows grow
    // downwards, so a high value has a small row number.
    EXPECT_LT(canvas->row(64), 40.0f);
    pump(200);
    const wxImage shot = captureWindow(canvas);
    saveScreenshot(captureWindow(windowOf(*remapper)), "midi-curve-editor", 2);
    const int x = static_cast<int>(canvas->pointX(64));
    EXPECT_TRUE(darkNear(shot, x, rowOf(120), 2)) << "the raised point at its row";
    const Rgb below = pixelAt(shot, x, rowOf(40));
    // The three channels must add up to more than 450, a mean above 150, to count as light
    // background.
    EXPECT_GT(below.red + below.green + below.blue, 3 * 150) << "nothing where the identity would be";
}

TEST_F(MIDICurveTest, ARealPointerDrawsTheCurve) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    // Zeros everywhere let the points the stroke skipped be told from those it filled.
    for (int i = 0; i < 128; ++i) remapper->setParameterValue(remapper->getParameter(i), static_cast<int32_t>(0));
    windowOf(*remapper)->onGuiIdle(20);
    pump(100);
    xdotoolStroke(canvas, {{xOf(30), rowOf(100)}, {xOf(50), rowOf(100)}, {xOf(70), rowOf(100)}});
    // Real pointer events arrive through the event loop, so the test pumps until they are handled.
    // Both conditions are needed: a canvas without capture is also the state before the press, and
    // a high point 70 may be seen while the button is still down.
    EXPECT_TRUE(pumpUntil([&] { return entry(*remapper, 70) > 90 && !canvas->HasCapture(); }));
    // The press starts no stroke: the first drag sample does, and the later ones fill from it.
    EXPECT_EQ(entry(*remapper, 30), 0);
    EXPECT_EQ(entry(*remapper, 40), 0);
    // The pointer stays on one row from point 50 to 70, so the fill between samples is flat. The
    // tolerance of 2 covers the conversion from value to row and back.
    for (int i = 50; i <= 70; ++i) EXPECT_NEAR(entry(*remapper, i), 100, 2) << i;
    EXPECT_EQ(entry(*remapper, 100), 0);
    windowOf(*remapper)->onGuiIdle(20);
    pump(200);
    // Looks at the row of the value really stored, not at 100, so the rounding of the stroke
    // cannot fail the drawing check.
    EXPECT_TRUE(darkNear(captureWindow(canvas), static_cast<int>(canvas->pointX(50)), rowOf(entry(*remapper, 50)), 2));
}

TEST(MIDICurveVelocityTest, TheVelocityRemappersShowTheCurve) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    for (const char* typeId : {"com.quorel.MIDINoteVelocityRemapper", "com.quorel.MIDINoteOffVelocityRemapper"}) {
        Dorvel* module = bench.make(typeId);
        ASSERT_NE(module, nullptr);
        EXPECT_NE(openPanel<MIDIGraphGUI>(*module), nullptr) << typeId;
        // Closes this module's window before the loop makes the next one; the bench lives until
        // the test ends.
        module->closeUI();
    }
}

// A map whose files always fail, as a full disk or a vanished file would.
class FailingMap : public BaseMap {
public:
    // Records the path and reports failure without touching the disk. The text names the operation
    // and the path, so the test can tell which button produced a message.
    MapFileResult saveToFile(const std::string& path) override {
        saved.push_back(path);
        return {false, "cannot save " + path};
    }
    MapFileResult loadFromFile(const std::string& path) override {
        loaded.push_back(path);
        return {false, "cannot load " + path};
    }
    // Paths in call order; a second call from one click would show up as an extra entry.
    std::vector<std::string> saved, loaded;
};

std::string g_answer;
std::string answer(wxWindow*, bool) { return g_answer; }

// Searches below the module bar only, so a button placed elsewhere in the window gives null. The
// result is also null when the id belongs to something that is not a QButton.
QButton* tool(ModuleWindow& window, int id) {
    return dynamic_cast<QButton*>(wxWindow::FindWindowById(id, window.moduleBarControl()));
}

TEST(MapPanelTest, LoadAndSaveThroughTheModuleBar) {
    REQUIRE_DISPLAY();
    setUpWindows();
    // The chooser is static to MapGUI and outlives this test, so it is taken out again at the end.
    MapGUI::setPathChooser(&answer);
    ModuleBench bench;
    auto* map = dynamic_cast<SampleMap*>(bench.make("com.quorel.SampleMap"));
    ASSERT_NE(map, nullptr);
    auto* panel = openPanel<MapGUI>(*map);
    ASSERT_NE(panel, nullptr);
    ModuleWindow& window = *windowOf(*map);
    window.Show();
    pump(200);
    saveScreenshot(captureWindow(&window), "map-panel", 1);
    ASSERT_NE(tool(window, panel->loadId()), nullptr) << "on the module bar";
    ASSERT_NE(tool(window, panel->saveId()), nullptr);
    EXPECT_EQ(panel->saveId(), panel->loadId() + 1);

    map->readContents("1;2;3;4;");
    const std::string path = quorel::test::processTempFolder().file("panel-map.txt");
    g_answer = path;
    click(tool(window, panel->saveId()), 5, 5);
    // Empties the map between saving and loading, so the contents checked next can only have come
    // from the file.
    map->readContents("");
    click(tool(window, panel->loadId()), 5, 5);
    // Keys are written as whole numbers and values as decimals, so the 2 and 4 read in come back
    // as 2.0 and 4.0.
    EXPECT_EQ(map->writeContents(), "1;2.0;3;4.0;");
    g_answer.clear();  // Cancel
    map->readContents("5;6;");
    click(tool(window, panel->loadId()), 5, 5);
    EXPECT_EQ(map->writeContents(), "5;6.0;");

    // A file that cannot be read: the map stays, one message says why.
    shownMessages().clear();
    g_answer = quorel::test::processTempFolder().file("no-such-map.txt");
    click(tool(window, panel->loadId()), 5, 5);
    EXPECT_EQ(map->writeContents(), "5;6.0;");
    // Exactly one message also proves that the cancelled load and the good file operations before
    // the clear are not counted here.
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_NE(shownMessages()[0].find("no-such-map.txt"), std::string::npos);
    map->closeUI();

    // On a map that fails, both buttons say so once each.
    FaceModule face;
    // Opens a bare module window, on which the panel for the failing map is then built by hand.
    face.openUI(nullptr);
    FailingMap failing;
    auto* failingPanel = new MapGUI(failing, *windowOf(face));
    shownMessages().clear();
    g_answer = "/somewhere/map.txt";
    click(tool(*windowOf(face), failingPanel->loadId()), 5, 5);
    click(tool(*windowOf(face), failingPanel->saveId()), 5, 5);
    EXPECT_EQ(failing.loaded, std::vector<std::string>{"/somewhere/map.txt"});
    // The messages follow the order of the clicks, load before save, and carry the map's own texts
    // unchanged.
    EXPECT_EQ(shownMessages(), (std::vector<std::string>{"cannot load /somewhere/map.txt", "cannot save /somewhere/map.txt"}));
    // Closed by hand because failing is declared after face and is destroyed first; the window
    // should not outlast the map its panel refers to.
    face.closeUI();
    MapGUI::setPathChooser(nullptr);
    std::remove(path.c_str());
}

// Works on a FaceModule that carries just the two parameters and the type id the panel relies on.
// Parameters and type id must be set before the window opens, because the panel is chosen and
// filled at that moment.
class NoteListTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        setUpWindows();
        // The note-on-to-value list as its panel sees it: "Modulation" 0..1 within -1000..1000,
        // "Values" the list text.
        module.insert(new Parameter(&module, 0, "Modulation", 1, true, 0.5, -1000.0, 1000.0, 0.01, "", 3,
                                    Parameter::curveLinear, ""));
        // The user range is narrower than the parameter's own limits. The panel edits this inner
        // range, while the outer -1000..1000 still bounds what it accepts.
        module.getParameter(0)->setUserMin(0.0);
        module.getParameter(0)->setUserMax(1.0);
        module.insert(new Parameter(&module, 1, "Values", std::string("0.1\n0.2"), 1, true, "", Parameter::curveLinear));
        module.setTypeId("com.quorel.MIDINoteOnToValueList");
        panel = openPanel<MIDINoteOnToValueListGUI>(module);
        ASSERT_NE(panel, nullptr) << "the window picks the panel by the module's type";
    }
    void TearDown() override {
        // A null panel means that SetUp skipped or failed before a panel was there.
        if (panel != nullptr) module.closeUI();
        pump(30);
    }
    void enter(TextBox* box, const std::string& text, bool leave = false) { enterText(box, text, leave); }

    FaceModule module;
    MIDINoteOnToValueListGUI* panel = nullptr;
};

TEST_F(NoteListTest, RangeEntriesAreTakenOnlyInOrder) {
    EXPECT_EQ(panel->minBox->GetValue(), "0.0");
    EXPECT_EQ(panel->maxBox->GetValue(), "1.0");
    EXPECT_EQ(panel->listBox->GetValue(), "0.1\n0.2");
    EXPECT_EQ(panel->maxId, panel->minId + 1);
    Parameter* modulation = module.getParameter(0);
    // With the range at 0..1 a lower end of 2 would pass the upper end, so the entry is dropped
    // and the box shows the old value again.
    enter(panel->minBox, "2");
    EXPECT_EQ(panel->minBox->GetValue(), "0.0") << "above the upper end";
    enter(panel->minBox, "-1");
    EXPECT_EQ(modulation->getUserMin(), -1.0);
    // The lower end is now -1, so this would make an empty range; equal ends are refused as well
    // as crossed ones.
    enter(panel->maxBox, "-1", true);
    EXPECT_EQ(panel->maxBox->GetValue(), "1.0") << "equal to the lower end";
    enter(panel->maxBox, "abc");
    EXPECT_EQ(panel->maxBox->GetValue(), "1.0");
    enter(panel->maxBox, "5000");
    EXPECT_EQ(panel->maxBox->GetValue(), "1.0") << "beyond what the parameter takes";
    EXPECT_EQ(modulation->getUserMax(), 1.0);
    // A comma is taken as the decimal sign, so this entry is stored as 2.5.
    enter(panel->maxBox, "2,5");
    EXPECT_EQ(modulation->getUserMax(), 2.5);

    modulation->setUserMin(-3.0);
    // The argument lists the ids of the changed parameters; id 0 makes the panel read the range
    // again, although the parameter's value itself did not change.
    panel->updateParameters({0});
    EXPECT_EQ(panel->minBox->GetValue(), "-3.0");
}

TEST_F(NoteListTest, EveryKeystrokeUpdatesTheValuesAndARefreshKeepsTheCaret) {
    // WriteText inserts at the caret, so it must stand at the end for the new line to be appended.
    panel->listBox->SetInsertionPointEnd();
    panel->listBox->WriteText("\n0.3");
    EXPECT_EQ(module.getParameter(1)->getStringValue(), "0.1\n0.2\n0.3");
    wxCommandEvent enter(wxEVT_COMMAND_TEXT_ENTER, panel->listId);
    panel->listBox->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(module.getParameter(1)->getStringValue(), "0.1\n0.2\n0.3\n") << "Enter writes the line break";

    // Offset 4 is the start of the second line, just after "0.1" and its line break. The new text
    // differs from the old one, so the box really is rewritten and the caret has to be put back.
    panel->listBox->SetInsertionPoint(4);
    module.getParameter(1)->setValue("0.9\n0.8\n0.7");
    panel->updateParameters({1});
    EXPECT_EQ(panel->listBox->GetValue(), "0.9\n0.8\n0.7");
    EXPECT_EQ(panel->listBox->GetInsertionPoint(), 4);
    windowOf(module)->Show();
    pump(200);
    saveScreenshot(captureWindow(panel), "note-value-list-panel", 1);
}

}  // namespace
}  // namespace quorel::test
