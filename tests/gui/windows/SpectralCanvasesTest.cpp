// The per-bin graph canvases under Xvfb on the real modules: points and pointer heights in both
// scales, the frequency axis (read back from the screen), the pointer's status line, drawing
// strokes with their in-between bins, the curve drawn where its values say, the analyzer's colour
// menus, and a curve dragged from a frozen analyzer and dropped on a drawn graph (through the drop
// target's data path, since Xvfb's GTK ends real drags at once).

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/statusbr.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "core/DSPInfo.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/SpectralGraphGUI.h"
#include "modules/spectral/SpectralBinDelay.h"
#include "modules/spectral/SpectralGraph.h"
#include "modules/spectral/SpectralGraphAnalyzer.h"
#include "modules/spectral/SpectralGraphEditor.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/StrokeTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

constexpr int top = BaseSpectralCanvas::top;

// The first client x whose bin units are u (the canvas is not scrolled).
int xOfUnits(const BaseSpectralCanvas& canvas, int32_t u) {
    for (int x = 0; x < canvas.getMargin() + 2 * canvas.getGraphWidth(); ++x)
        if (canvas.unitsOf(x) == u) return x;
    ADD_FAILURE() << "no x for units " << u;
    return 0;
}

std::string statusText(Dorvel& module) { return windowOf(module)->GetStatusBar()->GetStatusText(0).utf8_string(); }

std::string expectedStatus(SpectralUsingGraph& module, int32_t bin, const char* valueFormat, double value) {
    char text[64];
    const int used = std::snprintf(text, sizeof text, "(%d) %fHz: ", bin + 1, static_cast<double>(module.getBinFrequency(bin + 1)));
    std::snprintf(text + used, sizeof text - static_cast<size_t>(used), valueFormat, value);
    return text;
}

// Text pixels (the small font is drawn smoothed, its thin strokes grey) in a box.
int textPixels(const wxImage& image, int fromX, int toX, int fromY, int toY) {
    int count = 0;
    for (int y = std::max(0, fromY); y < std::min(toY, image.GetHeight()); ++y)
        for (int x = std::max(0, fromX); x < std::min(toX, image.GetWidth()); ++x) {
            const Rgb p = pixelAt(image, x, y);
            count += p.red + p.green + p.blue < 450;
        }
    return count;
}

wxSize smallFontCell(wxWindow* window) {
    wxClientDC dc(window);
    dc.SetFont(*wxSMALL_FONT);
    return {dc.GetCharWidth(), dc.GetCharHeight()};
}

// Real modules from the registry with their windows.
class SpectralCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
    }
    template <typename Module>
    Module* make(const char* typeId) {
        auto* module = dynamic_cast<Module*>(bench.make(typeId));
        EXPECT_NE(module, nullptr) << typeId;
        return module;
    }
    // The canvas of the module's open window, laid out and painted once.
    template <typename Panel>
    auto canvasOf(Dorvel& module) -> decltype(std::declval<Panel&>().getCanvas()) {
        Panel* panel = openPanel<Panel>(module);
        EXPECT_NE(panel, nullptr);
        pump(50);
        return panel != nullptr ? panel->getCanvas() : nullptr;
    }

    ModuleBench bench;
};

TEST_F(SpectralCanvasTest, PointsAndPointerHeightsInBothScales) {
    auto* graph = make<SpectralGraph>("com.quorel.SpectralGraph");
    auto* delay = make<SpectralBinDelay>("com.quorel.SpectralBinDelay2");
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(delay, nullptr);
    GraphCanvas* db = canvasOf<SpectralGraphGUI>(*graph);
    GraphCanvas* linear = canvasOf<SpectralGraphGUI>(*delay);
    // Points are kept in a 240-pixel height whatever the canvas's own: a height of t (0 at the top,
    // 1 at the bottom) is trunc((trunc(h t + 20) - 20) / (h / 240)) + 20.
    const int h = db->getGraphHeight();
    ASSERT_EQ(linear->getGraphHeight(), h);
    ASSERT_GE(h, 240);
    const auto pointAt = [h](double t) {
        return static_cast<float>(std::trunc((std::trunc(h * t + top) - top) / (h / 240.0)) + top);
    };
    struct Case {
        GraphCanvas* canvas;
        double value;
        double height;
    };
    const Case points[] = {
        {db, 1.0, 0.0},  {db, 1e-5, 1.0}, {db, 1e-7, 1.0},     {db, 0.0, 1.0},     {db, 0.1, 0.2},
        {db, NAN, 0.0},  {db, 2.0, 0.0},  {linear, 0.5, 0.5}, {linear, 0.0, 1.0}, {linear, 1.0, 0.0},
    };
    for (const Case& c : points) EXPECT_EQ(c.canvas->pointOf(c.value), pointAt(c.height)) << c.value;
    // 0 dB is drawn on the graph's top row, -100 dB and less on its bottom row.
    EXPECT_EQ(db->screenY(db->pointOf(1.0)), top);
    EXPECT_EQ(db->screenY(db->pointOf(1e-5)), top + h);
    EXPECT_EQ(db->screenY(db->pointOf(0.0)), top + h);
    // Pointer heights: dB from 0 at the top to -100 at the bottom, linear up to the maximum.
    EXPECT_DOUBLE_EQ(db->valueOfY(top), 1.0);
    EXPECT_NEAR(db->valueOfY(top + h), 1e-5, 1e-12);
    EXPECT_NEAR(db->valueOfY(top + h / 2), std::pow(10.0, -5.0 * (h / 2) / h), 1e-9);
    EXPECT_DOUBLE_EQ(db->valueOfY(0), 1.0) << "held to the graph";
    EXPECT_NEAR(linear->valueOfY(top + h), 0.0, 1e-6);
    EXPECT_NEAR(linear->valueOfY(top + h / 4), 5000.0 * (1.0 - (h / 4) / static_cast<double>(h)), 1e-3);
    EXPECT_NEAR(linear->valueOfY(top + 2 * h), 0.0, 1e-6);
    EXPECT_EQ(db->pointOfY(top + h), 260.0f);
    // The axis: the first tick two bins up, the last at the Nyquist frequency.
    EXPECT_EQ(db->getBins(), 256);
    EXPECT_NEAR(db->tickFrequency(1), 2 * 44100.0 / 512, 1e-6);
    EXPECT_NEAR(db->tickFrequency(4), 22050.0, 1e-6);
    EXPECT_EQ(db->binOfUnits(64), 2);
    EXPECT_EQ(db->binOfUnits(1), 0);
    graph->closeUI();
    delay->closeUI();
}

TEST_F(SpectralCanvasTest, TheFrequencyAxisHasTicksFromSixtyFourBinsUp) {
    auto* graph = make<SpectralGraph>("com.quorel.SpectralGraph");
    ASSERT_NE(graph, nullptr);
    GraphCanvas* canvas = canvasOf<SpectralGraphGUI>(*graph);
    const wxSize cell = smallFontCell(canvas);
    const int h = canvas->getGraphHeight();
    const int bandTop = h + 50 - 2 * cell.GetHeight();
    const int bandBottom = h + 50;
    wxImage shot = captureWindow(canvas);
    ASSERT_TRUE(shot.IsOk());
    // Each tick's "|" sits right of the margin at its 64 units.
    for (int i = 1; i <= 4; ++i) {
        const int x = canvas->getMargin() - cell.GetWidth() / 10 + i * canvas->getGraphWidth() / 4;
        if (x + cell.GetWidth() >= shot.GetWidth()) continue;
        EXPECT_GT(textPixels(shot, x, x + cell.GetWidth(), bandTop, bandTop + cell.GetHeight()), 2) << "tick " << i;
        EXPECT_EQ(textPixels(shot, x - 3 * cell.GetWidth(), x - cell.GetWidth(), bandTop, bandTop + cell.GetHeight()), 0)
            << "between ticks " << i;
        EXPECT_GT(textPixels(shot, x - 2 * cell.GetWidth(), x + 2 * cell.GetWidth(), bandTop + cell.GetHeight(), bandBottom), 10)
            << "the label under tick " << i;
    }
    saveScreenshot(shot, "spectral_canvas_axis", 2);
    graph->closeUI();
    // With 32 bins only the "0" at the origin is drawn.
    DSPInfo small(44100, 32, 64, 2, 0, false);
    graph->setDSPInfo(&small);
    GraphCanvas* narrow = canvasOf<SpectralGraphGUI>(*graph);
    ASSERT_EQ(narrow->getBins(), 32);
    shot = captureWindow(narrow);
    EXPECT_EQ(textPixels(shot, narrow->getMargin() + cell.GetWidth(), shot.GetWidth(), bandTop, bandBottom), 0);
    EXPECT_GT(textPixels(shot, 0, narrow->getMargin() + cell.GetWidth(), bandTop, bandBottom), 5) << "the origin's 0";
    graph->closeUI();
}

TEST_F(SpectralCanvasTest, ThePointerShowsBinFrequencyAndValue) {
    auto* graph = make<SpectralGraph>("com.quorel.SpectralGraph");
    auto* delay = make<SpectralBinDelay>("com.quorel.SpectralBinDelay2");
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(delay, nullptr);
    GraphCanvas* canvas = canvasOf<SpectralGraphGUI>(*graph);
    const int x = xOfUnits(*canvas, 100);
    const int32_t bin = canvas->binOfUnits(100);
    graph->setBinValue(bin, 0.1f);
    sendMouse(canvas, wxEVT_MOTION, x, top + 50, wxMOD_NONE);
    EXPECT_EQ(statusText(*graph), expectedStatus(*graph, bin, "%fdB", 20.0 * std::log10(0.1f)));
    graph->setBinValue(bin, 0.0f);
    sendMouse(canvas, wxEVT_MOTION, x, top + 50, wxMOD_NONE);
    EXPECT_EQ(statusText(*graph), expectedStatus(*graph, bin, "-oodB", 0.0));
    // Above the graph nothing is written.
    windowOf(*graph)->GetStatusBar()->SetStatusText("before", 0);
    sendMouse(canvas, wxEVT_MOTION, x, top - 1, wxMOD_NONE);
    sendMouse(canvas, wxEVT_MOTION, 2, top + 50, wxMOD_NONE);
    EXPECT_EQ(statusText(*graph), "before");
    graph->closeUI();
    GraphCanvas* linear = canvasOf<SpectralGraphGUI>(*delay);
    const int32_t delayBin = linear->binOfUnits(100);
    delay->setBinValue(delayBin, 1250.0f);
    sendMouse(linear, wxEVT_MOTION, xOfUnits(*linear, 100), top + 50, wxMOD_NONE);
    EXPECT_EQ(statusText(*delay), expectedStatus(*delay, delayBin, "%f", 1250.0));
    delay->closeUI();
}

TEST_F(SpectralCanvasTest, StrokesFillThePassedBinsAndDoNotJoin) {
    auto* graph = make<SpectralGraph>("com.quorel.SpectralGraph");
    ASSERT_NE(graph, nullptr);
    auto* panel = openPanel<SpectralGraphGUI>(*graph);
    ASSERT_NE(panel, nullptr);
    GraphCanvas* canvas = panel->getCanvas();
    pump(50);
    const int x0 = xOfUnits(*canvas, 240);
    const int x1 = x0 + 10;
    const int32_t from = canvas->binOfUnits(canvas->unitsOf(x0));
    const int32_t to = canvas->binOfUnits(canvas->unitsOf(x1));
    ASSERT_GT(to - from, 20) << "many bins between two steps at the top of the axis";
    // Quick to the right from 100 to 120: two pixels per bin, however many bins lie between.
    canvas->dragTo(x0, 100);
    canvas->dragTo(x1, 120);
    const int h = canvas->getGraphHeight();
    EXPECT_EQ(statusText(*graph), expectedStatus(*graph, to, "%fdB", -100.0 * (120 - top) / h));
    for (int32_t k = from + 1; k < to; ++k) {
        const int y = std::min(100 + 2 * (k - from), top + h);
        ASSERT_EQ(canvas->point(k), canvas->pointOfY(y)) << k;
        ASSERT_FLOAT_EQ(graph->getBinValue(k), static_cast<float>(canvas->valueOfY(y))) << k;
    }
    EXPECT_FLOAT_EQ(graph->getBinValue(to), static_cast<float>(canvas->valueOfY(120)));
    EXPECT_FLOAT_EQ(graph->getBinValue(from), static_cast<float>(canvas->valueOfY(100)));
    // Released and pressed elsewhere: the next step does not reach back.
    sendMouse(canvas, wxEVT_LEFT_UP, x1, 120, wxMOD_NONE);
    panel->allToMin();
    canvas->dragTo(x1, 200);
    sendMouse(canvas, wxEVT_LEFT_UP, x1, 200, wxMOD_NONE);
    canvas->dragTo(x0, 60);
    for (int32_t k = from + 1; k < to; ++k) ASSERT_EQ(graph->getBinValue(k), 0.0f) << k;
    // Quick to the left from 140 to 120: the bins follow from the new end, two pixels per bin.
    sendMouse(canvas, wxEVT_LEFT_UP, x0, 60, wxMOD_NONE);
    canvas->dragTo(x1, 140);
    canvas->dragTo(x0, 120);
    for (int32_t k = from + 1; k < to; ++k) {
        const int y = std::min(120 + 2 * (k - from), top + h);
        ASSERT_EQ(canvas->point(k), canvas->pointOfY(y)) << k;
        ASSERT_FLOAT_EQ(graph->getBinValue(k), static_cast<float>(canvas->valueOfY(y))) << k;
    }
    // A step of less than two pixels gives the bins between the new height, points unchanged.
    sendMouse(canvas, wxEVT_LEFT_UP, x0, 120, wxMOD_NONE);
    int xa = x1;
    while (canvas->binOfUnits(canvas->unitsOf(xa + 1)) - canvas->binOfUnits(canvas->unitsOf(xa)) < 2) ++xa;
    const int xb = xa + 1;
    const int32_t a = canvas->binOfUnits(canvas->unitsOf(xa));
    const float before = canvas->point(a + 1);
    canvas->dragTo(xa, 100);
    canvas->dragTo(xb, 180);
    EXPECT_FLOAT_EQ(graph->getBinValue(a + 1), static_cast<float>(canvas->valueOfY(180)));
    EXPECT_EQ(canvas->point(a + 1), before);
    // Through the toolkit's events: a press, a drag with the button down and a release.
    sendMouse(canvas, wxEVT_LEFT_UP, xb, 180, wxMOD_NONE);
    stroke(canvas, {{x0, 200}, {x0, 200}});
    EXPECT_FLOAT_EQ(graph->getBinValue(from), static_cast<float>(canvas->valueOfY(200)));
    EXPECT_FALSE(canvas->HasCapture());
    graph->closeUI();
}

TEST_F(SpectralCanvasTest, TheCurveIsDrawnWhereItsValuesSay) {
    auto* graph = make<SpectralGraph>("com.quorel.SpectralGraph");
    ASSERT_NE(graph, nullptr);
    auto* panel = openPanel<SpectralGraphGUI>(*graph);
    GraphCanvas* canvas = panel->getCanvas();
    pump(50);
    const int from = canvas->getMargin() + 5;
    const int to = canvas->getMargin() + canvas->getGraphWidth() - 5;
    const int width = std::min(to, canvas->GetClientSize().GetWidth() - 5);
    panel->allToMax();
    wxImage shot = captureWindow(canvas);
    const int h = canvas->getGraphHeight();
    for (int x = from; x < width; x += 17) {
        EXPECT_TRUE(darkNear(shot, x, top, 0)) << "0 dB at the top, x " << x;
        EXPECT_FALSE(darkNear(shot, x, top + h, 0)) << x;
    }
    panel->allToMin();
    shot = captureWindow(canvas);
    for (int x = from; x < width; x += 17) {
        EXPECT_TRUE(darkNear(shot, x, top + h, 0)) << "silence at the bottom, x " << x;
        EXPECT_FALSE(darkNear(shot, x, top + 10, 0)) << x;
    }
    // A -50 dB graph half way down.
    for (int32_t k = 0; k < graph->getNumBins(); ++k) graph->setBinValue(k, 0.00316228f);
    windowOf(*graph)->onGuiIdle(20.0);
    shot = captureWindow(canvas);
    EXPECT_TRUE(darkNear(shot, (from + width) / 2, top + h / 2, 1));
    saveScreenshot(captureWindow(windowOf(*graph)), "spectral_graph_minus_50db", 1);
    graph->closeUI();
}

TEST_F(SpectralCanvasTest, TheAnalyzersColourMenusRepaintTheirChannel) {
    auto* analyzer = make<SpectralGraphAnalyzer>("com.quorel.SpectralGraphAnalyzer_4");
    ASSERT_NE(analyzer, nullptr);
    auto* panel = openPanel<SpectralDisplayGraphGUI>(*analyzer);
    ASSERT_NE(panel, nullptr);
    DisplayGraphCanvas* canvas = panel->getCanvas();
    const wxColour startColours[] = {*wxWHITE, *wxBLACK, wxGREY_PEN->GetColour(), *wxRED};
    for (int32_t c = 0; c < 4; ++c) {
        QPullUpButton* button = panel->colourButton(c);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetId(), 256 + 16 * c);
        EXPECT_EQ(button->GetLabel(), wxString::Format("Chan %d colour", c));
        EXPECT_EQ(button->GetParent(), windowOf(*analyzer)->moduleBarControl());
        ASSERT_EQ(button->m_menu->GetMenuItemCount(), 4u);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(button->m_menu->IsChecked(256 + 16 * c + k), k == c) << c << " " << k;
        EXPECT_EQ(button->m_menu->FindItem(256 + 16 * c + 3)->GetItemLabelText(), "Red");
        EXPECT_EQ(canvas->getPen(c).GetColour(), startColours[c]) << c;
    }
    // Channel 1 at full scale, the others silent; its menu item "Red" as the popup sends it.
    const int32_t bins = analyzer->getNumBins();
    for (int32_t j = 0; j < bins; ++j) analyzer->setBinValue(bins + j, 1.0f);
    panel->tick(80.0);
    wxCommandEvent red(wxEVT_MENU, 256 + 16 + 3);
    panel->colourButton(1)->GetEventHandler()->ProcessEvent(red);
    wxMenu* menu = panel->colourButton(1)->m_menu;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(menu->IsChecked(256 + 16 + k), k == 3) << k;
    EXPECT_EQ(canvas->getPen(1).GetColour(), *wxRED);
    EXPECT_EQ(canvas->getPen(0).GetColour(), *wxWHITE) << "other channels keep theirs";
    pump(50);
    const wxImage shot = captureWindow(canvas);
    const Rgb atTop = pixelAt(shot, canvas->getMargin() + 40, top);
    EXPECT_GT(atTop.red, 200) << atTop;
    EXPECT_LT(atTop.green, 60) << atTop;
    saveScreenshot(captureWindow(windowOf(*analyzer)), "graph_analyzer_red_channel", 1);
    // "Grey" gives the stock grey pen; an item the menu has not is ignored.
    wxCommandEvent grey(wxEVT_MENU, 256 + 16 + 2);
    panel->OnColour(grey);
    EXPECT_EQ(canvas->getPen(1), *wxGREY_PEN);
    wxCommandEvent none(wxEVT_MENU, 256 + 16 + 7);
    panel->OnColour(none);
    EXPECT_TRUE(menu->IsChecked(256 + 16 + 2));
    // Flat indices past the last channel are ignored.
    const float last = canvas->point(4 * bins - 1);
    canvas->setPoint(4 * bins, 1.0);
    canvas->setPoint(-1, 1.0);
    EXPECT_EQ(canvas->point(4 * bins - 1), last);
    analyzer->closeUI();
}

// A drop whose data is already in the target's data object, as GTK puts it there on a drop.
class DroppedData : public GraphDropTarget {
public:
    using GraphDropTarget::GraphDropTarget;
    bool GetData() override { return true; }
};

void putData(GraphDropTarget& target, const std::string& text) { target.curveData().SetData(text.size(), text.data()); }

TEST_F(SpectralCanvasTest, ACurveDraggedFromAFrozenAnalyzerDropsOnAGraph) {
    auto* analyzer = make<SpectralGraphAnalyzer>("com.quorel.SpectralGraphAnalyzer_1");
    auto* graph = make<SpectralGraph>("com.quorel.SpectralGraph");
    auto* eq = make<SpectralGraphEditor>("com.quorel.SpectralGraphEditor");
    ASSERT_NE(analyzer, nullptr);
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(eq, nullptr);
    // The drawn graphs take drops on their canvas.
    GraphCanvas* canvas = openPanel<SpectralGraphGUI>(*graph)->getCanvas();
    ASSERT_NE(canvas->dropTarget, nullptr);
    EXPECT_EQ(canvas->GetDropTarget(), canvas->dropTarget);
    EditorGraphCanvas* eqCanvas = openPanel<SpectralEditorGraphGUI>(*eq)->getCanvas();
    ASSERT_NE(eqCanvas->dropTarget, nullptr);
    EXPECT_EQ(eqCanvas->GetDropTarget(), eqCanvas->dropTarget);
    // The source: the frozen analyzer's channel 0 in the private format.
    auto* display = openPanel<SpectralDisplayGraphGUI>(*analyzer);
    const int32_t bins = analyzer->getNumBins();
    for (int32_t j = 0; j < bins; ++j) analyzer->setBinValue(j, j % 3 == 0 ? 0.5f : 0.125f);
    clickModuleBarButton(*analyzer, display->freezeId());
    ASSERT_TRUE(display->isFrozen());
    const std::unique_ptr<wxCustomDataObject> dragged(display->getCanvas()->makeCurveData());
    EXPECT_EQ(dragged->GetFormat(), curveDataFormat());
    const std::string text(static_cast<const char*>(dragged->GetData()), dragged->GetSize());
    EXPECT_EQ(text.substr(0, 36), "0.500000;0.125000;0.125000;0.500000;");
    // Dropped on the graph and on the EQ: every bin follows.
    for (SpectralUsingGraph* target : {static_cast<SpectralUsingGraph*>(graph), static_cast<SpectralUsingGraph*>(eq)}) {
        DroppedData drop(*target);
        putData(drop, text);
        EXPECT_EQ(drop.OnData(3, 4, wxDragCopy), wxDragCopy);
        for (int32_t j = 0; j < bins; ++j) ASSERT_EQ(target->getBinValue(j), analyzer->getBinValue(j)) << j;
    }
    windowOf(*graph)->onGuiIdle(20.0);
    EXPECT_EQ(canvas->point(1), canvas->pointOf(0.125)) << "the canvas follows the dropped bins";
    // Junk tokens count as 0, text after the last ";" is ignored, an empty drop is refused.
    DroppedData drop(*graph);
    putData(drop, "0.25;x;0.75");
    EXPECT_EQ(drop.OnData(0, 0, wxDragCopy), wxDragCopy);
    EXPECT_EQ(graph->getBinValue(0), 0.25f);
    EXPECT_EQ(graph->getBinValue(1), 0.0f);
    EXPECT_EQ(graph->getBinValue(2), 0.125f) << "no ';' after the last token";
    putData(drop, "");
    EXPECT_EQ(drop.OnData(0, 0, wxDragCopy), wxDragNone);
    // The real target's text handler.
    EXPECT_TRUE(canvas->dropTarget->OnDropText(0, 0, "1;"));
    EXPECT_EQ(graph->getBinValue(0), 1.0f);
    saveScreenshot(captureWindow(windowOf(*analyzer)), "graph_analyzer_frozen", 1);
    analyzer->closeUI();
    graph->closeUI();
    eq->closeUI();
}

TEST_F(SpectralCanvasTest, TheEditorsProductFollowsGainAndInput) {
    auto* eq = make<SpectralGraphEditor>("com.quorel.SpectralGraphEditor");
    ASSERT_NE(eq, nullptr);
    EditorGraphCanvas* canvas = canvasOf<SpectralEditorGraphGUI>(*eq);
    const int32_t bins = canvas->getBins();
    const int h = canvas->getGraphHeight();
    struct Case {
        double gain, input, product;
    };
    // 0 dB x -20 dB, -20 x -20, -60 x -60 (below the axis), anything x silence: the product's row
    // within two pixels of the product's own (each level loses up to a pixel to its drawn row).
    const Case cases[] = {{1.0, 0.1, 0.1}, {0.1, 0.1, 0.01}, {0.001, 0.001, 0.0}, {1.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        canvas->setPoint(7, c.gain);
        canvas->setPoint(bins + 7, c.input);
        EXPECT_NEAR(canvas->screenY(canvas->point(2, 7)), canvas->screenY(canvas->pointOf(c.product)), 2)
            << c.gain << " x " << c.input;
    }
    EXPECT_EQ(canvas->screenY(canvas->point(2, 7)), top + h) << "silence stays at the bottom";
    const float product = canvas->point(2, 7);
    canvas->setPoint(2 * bins + 7, 1.0);
    EXPECT_EQ(canvas->point(2, 7), product) << "the product is not set from outside";
    // Drawing the gain curve writes the EQ's gains.
    pump(50);
    const int x = xOfUnits(*canvas, 120);
    canvas->dragTo(x, top);
    EXPECT_EQ(eq->getBinValue(canvas->binOfUnits(120)), 1.0f);
    eq->closeUI();
}

}  // namespace
}  // namespace quorel::test
