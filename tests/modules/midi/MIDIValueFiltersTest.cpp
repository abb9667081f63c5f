/*
 * Sends events one at a time through filters that split a MIDI stream by value, and checks which
 * output each reaches: 0 for accepted, 1 for rejected. routeOf does the sending and also checks
 * that an event never appears on both outputs. The value filters reject messages of other kinds,
 * while the note range filter accepts them until its third parameter is set.
 */
#include <gtest/gtest.h>

#include "modules/midi/MIDIValueFilters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIValueFiltersTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(MIDIValueFiltersTest, IdentityAndParameters) {
    const struct {
        // The modules are held by unique_ptr, which can only be moved. A plain array takes that,
        // while a std::vector built from a braced list would have to copy.
        std::unique_ptr<Dorvel> module;
        const char* typeId;
        const char* name;
        // Pitch bend joins two data bytes of seven bits, so its top is 127 * 128 + 127 = 16383.
        double top;
    } cases[] = {
        {bench.make<MIDIAftertouchPressureFilter>(), "com.quorel.MIDIAftertouchPressureFilter",
         "Aftertouch Pressure Filter", 127},
        {bench.make<MIDICCValueFilter>(), "com.quorel.MIDICCValueFilter", "CC Value Filter", 127},
        {bench.make<MIDIChannelPressurePressureFilter>(), "com.quorel.MIDIChannelPressurePressureFilter",
         "Channel Pressure Pressure Filter", 127},
        {bench.make<MIDINoteVelocityFilter>(), "com.quorel.MIDINoteVelocityFilter", "Note Velocity Filter", 127},
        {bench.make<MIDIPitchbendValueFilter>(), "com.quorel.MIDIPitchbendValueFilter", "Pitchbend Value Filter",
         16383},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        EXPECT_EQ(c.module->getTypeId(), c.typeId);
        EXPECT_EQ(c.module->getName(), c.name);
        EXPECT_EQ(c.module->getParameter(0)->getName(), "Min Value");
        EXPECT_EQ(c.module->getParameter(1)->getName(), "Max Value");
        EXPECT_EQ(valueOf(*c.module, 0), 0.0);
        EXPECT_EQ(valueOf(*c.module, 1), c.top);
        EXPECT_EQ(c.module->getParameter(1)->getHardMax(), c.top);
        EXPECT_EQ(c.module->getPorts(portOutput)[1].name, "Rejected Output");
    }
    auto range = bench.make<MIDINoteFilterRange>();
    EXPECT_EQ(range->getTypeId(), "com.quorel.MIDINoteFilterRange");
    EXPECT_EQ(range->getName(), "Note Filter (Range)");
    Parameter* min = range->getParameter(0);
    ASSERT_EQ(min->getChoices().size(), 128u);
    // The octave is the note number divided by 12 and the rest picks the name: 60 is 5 * 12 + 0,
    // and 127 is 10 * 12 + 7, a G. Numbers are padded to three places.
    EXPECT_EQ(min->getChoices()[60], "C5 Note: 60");
    EXPECT_EQ(min->getChoices()[127], "G10 Note:127");
    std::string attribute;
    EXPECT_TRUE(min->getAttribute("useCachedChoice", attribute));
    EXPECT_EQ(attribute, "1");
    EXPECT_TRUE(range->getParameter(1)->getAttribute("cachedChoiceName", attribute));
    EXPECT_EQ(attribute, "MIDINotes");
    EXPECT_EQ(range->getParameter(2)->getName(), "Send non-Note messages to rejected output");
    EXPECT_EQ(valueOf(*range, 1), 127.0);
}

TEST_F(MIDIValueFiltersTest, RangesAreInclusiveInEitherOrder) {
    auto cc = bench.make<MIDICCValueFilter>();
    edit(*cc, 0, 10);
    edit(*cc, 1, 20);
    const struct {
        MIDIEvent e;
        int route;
    } ccCases[] = {{ev(0xB0, 1, 10), 0}, {ev(0xB0, 1, 20), 0}, {ev(0xB0, 1, 9), 1},  {ev(0xB0, 1, 21), 1},
                   {ev(0xB0, 1, 138), 0}, {ev(0x90, 60, 15), 1}, {ev(0xF8, 0), 1}};
    for (const auto& c : ccCases) EXPECT_EQ(routeOf(*cc, c.e), c.route) << int(c.e.data2);
    // The bounds are now 100 and 20, and the filter takes them as 20 to 100.
    edit(*cc, 0, 100);
    EXPECT_EQ(routeOf(*cc, ev(0xB0, 1, 50)), 0);
    EXPECT_EQ(routeOf(*cc, ev(0xB0, 1, 101)), 1);

    auto velocity = bench.make<MIDINoteVelocityFilter>();
    // A lower bound of 1 rejects velocity 0 in note-ons and note-offs alike, as both kinds are
    // judged by their velocity.
    edit(*velocity, 0, 1);
    EXPECT_EQ(routeOf(*velocity, ev(0x90, 60, 100)), 0);
    EXPECT_EQ(routeOf(*velocity, ev(0x90, 60, 0)), 1);
    EXPECT_EQ(routeOf(*velocity, ev(0x80, 60, 0)), 1);
    EXPECT_EQ(routeOf(*velocity, ev(0x80, 60, 40)), 0);

    auto bend = bench.make<MIDIPitchbendValueFilter>();
    EXPECT_EQ(routeOf(*bend, ev(0xE0, 127, 127)), 0);
    // Both bounds on the centre leave a single accepted value. The first data byte is the low one:
    // (0, 64) is 64 * 128 = 8192, while (1, 64) is 8193.
    edit(*bend, 0, 8192);
    edit(*bend, 1, 8192);
    EXPECT_EQ(routeOf(*bend, ev(0xE0, 0, 64)), 0);
    EXPECT_EQ(routeOf(*bend, ev(0xE0, 1, 64)), 1);

    auto pressure = bench.make<MIDIChannelPressurePressureFilter>();
    // Channel pressure has its value in the first data byte, unlike the key pressure below, which
    // has it in the second.
    EXPECT_EQ(routeOf(*pressure, ev(0xD0, 50)), 0);
    EXPECT_EQ(routeOf(*pressure, ev(0xA0, 60, 50)), 1);
    auto poly = bench.make<MIDIAftertouchPressureFilter>();
    edit(*poly, 1, 64);
    // The note numbers are chosen to give the opposite routes if the first byte were read: 100 is
    // above the limit of 64 and 10 is below it.
    EXPECT_EQ(routeOf(*poly, ev(0xA0, 100, 64)), 0);
    EXPECT_EQ(routeOf(*poly, ev(0xA0, 10, 65)), 1);
}

TEST_F(MIDIValueFiltersTest, NoteRange) {
    auto range = bench.make<MIDINoteFilterRange>();
    EXPECT_EQ(routeOf(*range, ev(0xB0, 7, 1)), 0);
    EXPECT_EQ(routeOf(*range, ev(0x90, 0, 1)), 0);
    // Set in reverse, so the accepted notes are 60 to 72.
    changeAs(*range, 0, 72);
    changeAs(*range, 1, 60);
    const struct {
        MIDIEvent e;
        int route;
    } cases[] = {{ev(0x90, 60, 1), 0}, {ev(0x80, 72, 1), 0}, {ev(0x90, 59, 1), 1},
                 {ev(0x9F, 73, 0), 1}, {ev(0x90, 188, 1), 0}, {ev(0xA0, 10, 1), 0}};
    for (const auto& c : cases) EXPECT_EQ(routeOf(*range, c.e), c.route) << int(c.e.data1);
    changeAs(*range, 2, true);
    // 65 lies inside the range, so the message is rejected for its kind alone, and the note after
    // it still passes.
    EXPECT_EQ(routeOf(*range, ev(0xA0, 65, 1)), 1);
    EXPECT_EQ(routeOf(*range, ev(0x90, 65, 1)), 0);
}

}  // namespace
}  // namespace quorel
