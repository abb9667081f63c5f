/*
 * Exercises the bulk operations that several MIDI filters share for their rows of on/off switches:
 * select all, none, invert and range. Switch ids start at 0 with the keys, and option switches
 * follow at the count passed in, which is how the functions know where to stop. The tests change
 * switches, call an operation, then read the parameters or route an event.
 */
#include <gtest/gtest.h>

#include "core/ParameterSource.h"
#include "modules/midi/FilterSwitches.h"
#include "modules/midi/MIDIKeyFilters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class FilterSwitchesTest : public ::testing::Test {
protected:
    Bench bench;

    std::vector<int> switches(Dorvel& m, uint32_t count) {
        std::vector<int> on;
        for (uint32_t k = 0; k < count; ++k) on.push_back(valueOf(m, static_cast<int32_t>(k)) != 0.0 ? 1 : 0);
        return on;
    }
};

TEST_F(FilterSwitchesTest, BulkButtonsChangeKeysOnly) {
    auto m = bench.make<MIDIChannelPressureFilter>();  // 16 keys on, one option off
    changeAs(*m, 3, false);
    changeAs(*m, 16, true);
    EXPECT_EQ(filterswitches::selectAll(*m, 16), (std::vector<int32_t>{3})) << "only the keys it changes";
    // All 16 are reported because selectAll has just turned every key on.
    EXPECT_EQ(filterswitches::unselectAll(*m, 16).size(), 16u);
    changeAs(*m, 5, true);
    EXPECT_EQ(filterswitches::inverseSelection(*m, 16).size(), 16u) << "every key";
    std::vector<int> expected(16, 1);
    expected[5] = 0;
    EXPECT_EQ(switches(*m, 16), expected);
    EXPECT_EQ(valueOf(*m, 16), 1.0) << "the option never changes";
    // The module's mirrors follow: channel pressure 5 is now rejected.
    EXPECT_EQ(routeOf(*m, ev(0xD0, 5)), 1);
    EXPECT_EQ(routeOf(*m, ev(0xD0, 6)), 0);
}

// Both ends are included, either order works, and 128, one past the last key, is held to 127:
// {128, 100} gives 100 to 127.
TEST_F(FilterSwitchesTest, SetRange) {
    const struct {
        int32_t from;
        int32_t to;
        uint32_t firstOn;
        uint32_t lastOn;
    } cases[] = {{0, 128, 0, 127}, {70, 60, 60, 70}, {60, 70, 60, 70}, {128, 100, 100, 127}, {5, 5, 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " " << c.to);
        auto m = bench.make<MIDINoteFilter>();
        // Key 0 starts on to show that a range also turns off the keys outside it.
        changeAs(*m, 0, true);
        changeAs(*m, 128, true);
        filterswitches::selectRange(*m, 128, c.from, c.to);
        for (uint32_t k = 0; k < 128; ++k)
            EXPECT_EQ(valueOf(*m, static_cast<int32_t>(k)), k >= c.firstOn && k <= c.lastOn ? 1.0 : 0.0) << k;
        EXPECT_EQ(valueOf(*m, 128), 1.0);
    }
    auto channel = bench.make<MIDIChannelFilter>();
    const auto entries = filterswitches::rangeEntries(*channel, 16, 0);
    ASSERT_EQ(entries.size(), 16u);
    EXPECT_EQ(entries[15], "Channel 16");
    // With no keys there is nothing to change, whatever range is asked for.
    EXPECT_TRUE(filterswitches::selectRange(*channel, 0, 0, 15).empty());
    auto cc = bench.make<MIDICCFilter>();
    EXPECT_EQ(filterswitches::rangeEntries(*cc, 128, 1).back(), "Send non-CC messages to rejected output");
}

}  // namespace
}  // namespace quorel
