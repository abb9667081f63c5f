// The colour commands on real modules: undo gives back the colour each module had, and both
// mark the patch modified and put the flag back.

#include <gtest/gtest.h>

#include "gui/main/ColourCommands.h"
#include "tests/gui/main/CommandTestSupport.h"

namespace quorel::test {
namespace {

TEST_F(EditingCommandsTest, ChangeColourUndoRestoresEachModulesOwnColourAndTheModifiedFlag) {
    UnknownDorvel* red = shown("com.test.Red");
    UnknownDorvel* plain = shown("com.test.Plain");
    red->setBodyColour(1, 0, 0, 1);
    instance->modified = 0;
    ASSERT_TRUE(undo->submit(new ChangeColourCommand("Change dorvels colour", instance.get(), {0, 255, 0, 255},
                                                     {red->getUID(), plain->getUID()})));
    EXPECT_EQ(instance->modified.load(), 1);
    EXPECT_FLOAT_EQ(red->getBodyColour()[1], 1);
    EXPECT_TRUE(plain->hasBodyColour());
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(instance->modified.load(), 0);
    ASSERT_TRUE(red->hasBodyColour());
    EXPECT_FLOAT_EQ(red->getBodyColour()[0], 1);
    EXPECT_FLOAT_EQ(red->getBodyColour()[1], 0);
    EXPECT_FALSE(plain->hasBodyColour());

    std::vector<GLObject*> boxes(scene().getChildren().begin(), scene().getChildren().end());
    ASSERT_TRUE(undo->submit(new ResetColourCommand(boxes, instance.get())));
    EXPECT_EQ(instance->modified.load(), 1);
    EXPECT_FALSE(red->hasBodyColour());
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(instance->modified.load(), 0);
    EXPECT_FLOAT_EQ(red->getBodyColour()[0], 1);
}

}  // namespace
}  // namespace quorel::test
