// The group properties dialog's rules: proposed counts and the clipping of its fields.

#include "groups/GroupProperties.h"

#include <gtest/gtest.h>

#include "core/DorvelGroup.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {
namespace {

// Calls the two dialog helpers directly, without opening a dialog: proposedCounts turns a group's
// ports into counts, and parseClippedNumber turns field text into a number no greater than its
// limit.
TEST(GroupProperties, ANewGroupIsProposedTwoAudioAndOneMIDIEachWay) {
    layout::Instance context;
    DorvelGroup fresh(nullptr);
    fresh.init(&context, context.getDSPInfo());
    const GroupPortCounts proposed = proposedCounts(fresh);
    EXPECT_EQ(proposed.sampleIn, 2u);
    EXPECT_EQ(proposed.midiIn, 1u);
    EXPECT_EQ(proposed.sampleOut, 2u);
    EXPECT_EQ(proposed.midiOut, 1u);
    EXPECT_EQ(proposed.discreteIn + proposed.frequencyIn + proposed.magnitudeIn, 0u);

    DorvelGroup set(nullptr);
    set.init(&context, context.getDSPInfo());
    // The arguments run in input and output pairs, so this gives 3 audio inputs, 2 MIDI outputs, 1
    // discrete input and 4 magnitude outputs. A group with ports keeps its own counts, even the
    // zero for audio outputs.
    set.setChannels(3, 0, 0, 2, 1, 0, 0, 0, 0, 4);
    const GroupPortCounts counts = proposedCounts(set);
    EXPECT_EQ(counts.sampleIn, 3u);
    EXPECT_EQ(counts.sampleOut, 0u);
    EXPECT_EQ(counts.midiOut, 2u);
    EXPECT_EQ(counts.discreteIn, 1u);
    EXPECT_EQ(counts.magnitudeOut, 4u);
}

TEST(GroupProperties, FieldsAreParsedAndClipped) {
    // Too large a number becomes the limit, so "150" with limit 99 gives 99, but twenty nines give
    // 0.
    const struct {
        const char* text;
        uint32_t limit;
        uint32_t value;
    } cases[] = {{"", 128, 0},    {"abc", 128, 0},   {"300", 128, 128}, {"-5", 128, 0},        {"12ab", 128, 12},
                 {" 7", 128, 7},  {"128", 128, 128}, {"150", 99, 99},   {"99999999999999999999", 99, 0}, {"42", 99, 42}};
    for (const auto& c : cases) EXPECT_EQ(parseClippedNumber(c.text, c.limit), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quorel::test
