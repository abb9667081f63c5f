/*
 * Checks that a later entry for an id that already has one is ignored, in each of the five tables
 * on its own.
 */
#include "core/LateParameters.h"

#include <gtest/gtest.h>

namespace quorel {
namespace {

TEST(LateParameters, TheFirstEntryOfAnIdWins) {
    LateParameters late;
    late.addUserMin(3, 0.25);
    late.addUserMin(3, 0.5);
    late.addUserMax(3, 0.75);
    late.addUserMax(3, 1.0);
    late.addLockedForRandom(3, true);
    late.addLockedForRandom(3, false);
    late.addMutationFactor(3, 0.2);
    late.addMutationFactor(3, 0.9);
    late.addValue(3, "first");
    late.addValue(3, "second");
    late.addValue(4, "other");

    // For id 3 the minimum stays 0.25 and the 0.5 is dropped; id 4 is unaffected by the entries of
    // id 3.
    EXPECT_EQ(late.userMin.at(3), 0.25);
    EXPECT_EQ(late.userMax.at(3), 0.75);
    EXPECT_TRUE(late.lockedForRandom.at(3));
    EXPECT_EQ(late.mutationFactor.at(3), 0.2);
    EXPECT_EQ(late.value.at(3), "first");
    EXPECT_EQ(late.value.at(4), "other");
    EXPECT_EQ(late.userMin.size(), 1u);
}

}  // namespace
}  // namespace quorel
