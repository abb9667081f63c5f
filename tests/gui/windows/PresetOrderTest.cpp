// The presets dialog's reorder by drag and drop, without a display: the drag text, the drop
// text from anywhere, the insertion row and the moves, with the dialog's order quirks kept.

#include <gtest/gtest.h>

#include <vector>

#include "gui/windows/PresetOrder.h"

namespace quorel::test {
namespace {

using Rows = std::vector<int>;

TEST(PresetOrderTest, DragTextAndDropText) {
    EXPECT_EQ(presetDragText({0, 1, 2, 3, 4, 5}, {2, 5}), "2,2-5,5-");
    EXPECT_EQ(presetDragText({0, 1}, {7}), "") << "a row that is not there";
    EXPECT_EQ(presetDropIndexes("2,2-5,5-"), (Rows{2, 5}));
    EXPECT_EQ(presetDropIndexes("2,2-junk-1,2,3-,-4,x-"), (Rows{2, 0, 0})) << "pieces without one comma are skipped";
    EXPECT_EQ(presetDropIndexes("0,99999999999-"), (Rows{-1})) << "too large for an int: matches nothing";
    EXPECT_EQ(presetDropIndexes("0,7"), (Rows{7})) << "the last piece needs no hyphen";
    EXPECT_TRUE(presetDropIndexes("").empty());
}

TEST(PresetOrderTest, InsertionRowAndMoves) {
    // Rows 20 high whose tops are at 20 * row: the lower part begins past top + 10 - 20.
    auto lower = [](size_t row) { return presetInsertionRow(row, static_cast<int>(row) * 20 + 15, static_cast<int>(row) * 20, 20, 5); };
    auto upper = [](size_t row) { return presetInsertionRow(row, static_cast<int>(row) * 20 - 15, static_cast<int>(row) * 20, 20, 5); };
    struct Case {
        Rows dragged;  // preset indexes (r1 is 0)
        size_t target;
        bool lowerPart;
        Rows expected;
    };
    const Case cases[] = {
        {{1}, 3, true, {0, 2, 3, 4, 1}},
        {{1}, 3, false, {0, 2, 3, 1, 4}},
        {{3}, 1, false, {0, 3, 1, 2, 4}},
        {{3}, 1, true, {0, 1, 3, 2, 4}},
        {{1}, 1, true, {0, 2, 1, 3, 4}},  // onto its own lower part: one down
        {{1}, 1, false, {0, 1, 2, 3, 4}},
        {{4}, 4, true, {0, 1, 2, 3, 4}},  // the last row onto itself
        {{1}, 4, true, {0, 2, 3, 4, 1}},
        {{0, 1}, 3, true, {2, 3, 4, 0, 1}},
        {{3, 4}, 0, false, {4, 3, 0, 1, 2}},  // the dialog's order quirk
        {{9}, 2, true, {0, 1, 2, 3, 4}},      // from another application: no such row
        {{-1, 2}, 0, false, {2, 0, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        Rows rows{0, 1, 2, 3, 4};
        applyPresetDrop(rows, c.lowerPart ? lower(c.target) : upper(c.target), c.dragged);
        EXPECT_EQ(rows, c.expected) << "target " << c.target << (c.lowerPart ? " lower" : " upper");
    }
    Rows empty;
    EXPECT_FALSE(applyPresetDrop(empty, 0, {0, 1}));
}

}  // namespace
}  // namespace quorel::test
