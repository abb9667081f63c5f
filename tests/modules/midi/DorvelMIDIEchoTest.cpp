/*
 * Plays timed MIDI messages through an echo module and compares what comes out with lists of
 * expected messages. Times are absolute sample positions: run() cuts them into blocks with
 * offsets, processes block after block on one instance, and turns the output offsets back into
 * positions. The cases cover decay, swing, legato, restruck keys and mono mode, then the variant
 * that takes its echo time from an input port, and the point at which a mode switch takes effect.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/DorvelMIDIEcho.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;
using E = DorvelMIDIEcho;

struct Timed {
    int64_t at;
    int status, data1, data2;
    bool operator==(const Timed&) const = default;
};

// Lets gtest print a readable list when expectNear finds a wrong count; the status is shown in
// hex, and std::dec is restored before the data bytes.
std::ostream& operator<<(std::ostream& os, const Timed& t) {
    return os << "{" << t.at << " " << std::hex << t.status << std::dec << " " << t.data1 << " " << t.data2 << "}";
}

class MIDIEchoTest : public ::testing::Test {
protected:
    // Processes whole blocks until samples is reached, so the output may run a little past it:
    // 70000 becomes 1094 blocks of 64, or 70016 samples. The module keeps its voices between
    // calls, but positions restart at 0 with each call.
    template <class Input>
    std::vector<Timed> run(Opened<E>& m, const std::vector<Timed>& inputs, int64_t samples, Input input) {
        std::vector<Timed> out;
        for (int64_t start = 0; start < samples; start += blockLength) {
            std::vector<MIDIEvent> events;
            for (const Timed& t : inputs)
                if (t.at >= start && t.at < start + static_cast<int64_t>(blockLength))
                    events.push_back(ev(static_cast<uint8_t>(t.status), static_cast<uint8_t>(t.data1),
                                        static_cast<uint8_t>(t.data2), static_cast<int32_t>(t.at - start)));
            // Only the variant with a Duration port has a sample input to feed. It gets one
            // constant per block, chosen by the block's start position.
            if (m.getPortCount(portInput, portSample) > 0) m.feed(0, Signal(blockLength, input(start)));
            runBlock(m, {events});
            for (const MIDIEvent& e : m.midiOut(0)) out.push_back({start + e.sampleOffset, e.status, e.data1, e.data2});
        }
        return out;
    }
    std::vector<Timed> run(Opened<E>& m, const std::vector<Timed>& inputs, int64_t samples) {
        return run(m, inputs, samples, [](int64_t) { return 0.0; });
    }
    static void expectNear(const std::vector<Timed>& got, const std::vector<Timed>& want) {
        // Stops here on a wrong count, because the loop below indexes got by the size of want.
        ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
        for (size_t i = 0; i < want.size(); ++i) {
            // One sample of slack is needed because the times fall on half samples: a quarter of
            // 22050 is 5512.5, so two correct roundings can differ by one.
            EXPECT_NEAR(static_cast<double>(got[i].at), static_cast<double>(want[i].at), 1.0) << i;
            EXPECT_EQ(got[i].status, want[i].status) << i;
            EXPECT_EQ(got[i].data1, want[i].data1) << i;
            EXPECT_EQ(got[i].data2, want[i].data2) << i;
        }
    }
    Bench bench;
};

TEST_F(MIDIEchoTest, IdentityAndParameters) {
    auto full = bench.make<E>(false);
    EXPECT_EQ(full->getTypeId(), "com.quorel.MIDIEcho");
    EXPECT_EQ(full->getName(), "MIDI Echo");
    EXPECT_TRUE(full->hasFlags(Dorvel::flagFollowsSync));
    std::string shown;
    full->getParameter(E::idDuration)->getValue(shown);
    EXPECT_EQ(shown, "1/4");
    EXPECT_EQ(valueOf(*full, E::idDecay), 0.3);
    EXPECT_EQ(valueOf(*full, E::idMonoMode), 1.0);
    auto basic = bench.make<E>(true);
    EXPECT_EQ(basic->getTypeId(), "com.quorel.MIDIEcho.basic");
    EXPECT_EQ(basic->getParameter(E::idDuration), nullptr);
    EXPECT_EQ(basic->inputs()[0].name, "Duration in PPQ, ]0.0, ...]");
}

// Decay is a share of full velocity 127 taken off at each echo, and a train ends when nothing is
// left. With 0.3 that is 38.1: 100 gives 62, then 24, and the next would fall below zero. Echoes
// go out on channel 1 even when the key was played on another, as 0x93 becomes 0x90. With swing
// 0.5 the echoes due at 22050 and 66150 come a quarter of the Duration late, at 27562 and 71662,
// while those at 44100 and 88200 stay on the grid.
TEST_F(MIDIEchoTest, EchoTrains) {
    struct Case {
        const char* what;
        double swing, decay;
        bool mono;
        std::vector<Timed> in;
        int64_t length;
        std::vector<Timed> out;
    };
    // 1/4 at 120 bpm, 44.1 kHz: 22050 samples an echo.
    const Case cases[] = {
        {"two echoes, 0.3 softer each", 0.0, 0.3, false, {{0, 0x93, 60, 100}, {5512, 0x83, 60, 0}}, 70000,
         {{0, 0x93, 60, 100}, {5512, 0x83, 60, 0}, {22050, 0x90, 60, 62}, {27562, 0x80, 60, 0},
          {44100, 0x90, 60, 24}, {49612, 0x80, 60, 0}}},
        {"swing delays every second echo", 0.5, 0.0, false, {{0, 0x90, 60, 127}, {5512, 0x80, 60, 0}}, 90000,
         {{0, 0x90, 60, 127}, {5512, 0x80, 60, 0}, {27562, 0x90, 60, 127}, {33075, 0x80, 60, 0},
          {44100, 0x90, 60, 127}, {49612, 0x80, 60, 0}, {71662, 0x90, 60, 127}, {77175, 0x80, 60, 0},
          {88200, 0x90, 60, 127}}},
        {"held longer than the Duration: legato from the release", 0.0, 0.25, false,
         {{0, 0x90, 60, 127}, {30000, 0x80, 60, 0}}, 80000,
         {{0, 0x90, 60, 127}, {30000, 0x80, 60, 0}, {30000, 0x90, 60, 95}, {52050, 0x80, 60, 0},
          {52050, 0x90, 60, 64}, {74100, 0x80, 60, 0}, {74100, 0x90, 60, 32}}},
        {"a note-off without a voice goes out twice", 0.0, 0.3, false, {{10, 0x80, 61, 0}}, 100,
         {{10, 0x80, 61, 0}, {10, 0x80, 61, 0}}},
        {"striking the key again closes the old train", 0.0, 0.0, false,
         {{0, 0x90, 60, 127}, {5512, 0x80, 60, 0}, {25000, 0x90, 60, 100}}, 25100,
         {{0, 0x90, 60, 127}, {5512, 0x80, 60, 0}, {22050, 0x90, 60, 127}, {25000, 0x80, 60, 0},
          {25000, 0x90, 60, 100}}},
        {"mono: an overlapped key passes its note-off and gets no echo", 0.0, 0.5, true,
         {{0, 0x90, 60, 127}, {100, 0x90, 64, 127}, {200, 0x80, 60, 0}, {5612, 0x80, 64, 0}}, 30000,
         {{0, 0x90, 60, 127}, {100, 0x80, 60, 0}, {100, 0x90, 64, 127}, {200, 0x80, 60, 0},
          {5612, 0x80, 64, 0}, {22150, 0x90, 64, 64}, {27662, 0x80, 64, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new instance, as voices left over from the case before would add their
        // own echoes.
        auto m = bench.make<E>(false);
        edit(*m, E::idSwing, c.swing);
        edit(*m, E::idDecay, c.decay);
        edit(*m, E::idMonoMode, c.mono ? 1.0 : 0.0);
        runBlock(*m, {});  // the Mono Mode switch is taken at a block start
        expectNear(run(*m, c.in, c.length), c.out);
    }
}

TEST_F(MIDIEchoTest, BasicVariantDurationInput) {
    struct Case {
        double beats;
        int64_t echo;  // first echo after the note-on
    };
    // At 120 bpm a beat is 22050 samples, so 0.5 gives 11025. Zero and negative durations fall
    // back to one beat.
    for (const Case& c : {Case{0.5, 11025}, Case{0.0, 22050}, Case{-1.0, 22050}}) {
        SCOPED_TRACE(c.beats);
        auto m = bench.make<E>(true);
        edit(*m, E::idMonoMode, 0.0);
        const auto out = run(*m, {{0, 0x90, 60, 127}, {100, 0x80, 60, 0}}, c.echo + 200, [&](int64_t) { return c.beats; });
        ASSERT_GE(out.size(), 3u);
        // Entries 0 and 1 are the played note-on and note-off passing through, so entry 2 is the
        // first echo.
        EXPECT_NEAR(static_cast<double>(out[2].at), static_cast<double>(c.echo), 1.0);
    }
    // A Duration far below a sample with no decay: held to one sample, so each block ends.
    auto tiny = bench.make<E>(true);
    edit(*tiny, E::idDecay, 0.0);
    edit(*tiny, E::idMonoMode, 0.0);
    const auto out = run(*tiny, {{0, 0x90, 60, 127}, {0, 0x80, 60, 0}}, 640, [](int64_t) { return 1e-12; });
    EXPECT_GT(out.size(), 100u);
    // 640 samples are 10 blocks, and each block may emit at most outputLimit messages however
    // dense the echoes are.
    EXPECT_LE(out.size(), 10u * E::outputLimit);
}

TEST_F(MIDIEchoTest, MonoSwitchWaitsForTheBlockAndEndsTheVoices) {
    auto m = bench.make<E>(false);
    edit(*m, E::idMonoMode, 0.0);
    runBlock(*m, {});
    // 22080 is exactly 345 blocks. The echo starts at 22050 and lasts 5512 samples, so its voice
    // is still in use when the run ends.
    run(*m, {{0, 0x90, 60, 127}, {5512, 0x80, 60, 0}}, 22080);  // the first echo sounds
    EXPECT_EQ(m->voicesInUse(), 1u);
    edit(*m, E::idMonoMode, 1.0);
    EXPECT_EQ(m->voicesInUse(), 1u) << "nothing changes off the audio thread";
    // The block that takes the switch also frees the voices, and it must send their note-offs or
    // the echo would hang in the receiver.
    runBlock(*m, {});
    EXPECT_EQ(m->voicesInUse(), 0u);
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x80, 60, 0, 0}})) << "the sounding echo is closed";
}

}  // namespace
}  // namespace quorel
