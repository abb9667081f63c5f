/*
 * Checks the per-channel activity flags: marking events sets flags that pile up until
 * fetchAndClear copies them out, resets them and reports whether anything was marked since the
 * last fetch.
 */
#include "core/MIDIChannelActivity.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorel {
namespace {

MIDIEvent withStatus(uint8_t status) {
    MIDIEvent event;
    event.status = status;
    return event;
}

TEST(MIDIChannelActivityTest, StatusBytesMarkTheirChannel) {
    struct Case {
        uint8_t status;
        int channel;
    };
    // From 0x80 to 0xEF the low four bits are the channel, so 0xB4 marks 4. Everything else marks
    // channel 0: 0xFF and 0x7F do not mark 15, although their low bits would say so.
    const Case cases[] = {{0x80, 0},  {0x9F, 15}, {0xB4, 4}, {0xEF, 15}, {0xE0, 0},
                          {0xF0, 0},  {0xF8, 0},  {0xFF, 0}, {0x7F, 0},  {0x00, 0}};
    for (const Case& c : cases) {
        MIDIChannelActivity activity;
        std::vector<MIDIEvent> events = {withStatus(c.status)};
        activity.markEvents(events);
        bool flags[16];
        ASSERT_TRUE(activity.fetchAndClear(flags));
        for (int i = 0; i < 16; ++i) EXPECT_EQ(flags[i], i == c.channel) << "status " << int(c.status) << " index " << i;
    }
}

TEST(MIDIChannelActivityTest, MarksAccumulateUntilFetched) {
    MIDIChannelActivity activity;
    std::vector<MIDIEvent> first = {withStatus(0x91), withStatus(0x93)};
    std::vector<MIDIEvent> second = {withStatus(0xC9)};
    activity.markEvents(first);
    activity.markEvents(second);

    bool flags[16];
    ASSERT_TRUE(activity.fetchAndClear(flags));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(flags[i], i == 1 || i == 3 || i == 9) << i;

    // Nothing marked since: the output is left alone.
    bool untouched[16];
    // Preset to true, so that a fetch writing cleared flags would be noticed.
    for (bool& flag : untouched) flag = true;
    EXPECT_FALSE(activity.fetchAndClear(untouched));
    for (bool flag : untouched) EXPECT_TRUE(flag);
}

TEST(MIDIChannelActivityTest, EmptyMarkingStillCountsAsUpdated) {
    MIDIChannelActivity activity;
    // An empty list sets no flag but still counts as an update, so the fetch returns true and
    // overwrites all sixteen flags with false.
    activity.markEvents({});
    bool flags[16];
    for (bool& flag : flags) flag = true;
    ASSERT_TRUE(activity.fetchAndClear(flags));
    for (bool flag : flags) EXPECT_FALSE(flag);
    EXPECT_FALSE(activity.updated);
}

}  // namespace
}  // namespace quorel
