// The Variables Multi panel: where a position falls on the canvas and what value it means (no
// display needed), then the real module's canvas under Xvfb: a drag sets the number held to
// its user range, a wider user range widens the scale, the bars drawn where the scale says.

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "core/Parameter.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/VariablesMultiGUI.h"
#include "modules/midi/VariablesMulti.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {
namespace {

// Checks the mapping between pixels and numbers twice, first through the free functions with plain
// values and then through a live canvas. In the live part a drag turns a row into a value inside
// that number's own user range and writes it to the module. Changes made on the module reach the
// canvas through updateParameters. The bars share one scale, taken from the lowest minimum and the
// highest maximum of the numbers.
TEST(VariablesMultiLayoutTest, ColumnsValuesAndScale) {
    // The first column is the widest, 21 to 59 here; those after it are 20 pixels each, so eight
    // columns end at 199.
    const struct {
        int x;
        int column;
    } columns[] = {{10, -1}, {21, 0}, {30, 0}, {59, 0}, {60, 1}, {79, 1}, {80, 2}, {199, 7}, {200, -1}};
    for (const auto& c : columns) EXPECT_EQ(variables::columnAt(c.x, 8), c.column) << c.x;
    EXPECT_EQ(variables::valueAt(-5, 300, 0.0, 1.0), 1.0) << "above the top: max";
    EXPECT_EQ(variables::valueAt(150, 300, 0.0, 1.0), 0.5);
    EXPECT_EQ(variables::valueAt(400, 300, -2.0, 1.0), -2.0) << "below the bottom: min";
    // Rows count from the top, so a quarter of the scale leaves three quarters of 300 above the
    // bar.
    EXPECT_EQ(variables::barRow(0.25, 300, 0.0, 1.0), 225);
    EXPECT_EQ(variables::barRow(1.0, 300, 1.0, 1.0), 300) << "an empty scale";
    const variables::Scale plain = variables::scaleOf({0.0, 0.0}, {1.0, 1.0});
    EXPECT_EQ(plain.min, 0.0);
    EXPECT_EQ(plain.max, 1.0);
    const variables::Scale negative = variables::scaleOf({-5.0, -3.0}, {-1.0, -2.0});
    EXPECT_EQ(negative.min, -5.0);
    // Both maximums are negative and so lie below that start; the scale therefore still reaches
    // just above zero.
    EXPECT_EQ(negative.max, FLT_MIN) << "the maximum starts at the smallest positive float";
}

TEST(VariablesMultiGUITest, DragsWithinTheRangeAndWidensTheScale) {
    REQUIRE_DISPLAY();
    setUpWindows();
    // Declared before the module, which keeps using it after init, so that it is destroyed after
    // the module.
    layout::Instance instance;
    VariablesMulti bank(16, false);
    ASSERT_TRUE(bank.init(&instance, instance.getDSPInfo()));
    bank.parameterChanged(-1, nullptr);
    auto* panel = openPanel<VariablesMultiGUI>(bank);
    ASSERT_NE(panel, nullptr) << "Variables Multi opens its bar canvas";
    VariablesMultiCanvas* canvas = panel->canvas;
    EXPECT_EQ(canvas->scale().min, 0.0);
    EXPECT_EQ(canvas->scale().max, 1.0);
    pump(50);
    // The height comes from what was drawn, so the window has to be shown and painted before any
    // row is worked out.
    const int h = canvas->drawnHeight();
    ASSERT_GT(h, 0);

    canvas->dragTo(3, h / 4);
    // h / 4 drops less than one pixel, so the value is off from 0.75 by less than 1 / h.
    EXPECT_NEAR(bank.valueAt(3), 0.75, 1.0 / h) << "the module's number follows";
    canvas->dragTo(4, -50);
    EXPECT_EQ(bank.valueAt(4), 1.0) << "above the top: the user maximum";
    canvas->dragTo(5, h + 50);
    EXPECT_EQ(bank.valueAt(5), 0.0);

    Parameter* seven = bank.getParameter(7);
    // -4 lies outside the opening range of 0 to 1, so the minimum is lowered before the value is
    // set.
    seven->setUserMin(-5.0);
    bank.setParameterValue(seven, -4.0);
    panel->updateParameters({7});
    EXPECT_EQ(canvas->scale().min, -5.0) << "one wider range widens the scale for all bars";
    EXPECT_EQ(canvas->shownValues()[7], -4.0);

    pump(50);
    const wxImage shot = captureWindow(windowOf(bank));
    saveScreenshot(shot, "variables_multi_panel", 1);
    bank.closeUI();
}

}  // namespace
}  // namespace quorel::test
