/*
 * Tests three small tools that track notes or controllers: a closer that ends tracked notes on a
 * trigger, and two latches that turn a key or a controller into a toggle. What starts in one block
 * can be ended in a later one, so most tests run several blocks on one module. Messages are
 * compared in order, since the place of an ending among the block's own events is part of the
 * behaviour.
 */
#include <gtest/gtest.h>

#include <limits>

#include "modules/midi/MIDINoteTools.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDINoteToolsTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(MIDINoteToolsTest, Identity) {
    auto closer = bench.make<MIDINoteCloser>(0);
    EXPECT_EQ(closer->getTypeId(), "com.quorel.MIDINoteCloser");
    EXPECT_EQ(closer->getName(), "MIDI Note Closer");
    EXPECT_EQ(closer->inputs()[0].kind, portSample);
    EXPECT_EQ(closer->inputs()[0].name, "Send Notes Off Trigger");
    EXPECT_EQ(closer->getUIKind(), Dorvel::uiNone);
    EXPECT_FALSE(closer->hasFlags(Dorvel::flagPresets));
    auto discrete = bench.make<MIDINoteCloser>(1);
    EXPECT_EQ(discrete->getTypeId(), "com.quorel.discrete.MIDINoteCloser");
    EXPECT_EQ(discrete->getPortCount(portInput, portDiscrete), 1u);
    auto latch = bench.make<MIDINoteLatch>();
    EXPECT_EQ(latch->getTypeId(), "com.quorel.MIDINoteLatch");
    EXPECT_EQ(latch->getUIKind(), Dorvel::uiNone);
    auto cc = bench.make<MIDICCLatch>();
    EXPECT_EQ(cc->getTypeId(), "com.quorel.MIDICCLatch");
    EXPECT_EQ(cc->getParameter(0)->getName(), "Reset all CCs");
    EXPECT_FALSE(cc->getParameter(0)->isSaveable());
    EXPECT_FALSE(cc->hasFlags(Dorvel::flagRandomizeParameters));
}

TEST_F(MIDINoteToolsTest, SampleTriggerClosesFromOneUpToTwo) {
    const struct {
        double trigger;
        bool closes;
    } cases[] = {{1.0, true}, {1.7, true}, {0.99, false}, {2.0, false}, {-1.0, false},
                 {std::numeric_limits<double>::quiet_NaN(), false}, {1e300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        // A new module for each case, because a trigger that closed the notes would leave nothing
        // for the next case to close.
        auto m = bench.make<MIDINoteCloser>(0);
        m->feed(0, constant(0.0));
        runBlock(*m, {{ev(0x90, 60, 100, 2), ev(0x99, 36, 100, 3)}});
        m->feed(0, pulseAt(blockLength, 10, c.trigger));
        runBlock(*m, {{ev(0xB0, 1, 1, 10)}});
        // At an equal offset the block's own event comes first and the endings follow, not sorted
        // by key: 60 stands before 36. Each keeps its note's channel and is a note-on of velocity
        // 0.
        const std::vector<Msg> closed = {{0xB0, 1, 1, 10}, {0x90, 60, 0, 10}, {0x99, 36, 0, 10}};
        const std::vector<Msg> passed = {{0xB0, 1, 1, 10}};
        EXPECT_EQ(msgs(m->midiOut(0)), c.closes ? closed : passed);
    }
}

TEST_F(MIDINoteToolsTest, TriggersCloseEverythingTrackedInTheBlock) {
    auto m = bench.make<MIDINoteCloser>(1);
    // 0.5 and 2.0 lie outside the trigger range, which runs from 1.0 to just below 2.0. The event
    // at 8 closes both notes, so the one at 12 finds nothing left.
    m->eventsIn(0) = {value(5, 0.5), value(8, 1.0), value(12, 1.0), value(14, 2.0)};
    runBlock(*m, {{ev(0x90, 60, 100, 2), ev(0x90, 62, 100, 20)}});
    // A note that starts after the trigger is closed too; its closing stands before it.
    EXPECT_EQ(msgs(m->midiOut(0)),
              (std::vector<Msg>{{0x90, 60, 100, 2}, {0x90, 60, 0, 8}, {0x90, 62, 0, 8}, {0x90, 62, 100, 20}}));
    m->eventsIn(0) = {value(0, 1.0)};
    runBlock(*m, {{}});
    EXPECT_TRUE(m->midiOut(0).empty());
}

TEST_F(MIDINoteToolsTest, NoteLatchToggles) {
    auto m = bench.make<MIDINoteLatch>();
    // The first press starts the note and the second ends it, although it comes on another
    // channel: the latch goes by key alone, and the ending carries the status of the second press.
    // The releases, 0x80 and velocity 0, are ignored.
    runBlock(*m, {{ev(0x90, 60, 100, 1), ev(0x80, 60, 0, 2), ev(0x91, 60, 90, 3), ev(0x90, 60, 0, 4)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 60, 100, 1}, {0x91, 60, 0, 3}}));
    runBlock(*m, {{ev(0x93, 70, 1), ev(0x95, 50, 1), ev(0x90, 0x85, 1), ev(0xB0, 7, 1), ev(0xE0, 0, 64)}});
    EXPECT_EQ(m->midiOut(0).size(), 3u) << "controllers other than 123 and pitch bend give nothing";
    // 0x85 is 133, whose low seven bits are 5.
    EXPECT_TRUE(m->isLatched(5)) << "data1 above 127 uses the entry of its low seven bits";
    // Controller 123 ends the latched notes of other channels too. They come out in rising key
    // order, 5, 50, 70, not in the order they were pressed.
    runBlock(*m, {{ev(0xB2, 123, 0, 9)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 5, 0, 9}, {0x95, 50, 0, 9}, {0x93, 70, 0, 9}}));
}

TEST_F(MIDINoteToolsTest, CCLatchTogglesAndResets) {
    auto m = bench.make<MIDICCLatch>();
    // Value 0 is a release and does nothing. The second 127 switches the controller off, so it is
    // sent on with value 0.
    runBlock(*m, {{ev(0xB0, 64, 127, 1), ev(0xB0, 64, 0, 2), ev(0xB0, 64, 127, 3), ev(0xB0, 64, 0, 4)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 64, 127, 1}, {0xB0, 64, 0, 3}}));
    // 128 + 11 is reduced to controller 11, as the reset below shows, and the note-on gives
    // nothing.
    runBlock(*m, {{ev(0xB5, 10, 127, 1), ev(0xB0, 128 + 11, 127, 2), ev(0x90, 1, 127, 3)}});
    EXPECT_EQ(m->midiOut(0).size(), 2u);
    changeAs(*m, 0, true);
    // The reset comes at offset 0 ahead of the block's own events, so controller 12 starts after
    // it and stays latched. Controller 64 was already off and isn't sent again.
    runBlock(*m, {{ev(0xB0, 12, 127, 0)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 10, 0, 0}, {0xB0, 11, 0, 0}, {0xB0, 12, 127, 0}}));
    // Only switching on resets: controller 12 is still latched at this point, yet nothing is sent.
    changeAs(*m, 0, false);
    runBlock(*m, {{}});
    EXPECT_TRUE(m->midiOut(0).empty());
}

}  // namespace
}  // namespace quorel
