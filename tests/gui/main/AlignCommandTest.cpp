// "Align Selection" on the canvas's scene: the targets of each kind, the duplex offset, and do,
// undo and redo of real boxes.

#include <gtest/gtest.h>

#include "gui/canvas/Patchbay.h"
#include "gui/main/AlignCommand.h"
#include "gui/main/ReplaceCommands.h"
#include "tests/gui/main/CommandTestSupport.h"

namespace quorel::test {
namespace {

using Key = AlignCommand::Key;
using Record = AlignCommand::Record;

// Drops the keys but keeps the order of the targets, which matters for the distributing kinds 6
// and 7: they answer in sorted order, not in key order.
std::vector<std::pair<float, float>> placesOf(const std::vector<std::pair<Key, Record>>& targets) {
    std::vector<std::pair<float, float>> out;
    for (const auto& [key, r] : targets) out.emplace_back(r.x, r.y);
    return out;
}

TEST(AlignTargets, EachKindAndTheGaps) {
    // Each record is x, y, width, height. Together the boxes span x from -50 to 20 and y from -90
    // to 0, the edges from which the expected places below are worked out.
    const std::map<Key, Record> records = {{{"UID_1", 0}, {-10, -40, 30, 20}},
                                           {{"UID_2", 0}, {-50, -20, 50, 20}},
                                           {{"UID_3", 0}, {-30, -90, 10, 20}}};
    struct Case {
        int32_t kind;
        std::vector<std::pair<float, float>> places;
    };
    // Kind 5 subtracts each width from the right edge: 20 - 30 = -10, 20 - 50 = -30, 20 - 10 = 10.
    // Kind 6 starts at the leftmost box and adds width and gap: -50 + 50 + 20 = 20, then 20 + 10 +
    // 20 = 50.
    const std::vector<Case> cases = {
        {0, {{-10, -45}, {-50, -45}, {-30, -45}}},  // middle of -90 .. 0
        {1, {{-10, -20}, {-50, -20}, {-30, -20}}},
        {2, {{-10, -90}, {-50, -90}, {-30, -90}}},
        {3, {{-30, -40}, {-40, -20}, {-20, -90}}},  // centres on the middle of -50 .. 20
        {4, {{-50, -40}, {-50, -20}, {-50, -90}}},
        {5, {{-10, -40}, {-30, -20}, {10, -90}}},     // right edges on 20
        {6, {{-50, -20}, {20, -90}, {50, -40}}},  // in x order: UID_2, UID_3, UID_1; gaps of 20
        {7, {{-30, -90}, {-10, -20}, {-50, 50}}},  // in y order: UID_3, UID_1, UID_2; gaps of 50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(placesOf(AlignCommand::targets(records, c.kind)), c.places);
    }
}

TEST(AlignTargets, DistributeSortsByTruncatedXAndKeepsRecordOrderOnTies) {
    const std::map<Key, Record> records = {
        {{"UID_1", 0}, {10.7f, 0, 5, 5}}, {{"UID_2", 0}, {3.2f, 0, 7, 5}}, {{"UID_3", 0}, {3.9f, 0, 9, 5}}};
    // 3.2 and 3.9 both truncate to 3, so UID_2 stays ahead of UID_3 by key order. The row starts
    // at the truncated 3: 3 + 7 + 20 = 30, then 30 + 9 + 20 = 59 for UID_1.
    const auto targets = AlignCommand::targets(records, 6);
    EXPECT_EQ(targets[0].first.first, "UID_2");
    EXPECT_EQ(targets[1].first.first, "UID_3");
    EXPECT_EQ(placesOf(targets), (std::vector<std::pair<float, float>>{{3, 0}, {30, 0}, {59, 0}}));
}

TEST(AlignTargets, ADuplexModulesSecondBoxMovesAsideOnlyWhenItOverlaps) {
    // The key's number tells apart two boxes of one module. Once both lie at y 60, a second box at
    // x 40 just touches the first one's right edge, which already counts as overlap: it goes to
    // 65, 25 past that edge. At 41 it stays.
    const std::map<Key, Record> near = {{{"UID_1", 0}, {0, 0, 40, 20}}, {{"UID_1", 1}, {40, 60, 40, 20}}};
    EXPECT_EQ(placesOf(AlignCommand::targets(near, 1)), (std::vector<std::pair<float, float>>{{0, 60}, {65, 60}}));
    const std::map<Key, Record> far = {{{"UID_1", 0}, {0, 0, 40, 20}}, {{"UID_1", 1}, {41, 60, 40, 20}}};
    EXPECT_EQ(placesOf(AlignCommand::targets(far, 1)), (std::vector<std::pair<float, float>>{{0, 60}, {41, 60}}));
}

TEST_F(EditingCommandsTest, AlignMovesRealBoxesAndUndoRedoRepeatTheSamePlaces) {
    installEditingCommands();
    UnknownDorvel* a = shownAt("com.test.A", 1, 1, 0, 0);
    UnknownDorvel* b = shownAt("com.test.B", 1, 1, 100, 40);
    std::vector<GLObject*> selected;
    for (GLObject* node : scene().getChildren())
        if (dynamic_cast<Body*>(node) != nullptr) selected.push_back(node);
    ASSERT_TRUE(canvasCommandHooks().makeAlign);
    UndoableCommand* command = canvasCommandHooks().makeAlign(selected, instance.get(), 4);
    EXPECT_EQ(command->getName(), "Align Selection");
    ASSERT_TRUE(undo->submit(command));
    // Searches the scene anew at each call, so no box pointer is held across undo and redo; at(0)
    // throws if the module has no box.
    auto boxOf = [&](Dorvel* module) {
        std::vector<Body*> boxes;
        Scene::findBodiesOf(scene().getChildren(), module, boxes);
        return boxes.at(0);
    };
    // The first round checks the submitted command and its undo, the second the state that redo
    // left. Kind 4 changes x only, so b goes from 100 to 0 and keeps y 40. The last redo leaves b
    // at 0, which the final check relies on.
    for (int round = 0; round < 2; ++round) {
        EXPECT_DOUBLE_EQ(boxOf(b)->getPosition().x, 0);
        EXPECT_FLOAT_EQ(b->getPlacement(0).x, 0);
        EXPECT_FLOAT_EQ(b->getPlacement(0).y, 40);
        ASSERT_TRUE(undo->undo());
        EXPECT_DOUBLE_EQ(boxOf(b)->getPosition().x, 100);
        EXPECT_FLOAT_EQ(b->getPlacement(0).x, 100);
        EXPECT_FLOAT_EQ(a->getPlacement(0).x, 0);
        ASSERT_TRUE(undo->redo());
    }
    // A selection of no boxes aligns nothing.
    ASSERT_TRUE(undo->submit(new AlignCommand({}, instance.get(), 6)));
    EXPECT_FLOAT_EQ(b->getPlacement(0).x, 0);
}

}  // namespace
}  // namespace quorel::test
