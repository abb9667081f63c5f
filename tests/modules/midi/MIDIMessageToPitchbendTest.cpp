/*
 * Checks a module that picks one field of a MIDI message as its source, looks that field up in a
 * table of 128 bend values and sends the entry as a pitch bend message. Parameter 0 chooses the
 * source and parameters 1 to 128 hold the entries, so entry n is parameter n + 1. The sent bend
 * keeps the channel and sample offset of its message.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/MIDIMessageToPitchbend.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIMessageToPitchbendTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(MIDIMessageToPitchbendTest, NamesAndTheLinearTable) {
    auto m = bench.make<MIDIMessageRemapperToPitchbend>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIMessageRemapperToPitchbend");
    EXPECT_EQ(m->getName(), "Message To Pitchbend");
    EXPECT_EQ(m->getParameter(0)->getName(), "Source");
    EXPECT_EQ(m->getParameter(0)->getChoices().size(), 8u);
    EXPECT_EQ(m->getParameter(0)->getChoices()[7], "Channel Pressure");
    EXPECT_EQ(m->getParameter(1)->getName(), "Value for   0");
    EXPECT_EQ(m->getParameter(128)->getName(), "Value for 127");
    // A new table rises by 128 per entry from -8192, so entry 64 is 0. The sent 14-bit number is
    // the entry plus 8192, low seven bits first: entry 60 is -512, so 7680 is sent, as the bytes 0
    // and 60.
    EXPECT_EQ(valueOf(*m, 65), 0.0);
    EXPECT_EQ(valueOf(*m, 1), -8192.0);
    runBlock(*m, {{ev(0x93, 60, 100, 1, 5.0f), ev(0x93, 64, 0, 2), ev(0x80, 0, 9, 3), ev(0x90, 127, 1, 4),
                   ev(0xB0, 1, 1, 5), ev(0xE0, 0, 64, 6), ev(0xF0, 0, 0, 7)}});
    EXPECT_EQ(msgs(m->midiOut(0)),
              (std::vector<Msg>{{0xE3, 0, 60, 1}, {0xE3, 0, 64, 2}, {0xE0, 0, 0, 3}, {0xE0, 0, 127, 4}}));
    EXPECT_EQ(m->midiOut(0)[0].detune, 0.0f);
}

TEST_F(MIDIMessageToPitchbendTest, SourcesAndTableEntries) {
    struct Case {
        double source;
        MIDIEvent in;
        int entry;  // the table entry that should be used, set to a marker
    };
    // Note 200 is read by its low seven bits, 200 - 128 = 72.
    const Case cases[] = {{1, ev(0x91, 60, 100, 0), 100}, {1, ev(0x91, 60, 0, 0), 0},   {2, ev(0xB5, 1, 64, 0), 1},
                          {3, ev(0xB5, 1, 64, 0), 64},   {4, ev(0xA2, 9, 8, 0), 9},     {5, ev(0xA2, 9, 8, 0), 8},
                          {6, ev(0xC0, 10, 99, 0), 10},  {7, ev(0xD4, 77, 0, 0), 77},   {0, ev(0x90, 200, 1, 0), 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto m = bench.make<MIDIMessageRemapperToPitchbend>();
        change(*m, 0, c.source);
        // The marker -1 goes out as 8191, bytes 127 and 63, which no entry of the linear table
        // gives, since those have a low byte of 0.
        change(*m, 1 + c.entry, -1.0);
        runBlock(*m, {{ev(0xC0, 3, 0, 0), ev(0xD0, 3, 0, 0), ev(0xB0, 3, 3, 0), ev(0x90, 3, 3, 0), ev(0xA0, 3, 3, 0)}});
        EXPECT_EQ(m->midiOut(0).size(), 1u) << "only the chosen kind";
        runBlock(*m, {{c.in}});
        EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xE0 | (c.in.status & 0x0F), 127, 63, 0}}));
    }
    auto m = bench.make<MIDIMessageRemapperToPitchbend>();
    change(*m, 1, -8192.0);
    change(*m, 2, 8191.0);
    edit(*m, 3, 40000.0);
    runBlock(*m, {{ev(0x90, 0, 1, 0), ev(0x90, 1, 1, 1), ev(0x90, 2, 1, 2)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xE0, 0, 0, 0}, {0xE0, 127, 127, 1}, {0xE0, 127, 127, 2}}))
        << "an entry beyond the range is held to it";
}

TEST_F(MIDIMessageToPitchbendTest, FactoryAndLayoutRoundTrip) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.MIDIMessageRemapperToPitchbend", {{0, 3.0}, {1, 100.0}, {128, -5.0}});
}

}  // namespace
}  // namespace quorel
