/*
 * Feeds MIDI or discrete events into modules that turn them into text and compares the text a user
 * would read. A block or clock tick records the events, the idle call brings the text into the
 * activity parameter, and the tests read it there. The list of kept lines is bounded, so old lines
 * drop out, and freeze and clear act on it through parameters. The last test takes the hand-over
 * between the writing and the reading side alone and runs it under two real threads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "modules/midi/MIDIMonitors.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MonitorsTest : public ::testing::Test {
protected:
    template <class M>
    static std::string shown(M& m) {
        m.onNonGuiIdle();
        return m.getParameter(TextMonitor::idActivity)->getStringValue();
    }
    // The lines of a text, the header left out for the MIDI Monitor.
    static std::vector<std::string> split(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        // The rest after the last newline counts as a line too, so n newlines give n + 1 lines and
        // an empty text gives one empty line.
        lines.push_back(text.substr(start));
        return lines;
    }
    static std::string header() { return std::string(MIDIMonitor::monitorHeader) + "\n"; }
    Bench bench;
};

TEST_F(MonitorsTest, FormsAndParameters) {
    const struct {
        std::unique_ptr<Dorvel> module;
        const char* typeId;
        const char* name;
        const char* activity;
        const char* initial;
        uint32_t midiOutputs;
    } cases[] = {
        {std::make_unique<MIDIMonitor>(), "com.quorel.MIDIMonitor", "MIDI Monitor", "MIDI Activity",
         "Tick     BO  ST D1 D2 CH Event", 0},
        {std::make_unique<MIDIMonitor>(0), "com.quorel.MIDIMonitor.Passthrough", "MIDI Monitor", "MIDI Activity",
         "Tick     BO  ST D1 D2 CH Event", 1},
        {std::make_unique<MIDIMonitor2>(), "com.quorel.MIDIMonitor2", "MIDI Monitor 2", "MIDI Activity", "nothing", 0},
        {std::make_unique<MIDIMonitor2>(0), "com.quorel.MIDIMonitor2.Passthrough", "MIDI Monitor 2", "MIDI Activity",
         "nothing", 1},
        {std::make_unique<DiscreteMonitor>(), "com.quorel.discrete.Monitor", "Discrete Monitor", "Discrete Activity",
         "nothing", 0},
    };
    for (const auto& c : cases) {
        Dorvel& m = *c.module;
        EXPECT_EQ(m.getTypeId(), c.typeId);
        EXPECT_EQ(m.getName(), c.name);
        EXPECT_FALSE(m.hasFlags(Dorvel::flagPresets));
        Parameter* activity = m.getParameter(TextMonitor::idActivity);
        ASSERT_NE(activity, nullptr);
        EXPECT_EQ(activity->getName(), c.activity);
        EXPECT_EQ(activity->getStringValue(), c.initial);
        EXPECT_FALSE(activity->isListed());
        EXPECT_TRUE(activity->isHostListed());
        for (int32_t id : {0, 1, 2}) EXPECT_FALSE(m.getParameter(id)->isSaveable()) << c.typeId << " " << id;
        EXPECT_EQ(m.getPortCount(portOutput, portMIDI), c.midiOutputs) << c.typeId;
    }
    // At 30 characters the titles stand over the fields of a line: eight digits of tick and a
    // space put BO at column 9, three more digits and a space put ST at 13.
    EXPECT_EQ(std::string(MIDIMonitor::monitorHeader).size(), 30u);
}

TEST_F(MonitorsTest, MIDIMonitorLines) {
    auto m = bench.make<MIDIMonitor>(0);
    // Lines follow the order of arrival, not of offsets, so 1FF stands before 007. The number
    // columns are hex, CH included: the low four bits of the status plus 1 give 10 for 9F. A
    // note-on with velocity 0 reads as Note Off, note 60 is C5 because 60 / 12 = 5, and the data
    // byte 81 is shown with its top bit.
    const std::vector<MIDIEvent> in = {ev(0x90, 60, 0, 3), ev(0x9F, 127, 1, 4), ev(0xC0, 5, 0, 0x1FF),
                                       ev(0xF8, 0, 0, 7), ev(0x05, 1, 2, 8), ev(0xE1, 0x81, 0x40, 9)};
    runBlock(*m, {in});
    EXPECT_EQ(msgs(m->midiOut(0)), msgs(in)) << "the passthrough form copies its input";
    EXPECT_EQ(shown(*m), header() +
                             "00000000 003 90 3C 00 01 Note Off(C5)\n"
                             "00000000 004 9F 7F 01 10 Note On (G10)\n"
                             "00000000 1FF C0 05 00 01 Program(5)\n"
                             "00000000 007 F8 00 00 09 Misc Sysex\n"
                             "00000000 008 05 01 02 06 Misc Sysex\n"
                             "00000000 009 E1 81 40 02 Pitch Bend");
}

TEST_F(MonitorsTest, MIDIMonitor2Lines) {
    auto m = bench.make<MIDIMonitor2>(0);
    // Two data bytes make the number D2 * 128 + D1, so 127 and 127 give song position 16383; a
    // bend takes 8192 off, which gives 8191 for the same bytes and 0 for 0 and 64. F9 and the
    // status 10 have no text of their own and give the Clock of F8 again.
    runBlock(*m, {{ev(0x90, 60, 0), ev(0x93, 64, 100), ev(0xA0, 1, 2), ev(0xBF, 7, 127), ev(0xC1, 5), ev(0xD0, 90),
                   ev(0xE0, 0, 64), ev(0xE0, 0, 0), ev(0xE0, 127, 127), ev(0xE0, 127, 63), ev(0xF1, 200),
                   ev(0xF2, 127, 127), ev(0xF3, 3), ev(0xF6, 0), ev(0xFA, 0), ev(0xFB, 0), ev(0xFC, 0), ev(0xFE, 0),
                   ev(0xFF, 0), ev(0xF8, 0), ev(0xF9, 0), ev(0x10, 0)}});
    EXPECT_EQ(split(shown(*m)), (std::vector<std::string>{
                                    "Chn:  1 Note Off( 60 -   C5):   0",
                                    "Chn:  4 Note On ( 64 -   E5): 100",
                                    "Chn:  1 Aftertouch(  1 -  C#0):   2",
                                    "Chn: 16 CC(  7): 127",
                                    "Chn:  2 Program(  5)",
                                    "Chn:  1 Channel Pressure:  90",
                                    "Chn:  1 Pitch Bend:    0",
                                    "Chn:  1 Pitch Bend: -8191",
                                    "Chn:  1 Pitch Bend: 8191",
                                    "Chn:  1 Pitch Bend:    0",
                                    "MTC Qtr Frame: 200",
                                    "Song Position Ptr: 16383",
                                    "Song Select:   3",
                                    "Tune Request",
                                    "Start",
                                    "Continue",
                                    "Stop",
                                    "Active Sense",
                                    "Reset",
                                    "Clock",
                                    "Clock",
                                    "Clock",
                                }))
        << "messages without an entry repeat the text before";
}

TEST_F(MonitorsTest, RingKeepsTheNewestOldestFirst) {
    auto raw = bench.make<MIDIMonitor>(0);
    auto decoded = bench.make<MIDIMonitor2>(0);
    std::vector<MIDIEvent> in;
    for (int k = 0; k < 64; ++k) in.push_back(ev(0xB0, static_cast<uint8_t>(k), 0, k));
    in.pop_back();
    runBlock(*raw, {in});  // 63 messages in 62 lines
    // The header takes one of the 63 lines, which leaves 62 for messages: of the values 0 to 62
    // the first is gone, and the last line holds 3E, which is 62.
    std::vector<std::string> lines = split(shown(*raw));
    ASSERT_EQ(lines.size(), 63u);
    EXPECT_EQ(lines[1], "00000000 001 B0 01 00 01 CC(1)");
    EXPECT_EQ(lines[62], "00000000 03E B0 3E 00 01 CC(62)");
    in.push_back(ev(0xB0, 63, 0, 63));
    // Without a header all 63 lines hold messages, so 64 messages lose just the first.
    runBlock(*decoded, {in});  // 64 messages in 63 lines
    lines = split(shown(*decoded));
    ASSERT_EQ(lines.size(), 63u);
    EXPECT_EQ(lines.front(), "Chn:  1 CC(  1):   0");
    EXPECT_EQ(lines.back(), "Chn:  1 CC( 63):   0");

    auto discrete = bench.make<DiscreteMonitor>();
    for (uint32_t k = 0; k < 64; ++k) discrete->eventsIn(0).push_back(value(k, k * 0.5));
    discrete->clockTick(0, 0);  // no cable: nothing
    EXPECT_EQ(shown(*discrete), "nothing");
}

TEST_F(MonitorsTest, FreezeAndClear) {
    auto m = bench.make<MIDIMonitor2>(0);
    runBlock(*m, {{ev(0xF8, 0)}});
    change(*m, TextMonitor::idFreeze, 1.0);
    runBlock(*m, {{ev(0xFA, 0)}});
    EXPECT_EQ(msgs(m->midiOut(0)), msgs({ev(0xFA, 0)})) << "a frozen monitor still passes its input";
    EXPECT_EQ(shown(*m), "Clock");
    change(*m, TextMonitor::idClearBuffer, 1.0);
    runBlock(*m, {{}});
    EXPECT_EQ(shown(*m), "Clock") << "a clear while frozen clears nothing";
    EXPECT_EQ(valueOf(*m, TextMonitor::idClearBuffer), 0.0) << "but springs back";
    // Freeze goes off before the clear, which would otherwise leave the text alone. What remains
    // is an empty text and not the "nothing" a new module shows.
    change(*m, TextMonitor::idFreeze, 0.0);
    change(*m, TextMonitor::idClearBuffer, 1.0);
    runBlock(*m, {{}});
    EXPECT_EQ(shown(*m), "");
    EXPECT_EQ(valueOf(*m, TextMonitor::idClearBuffer), 0.0);

    auto raw = bench.make<MIDIMonitor>(0);
    runBlock(*raw, {{ev(0xF8, 0)}});
    change(*raw, TextMonitor::idClearBuffer, 1.0);
    runBlock(*raw, {{}});
    EXPECT_EQ(shown(*raw), header());
}

TEST_F(MonitorsTest, DiscreteMonitorTextStaysInsideItsBuffer) {
    auto source = std::make_unique<test::TestModule>(test::PortCounts{0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    ASSERT_TRUE(source->init(&bench.context, &bench.settings));
    std::vector<DiscreteEvent> next;
    source->onProcess = [&](test::TestModule& s) { s.discreteOut(0) = next; };
    auto m = bench.make<DiscreteMonitor>();
    test::link(*source, 0, *m, 0);
    int64_t cycle = 0;
    // Fills the list first, then moves the clock on by a block and ticks the monitor, which draws
    // the events over the link. The order matters because onProcess copies whatever next holds
    // when it runs.
    auto tick = [&](std::vector<DiscreteEvent> events) {
        next = std::move(events);
        cycle += blockLength;
        m->clockTick(cycle, ClockListener::postClockPhase);
        return shown(*m);
    };
    DiscreteEvent other = value(5, 1.0);
    other.kind = 7;
    // The text has 63 lines from the first tick on: here 61 not yet filled and 2 from this tick.
    // The event of kind 7 has no text of its own, so it repeats the line before.
    std::vector<std::string> expected(61, "");
    expected.push_back("Real value 0.250000 @ 3");
    expected.push_back("Real value 0.250000 @ 3");
    EXPECT_EQ(split(tick({value(3, 0.25), other})), expected) << "63 lines, empty ones too; other kinds repeat";
    change(*m, TextMonitor::idClearBuffer, 1.0);
    EXPECT_EQ(tick({}), std::string(62, '\n')) << "63 empty lines";

    std::vector<DiscreteEvent> huge;
    // Printed in full, 1e300 has 301 digits before the point, so each line is cut to 63
    // characters. With its newline that makes 64 bytes, and 63 such lines would need about 4032,
    // more than the 2048 the text has to stay under.
    for (uint32_t k = 0; k < 63; ++k) huge.push_back(value(k, 1e300));
    test::LogCapture log;
    const std::string text = tick(huge);
    EXPECT_LT(text.size(), 2048u);
    const std::vector<std::string> lines = split(text);
    EXPECT_EQ(lines.size(), 32u) << "whole lines with their newlines only";
    EXPECT_EQ(lines.front().size(), 63u);
    EXPECT_EQ(log.texts("E:").size(), 1u);
    tick(huge);
    EXPECT_EQ(log.texts("E:").size(), 1u) << "a full text is logged once, not at every block";
    m->setMode(Dorvel::modeMute, false);
    EXPECT_EQ(tick({value(0, 2.0)}), text) << "a muted terminal form logs nothing";
}

// The writer fills the buffer it gets from back and hands it over with publish, while the other
// thread calls take, which gives null when there is no text to fetch.
TEST(TextHandOverTest, TheIdleSideNeverSeesAHalfWrittenText) {
    TextHandOver handOver(256);
    EXPECT_EQ(handOver.take(), nullptr);
    std::atomic<bool> stop{false};
    size_t lastLength = 0;
    std::thread writer([&] {
        for (int round = 0; !stop.load(); ++round) {
            char* text = handOver.back();
            // At most 249 characters and the terminator go into the 256 bytes. Each round is
            // filled with one letter, so two letters in one text mean it was changed while being
            // read.
            lastLength = static_cast<size_t>(round % 250);
            std::memset(text, 'a' + round % 26, lastLength);
            text[lastLength] = '\0';
            handOver.publish();
        }
    });
    for (size_t taken = 0; taken < 5000;) {
        if (const char* text = handOver.take()) {
            ++taken;
            const size_t length = std::strlen(text);
            for (size_t k = 1; k < length; ++k) ASSERT_EQ(text[k], text[0]) << "a torn text";
        }
    }
    // The writer stops only on this flag, so it has to be set before join. The join also makes
    // lastLength, a plain variable, readable here without a race.
    stop.store(true);
    writer.join();
    if (const char* last = handOver.take()) {
        EXPECT_EQ(std::strlen(last), lastLength) << "the newest text comes last";
    }
}

}  // namespace
}  // namespace quorel
