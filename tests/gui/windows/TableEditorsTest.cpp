// The lookup table's and the FIR table's editors under Xvfb, on the real modules from the
// registry: their controls and ids, the clipboard both ways (in memory and the toolkit's own),
// mouse strokes with gap fill and clamps, a real pointer drag read back from the screen, the
// "Graph Settings" dialog run modally, the length and fade controls, drops into a real media
// pool, and an impulse drawn in the panel through a layout round trip. Screenshots for review.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "gui/main/ClipboardCommands.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GraphGUI.h"
#include "gui/windows/GraphGUI2.h"
#include "media/MediaPool.h"
#include "media/MediaServices.h"
#include "plugin/AudioFileLibraries.h"
#include "modules/audio/FIRTable.h"
#include "modules/control/LookupTable.h"
#include "modules/shared/TableEditing.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/StrokeTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Reads the module's parameter and not a widget, so a check through it shows that an edit made in
// the panel reached the module.
double valueOf(Dorvel& module, int32_t id) {
    double value = 0.0;
    module.getParameter(id)->getValue(value);
    return value;
}

void setValue(Dorvel& module, int32_t id, double value) { module.setParameterValue(module.getParameter(id), value); }

// Stands in for the desktop's clipboard, so that tests can put any text on it and see what is left
// afterwards. holds keeps an empty text apart from no text at all.
class MemoryClipboard : public ClipboardAccess {
public:
    bool getText(std::string& out) override {
        if (!holds) return false;
        out = text;
        return true;
    }
    bool setText(const std::string& in) override {
        text = in;
        holds = true;
        return true;
    }
    void clear() override {
        holds = false;
        text.clear();
    }
    std::string text;
    bool holds = false;
};

// A canvas point's rows as the band shows them: a mouse at this client y draws that value.
int rowOfValue(double value, int graphHeight) { return static_cast<int>(20 + graphHeight * (1.0 - (value + 1.0) / 2.0)); }

// Every id the module marked for its window, as the window's tick hands them on.
std::set<int> pointIds(int from, int to) {
    std::set<int> ids;
    for (int i = from; i <= to; ++i) ids.insert(i);
    return ids;
}

// Opens the lookup table's editor with the in-memory clipboard in place. clipboard is declared
// before bench, so it is destroyed after it.
class LookupTableEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        setUpWindows();
        setClipboardAccess(&clipboard);
        table = dynamic_cast<LookupTable*>(bench.make("com.quorel.LookupTable"));
        ASSERT_NE(table, nullptr);
        panel = openPanel<GraphGUI>(*table);
        ASSERT_NE(panel, nullptr);
        canvas = panel->getCanvas();
        windowOf(*table)->Move(40, 40);
        // The first paint settles the canvas's left margin, which the strokes need to turn a point
        // into a client x.
        pump(200);
    }
    void TearDown() override {
        // The fixture's clipboard is about to go, so the global access must stop pointing at it.
        setClipboardAccess(nullptr);
        if (table != nullptr) table->closeUI();
        pump(30);
    }

    MemoryClipboard clipboard;
    ModuleBench bench;
    LookupTable* table = nullptr;
    GraphGUI* panel = nullptr;
    BaseGraphCanvas* canvas = nullptr;
};

TEST_F(LookupTableEditorTest, ControlsIdsAndModuleBar) {
    ModuleWindow* window = windowOf(*table);
    EXPECT_EQ(panel->audioFileId(), panel->interpolationId() + 1);
    EXPECT_EQ(panel->fromClipboardId(), panel->interpolationId() + 4);
    EXPECT_EQ(window->takeControlId(), panel->fromClipboardId() + 1) << "the counter moved past the five ids";
    for (int id : {panel->fromClipboardId(), panel->toClipboardId()})
        EXPECT_NE(wxWindow::FindWindowById(id, window->moduleBarControl()), nullptr) << id;
    EXPECT_EQ(panel->interpolationControl()->GetSelection(), 2);
    EXPECT_EQ(panel->interpolationControl()->GetString(5), "6-point spline");
    EXPECT_EQ(panel->audioFileControl()->GetStringSelection(), "        None");
    EXPECT_EQ(panel->getParameterForControl(panel->interpolationId()), table->getParameter(table->interpolationId()));
    EXPECT_EQ(panel->getParameterForControl(panel->fileButtonId()), nullptr);
    int unitX = 0, unitY = 0;
    canvas->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitX, 10);
    EXPECT_EQ(unitY, 0) << "sideways only";
    // One pixel per point plus 80, cut to whole scroll units of 10: 592 gives 590.
    EXPECT_GE(canvas->GetVirtualSize().GetWidth(), (512 + 80) / 10 * 10);

    choose(panel->interpolationControl(), 4);
    EXPECT_EQ(valueOf(*table, table->interpolationId()), 4.0);
    // A change from elsewhere reaches the canvas and the status line on the refresh.
    setValue(*table, 100, 1.0);
    panel->updateParameters({100, table->interpolationId()});
    EXPECT_EQ(canvas->row(100), 20.0f);
    EXPECT_TRUE(window->GetStatusBar()->GetStatusText(0).StartsWith("Point 100: 1.0")) << window->GetStatusBar()->GetStatusText(0);
}

TEST_F(LookupTableEditorTest, ClipboardTextBothWays) {
    for (int i = 0; i < 512; ++i) setValue(*table, i, 0.0);
    setValue(*table, 1, 0.5);
    setValue(*table, 2, -1.0);
    setValue(*table, 3, 0.25);
    click(dynamic_cast<QButton*>(wxWindow::FindWindowById(panel->toClipboardId(), windowOf(*table))), 5, 5);
    // Whole values are written with one decimal, others with six, and each has a separator behind
    // it, the last one too: 512 separators for 512 points.
    EXPECT_EQ(clipboard.text.rfind("0.0;0.500000;-1.0;0.250000;0.0;", 0), 0u);
    EXPECT_EQ(std::count(clipboard.text.begin(), clipboard.text.end(), ';'), 512);

    // Pieces go to points by position: the first to point 0, the bad one to point 1, the third,
    // too large, to point 2. Point 3 has no piece and keeps its 0.25.
    clipboard.setText("0.5;abc;2");
    setValue(*table, 1, 0.125);
    panel->pasteFromClipboard();
    EXPECT_EQ(valueOf(*table, 0), 0.5);
    EXPECT_EQ(valueOf(*table, 1), 0.125) << "a piece that does not parse leaves its point";
    EXPECT_EQ(valueOf(*table, 2), 1.0) << "held to the point's range";
    EXPECT_EQ(valueOf(*table, 3), 0.25);
    EXPECT_TRUE(clipboard.holds) << "the clipboard keeps what the user copied";
    EXPECT_EQ(clipboard.text, "0.5;abc;2");
    EXPECT_EQ(table->cell(2), 1.0) << "the module took the edit";

    // Outside input of any size and bytes.
    std::string junk(1 << 20, ';');
    // Every third byte is overwritten with the low byte of i * 7919, which runs through all 256
    // values, zero and non-ASCII ones included. The others stay separators, far more than there
    // are points.
    for (size_t i = 0; i < junk.size(); i += 3) junk[i] = static_cast<char>(i * 7919);
    clipboard.setText(junk);
    panel->pasteFromClipboard();
    // Written as <= inside ASSERT_TRUE so that a NaN fails too: it compares false with any limit.
    for (int i = 0; i < 512; ++i) ASSERT_TRUE(std::fabs(valueOf(*table, i)) <= 1.0) << i;
}

TEST_F(LookupTableEditorTest, TheToolkitsClipboardKeepsItsText) {
    setClipboardAccess(nullptr);
    for (int i = 0; i < 512; ++i) setValue(*table, i, i % 2 ? 0.75 : -0.25);
    panel->copyToClipboard();
    // Cleared to 0 so that the values checked below must have come back through the clipboard.
    for (int i = 0; i < 512; ++i) setValue(*table, i, 0.0);
    panel->pasteFromClipboard();
    std::string left;
    if (!clipboardAccess().getText(left)) GTEST_SKIP() << "the display offers no clipboard";
    EXPECT_EQ(valueOf(*table, 0), -0.25);
    EXPECT_EQ(valueOf(*table, 511), 0.75);
    EXPECT_EQ(left.substr(0, 19), "-0.250000;0.750000;") << "still on the clipboard after the paste";
}

TEST_F(LookupTableEditorTest, StrokesFillTheGapsAndHoldToTheBand) {
    const int m = canvas->leftMargin();
    const int h = canvas->graphHeight();
    ASSERT_GT(m, 0) << "painted once";
    for (int i = 0; i < 512; ++i) setValue(*table, i, 0.0);
    // 10 points right and 15 pixels lower: 1 pixel per point from the previous row.
    stroke(canvas, {{m + 100, 100}, {m + 110, 115}});
    // The band starts at row 20 for 1.0 and runs h rows down to -1.0, so row y stands for -1 + 2 *
    // (1 - (y - 20) / h).
    for (int i = 101; i < 110; ++i)
        EXPECT_NEAR(valueOf(*table, i), -1.0 + 2.0 * (1.0 - (100 + (i - 100) - 20.0) / h), 1e-6) << i;
    EXPECT_NEAR(valueOf(*table, 110), -1.0 + 2.0 * (1.0 - (115 - 20.0) / h), 1e-6);
    EXPECT_EQ(valueOf(*table, 111), 0.0);

    // A press and release without motion changes nothing; one pixel moves only the current point.
    setValue(*table, 200, 0.0);
    click(canvas, m + 200, 40);
    EXPECT_EQ(valueOf(*table, 200), 0.0);
    stroke(canvas, {{m + 300, 50}, {m + 301, 200}});
    // Neighbouring points leave no gap, so each takes its own row: 50 - 20 = 30 and 200 - 20 =
    // 180.
    EXPECT_NEAR(valueOf(*table, 300), -1.0 + 2.0 * (1.0 - 30.0 / h), 1e-6);
    EXPECT_NEAR(valueOf(*table, 301), -1.0 + 2.0 * (1.0 - 180.0 / h), 1e-6);
    // Above and below the band: its edges; left of point 0 and past the last point: ignored.
    stroke(canvas, {{m + 400, -50}, {m + 402, 1000}});
    EXPECT_EQ(valueOf(*table, 400), 1.0);
    EXPECT_EQ(valueOf(*table, 402), -1.0);
    const double before = valueOf(*table, 0);
    stroke(canvas, {{m - 3, 30}});
    EXPECT_EQ(valueOf(*table, 0), before);
}

TEST_F(LookupTableEditorTest, ARealDragIsDrawnAndReadBack) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    for (int i = 0; i < 512; ++i) setValue(*table, i, 0.0);
    panel->updateParameters(pointIds(0, 511));
    pump(100);
    const int m = canvas->leftMargin(), h = canvas->graphHeight();
    const int top = rowOfValue(0.5, h);
    xdotoolStroke(canvas, {{m + 60, top}, {m + 120, top}, {m + 180, top}, {m + 250, rowOfValue(-0.5, h)}});
    // The stroke runs in another process. HasCapture alone would be false before the press as
    // well, so the value of point 180 tells that the drag came, and the released capture that the
    // button is up.
    EXPECT_TRUE(pumpUntil([&] { return valueOf(*table, 180) > 0.4 && !canvas->HasCapture(); }));
    // Point 150 lies between the samples at 120 and 180; the tolerance covers the rounding to a
    // whole pixel row.
    EXPECT_NEAR(valueOf(*table, 150), 0.5, 0.02) << "filled between two pointer samples";
    pump(200);
    const wxImage shot = captureWindow(canvas);
    saveScreenshot(captureWindow(windowOf(*table)), "lookup-table-editor", 1);
    EXPECT_TRUE(darkNear(shot, m + 150, static_cast<int>(canvas->row(150)))) << "the drawn column";
    EXPECT_FALSE(darkNear(shot, m + 150, rowOfValue(-0.75, h))) << "nothing far from it";
    EXPECT_TRUE(darkNear(shot, m + 400, static_cast<int>(canvas->row(400)))) << "an untouched column on the centre line";
}

TEST_F(LookupTableEditorTest, GraphSettingsFillsARangeOrRefuses) {
    for (int i = 0; i < 512; ++i) setValue(*table, i, 0.0);
    // Runs the dialog once. The filler is registered before the double-click, because a modal
    // dialog holds its caller until it is closed, and the filler is what closes it with OK.
    const auto run = [&](const char* start, const char* end, const char* s, const char* e, int function) {
        whenModalShown([=](wxWindow* shown) {
            auto* dialog = dynamic_cast<GraphGUIParamsDialog*>(shown);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->endPointBox->GetValue(), "511");
            dialog->startPointBox->SetValue(start);
            dialog->endPointBox->SetValue(end);
            dialog->startValueBox->SetValue(s);
            dialog->endValueBox->SetValue(e);
            dialog->functionChoice->SetSelection(function);
            wxCommandEvent ok(wxEVT_MENU, wxID_OK);
            dialog->GetEventHandler()->ProcessEvent(ok);
        });
        sendMouse(canvas, wxEVT_LEFT_DCLICK, canvas->leftMargin() + 10, 100, wxMOD_NONE);
    };
    // The indices come in reverse and are put in order, but the values stay as typed: point 5
    // takes the start value 0.5, point 10 the end value -0.5, with 0.2 less per point.
    run("10", "5", "0.5", "-0.5", 0);
    const double linear[] = {0.5, 0.3, 0.1, -0.1, -0.3, -0.5};
    for (int i = 5; i <= 10; ++i) EXPECT_NEAR(valueOf(*table, i), linear[i - 5], 1e-6) << i;
    // The canvas follows at once here, without a call to updateParameters.
    EXPECT_EQ(canvas->row(5), tables::lookupRow(table->getParameter(5)->toNormalized(), canvas->graphHeight()));
    EXPECT_FALSE(canvas->HasCapture()) << "a double-click starts no stroke";

    run("0", "4", "-1.0", "1.0", 1);
    // Point 2 is halfway. A straight line would give 0 there; function 1 has covered only 1/32 of
    // the way: -1 + 2 / 32 = -0.9375.
    EXPECT_NEAR(valueOf(*table, 2), -0.9375, 1e-6);
    // A typo in an index or a value beyond -1..1: no point changes.
    run("12abc", "20", "1", "1", 0);
    // Point 0 would change if the typo counted as 0, point 15 if it were read as 12.
    EXPECT_NEAR(valueOf(*table, 0), -1.0, 1e-6);
    EXPECT_EQ(valueOf(*table, 15), 0.0);
    // An end value of 1.5 is refused rather than held to 1, and the valid part of the entry is not
    // applied either.
    run("30", "40", "0", "1.5", 0);
    EXPECT_EQ(valueOf(*table, 35), 0.0);
}

// A pool that tells its users of each file it takes and takes each file once.
class NotifyingPool : public MediaPoolInterface {
public:
    bool load(const std::string& path) override {
        if (!held.insert(path).second) return true;
        if (path.find("broken") != std::string::npos) return false;
        const int32_t kind = path.ends_with(".mid") ? MediaPoolUser::kindMIDI : MediaPoolUser::kindAudio;
        // The list is copied, so a user that joins or leaves while being told does not upset the
        // loop.
        for (MediaPoolUser* user : std::vector<MediaPoolUser*>(users[kind]))
            user->fileAdded(path, path.substr(path.find_last_of('/') + 1), kind);
        return true;
    }
    bool unload(const std::string& path) override {
        if (held.erase(path) == 0) return false;
        for (MediaPoolUser* user : std::vector<MediaPoolUser*>(users[0]))
            user->fileRemoved(path, path.substr(path.find_last_of('/') + 1), 0);
        return true;
    }
    void addUser(int32_t kind, MediaPoolUser* user) override { users[kind].push_back(user); }
    void removeUser(int32_t kind, MediaPoolUser* user) override { std::erase(users[kind], user); }
    std::set<std::string> held;
    std::vector<MediaPoolUser*> users[MediaPoolUser::kindCount];
};
// The provider is a plain function without state, so it finds the test's pool through this
// pointer. The test sets it before the module is made and clears it after the module is gone.
NotifyingPool* g_pool = nullptr;
MediaPoolInterface* notifyingPool() { return g_pool; }

TEST(LookupTableDropTest, DroppedFilesEnterThePoolAndTheFirstNewOneIsChosen) {
    REQUIRE_DISPLAY();
    setUpWindows();
    NotifyingPool pool;
    g_pool = &pool;
    setMediaPoolProvider(&notifyingPool);
    {
        // The block ends the bench before the provider is unset and the pool goes, as the module
        // is still a user of the pool after its panel has closed.
        ModuleBench bench;
        auto* table = dynamic_cast<LookupTable*>(bench.make("com.quorel.LookupTable"));
        ASSERT_NE(table, nullptr);
        auto* panel = openPanel<GraphGUI>(*table);
        ASSERT_NE(panel, nullptr);
        pool.load("/old/kick.wav");
        EXPECT_EQ(panel->audioFileControl()->GetCount(), 2u) << "None, then the pooled file";

        MediaPoolDropTargetLookupTable drop(*table);
        // One file for each case: refused, already pooled, MIDI, the first new audio file, and a
        // later one. load returns true for kick.wav and tune.mid as well, so its result alone
        // cannot make the choice.
        drop.dropFiles({"/drop/broken.wav", "/old/kick.wav", "/drop/tune.mid", "/drop/z.wav", "/drop/b.wav"});
        EXPECT_EQ(table->getParameter(table->audioFileId())->getStringValue(), "z.wav")
            << "the first file the pool newly took as audio";
        EXPECT_EQ(pool.held.count("/drop/b.wav"), 1u) << "later files are still loaded";
        panel->updateParameters({table->audioFileId()});
        EXPECT_EQ(panel->audioFileControl()->GetStringSelection(), "z.wav");
        // None, kick.wav, z.wav and b.wav; the refused file and the MIDI file are not listed.
        EXPECT_EQ(panel->audioFileControl()->GetCount(), 4u);

        drop.dropFiles({"/old/kick.wav"});
        EXPECT_EQ(table->getParameter(table->audioFileId())->getStringValue(), "z.wav") << "a pooled file picks nothing";
        pool.unload("/drop/b.wav");
        EXPECT_EQ(panel->audioFileControl()->FindString("b.wav"), wxNOT_FOUND);
        table->closeUI();
        EXPECT_EQ(pool.users[0].size(), 1u) << "the panel left the pool's users; the module is still one";
    }
    setMediaPoolProvider(nullptr);
    g_pool = nullptr;
}

// Builds the FIR table inside a group the fixture holds, as tests write the group out as a layout
// or build it anew. The module goes with the group, so fir is a plain pointer that is stale after
// top.reset(). instance is declared before top and so outlives it.
class FIRTableEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        setUpWindows();
        layout::Instance* context = &instance;
        top = std::make_unique<DorvelGroup>(nullptr);
        top->init(context, context->getDSPInfo());
        Dorvel* made = Factory::instance()->newInstance(context, "com.quorel.FIRTable", "");
        fir = dynamic_cast<FIRTable*>(made);
        ASSERT_NE(fir, nullptr) << "the FIR table from the registry";
        fir->init(context, context->getDSPInfo());
        top->addDorvel(fir);
        panel = openPanel<GraphGUI2>(*fir);
        ASSERT_NE(panel, nullptr);
        canvas = panel->getCanvas();
        windowOf(*fir)->Move(40, 40);
        pump(200);
    }
    void TearDown() override {
        // The window closes while the module still exists, and only then does the group go. After
        // a skip fir is null and top empty, which these lines accept.
        if (fir != nullptr) fir->closeUI();
        top.reset();
        pump(30);
    }
    void enter(const std::string& text, bool leave = false) { enterText(panel->lengthText(), text, leave); }

    layout::Instance instance;
    std::unique_ptr<DorvelGroup> top;
    FIRTable* fir = nullptr;
    GraphGUI2* panel = nullptr;
    BaseGraphCanvas2* canvas = nullptr;
};

TEST_F(FIRTableEditorTest, LengthFadeAndTheirRefusals) {
    EXPECT_EQ(panel->fileButtonId(), panel->audioFileId() + 1);
    EXPECT_EQ(panel->fadeId(), panel->audioFileId() + 4);
    EXPECT_EQ(panel->getParameterForControl(panel->lengthSliderId()), fir->getParameter(FIRTable::idLength));
    // The fade box maps to no parameter, yet ticking it sets idFadeOut further down, so the panel
    // handles that box by itself.
    EXPECT_EQ(panel->getParameterForControl(panel->fadeId()), nullptr);
    EXPECT_EQ(panel->lengthText()->GetValue(), "4096");
    EXPECT_EQ(panel->lengthSlider()->GetValue(), 255);

    enter("5000");
    EXPECT_EQ(panel->lengthText()->GetValue(), "4096") << "outside 1..4096: the current length again";
    EXPECT_EQ(fir->getLength(), 4096);
    enter("1024");
    EXPECT_EQ(fir->getLength(), 1024);
    // The slider shows the normalized length on 0..255, cut to a whole step, so the test repeats
    // that formula instead of a fixed number.
    const int expected = static_cast<int>(255 * fir->getParameter(FIRTable::idLength)->toNormalized());
    EXPECT_EQ(panel->lengthSlider()->GetValue(), expected);
    // This time the box loses the focus instead of taking Enter; the text is refused all the same,
    // and 12 is not taken from 12x.
    enter("12x", true);
    EXPECT_EQ(panel->lengthText()->GetValue(), "1024");
    EXPECT_EQ(fir->getLength(), 1024);

    panel->lengthSlider()->SetValue(255);
    wxCommandEvent moved(wxEVT_COMMAND_SLIDER_UPDATED, panel->lengthSliderId());
    panel->lengthSlider()->GetEventHandler()->ProcessEvent(moved);
    EXPECT_EQ(fir->getLength(), 4096);
    EXPECT_TRUE(windowOf(*fir)->GetStatusBar()->GetStatusText(0).StartsWith("Length: 4096"));
    EXPECT_EQ(panel->lengthText()->GetValue(), "4096");

    panel->fadeBox()->SetValue(true);
    wxCommandEvent ticked(wxEVT_CHECKBOX, panel->fadeId());
    panel->fadeBox()->GetEventHandler()->ProcessEvent(ticked);
    bool fade = false;
    fir->getParameter(FIRTable::idFadeOut)->getValue(fade);
    EXPECT_TRUE(fade);

    // A change of the length alone: slider and text follow, the status line does not.
    windowOf(*fir)->SetStatusText("unchanged", 0);
    fir->setParameterValue(fir->getParameter(FIRTable::idLength), 2048);
    panel->updateParameters({FIRTable::idLength});
    EXPECT_EQ(panel->lengthText()->GetValue(), "2048");
    EXPECT_EQ(windowOf(*fir)->GetStatusBar()->GetStatusText(0), "unchanged");
}

TEST_F(FIRTableEditorTest, StrokesAndADrawnImpulseSurviveALayout) {
    const int m = BaseGraphCanvas2::margin, curveTop = BaseGraphCanvas2::top;
    const int h = canvas->canvasHeight();
    // 20 points left and 10 pixels higher: 0 pixels per point, the points between take this row.
    stroke(canvas, {{m + 300, 200}, {m + 280, 190}});
    // This canvas counts a row as a share of the curve's height, 0 at the bottom and 1 at the top,
    // and the parameter is 2 * n - 1, so n = 0.75 means 0.5.
    const double n = (curveTop + h - 190) / static_cast<double>(h);
    for (int i = 281; i < 300; ++i) EXPECT_NEAR(valueOf(*fir, i), 2 * n - 1, 1e-9) << i;
    // The parameter and the module's own table are checked apart; the table is compared as float,
    // hence the wider tolerance.
    EXPECT_NEAR(fir->getRawPoint(290), static_cast<float>(2 * n - 1), 1e-6) << "the module took the edit";
    // Hovering far above the canvas at a valid index still names the point.
    sendMouse(canvas, wxEVT_MOTION, m + 290, -40, wxMOD_NONE);
    EXPECT_TRUE(windowOf(*fir)->GetStatusBar()->GetStatusText(0).StartsWith("Point 290: "));
    EXPECT_LE(windowOf(*fir)->GetStatusBar()->GetStatusText(0).length(), 30u);

    // Only this part needs xdotool; the stroke above and the layout below are checked without it.
    if (haveXdotool()) {
        xdotoolStroke(canvas, {{m + 10, h / 4}, {m + 60, h / 4}, {m + 120, h / 4}});
        EXPECT_TRUE(pumpUntil([&] { return valueOf(*fir, 120) > 0.4 && !canvas->HasCapture(); }));
        pump(200);
        const wxImage shot = captureWindow(canvas);
        EXPECT_TRUE(darkNear(shot, m + 80, h / 4 + 1, 2)) << "the drawn column";
    }
    saveScreenshot(captureWindow(windowOf(*fir)), "fir-table-editor", 1);
    // Below the row of -1.0 the point numbers: "0" under point 0, "256" under point 256.
    const wxImage axes = captureWindow(canvas);
    const int labels = curveTop + h + 4 + canvas->GetCharHeight();
    ASSERT_LT(labels, axes.GetHeight()) << "the numbers fit under the curve";
    EXPECT_TRUE(darkNear(axes, m, labels, 3)) << "0";
    EXPECT_TRUE(darkNear(axes, m + 256, labels, 3)) << "256";
    EXPECT_FALSE(darkNear(axes, m + 128, labels, 3)) << "nothing between the numbers";

    std::vector<double> drawn;
    for (int i = 0; i < 400; ++i) drawn.push_back(valueOf(*fir, i));
    // Marks the window as open in the layout text; the load below then hands the module back in
    // windowsToOpen.
    fir->getParameter(Dorvel::idOpenUI)->setValue(true);
    const std::string text = layout::layoutText(*top, &instance);
    fir->closeUI();
    // The group takes the module with it, so fir is set to null to keep TearDown away from it.
    fir = nullptr;
    top.reset();
    const std::string path = quorel::test::processTempFolder().file("fir-panel.dorvel");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // file is read.
    std::ofstream(path, std::ios::binary) << text;
    XMLSerializer reader;
    std::vector<Dorvel*> windowsToOpen;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, &windowsToOpen));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(windowsToOpen.size(), 1u);
    // again points into loaded, which keeps ownership, so its window is closed before loaded goes
    // at the end of the test.
    auto* again = dynamic_cast<FIRTable*>(windowsToOpen.front());
    ASSERT_NE(again, nullptr);
    for (int i = 0; i < 400; ++i) EXPECT_NEAR(valueOf(*again, i), drawn[static_cast<size_t>(i)], 1e-6) << i;
    EXPECT_NEAR(again->getRawPoint(290), static_cast<float>(2 * n - 1), 1e-6) << "and in the impulse it convolves with";
    auto* reopened = openPanel<GraphGUI2>(*again);
    ASSERT_NE(reopened, nullptr);
    // The canvas holds n itself, not the parameter's 2 * n - 1.
    EXPECT_NEAR(reopened->getCanvas()->value(290), n, 1e-6);
    again->closeUI();
    std::remove(path.c_str());
}

TEST_F(FIRTableEditorTest, ADroppedAudioFileBecomesTheImpulse) {
    const std::string folder = quorel::test::processTempFolder().file("fir-drop");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/impulse-1000.wav";
    std::vector<int16_t> samples(1000);
    // Falls from 16384 by 16 a sample. 16384 / 32768 is 0.5 for point 0, and the last sample is
    // still 400, so the 0 at point 1000 comes from beyond the end of the file.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(16384 - static_cast<int>(i) * 16);
    writeBytes(path, wav16(samples));
    // Starts from a new pool. The libraries are loaded before the file filters are built, and the
    // media services are installed before the module is made, so that it can join the pool.
    MediaPool::destroy();
    loadAudioFileLibraries("");
    MediaPool::instance()->buildFileFilters();
    installMediaServices();
    // The module from the fixture listens to no pool yet: make one that does.
    fir->closeUI();
    top.reset();
    top = std::make_unique<DorvelGroup>(nullptr);
    top->init(&instance, instance.getDSPInfo());
    fir = dynamic_cast<FIRTable*>(Factory::instance()->newInstance(&instance, "com.quorel.FIRTable", ""));
    ASSERT_NE(fir, nullptr);
    fir->init(&instance, instance.getDSPInfo());
    top->addDorvel(fir);
    panel = openPanel<GraphGUI2>(*fir);
    ASSERT_NE(panel, nullptr);

    MediaPoolDropTargetFIRTable drop(*fir);
    drop.dropFiles({path});
    // The parameter carries the pool's name for the file, not its path, so the expected text is
    // asked from the pool.
    const std::string name = MediaPool::instance()->getUniqueName(path);
    EXPECT_EQ(fir->getParameter(FIRTable::idAudioFile)->getStringValue(), name);
    EXPECT_EQ(fir->getLength(), 1000);
    EXPECT_NEAR(valueOf(*fir, 0), 0.5, 1e-9);
    EXPECT_EQ(valueOf(*fir, 1000), 0.0);
    // Does the work of the window's tick by hand: the ids of the 4096 points plus those of the
    // file and the length.
    std::set<int> ids = pointIds(0, 4095);
    ids.insert({FIRTable::idAudioFile, FIRTable::idLength});
    panel->updateParameters(ids);
    EXPECT_EQ(panel->lengthText()->GetValue(), "1000");
    EXPECT_EQ(panel->audioFileControl()->GetStringSelection(), wxString::FromUTF8(name));
    // 0.5 on the canvas's scale: (0.5 + 1) / 2 = 0.75.
    EXPECT_NEAR(panel->getCanvas()->value(0), 0.75, 1e-9);

    fir->closeUI();
    fir = nullptr;
    top.reset();
    // The module is gone by now, so the pool it listened to can be unset and destroyed.
    setMediaPoolProvider(nullptr);
    MediaPool::destroy();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorel::test
