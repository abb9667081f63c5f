// The step grid's model: hit tests, zoom, the four edit modes and the play-cursor check.

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "modules/midi/MIDIStepSequencer.h"
#include "modules/midi/StepGridModel.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test {
namespace {

using harness::Bench;
using G = StepGridModel;
using S = MIDIStepSequencer;

// Members are destroyed in reverse order, so the model goes before the module it is built on, and
// the module before its bench.
struct Grid {
    Bench bench;
    std::unique_ptr<harness::Opened<S>> m = bench.make<S>();
    G grid{*m};
    // Window coordinates of the middle of step s, row r at zoom 32.
    static int32_t x(int32_t s) { return 28 + 16 * s + 8; }
    static int32_t y(int32_t r) { return 5 + 16 * r + 8; }
    // Row 0 is at the top and holds note 127, hence 127 - r. A cell is 0 when empty, above 0 at a
    // note's start, where it is the velocity, -1 where the note goes on and -2 on its last step.
    int8_t at(int32_t s, int32_t r) const { return m->cell(0, s, 127 - r); }
};

TEST(StepGridModel, PointersMapToCellsByTruncation) {
    Grid g;
    // The grid begins at x 28, y 5 with cells of 16 by 16 pixels. Division toward zero makes the
    // 15 pixels before the edge part of the first cell: x 13 gives -15 / 16 = 0 and counts as
    // inside. The far edges have no such margin: step 32 and row 128 are outside from their first
    // pixel.
    const std::vector<std::tuple<int, int, int, int, bool>> cases{
        {28, 5, 0, 0, true},      {13, 40, 0, 2, true},     {27, 0, 0, 0, true},  {28 + 16 * 32, 5, 32, 0, false},
        {100, 5 + 16 * 128, 4, 128, false}, {43, 20, 0, 0, true}, {44, 21, 1, 1, true}};
    for (const auto& [x, y, step, row, inside] : cases) {
        const G::Cell cell = g.grid.cellAt(x, y);
        EXPECT_EQ(cell.step, step) << x << "," << y;
        EXPECT_EQ(cell.row, row) << x << "," << y;
        EXPECT_EQ(cell.inside, inside) << x << "," << y;
    }
    g.grid.scrollY = 160;  // ten rows down
    EXPECT_EQ(g.grid.cellAt(40, 10).row, 10);
}

TEST(StepGridModel, ZoomLevelsAndShapes) {
    Grid g;
    EXPECT_EQ(g.grid.diamondShape[0].y, 7);
    EXPECT_EQ(g.grid.diamondShape[1].y, 14);
    EXPECT_EQ(g.grid.diamondShape[1].x, 8);
    const std::vector<std::tuple<int, int, int>> cases{{32, 16, 110}, {20, 10, 69}, {16, 8, 55}, {14, 7, 50}};
    for (const auto& [level, height, units] : cases) {
        // Rows are half the zoom level high. The shape check divides in whole numbers: level 14
        // gives 14 / 4 - 1 = 2.
        g.grid.setZoom(level);
        EXPECT_EQ(g.grid.rowHeight, height);
        EXPECT_EQ(g.grid.verticalUnits(), units) << level;
        EXPECT_EQ(g.grid.noteEndShape[3].y, level / 4 - 1);
    }
}

TEST(StepGridModel, DrawingLengtheningAndTheNextNote) {
    Grid g;
    g.m->setCell(0, 6, 127 - 3, 50);  // a later note in the same row
    // The press looks ahead in the row: the note at step 6 becomes the limit for the drag that
    // follows.
    g.grid.leftDown(Grid::x(2), Grid::y(3), false);
    EXPECT_EQ(g.at(2, 3), 127);
    EXPECT_TRUE(g.m->noteUsed(0, 124));
    EXPECT_EQ(g.grid.stepLimit, 6);
    EXPECT_TRUE(g.grid.refreshAsked);
    // The row's top is at 61 - 8 = 53 and the area begins at 49, 4 pixels above it.
    EXPECT_EQ(g.grid.refreshArea.y, Grid::y(3) - 12);
    g.grid.motion(Grid::x(5), Grid::y(3));
    EXPECT_EQ(std::vector<int>({g.at(3, 3), g.at(4, 3), g.at(5, 3)}), std::vector<int>({-1, -1, -2}));
    g.grid.motion(Grid::x(8), Grid::y(3));  // never reaches the next note
    EXPECT_EQ(g.at(5, 3), -2);
    EXPECT_EQ(g.at(6, 3), 50);
    g.grid.motion(Grid::x(3), Grid::y(3));  // back to two steps
    EXPECT_EQ(std::vector<int>({g.at(3, 3), g.at(4, 3), g.at(5, 3)}), std::vector<int>({-2, 0, 0}));
    g.grid.motion(Grid::x(2), Grid::y(3));  // never back to one
    EXPECT_EQ(g.at(3, 3), -2);
    g.grid.buttonUp();
    EXPECT_EQ(g.grid.editMode, G::HoverMode);
    // A press on an occupied or held cell changes nothing.
    g.grid.leftDown(Grid::x(3), Grid::y(3), false);
    EXPECT_FALSE(g.grid.pressValid);
    EXPECT_EQ(g.at(3, 3), -2);
}

TEST(StepGridModel, VelocityDragIsHeldToItsRange) {
    Grid g;
    g.m->setCell(0, 1, 127 - 9, 100);
    g.m->setCell(0, 2, 127 - 9, -2);
    g.grid.rightDown(Grid::x(2), Grid::y(9));  // on the held step: the start moves
    EXPECT_TRUE(g.grid.pressValid);
    EXPECT_EQ(g.grid.pressStep, 1);
    // A motion is measured from the one before, even if that one was refused. After the refusal at
    // -40, going to +100 counts as 140 down; from there +209 is 109 down, and 110 - 109 = 1 is
    // accepted.
    g.grid.motion(Grid::x(2), Grid::y(9) - 10);
    EXPECT_EQ(g.at(1, 9), 110);
    EXPECT_EQ(g.grid.status, "Velocity: 110");
    g.grid.motion(Grid::x(2), Grid::y(9) - 40);  // 140: refused, lost
    EXPECT_EQ(g.at(1, 9), 110);
    g.grid.motion(Grid::x(2), Grid::y(9) + 100);  // 110 - 140 < 1: refused
    EXPECT_EQ(g.at(1, 9), 110);
    g.grid.motion(Grid::x(2), Grid::y(9) + 209);  // down 109: 1
    EXPECT_EQ(g.at(1, 9), 1);
    g.grid.motion(Grid::x(2), Grid::y(9) + 210);
    EXPECT_EQ(g.at(1, 9), 1);
    EXPECT_TRUE(g.m->noteUsed(0, 118));
}

TEST(StepGridModel, ErasingAndHovering) {
    Grid g;
    // One note of velocity 90 over steps 4 to 7. The note at step 10 shares the row and keeps note
    // 126 in use until it is erased too.
    for (int s = 4; s < 8; ++s) g.m->setCell(0, s, 127 - 1, s == 4 ? 90 : (s == 7 ? -2 : -1));
    g.m->setCell(0, 10, 127 - 1, 30);
    // Over a held step the text gives the velocity of the note's start, not the cell's own -1.
    g.grid.motion(Grid::x(6), Grid::y(1));
    EXPECT_EQ(g.grid.status, "Velocity: 90");
    g.grid.motion(Grid::x(9), Grid::y(1));
    EXPECT_EQ(g.grid.status, "");
    g.grid.motion(Grid::x(10), Grid::y(1));
    g.grid.motion(5, Grid::y(1) + 16 * 200);  // outside: the text stays
    EXPECT_EQ(g.grid.status, "Velocity: 30");
    g.grid.leftDown(Grid::x(6), Grid::y(1), true);  // Shift-left erases like the middle button
    for (int s = 4; s < 8; ++s) EXPECT_EQ(g.at(s, 1), 0) << s;
    EXPECT_TRUE(g.m->noteUsed(0, 126));
    g.grid.motion(Grid::x(10), Grid::y(1));  // dragging erases what it passes
    EXPECT_EQ(g.at(10, 1), 0);
    EXPECT_FALSE(g.m->noteUsed(0, 126));
}

TEST(StepGridModel, StepLinesAndTheCursorCheck) {
    using P = G::Pen;
    const std::vector<std::tuple<int, P>> withTwelve{{0, P::dimPen},          {8, P::mediumPen},
                                                     {12, P::dimPen},         {13, P::inactiveDimPen},
                                                     {16, P::inactiveBrightPen}, {24, P::inactiveMediumPen}};
    for (const auto& [j, pen] : withTwelve) EXPECT_EQ(G::stepLinePen(j, 12), pen) << j;
    EXPECT_EQ(G::stepLinePen(16, 32), P::brightPen);
    Grid g;
    // A position of 0.125 is one step, 16 pixels at this zoom.
    EXPECT_EQ(g.grid.cursorX(0.125), 28 + 16);
    EXPECT_FALSE(g.grid.onGuiIdle(60));
    EXPECT_FALSE(g.grid.onGuiIdle(60));  // 100 ms gathered, the position has not moved
    g.m->setCell(0, 0, 60, 100);
    harness::changeAs(*g.m, S::idPlay, true);
    // The broadcasts while playing move the position. The first 50 ms are too few for a check, the
    // second 50 reach 100 and find the move, and the 150 after that find no new one.
    for (int k = 0; k < 3; ++k) g.m->broadcastSyncInfo();
    EXPECT_FALSE(g.grid.onGuiIdle(50));
    EXPECT_TRUE(g.grid.onGuiIdle(50));
    EXPECT_FALSE(g.grid.onGuiIdle(150));
}

}  // namespace
}  // namespace quorel::test
