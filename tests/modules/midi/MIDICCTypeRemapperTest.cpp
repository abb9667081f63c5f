/*
 * Checks the module that translates controller values between an absolute form and three relative
 * ones. The module tracks a current value: relative input moves it, absolute input replaces it,
 * and relative output is the step between the old and new values. Most tests therefore set the
 * types and starting value before running blocks, and the results depend on the order of the input
 * bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/MIDICCTypeRemapper.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDICCTypeRemapperTest : public ::testing::Test {
protected:
    Bench bench;
};

// The data bytes sent for controller values, one block each.
template <class M>
std::vector<int> bytesFor(M& m, const std::vector<int>& values) {
    std::vector<int> out;
    for (int v : values) {
        // One block per value, since the output is read after each run; the module's tracked value
        // carries over from one to the next.
        runBlock(m, {{ev(0xB0, 7, static_cast<uint8_t>(v), 3)}});
        for (const MIDIEvent& e : m.midiOut(0)) out.push_back(e.data2);
    }
    return out;
}

TEST_F(MIDICCTypeRemapperTest, NamesAndDefaults) {
    auto m = bench.make<MIDICCTypeRemapper>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDICCTypeRemapper");
    EXPECT_EQ(m->getName(), "CC Type Remapper");
    EXPECT_EQ(m->getParameter(0)->getName(), "Remap Type From");
    EXPECT_EQ(m->getParameter(1)->getName(), "Remap Type To");
    EXPECT_EQ(m->getParameter(2)->getName(), "Current Value");
    EXPECT_EQ(m->getParameter(1)->getChoices(),
              (std::vector<std::string>{"Absolute (7 bit)", "Relative (2nd complement)", "Relative (binary offset)",
                                        "Relative (MSB)"}));
    runBlock(*m, {{ev(0x90, 60, 1, 0), ev(0xB3, 7, 99, 1), ev(0xC0, 1, 0, 2), ev(0xE0, 0, 64, 3), ev(0xF8, 0, 0, 4)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB3, 7, 99, 1}})) << "only controllers go out";
    EXPECT_EQ(m->trackedValue(), 99);
}

TEST_F(MIDICCTypeRemapperTest, EncodingsInEachDirection) {
    struct Case {
        // The types are indexes into the choice list: 0 absolute, 1 two's complement, 2 binary
        // offset, 3 sign in the top bit.
        double from, to, start;
        std::vector<int> in, out;
        int tracked;
    };
    // From 10 to 5 the step is -5: 128 - 5 = 123, 64 - 5 = 59 or 64 + 5 = 69, by output type. A
    // relative step that would leave 0 to 127 is dropped: 120 + 10 stays at 120. In type 3 the
    // byte 64 means +64, not a negative zero, so 63 becomes 127.
    const Case cases[] = {
        {0, 1, 0, {10, 5}, {10, 123}, 5},
        {0, 2, 0, {10, 5}, {74, 59}, 5},
        {0, 3, 0, {10, 5}, {10, 69}, 5},
        {1, 0, 120, {10, 127}, {120, 119}, 119},
        {2, 0, 70, {65, 0, 64}, {71, 7, 7}, 7},
        {3, 0, 63, {64, 65, 127}, {127, 126, 63}, 63},
        {2, 1, 10, {66, 62}, {2, 126}, 10},
        {1, 1, 127, {5, 120}, {5, 120}, 119},
        {2, 2, 0, {60}, {60}, 0},
        // No change in a relative form goes out as a byte that reads back as none.
        {0, 1, 0, {30, 30}, {30, 0}, 30},
        {0, 3, 0, {30, 30}, {30, 0}, 30},
        {0, 2, 0, {30, 30}, {94, 64}, 30},
        // A step larger than a relative form carries is sent as the largest it can carry.
        {0, 2, 0, {127, 0}, {127, 0}, 0},
        {0, 1, 0, {127, 0}, {63, 64}, 0},
        {0, 3, 0, {127, 0}, {64, 127}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " from " << c.start);
        auto m = bench.make<MIDICCTypeRemapper>();
        change(*m, 0, c.from);
        change(*m, 1, c.to);
        change(*m, 2, c.start);
        EXPECT_EQ(bytesFor(*m, c.in), c.out);
        // The tracked value follows the input even when the sent step was limited: after 127 to 0
        // it is 0, though the byte could carry no more than -64 or -63.
        EXPECT_EQ(m->trackedValue(), c.tracked);
    }
}

TEST_F(MIDICCTypeRemapperTest, CurrentValueIsPublishedInItsBlockAndReSends) {
    auto m = bench.make<MIDICCTypeRemapper>();
    change(*m, 2, 20.0);
    runBlock(*m, {});
    EXPECT_TRUE(m->midiOut(0).empty()) << "nothing remembered yet; the flag is cleared";
    change(*m, 1, 2.0);
    // The input equals the value set earlier, so the step is 0 and goes out as 64, the binary
    // offset's byte for no change.
    runBlock(*m, {{ev(0xB3, 11, 20, 9)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB3, 11, 64, 9}}));
    runBlock(*m, {{ev(0xB3, 11, 30, 9)}});
    EXPECT_EQ(valueOf(*m, 2), 30.0) << "not in its block";
    // Runs the deferred side of the parameter update, which must not be mistaken for a user's
    // change and re-send the controller.
    m->handOver().onNonGuiIdle();
    EXPECT_EQ(valueOf(*m, 2), 30.0);
    runBlock(*m, {});
    EXPECT_TRUE(m->midiOut(0).empty()) << "the module's own update re-sends nothing";

    // Two changes before one block give one re-send, with the step between them: 25 - 20 = 5, sent
    // as 64 + 5 = 69. The block's own controller then steps from 25 to 0, sent as 64 - 25 = 39.
    change(*m, 2, 20.0);
    change(*m, 2, 25.0);
    runBlock(*m, {{ev(0xB0, 1, 0, 5), ev(0x90, 60, 1, 6)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB3, 11, 69, 0}, {0xB0, 1, 39, 5}}))
        << "the remembered controller at offset 0, then the block";
    // The value is already 0, yet setting it re-sends the last controller, now number 1 on the
    // first channel, with a step of 0.
    change(*m, 2, 0.0);
    runBlock(*m, {{ev(0x90, 60, 1, 6)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 1, 64, 0}})) << "a note is never remembered";
}

TEST_F(MIDICCTypeRemapperTest, FactoryAndLayoutRoundTrip) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.MIDICCTypeRemapper", {{0, 3.0}, {1, 2.0}, {2, 17.0}});
}

}  // namespace
}  // namespace quorel
