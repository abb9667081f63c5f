// The per-bin graph panel under Xvfb on the real modules from the registry: the module bar's
// "All to min", "All to max" and "Inverse" in dB (Spectral Graph) and linear (Bin Delay) form, a
// stroke drawn on the canvas, the file row that only the graph has, and the canvas following
// changes of the bins through the window's tick. Screenshots for review.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/windows/ModuleWindow.h"
#include "media/MediaServices.h"
#include "gui/windows/SpectralGraphGUI.h"
#include "modules/spectral/SpectralBinDelay.h"
#include "modules/spectral/SpectralGraph.h"
#include "modules/spectral/SpectralGraphAnalyzer.h"
#include "modules/spectral/SpectralGraphEditor.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/spectral/PVOCTestFile.h"

namespace quorel::test {
namespace {

// The steps share one module and run in order: each button press starts from the bins the previous
// one left, so moving a step changes the values that later checks expect.
TEST(SpectralGraphPanelTest, TheGraphsActionsInDecibelsAndItsFileRow) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* graph = dynamic_cast<SpectralGraph*>(bench.make("com.quorel.SpectralGraph"));
    ASSERT_NE(graph, nullptr);
    auto* panel = openPanel<SpectralGraphGUI>(*graph);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->getCanvas()->inDecibels());
    ASSERT_NE(panel->fileControl(), nullptr);
    EXPECT_EQ(panel->fileControl()->GetStringSelection(), "        None");
    EXPECT_EQ(panel->getParameterForControl(panel->fileChoiceId()), graph->getParameter(SpectralGraph::idFile));
    EXPECT_EQ(panel->maxId(), panel->minId() + 1);
    const int32_t bins = graph->getNumBins();
    // A level is 20 * log10(value), so 0.1 is -20 dB. Inverse mirrors it within -100 to 0 dB: -100
    // - (-20) = -80 dB, which is 10^(-80 / 20) = 0.0001. Bin 0 still holds 0, which counts as -100
    // dB and comes out as exactly 1.
    graph->setBinValue(5, 0.1f);  // -20 dB
    clickModuleBarButton(*graph, panel->inverseId());
    EXPECT_EQ(graph->getBinValue(0), 1.0f) << "silence becomes full scale";
    EXPECT_NEAR(graph->getBinValue(5), 0.0001f, 1e-9f) << "-20 dB becomes -80 dB";
    clickModuleBarButton(*graph, panel->maxId());
    for (int32_t k = 0; k < bins; ++k) ASSERT_EQ(graph->getBinValue(k), 1.0f) << k;
    // Inverse ends at the floor of 0.00001 and does not return to 0, so a silent bin inverted
    // twice is no longer silent. "All to min" below does write a true 0.
    clickModuleBarButton(*graph, panel->inverseId());
    EXPECT_NEAR(graph->getBinValue(7), 0.00001f, 1e-10f) << "0 dB becomes -100 dB";
    clickModuleBarButton(*graph, panel->minId());
    for (int32_t k = 0; k < bins; ++k) ASSERT_EQ(graph->getBinValue(k), 0.0f) << k;
    // A change from elsewhere reaches the canvas on the tick.
    graph->setParameterValue(graph->getParameter(40), 1.0);
    windowOf(*graph)->onGuiIdle(20.0);
    // A bin's parameter has the bin's own index, so setting parameter 40 to 1.0 puts bin 40 at
    // full scale, which the canvas draws at its top edge.
    EXPECT_EQ(panel->getCanvas()->point(40), BaseSpectralCanvas::top);
    // A stroke at the top of the canvas draws full scale into the bin under it.
    GraphCanvas* canvas = panel->getCanvas();
    // Which bin lies half the client width past the margin depends on the window's size, so the
    // check below searches the bins instead of naming one.
    canvas->dragTo(canvas->getMargin() + canvas->GetClientSize().GetWidth() / 2, BaseSpectralCanvas::top);
    bool drawn = false;
    // Bin 40 is left out because it was set to 1 above and would pass the check without any
    // stroke. "All to min" had set the others to 0.
    for (int32_t k = 0; k < bins; ++k) drawn = drawn || (k != 40 && graph->getBinValue(k) == 1.0f);
    EXPECT_TRUE(drawn);
    pump(100);
    saveScreenshot(captureWindow(windowOf(*graph)), "spectral_graph_panel", 1);
    graph->closeUI();
}

TEST(SpectralGraphPanelTest, TheBinDelaysLinearInverseAndNoFileRow) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* delay = dynamic_cast<SpectralBinDelay*>(bench.make("com.quorel.SpectralBinDelay2"));
    ASSERT_NE(delay, nullptr);
    auto* panel = openPanel<SpectralGraphGUI>(*delay);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->getCanvas()->inDecibels());
    EXPECT_EQ(panel->fileControl(), nullptr);
    delay->setBinValue(3, 1000.0f);
    delay->setBinValue(4, 6000.0f);
    // The linear inverse is 5000 minus the value: 0 gives 5000 and 1000 gives 4000, while 6000
    // would give -1000 and is held at 0.
    clickModuleBarButton(*delay, panel->inverseId());
    EXPECT_EQ(delay->getBinValue(0), 5000.0f);
    EXPECT_EQ(delay->getBinValue(3), 4000.0f);
    EXPECT_EQ(delay->getBinValue(4), 0.0f) << "at or above the maximum becomes 0";
    // The bins cycle through 0, 1250 and 2500. Bin 2 gets 2500 * 2 / 2 = 2500, half of the 5000
    // maximum, hence pointOf(0.5) below.
    for (int32_t k = 0; k < delay->getNumBins(); ++k) delay->setBinValue(k, 2500.0f * static_cast<float>(k % 3) / 2.0f);
    std::set<int> all;
    for (int32_t k = 0; k < delay->getNumBins(); ++k) all.insert(k);
    panel->updateParameters(all);
    EXPECT_EQ(panel->getCanvas()->point(2), panel->getCanvas()->pointOf(0.5));
    // Half the range must lie half way down the canvas, which shows that the scale is linear: in
    // decibels 0.5 is about -6 dB and would sit near the top.
    EXPECT_NEAR(panel->getCanvas()->point(2), BaseSpectralCanvas::top + BaseSpectralCanvas::referenceHeight / 2, 1);
    pump(100);
    saveScreenshot(captureWindow(windowOf(*delay)), "bin_delay_panel", 1);
    delay->closeUI();
}

TEST(SpectralGraphPanelTest, TheEQShowsGainsPeaksAndProducts) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* eq = dynamic_cast<SpectralGraphEditor*>(bench.make("com.quorel.SpectralGraphEditor"));
    ASSERT_NE(eq, nullptr);
    auto* panel = openPanel<SpectralEditorGraphGUI>(*eq);
    ASSERT_NE(panel, nullptr);
    const int32_t bins = eq->getNumBins();
    EditorGraphCanvas* canvas = panel->getCanvas();
    clickModuleBarButton(*eq, panel->maxId());
    EXPECT_EQ(eq->getBinValue(3), 1.0f);
    // The module keeps gains at indices 0 to bins - 1 and peaks from bins on, so bins + 3 is the
    // peak that belongs to gain 3.
    eq->setBinValue(bins + 3, 0.1f);  // a peak of -20 dB in bin 3
    panel->refreshPeaks();
    // Curve 1 holds the peaks and curve 2 gain times peak. The exact comparison needs the same
    // float widened to double, as 0.1f lies slightly above the double 0.1; the plain literal below
    // is given a pixel of tolerance.
    EXPECT_EQ(canvas->point(1, 3), canvas->pointOf(static_cast<double>(0.1f)));
    EXPECT_NEAR(canvas->point(2, 3), canvas->pointOf(0.1), 1) << "gain 1 times the peak, to the pixel";
    // refreshPeaks takes the peaks over to the canvas and sets them to 0 in the module, so a peak
    // has to be written before the call and cannot be read back after it.
    EXPECT_EQ(eq->getBinValue(bins + 3), 0.0f) << "a new peak interval";
    EXPECT_EQ(eq->getBinValue(3), 1.0f) << "the gains stay";
    clickModuleBarButton(*eq, panel->inverseId());
    EXPECT_NEAR(eq->getBinValue(3), 0.00001f, 1e-10f);
    clickModuleBarButton(*eq, panel->minId());
    EXPECT_EQ(eq->getBinValue(3), 0.0f);
    // Even bins stand at 0 dB and odd ones at -40 dB. The peak of 0.5 set below falls on bin 20,
    // an even one, so its product is also 0.5.
    for (int32_t k = 0; k < bins; ++k) eq->setBinValue(k, k % 2 == 0 ? 1.0f : 0.01f);
    std::set<int> all;
    for (int32_t k = 0; k < bins; ++k) all.insert(k);
    panel->updateParameters(all);
    eq->setBinValue(bins + 20, 0.5f);
    panel->refreshPeaks();
    pump(100);
    saveScreenshot(captureWindow(windowOf(*eq)), "magnitude_eq_panel", 1);
    eq->closeUI();
}

TEST(SpectralGraphPanelTest, TheAnalyzerRefreshesItsCurvesAndFreezes) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    auto* analyzer = dynamic_cast<SpectralGraphAnalyzer*>(bench.make("com.quorel.SpectralGraphAnalyzer_1"));
    ASSERT_NE(analyzer, nullptr);
    auto* panel = openPanel<SpectralDisplayGraphGUI>(*analyzer);
    ASSERT_NE(panel, nullptr);
    // The button is looked up in the module bar because the ID alone proves nothing: the
    // four-channel panel at the end has a freezeId() too, but no button.
    EXPECT_NE(wxWindow::FindWindowById(panel->freezeId(), windowOf(*analyzer)->moduleBarControl()), nullptr);
    analyzer->setBinValue(5, 0.5f);
    panel->tick(50.0);
    EXPECT_EQ(analyzer->getBinValue(5), 0.5f) << "not yet 75 ms";
    // Ticks add up their milliseconds: 50 is short of 75, while 50 + 30 = 80 triggers the refresh,
    // which draws the bin and then clears it.
    panel->tick(30.0);
    EXPECT_EQ(panel->getCanvas()->point(5), panel->getCanvas()->pointOf(0.5));
    EXPECT_EQ(analyzer->getBinValue(5), 0.0f) << "cleared after the refresh";
    // Right after a clear the freeze waits for the next refresh.
    clickModuleBarButton(*analyzer, panel->freezeId());
    EXPECT_FALSE(analyzer->isFrozen());
    analyzer->setBinValue(5, 0.25f);
    // 76 ms passes the 75 on its own, whatever is left over from earlier ticks. The refresh that
    // freezes does not clear the bins, so 0.25 survives this tick as well as the next.
    panel->tick(76.0);
    EXPECT_TRUE(analyzer->isFrozen());
    EXPECT_TRUE(panel->isFrozen());
    panel->tick(76.0);
    EXPECT_EQ(analyzer->getBinValue(5), 0.25f) << "frozen curves are kept";
    pump(100);
    saveScreenshot(captureWindow(windowOf(*analyzer)), "graph_analyzer_panel", 1);
    analyzer->closeUI();
    // With more channels there is no Freeze.
    auto* four = dynamic_cast<SpectralGraphAnalyzer*>(bench.make("com.quorel.SpectralGraphAnalyzer_4"));
    auto* wide = openPanel<SpectralDisplayGraphGUI>(*four);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wxWindow::FindWindowById(wide->freezeId(), windowOf(*four)->moduleBarControl()), nullptr);
    four->closeUI();
}

// The file row through the pool and the choice: a pooled file joins the choice, choosing it draws
// its first frame, and it leaves the choice with the pool.
class SpectralGraphFileRowTest : public spectral::PooledPVOCTest {};

TEST_F(SpectralGraphFileRowTest, APooledFileIsChosenInTheRowAndLeavesWithThePool) {
    REQUIRE_DISPLAY();
    setUpWindows();
    installMediaServices();  // the panels reach the pool through the engine's service, as in the plug-in
    ModuleBench bench;
    auto* graph = dynamic_cast<SpectralGraph*>(bench.make("com.quorel.SpectralGraph"));
    ASSERT_NE(graph, nullptr);
    auto* panel = openPanel<SpectralGraphGUI>(*graph);
    ASSERT_NE(panel, nullptr);
    Choice* choice = panel->fileControl();
    // The file is pooled after the panel has opened, so the choice must pick it up while on show,
    // and without a tick in between.
    const std::string name = pooled("row.pv", 512, 2);
    ASSERT_NE(choice->FindString(wxString::FromUTF8(name), true), wxNOT_FOUND) << "the pool told the open panel";
    // SetStringSelection changes the selection without sending an event, so the wxEVT_CHOICE of a
    // user's pick is built and dispatched by hand. Without it the module would not learn of the
    // choice.
    choice->SetStringSelection(wxString::FromUTF8(name));
    wxCommandEvent chosen(wxEVT_CHOICE, panel->fileChoiceId());
    chosen.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(graph->getParameter(SpectralGraph::idFile)->getStringValue(), name);
    EXPECT_EQ(graph->getBinValue(10), 1010.0f) << "the file's first frame";
    windowOf(*graph)->onGuiIdle(20.0);
    // 1010 is far above the full scale of 1, and the canvas holds such a value at its top edge.
    EXPECT_EQ(panel->getCanvas()->point(10), BaseSpectralCanvas::top);
    pump(50);
    saveScreenshot(captureWindow(windowOf(*graph)), "spectral_graph_file_row", 1);
    // Unloading must also reset the parameter, or the module would go on naming a file that the
    // choice no longer offers. It returns to the same text that a newly opened panel shows.
    unloadAll();
    EXPECT_EQ(choice->FindString(wxString::FromUTF8(name), true), wxNOT_FOUND);
    EXPECT_EQ(graph->getParameter(SpectralGraph::idFile)->getStringValue(), "        None");
    graph->closeUI();
}

}  // namespace
}  // namespace quorel::test
