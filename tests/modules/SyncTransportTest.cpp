/*
 * Exercises a transport that keeps its own position and is worked by parameters, buttons and text
 * commands. A test changes something and then calls updateSyncInfo(), which stands for one block:
 * it applies the change, moves the position if playing and fills the record. Expected positions
 * therefore count updates, in steps of q. The tests cover play and pause, bar marks, loop,
 * signature, locating, the In and Out points, and storage.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/NumberText.h"
#include "modules/control/SyncTransport.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

class SyncTransportTest : public ::testing::Test {
protected:
    Bench rig{44100, 512};
    std::unique_ptr<Opened<SyncTransport>> transport = rig.make<SyncTransport>();
    // The quarter notes in one block of 512 samples at 120 beats a minute, about 0.0232.
    const double q = 512.0 / 44100.0 / 60.0 * 120.0;

    // Each call moves a playing transport on by a block, so calling it twice in a check is not the
    // same as reading the record twice.
    const TransportInfo& update() {
        transport->updateSyncInfo();
        return transport->getTransportInfo();
    }
    void press(int32_t id) { changeAs(*transport, id, true); }
    // Plays from 0 until the published position reaches at least the given one.
    void playTo(double quarters) {
        press(SyncTransport::idPlay);
        // Ends at the first block start at or past the target, so the position may lie up to one
        // block beyond it.
        while (update().ppqPos < quarters) {}
    }
    void command(const std::string& name, const OSCArgument& argument) {
        // Other tests send the same commands with a bare "/" in front; both forms of address are
        // accepted.
        transport->executeCommand("/dorvel/transport/" + name, {argument});
    }
};

TEST_F(SyncTransportTest, PlayAdvancesByTheBlockAfterAFirstBlockAtZero) {
    EXPECT_EQ(update().playing, 0);
    press(SyncTransport::idPlay);
    // The first playing block is published at 0 and the advance begins with the second, so
    // listeners get the very start.
    EXPECT_EQ(update().ppqPos, 0.0);
    EXPECT_EQ(transport->getTransportInfo().playing, 1);
    EXPECT_EQ(transport->getTransportInfo().transportChanged, 1);
    EXPECT_EQ(update().ppqPos, q);
    EXPECT_EQ(transport->getTransportInfo().transportChanged, 0);
    EXPECT_NEAR(update().ppqPos, 2 * q, 1e-12);
    // Two blocks of 512 past the first playing block; the stopped update before it adds nothing
    // here.
    EXPECT_EQ(transport->getTransportInfo().samplePos, 1024.0);

    changeAs(*transport, SyncTransport::idPause, true);
    const double held = update().ppqPos;
    EXPECT_EQ(transport->getTransportInfo().playing, 0);
    EXPECT_EQ(update().ppqPos, held);
}

TEST_F(SyncTransportTest, BarStartsNeverRunAheadOfThePosition) {
    test::LogCapture capture;
    press(SyncTransport::idPlay);
    bool sawSecondBar = false;
    // 400 blocks cover about 9.3 quarter notes, enough to cross the bar lines at 4 and 8.
    for (int b = 0; b < 400; ++b) {
        const TransportInfo& record = update();
        ASSERT_LE(record.barStartPos, record.ppqPos) << b;
        // The upper bound is inclusive, so a position exactly on the next bar line is accepted
        // with the old bar mark.
        ASSERT_LE(record.ppqPos, record.barStartPos + 4.0) << b;
        if (!sawSecondBar && record.ppqPos >= 4.0) {
            sawSecondBar = true;
            EXPECT_EQ(record.barStartPos, 4.0);
        }
    }
    EXPECT_TRUE(sawSecondBar);
    EXPECT_TRUE(capture.texts("E:").empty());
}

TEST_F(SyncTransportTest, SignatureChangeWhilePlayingWaitsForTheBarLine) {
    playTo(2.5);
    change(*transport, SyncTransport::idNumerator, 2.0);  // "3"
    // Runs until the first block at or past the bar line at 4.0. Blocks before it must still show
    // 4, and that block must already show 3.
    for (;;) {
        const TransportInfo& record = update();
        if (record.ppqPos < 4.0) {
            ASSERT_EQ(record.timeSigNumerator, 4);
            continue;
        }
        EXPECT_EQ(record.timeSigNumerator, 3);
        break;
    }
    // Stopped, a change applies at once.
    changeAs(*transport, SyncTransport::idPlay, false);
    // Lets the transport take the stop first, so that the denominator changes while it is stopped.
    update();
    change(*transport, SyncTransport::idDenominator, 3.0);  // "8"
    EXPECT_EQ(update().timeSigDenominator, 8);
}

TEST_F(SyncTransportTest, LoopWrapsBeyondTheOutPoint) {
    changeAs(*transport, SyncTransport::idLoopMode, true);
    change(*transport, SyncTransport::idInPPQ, 4.0);
    change(*transport, SyncTransport::idOutPPQ, 8.0);
    press(SyncTransport::idPlay);
    EXPECT_EQ(update().ppqPos, 0.0);
    // Without the loop this block would be at q; being before the In point it goes to 4.0.
    EXPECT_EQ(update().ppqPos, 4.0);  // before the In point: jumps there
    double last = 4.0;
    for (int b = 0; b < 400; ++b) {
        const TransportInfo& record = update();
        EXPECT_EQ(record.cycleActive, 1);
        EXPECT_EQ(record.cycleStartPos, 4.0);
        EXPECT_EQ(record.cycleEndPos, 8.0);
        ASSERT_LE(record.ppqPos, 8.0);
        if (record.ppqPos < last) {
            // The wrap takes off the loop length of 4 and keeps the overshoot: a block that would
            // reach 8.01 lands at 4.01, so no time is lost at the seam.
            EXPECT_NEAR(record.ppqPos, last + q - 4.0, 1e-9);
            EXPECT_EQ(record.barStartPos, 4.0);
        }
        last = record.ppqPos;
    }
}

TEST_F(SyncTransportTest, ButtonsLocateAndStepByBars) {
    struct Case {
        int32_t numerator, denominator;  // choice indexes
        double start;
        int32_t button;
        double position;
    };
    // Choice index 3 is numerator 4 and index 2 is denominator 4, a bar of 4 quarters. Rewind
    // takes off one bar: 5 - 4 = 1, while 2 - 4 is below 0 and is refused.
    const Case cases[] = {
        {3, 2, 2.0, SyncTransport::idRewind, 2.0},  // would go below 0: nothing moves
        {3, 2, 5.0, SyncTransport::idRewind, 1.0},
        {5, 3, 0.0, SyncTransport::idFF, 3.0},      // 6/8: a bar of 3 quarters
        {3, 2, 7.0, SyncTransport::idHome, 0.0},
        {3, 2, 7.0, SyncTransport::idEnd, 512.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        auto module = rig.make<SyncTransport>();
        change(*module, SyncTransport::idNumerator, c.numerator);
        change(*module, SyncTransport::idDenominator, c.denominator);
        module->executeCommand("/position_set", {floatArgument(static_cast<float>(c.start))});
        // This update takes over the start position before the button acts on it. The transport is
        // stopped, so no block length is added to the result.
        module->updateSyncInfo();
        changeAs(*module, c.button, true);
        EXPECT_EQ(valueOf(*module, c.button), 0.0);  // the button springs back
        module->updateSyncInfo();
        EXPECT_EQ(module->getTransportInfo().ppqPos, c.position);
    }
    auto sixEight = rig.make<SyncTransport>();
    change(*sixEight, SyncTransport::idNumerator, 5);
    change(*sixEight, SyncTransport::idDenominator, 3);
    sixEight->updateSyncInfo();
    changeAs(*sixEight, SyncTransport::idFF, true);
    sixEight->updateSyncInfo();
    // Bars and beats count from 1, so one 6/8 bar forward from the beginning reads as bar 2, beat
    // 1, tick 0.
    EXPECT_STREQ(sixEight->pointTime(sixEight->getPosition()).text, "2.01.000");
}

TEST_F(SyncTransportTest, InAndOutPointsFromTextsAndNumbers) {
    command("in_set", stringArgument("3.02.060"));
    // In 4/4, bar 3 starts at 8 quarters, beat 2 adds 1 and 60 ticks add a half, as a quarter note
    // has 120 ticks: 9.5.
    EXPECT_EQ(transport->getInPPQ(), 9.5);
    EXPECT_EQ(valueOf(*transport, SyncTransport::idInPPQ), 9.5);

    auto other = rig.make<SyncTransport>();
    other->executeCommand("/out_set", {floatArgument(8.0f)});
    other->executeCommand("/in_set", {intArgument(10)});
    EXPECT_EQ(other->getInPPQ(), 10.0);
    // An In point at or past the Out point pushes Out to one quarter note after it: 10 + 1.
    // Setting Out before In, as below, moves In the other way.
    EXPECT_EQ(other->getOutPPQ(), 11.0);
    EXPECT_EQ(valueOf(*other, SyncTransport::idOutPPQ), 11.0);

    auto third = rig.make<SyncTransport>();
    third->executeCommand("/in_set", {floatArgument(4.0f)});
    double result = -1.0;
    EXPECT_EQ(third->setOut("", "0", result, false), "1.01.000");
    EXPECT_EQ(third->getOutPPQ(), 0.0);
    EXPECT_EQ(third->getInPPQ(), 0.0);  // max(0, 0 - 1)

    test::LogCapture capture;
    // The last argument picks the input: true reads the musical time, false the number in quarter
    // notes. Each refused input leaves the point alone, logs one error and returns the text of the
    // point still in force. Beat 5 does not exist in a bar of 4.
    EXPECT_EQ(third->setIn("9.05.000", "", result, true), "1.01.000");
    EXPECT_EQ(third->setIn("", "abc", result, false), "1.01.000");
    EXPECT_EQ(third->setIn("", "-2", result, false), "1.01.000");
    EXPECT_EQ(third->getInPPQ(), 0.0);
    EXPECT_EQ(capture.texts("E:"), (std::vector<std::string>{"SyncTransport::setIn invalid music time:9.05.000",
                                                             "SyncTransport::setIn invalid ppq time *abc*",
                                                             "SyncTransport::setIn invalid ppq time:-2"}));
}

TEST_F(SyncTransportTest, PositionCommandWhilePlayingAndItsFailures) {
    playTo(1.0);
    command("position_set", stringArgument("3.01.000"));
    const double next = update().ppqPos;
    // Bar 3 starts at 8.0, and since the transport is playing, the update adds its block on top.
    EXPECT_NEAR(next, 8.0 + q, 1e-12);
    EXPECT_EQ(transport->getTransportInfo().barStartPos, 8.0);
    EXPECT_EQ(transport->getTransportInfo().transportChanged, 1);

    command("position_set", stringArgument("9.05.000"));  // beat above the numerator
    // The refused command does not disturb playback: the position moves on by one normal block.
    EXPECT_NEAR(update().ppqPos, next + q, 1e-12);
    EXPECT_EQ(transport->getTransportInfo().transportChanged, 1);  // still marked as moved

    std::vector<std::string> names;
    transport->getCommands(names);
    std::string help;
    ASSERT_TRUE(transport->getCommandHelp("position_set", help));
    EXPECT_EQ(help, "Set the current position:\n in float or musical time as string [float|string]");
    EXPECT_NE(std::find(names.begin(), names.end(), "in_set"), names.end());
}

TEST_F(SyncTransportTest, RoundTripAndFlags) {
    RoundTrip trip;
    Dorvel* loaded = roundTrip(trip, "com.quorel.SyncTransport",
                               {{SyncTransport::idBPM, 97.5}, {SyncTransport::idInPPQ, 4.0}, {SyncTransport::idOutPPQ, 16.0},
                                {SyncTransport::idNumerator, 2.0}, {SyncTransport::idLoopMode, 1.0}});
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getFlags(), 69u);
    auto* back = dynamic_cast<SyncTransport*>(loaded);
    ASSERT_NE(back, nullptr);
    // Read through the getters, which shows that the loaded parameters also reached the
    // transport's own In and Out points.
    EXPECT_EQ(back->getInPPQ(), 4.0);
    EXPECT_EQ(back->getOutPPQ(), 16.0);
}

}  // namespace
}  // namespace quorel
