// The panels of bounds, variables (the spectral ones too) and the XY pad under Xvfb: refused
// entries restore their box, range edits, the pad's press, drag past the edge, origin flag and
// refresh order, and one real pointer drag.

#include <gtest/gtest.h>
#include <wx/statusbr.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/BoundsPanels.h"
#include "gui/windows/VariableGUI.h"
#include "gui/windows/XYGUI.h"
#include "modules/control/XY.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

// Each test opens a real module's panel, works its controls as a user would (typed text, slider,
// checkbox and mouse events) and reads the parameter back as a double with valueOf. The other
// direction changes the parameter directly, then runs the window's idle tick or updateParameters
// before looking at the controls. Steps within a test build on each other, since the bounds left
// by one entry decide whether the next is taken. The display check comes before any window is
// made, and the module's UI is closed while the bench that made the module still exists. The pad's
// tests share a fixture that does this opening and closing.
double valueOf(Dorvel& module, int id) {
    double value = 0.0;
    module.getParameter(id)->getValue(value);
    return value;
}

TEST(BoundsPanelTest, ClipRefusesBoundsThatMeetOrCross) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    Dorvel* module = bench.make("com.quorel.Clip");
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<ClipGUI>(*module);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->lowerBox->GetId(), windowIds::lastWindowId + 1);
    EXPECT_EQ(panel->focusControl, panel->lowerBox);
    // A refused entry brings back the module's own text for the value, which the box opened with.
    const std::string lowerShown = textOf(panel->lowerBox), higherShown = textOf(panel->higherBox);
    // With position 0, rfind matches only at the start, so this is a prefix test: "-1.0" and
    // "-1.000" both pass.
    EXPECT_EQ(lowerShown.rfind("-1.0", 0), 0u) << lowerShown;
    // When `taken` is set, the check reads parameter 0, so an accepted case has to be one for the
    // lower box.
    struct Case {
        bool lower;
        const char* typed;
        bool taken;
    };
    // The bounds start at -1 and 1: 3 crosses the upper one, 1 meets it, and -1 typed as the upper
    // bound meets the lower one. The accepted 0.1 must come last, because the refused cases
    // compare with the text the boxes opened with.
    for (const Case& c : {Case{true, "3", false}, Case{true, "1", false}, Case{false, "abc", false},
                          Case{false, "-1", false}, Case{true, "0.1", true}}) {
        TextBox* box = c.lower ? panel->lowerBox : panel->higherBox;
        typeAndEnter(box, c.typed);
        if (!c.taken)
            EXPECT_EQ(textOf(box), c.lower ? lowerShown : higherShown) << c.typed;
        else
            EXPECT_EQ(valueOf(*module, 0), static_cast<double>(0.1f)) << "stored in single precision";
    }
    // Refused after a value stored in single precision: the module's text, not the float's digits.
    std::string own;
    module->getParameter(0)->getValue(own);
    typeAndEnter(panel->lowerBox, "abc");
    EXPECT_EQ(textOf(panel->lowerBox), own);
    // The float nearest 0.1 widens to 0.10000000149..., so this run of zeros would show that the
    // box printed the stored float.
    EXPECT_EQ(own.find("0.10000000"), std::string::npos) << own;
    // The refused entries for the higher bound left its parameter alone, not just the box's text.
    EXPECT_EQ(valueOf(*module, 1), 1.0);
    // A change from elsewhere reaches the box on the tick.
    module->setParameterValue(module->getParameter(1), 0.75);
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_EQ(textOf(panel->higherBox).rfind("0.75", 0), 0u) << textOf(panel->higherBox);
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "clip_panel", 1);
    module->closeUI();
}

// The upper bound is first set to 16, so that "16" tests bounds that meet and "20" tests bounds
// that cross.
TEST(BoundsPanelTest, CounterTakesWholeNumbersInRangeOnly) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    Dorvel* module = bench.make("com.quorel.Counter");
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<CounterGUI>(*module);
    ASSERT_NE(panel, nullptr);
    module->setParameterValue(module->getParameter(1), 16.0);
    const double minBefore = valueOf(*module, 0);
    // The cast to int drops the decimals: std::to_string on the double itself would give six of
    // them, as in "1.000000".
    const std::string shownMin = std::to_string(static_cast<int>(minBefore));
    // Besides the two entries against the bound of 16 there are texts that are no number, a
    // fraction, a number with a trailing letter, and two too large for 32 bits. The longest would
    // not fit 64 bits either, so a parser that wraps around would be caught.
    for (const char* refused : {"20", "16", "abc", "", "2.5", "3000000000", "-99999999999999999999", "12x"}) {
        typeAndEnter(panel->lowerBox, refused);
        EXPECT_EQ(textOf(panel->lowerBox), shownMin) << refused;
        EXPECT_EQ(valueOf(*module, 0), minBefore) << refused;
    }
    typeAndEnter(panel->lowerBox, "5");
    EXPECT_EQ(valueOf(*module, 0), 5.0);
    // The lower bound is 5 by now, so 4 would cross it and the box goes back to 16.
    typeAndEnter(panel->higherBox, "4");
    EXPECT_EQ(textOf(panel->higherBox), "16");
    typeAndEnter(panel->higherBox, "+2147483647");
    // The comparison is exact: a float would round 2147483647 up to 2147483648, so this bound must
    // not pass through single precision.
    EXPECT_EQ(valueOf(*module, 1), 2147483647.0);

    int32_t parsed = 0;
    // The range given is far wider than 32 bits, so only the integer type's own limits can refuse
    // here: -2147483648 is taken, and 2147483648, one past the largest value, is not.
    EXPECT_TRUE(parseBoundedInteger("-2147483648", -3.4e38, 3.4e38, parsed));
    EXPECT_EQ(parsed, INT32_MIN);
    EXPECT_FALSE(parseBoundedInteger("2147483648", -3.4e38, 3.4e38, parsed));
    EXPECT_FALSE(parseBoundedInteger("11", 0, 10, parsed)) << "the parameter's own range";
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "counter_panel", 1);
    module->closeUI();
}

TEST(VariablePanelTest, ValueAndRangeEntries) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    Dorvel* module = bench.make("com.quorel.VariableInt");
    ASSERT_NE(module, nullptr);
    auto* panel = openPanel<VariableGUI>(*module);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->minBox->GetId(), windowIds::lastWindowId + 1);
    EXPECT_EQ(panel->valueBox->GetId(), windowIds::lastWindowId + 4);
    EXPECT_EQ(panel->getParameterForControl(panel->slider->GetId()), module->getParameter(0));
    // Only the slider is tied to the parameter by its id. The value box edits the same parameter,
    // yet the lookup gives null for it.
    EXPECT_EQ(panel->getParameterForControl(panel->valueBox->GetId()), nullptr);
    EXPECT_EQ(textOf(panel->maxBox), "100.0");

    typeAndEnter(panel->valueBox, "abc");
    EXPECT_EQ(textOf(panel->valueBox), "0");
    typeAndEnter(panel->valueBox, "150");
    EXPECT_EQ(valueOf(*module, 0), 0.0) << "outside 0 .. 100";
    // Raising the maximum first makes the entry that was just refused valid: the value box checks
    // against the current user range.
    typeAndEnter(panel->maxBox, "150");
    typeAndEnter(panel->valueBox, "150");
    EXPECT_EQ(valueOf(*module, 0), 150.0);
    // 150 in a range of 0 to 150 is 1.0 normalised, which is the slider's last position, 255.
    EXPECT_EQ(panel->slider->GetValue(), 255);
    typeAndEnter(panel->minBox, "200");
    EXPECT_EQ(textOf(panel->minBox), "0.0") << "above the upper end";
    typeAndEnter(panel->minBox, "150");
    EXPECT_EQ(module->getParameter(0)->getUserMin(), 150.0) << "equal ends are taken";

    // The range was 150 to 150, where every slider position would mean the same value. With 0 to
    // 150 again, position 100 means 100 / 255 x 150 = 58.8, a fraction that the module has to turn
    // into a whole number.
    typeAndEnter(panel->minBox, "0");
    // SetValue moves the slider without sending an event, so the update event a user's drag would
    // cause is sent by hand.
    panel->slider->SetValue(100);
    wxCommandEvent moved(wxEVT_COMMAND_SLIDER_UPDATED, panel->slider->GetId());
    panel->slider->GetEventHandler()->ProcessEvent(moved);
    const double value = valueOf(*module, 0);
    EXPECT_EQ(value, static_cast<double>(static_cast<int>(value))) << "whole numbers only";
    EXPECT_EQ(textOf(panel->valueBox), std::to_string(static_cast<int>(value)));
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "variable_panel", 1);
    module->closeUI();
}

// The spectral variables' flat frames: every bin of every frame of output 0, as a cable would
// take it in the given cycle.
std::vector<float> spectralOutput(Dorvel& module, bool magnitudes, int64_t cycle) {
    const uint32_t frames = module.getDSPInfo()->framesPerBlock;
    // The pointers start as null so that a frame the module does not fill in can be told from a
    // real one.
    std::vector<const float*> pointers(frames, nullptr);
    const ChannelInfo* port = module.getPort(portOutput, 0);
    if (magnitudes)
        module.getMagnitudeOutput(port, cycle, pointers.data());
    else
        module.getFrequencyOutput(port, cycle, pointers.data());
    std::vector<float> bins;
    for (const float* frame : pointers) {
        // One missing frame empties the whole result, which the caller's "no frames" check
        // reports.
        if (frame == nullptr) return {};
        bins.insert(bins.end(), frame, frame + module.getDSPInfo()->numBins);
    }
    return bins;
}

TEST(VariablePanelTest, SpectralVariablesEditTheirFlatFrames) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    struct Case {
        const char* typeId;
        bool magnitudes;
        const char* maxText;
        const char* typed;       // inside the user range
        float typedValue;
        int typedPosition;       // trunc(normalised x 255)
        const char* refused;     // above the user range
        double top;              // the value at slider position 255
        const char* screenshot;
    };
    // The typed positions follow from the opening ranges: 0.5 of 1.0 gives 127.5, cut to 127, and
    // 440 of 10000 gives 11.22, cut to 11.
    for (const Case& c : {Case{"com.quorel.MagnitudeVariable", true, "1.0", "0.5", 0.5f, 127, "1.5", 1.0,
                               "magnitude_variable_panel"},
                          Case{"com.quorel.FrequencyVariable", false, "10000.0", "440", 440.0f, 11, "20000",
                               10000.0, "frequency_variable_panel"}}) {
        // Both modules run through the same assertions, so the trace tells which one a failure
        // belongs to.
        SCOPED_TRACE(c.typeId);
        Dorvel* module = bench.make(c.typeId);
        ASSERT_NE(module, nullptr);
        auto* panel = openPanel<VariableGUI>(*module);
        ASSERT_NE(panel, nullptr) << "the variable panel, not the generic one";
        EXPECT_EQ(panel->getParameterForControl(panel->slider->GetId()), module->getParameter(0));
        EXPECT_EQ(textOf(panel->minBox), "0.0");
        EXPECT_EQ(textOf(panel->maxBox), c.maxText);
        EXPECT_EQ(panel->slider->GetValue(), 0);

        typeAndEnter(panel->valueBox, c.typed);
        EXPECT_EQ(valueOf(*module, 0), static_cast<double>(c.typedValue));
        EXPECT_EQ(panel->slider->GetValue(), c.typedPosition);
        const std::vector<float> typed = spectralOutput(*module, c.magnitudes, 1);
        ASSERT_FALSE(typed.empty()) << "no frames";
        // The expected vector has the length of the real one, so a single bin that differs fails
        // the comparison.
        EXPECT_EQ(typed, std::vector<float>(typed.size(), c.typedValue)) << "every bin of every frame";

        typeAndEnter(panel->valueBox, c.refused);
        EXPECT_EQ(valueOf(*module, 0), static_cast<double>(c.typedValue)) << "outside the user range";
        std::string shown;
        module->getParameter(0)->getValue(shown);
        EXPECT_EQ(textOf(panel->valueBox), shown) << "the parameter's text again";

        panel->slider->SetValue(255);
        wxCommandEvent moved(wxEVT_COMMAND_SLIDER_UPDATED, panel->slider->GetId());
        panel->slider->GetEventHandler()->ProcessEvent(moved);
        EXPECT_EQ(valueOf(*module, 0), c.top);
        // The slider's value is read in the next cycle, after the one used for the typed value.
        // One bin is enough, as the frames were compared whole above.
        EXPECT_EQ(spectralOutput(*module, c.magnitudes, 2).front(), static_cast<float>(c.top));

        // A wider range typed into the Max box lets the value box take more.
        typeAndEnter(panel->maxBox, "20000");
        // 20000 lies above both opening maximums, so 15000, which either module would have refused
        // before, can be typed next.
        EXPECT_EQ(module->getParameter(0)->getUserMax(), 20000.0);
        typeAndEnter(panel->valueBox, "15000");
        EXPECT_EQ(valueOf(*module, 0), 15000.0);
        // A change from elsewhere reaches the slider and the boxes on the tick.
        module->setParameterValue(module->getParameter(0), c.typedValue);
        // The value went back inside the opening range first, since 15000 lies above both opening
        // maximums. With the old maximum restored, the slider position expected after the tick is
        // again the one worked out for that range.
        typeAndEnter(panel->maxBox, c.maxText);
        EXPECT_EQ(module->getParameter(0)->getUserMax(), c.top);
        windowOf(*module)->onGuiIdle(20.0);
        EXPECT_EQ(textOf(panel->maxBox), c.maxText);
        EXPECT_EQ(panel->slider->GetValue(), c.typedPosition) << "refreshed on the tick";
        pump(50);
        saveScreenshot(captureWindow(windowOf(*module)), c.screenshot, 1);
        // The window is closed inside the loop, before the next case opens its own.
        module->closeUI();
    }
}

// Opens the pad for each test. googletest runs TearDown even when SetUp skips or fails, so
// `module` may still be null there and is checked before the UI is closed.
class XYPanelTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
        // The cast gives null both when the bench made nothing and when it made another type, so
        // the one assertion below covers both.
        module = dynamic_cast<XY*>(bench.make("com.quorel.XY"));
        ASSERT_NE(module, nullptr);
        panel = openPanel<XYGUI>(*module);
        ASSERT_NE(panel, nullptr);
        canvas = panel->canvas;
        // Lets the first paint and the status text that follows it happen before a test starts
        // reading the status line.
        pump(50);
    }
    void TearDown() override {
        if (module) module->closeUI();
    }
    // As automation or a preset changes a parameter: the value, then the module is told.
    template <typename T>
    void setElsewhere(int id, T value) {
        // Neither call here refreshes the panel directly; the tests follow with an idle tick or
        // updateParameters.
        module->setParameterValue(module->getParameter(id), value);
        module->fireParameterUpdate(module->getParameter(id), true);
    }
    std::string status() { return windowOf(*module)->GetStatusBar()->GetStatusText(0).utf8_string(); }
    // There is no motion between down and up, so a value that changes comes from the button events
    // alone.
    void press(int x, int y) {
        sendMouse(canvas, wxEVT_LEFT_DOWN, x, y);
        sendMouse(canvas, wxEVT_LEFT_UP, x, y);
    }
    // SetValue on a checkbox sends no event, so the click that the panel listens for is built and
    // sent by hand.
    void toggleOrigin(bool on) {
        panel->originBox->SetValue(on);
        wxCommandEvent clicked(wxEVT_COMMAND_CHECKBOX_CLICKED, panel->originBox->GetId());
        clicked.SetEventObject(panel->originBox);
        panel->originBox->GetEventHandler()->ProcessEvent(clicked);
    }

    ModuleBench bench;
    XY* module = nullptr;
    XYGUI* panel = nullptr;
    XYCanvas* canvas = nullptr;
};

TEST_F(XYPanelTest, PressDragAndTheMarkersPlace) {
    // The pad measures 250 pixels for the full range 0 to 1, so the opening value of 0.5 puts the
    // marker at 125.
    EXPECT_EQ(canvas->markerX, 125);
    EXPECT_EQ(canvas->markerY, 125);
    canvas->writeStatus();
    EXPECT_EQ(status(), " X: 0.500 Y: 0.500");

    // The "+" is drawn at the marker.
    const wxImage image = renderToImage(canvas->GetClientSize(), [&](wxDC& dc) { canvas->draw(dc); });
    // The marker's position is the top left corner of its character, so the dark pixels are
    // counted in one character cell to the right of it and below. Asking for just a few of them
    // leaves room for different fonts and smoothing.
    int dark = 0;
    for (int y = 125; y < 125 + canvas->charHeight; ++y)
        for (int x = 125; x < 125 + canvas->charWidth; ++x) dark += pixelAt(image, x, y).red < 100 ? 1 : 0;
    EXPECT_GT(dark, 3) << "the marker's pixels";
    EXPECT_GT(pixelAt(image, 60, 60).red, 150) << "elsewhere the background";

    // Pressing on the marker and releasing changes nothing.
    press(127, 127);
    // The press at 127 falls inside the marker's cell, which starts at 125. It takes hold of the
    // marker without moving it; otherwise X would become 127 / 250 = 0.508.
    EXPECT_EQ(valueOf(*module, XY::idX), 0.5);
    press(50, 200);
    // 50 / 250 is 0.2 and 200 / 250 is 0.8, with Y counted from the top. Both are stored in single
    // precision, hence the float literals.
    EXPECT_EQ(valueOf(*module, XY::idX), static_cast<double>(0.2f));
    EXPECT_EQ(valueOf(*module, XY::idY), static_cast<double>(0.8f));
    EXPECT_EQ(module->getY(), valueOf(*module, XY::idY)) << "the output follows Y";
    EXPECT_EQ(status(), " X: 0.200 Y: 0.800");

    // A drag past the pad pins the marker to the nearest edges.
    sendMouse(canvas, wxEVT_LEFT_DOWN, 100, 100);
    // The motion event is built by hand because it has to report the left button as held.
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(wxPoint(400, -30));
    motion.SetLeftDown(true);
    motion.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(motion);
    // The capture keeps the motion coming while the pointer is outside the pad. It has to end with
    // the button's release, or the canvas would go on taking the mouse.
    EXPECT_TRUE(canvas->HasCapture());
    sendMouse(canvas, wxEVT_LEFT_UP, 400, -30);
    EXPECT_FALSE(canvas->HasCapture());
    EXPECT_EQ(valueOf(*module, XY::idX), 1.0);
    EXPECT_EQ(valueOf(*module, XY::idY), 0.0);
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "xy_panel", 1);
}

// The status line redraws at once on GTK 3: written from inside the pad's paint, it ends the
// host process. The opening text still arrives, after the first paint.
TEST_F(XYPanelTest, APaintWritesNoStatusTextAndTheOpeningStatusStillShows) {
    EXPECT_EQ(status(), " X: 0.500 Y: 0.500") << "written once after the window opened";
    // A static can be counted up by a lambda without captures. It outlives the test, so it is set
    // to zero by hand for the case where the test is repeated in one process.
    static int writes = 0;
    writes = 0;
    // The hooks are shared by the whole process, so a copy is kept and put back at the end. The
    // checks in between use EXPECT, which does not leave the test early, so the restoring line is
    // reached.
    WindowHooks saved = windowHooks();
    windowHooks().setStatusText = [](wxFrame*, const std::string&) { ++writes; };
    for (int i = 0; i < 3; ++i) {
        canvas->Refresh();
        // Update paints at once instead of waiting for the event loop, and the pump after it gives
        // a write put off by the paint time to be counted.
        canvas->Update();
        pump(20);
    }
    EXPECT_EQ(writes, 0) << "painting the pad wrote the status line";
    press(50, 200);
    // A press is a down and an up; exactly one write means that the release does not write the
    // line again.
    EXPECT_EQ(writes, 1) << "a move of the marker writes it";
    windowHooks() = saved;
}

TEST_F(XYPanelTest, TheOriginFlagKeepsMarkerOutputAndStoredValueAgreed) {
    press(50, 200);
    // With the flag on, the same press measures Y from the bottom.
    toggleOrigin(true);
    EXPECT_EQ(canvas->markerY, 200) << "the marker stays";
    // Row 200 is 50 pixels above the bottom: 50 / 250 = 0.2, where it was 0.8 from the top.
    EXPECT_NEAR(valueOf(*module, XY::idY), 0.2, 1e-6) << "Y is measured from the bottom now";
    EXPECT_EQ(module->getY(), valueOf(*module, XY::idY));
    press(50, 240);
    // Row 240 is 10 pixels above the bottom, and 10 / 250 = 0.04.
    EXPECT_NEAR(valueOf(*module, XY::idY), 0.04, 1e-6);
    press(50, 200);

    // A flag changed elsewhere moves the marker; Y stays.
    setElsewhere(XY::idOriginBottomLeft, false);
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_FALSE(panel->originBox->GetValue());
    // Y is still 0.2, now measured from the top again: 0.2 x 250 = 50.
    EXPECT_EQ(canvas->markerY, 50);
    EXPECT_EQ(module->getY(), valueOf(*module, XY::idY));

    // A refresh of Y and the flag together places Y by the flag from before the refresh.
    setElsewhere(XY::idY, 0.4);
    setElsewhere(XY::idOriginBottomLeft, true);
    panel->updateParameters({XY::idY, XY::idOriginBottomLeft});
    // With the old flag, off, 0.4 lands at row 100; the new flag then mirrors it to 150. Taking
    // the flag first would place Y at 150 and then mirror it to the wrong row.
    EXPECT_EQ(canvas->markerY, 250 - 100) << "then mirrored by the new flag";
    // This is exact, unlike after a press: a double set from elsewhere reaches the output without
    // being rounded to single precision.
    EXPECT_EQ(module->getY(), 0.4);
}

TEST_F(XYPanelTest, ARealPointerDragsTheMarker) {
    // The shell probe skips the test on machines without the tool instead of failing it.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    windowOf(*module)->Move(60, 60);
    pump(300);
    const wxPoint from = canvas->ClientToScreen(wxPoint(20, 20));
    const wxPoint to = canvas->ClientToScreen(wxPoint(200, 230));
    // The trailing "&" lets the shell return at once, so this process can run its event loop while
    // the pointer moves. The pauses and the stop halfway give the canvas separate press, motion
    // and release events to handle.
    const std::string drag = "xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                             " sleep 0.1 mousedown 1 sleep 0.1 mousemove " + std::to_string((from.x + to.x) / 2) +
                             " " + std::to_string((from.y + to.y) / 2) + " sleep 0.1 mousemove " +
                             std::to_string(to.x) + " " + std::to_string(to.y) + " sleep 0.1 mouseup 1 >/dev/null 2>&1 &";
    // With the command in the background, 0 only says that the shell started it; whether the drag
    // worked is seen from the value below.
    ASSERT_EQ(std::system(drag.c_str()), 0);
    // Both conditions are needed: the halfway stop gives only 110 / 250 = 0.44, and the capture
    // ends only when the release has been handled.
    EXPECT_TRUE(pumpUntil([&] { return valueOf(*module, XY::idX) > 0.7 && !canvas->HasCapture(); }))
        << "X " << valueOf(*module, XY::idX);
    // The target is pixel (200, 230): 200 / 250 = 0.8 and 230 / 250 = 0.92. The tolerance of 0.01
    // is two and a half pixels.
    EXPECT_NEAR(valueOf(*module, XY::idX), 0.8, 0.01);
    EXPECT_NEAR(valueOf(*module, XY::idY), 0.92, 0.01);
    pump(100);
}

}  // namespace
}  // namespace quorel::test
