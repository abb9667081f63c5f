/*
 * Checks that an audio switcher moves its input from one output to another when a program change,
 * the choice parameter or an output's mode parameter asks for it. A request takes effect in the
 * next block, which also publishes the new state: the index of the active output, mode 0 for that
 * output and mode 1 for the others. The tests therefore make the request first, process a block
 * and only then read audio and parameters. With fades on, the old and the new output cross over
 * along the curve from the settings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "modules/audio/AudioSwitcher.h"
#include "modules/audio/AudioSwitcher2.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

MIDIEvent message(uint8_t status, uint8_t data1) {
    MIDIEvent event;
    event.status = status;
    event.data1 = data1;
    // The offset lies inside the 64-sample block, yet the tests expect the new output from sample
    // 0 on, because the switch moves whole blocks.
    event.sampleOffset = 40;
    return event;
}

class AudioSwitcherTest : public ::testing::Test {
protected:
    Bench bench;
    const double* w = bench.settings.fadeCurve;  // L = 264 at 44100 Hz

    template <class M>
    void block(M& m) {
        m.process();
        // Emptied after the block, so that a message pushed by a test counts for one block only.
        m.midiIn(0).clear();
    }
    // The published values: "Active Output" and every "Processing Mode Output".
    std::vector<double> published(AudioSwitcherBase& m) {
        std::vector<double> values;
        // Identifier 0 is the active output, counted from 0, and identifier n is the mode of
        // output n, counted from 1, so the bound is inclusive.
        for (uint32_t id = 0; id <= m.getOutputCount(); ++id) values.push_back(valueOf(m, static_cast<int32_t>(id)));
        return values;
    }
    std::vector<double> expectedFor(uint32_t outputs, uint32_t active) {
        // For 16 outputs with index 4 active this gives 17 values: 4 at the front, 0 at position 5
        // and 1 everywhere else.
        std::vector<double> values(outputs + 1, 1.0);
        values[0] = active;
        values[active + 1] = 0.0;
        return values;
    }
};

TEST_F(AudioSwitcherTest, IdentityPortsAndParameters) {
    auto mono = bench.make<AudioSwitcher>();
    EXPECT_EQ(mono->getTypeId(), "com.quorel.AudioSwitcher");
    EXPECT_EQ(mono->getName(), "Audio Switcher");
    EXPECT_EQ(mono->getPortCount(portOutput, portSample), 16u);
    EXPECT_EQ(mono->getPortCount(portInput, portMIDI), 1u);
    // The active output and the 16 modes take the identifiers 0 to 16, so the fade switch comes
    // next.
    EXPECT_EQ(mono->getParameter(17)->getName(), "Use fade windows");
    EXPECT_EQ(mono->getParameter(5)->getName(), "Processing Mode Output 5");
    EXPECT_EQ(mono->getParameter(0)->getChoices()[4], "Output 5");
    EXPECT_DOUBLE_EQ(mono->getParameter(0)->getHardMax(), 15.0);
    EXPECT_FALSE(mono->hasFlags(Dorvel::flagValueSignal));

    auto stereo = bench.make<AudioSwitcher2>(64, true);
    EXPECT_EQ(stereo->getTypeId(), "com.quorel.AudioSwitcher2S_64");
    EXPECT_EQ(stereo->getPortCount(portInput, portSample), 2u);
    EXPECT_EQ(stereo->getPortCount(portOutput, portSample), 128u);
    EXPECT_EQ(stereo->inputs()[1].name, "Right Input");
    EXPECT_EQ(stereo->outputs()[3].name, "Output  2 Right");
    EXPECT_EQ(stereo->getParameter(129)->getName(), "Use fade windows");
}

TEST_F(AudioSwitcherTest, ProgramChangesPickOutputs) {
    // A program number beyond the last output wraps around: 17 on 16 outputs gives 1, 40 on 32
    // gives 8 and 16 on 16 gives 0. The low four bits of the status, the MIDI channel, do not
    // matter, so 0xCF works like 0xC0. Note-on (0x90) and control change (0xB0) leave output 0
    // active.
    const struct {
        int n;  // 0: the 16-output switcher
        uint8_t status;
        uint8_t program;
        int32_t active;
    } cases[] = {{0, 0xC0, 17, 1}, {0, 0xCF, 3, 3}, {0, 0x90, 5, 0}, {0, 0xB0, 5, 0},
                 {32, 0xC0, 40, 8}, {128, 0xC9, 127, 127}, {16, 0xC0, 16, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << int(c.status) << " " << int(c.program));
        auto run = [&](auto& m) {
            m.midiIn(0).push_back(message(c.status, c.program));
            m.feed(0, constant(0.5));
            block(m);
            EXPECT_EQ(m.getActiveOutput(), c.active);
            EXPECT_EQ(published(m), expectedFor(m.getOutputCount(), c.active));
            EXPECT_EQ(m.outBlock(c.active)[0], 0.5) << "the whole block goes to the new output";
        };
        if (c.n == 0) {
            auto m = bench.make<AudioSwitcher>();
            run(*m);
        } else {
            auto m = bench.make<AudioSwitcher2>(c.n, false);
            run(*m);
        }
    }
}

// The choice is published in the block that switches, so that linked parameters follow there.
TEST_F(AudioSwitcherTest, ProcessingModeParameterSelectsAndTheBlockPublishes) {
    auto m = bench.make<AudioSwitcher>();
    block(*m);
    EXPECT_EQ(published(*m), expectedFor(16, 0));

    // The mode identifiers start at 1, so identifier 5 selects index 4, and it is the value 0 that
    // makes it the active output.
    change(*m, 5, 0.0);  // the fifth output
    EXPECT_EQ(valueOf(*m, 0), 0.0) << "published before the switch";
    block(*m);
    EXPECT_EQ(m->getActiveOutput(), 4);
    EXPECT_EQ(published(*m), expectedFor(16, 4));

    // Writing 1 or 2 neither selects an output nor publishes the state, so the written value
    // outlives both the block and the idle call.
    for (double other : {1.0, 2.0}) {
        change(*m, 7, other);
        block(*m);
        m->handOver().onNonGuiIdle();
        EXPECT_EQ(m->getActiveOutput(), 4);
        EXPECT_EQ(valueOf(*m, 7), other) << "kept until the next publishing";
    }
    change(*m, 0, 4.0);  // the output already active: no audio change, published again
    block(*m);
    // Parameter 7 still held 2.0 from the loop; finding it at 1.0 shows that the full state was
    // written again.
    EXPECT_EQ(published(*m), expectedFor(16, 4));
}

TEST_F(AudioSwitcherTest, FadesCrossOverTheWindow) {
    ASSERT_EQ(bench.settings.fadeLength, 264);
    auto m = bench.make<AudioSwitcher2>(32, false);
    m->feed(0, constant(1.0));
    change(*m, m->useFadesId(), 1.0);
    // This block settles output 0 at full level, so that the change below starts from a steady
    // state.
    block(*m);
    change(*m, 0, 3.0);
    std::vector<double> oldOut, newOut;
    for (int b = 0; b < 6; ++b) {
        block(*m);
        for (uint32_t k = 0; k < blockLength; ++k) {
            oldOut.push_back(m->outBlock(0)[k]);
            newOut.push_back(m->outBlock(3)[k]);
        }
    }
    for (uint32_t k = 0; k < 263; ++k) {
        // Both outputs use the same w[k], so together they stay at the input level of 1.0
        // throughout the fade.
        ASSERT_EQ(oldOut[k], 1.0 - w[k]) << k;
        ASSERT_EQ(newOut[k], w[k]) << k;
    }
    for (uint32_t k = 263; k < oldOut.size(); ++k) {
        ASSERT_EQ(oldOut[k], 0.0) << k;
        ASSERT_EQ(newOut[k], 1.0) << k;
    }
}

TEST_F(AudioSwitcherTest, SecondSwitchRestartsTheFades) {
    auto m = bench.make<AudioSwitcher>();
    m->feed(0, constant(1.0));
    change(*m, 17, 1.0);
    block(*m);
    change(*m, 0, 1.0);
    // One block brings output 1 only 64 samples into its fade-in of 264, so the next switch
    // interrupts it.
    block(*m);
    change(*m, 0, 2.0);  // output 1 was fading in: it fades out from full level
    block(*m);
    for (uint32_t k = 0; k < blockLength; ++k) {
        EXPECT_EQ(m->outBlock(1)[k], 1.0 - w[k]);
        EXPECT_EQ(m->outBlock(2)[k], w[k]);
    }
}

TEST_F(AudioSwitcherTest, WithoutFadesTheWholeBlockMoves) {
    auto m = bench.make<AudioSwitcher>();
    m->feed(0, constant(0.25));
    block(*m);
    EXPECT_EQ(m->outBlock(0)[63], 0.25);
    m->midiIn(0).push_back(message(0xC0, 6));
    block(*m);
    for (uint32_t k = 0; k < blockLength; ++k) {
        EXPECT_EQ(m->outBlock(0)[k], 0.0);
        EXPECT_EQ(m->outBlock(6)[k], 0.25);
    }
    // No switch happens in this block, so it shows that output 0 stays silent afterwards too.
    block(*m);
    EXPECT_EQ(m->outBlock(0)[0], 0.0);
    EXPECT_EQ(m->outBlock(6)[0], 0.25);
}

// Bypass copies the input to the first output; back in processing that copy must not stay.
TEST_F(AudioSwitcherTest, NoStaleAudioAfterLeavingBypass) {
    auto m = bench.make<AudioSwitcher>();
    m->feed(0, constant(0.5));
    // Bypass leaves its copy on the first output, so another one is made active; on output 0 fresh
    // audio would hide the leftover.
    change(*m, 0, 3.0);
    block(*m);
    m->setMode(Dorvel::modeBypass, false);
    for (uint32_t k = 0; k < blockLength; ++k) m->outBlock(0)[k] = 0.5;  // what the base left
    m->setMode(Dorvel::modeProcessing, false);
    block(*m);
    block(*m);
    for (uint32_t port = 0; port < 16; ++port) EXPECT_EQ(m->outBlock(port)[9], port == 3 ? 0.5 : 0.0) << port;
}

TEST_F(AudioSwitcherTest, SkippedBlocksRepublish) {
    auto m = bench.make<AudioSwitcher>();
    m->setCycle(0);
    block(*m);
    m->handOver().onNonGuiIdle();
    m->setParameterValue(m->getParameter(3), 2.0);  // a value nobody published
    // A block is 64 samples long, so cycle 64 follows directly on cycle 0.
    m->setCycle(64);
    block(*m);
    m->handOver().onNonGuiIdle();
    EXPECT_EQ(valueOf(*m, 3), 2.0) << "consecutive blocks publish nothing";
    // The next cycle in line would be 128. The jump to 640 counts as a gap, and the block
    // publishes the whole state, which takes parameter 3 from 2.0 back to 1.0.
    m->setCycle(64 * 10);  // muted for a while
    block(*m);
    m->handOver().onNonGuiIdle();
    EXPECT_EQ(published(*m), expectedFor(16, 0));
}

TEST_F(AudioSwitcherTest, StereoZeroesOnlyConnectedInactivePairsWithFades) {
    auto m = bench.make<AudioSwitcher2>(16, true);
    m->feed(0, constant(0.5));
    m->feed(1, constant(-0.5));
    // The fade switch is 129 here as with 64 outputs, not the number of outputs plus one as in the
    // 16-output switcher.
    change(*m, 129, 1.0);
    for (uint32_t port = 0; port < 32; ++port)
        for (uint32_t k = 0; k < blockLength; ++k) m->outBlock(port)[k] = 9.0;
    // Cables count per port, not per pair: port 2 has one and is zeroed, while port 3, the other
    // side of the same pair, keeps the 9.0. The active pair is written in either case.
    m->plugOutput(2, true);
    block(*m);
    EXPECT_EQ(m->outBlock(0)[5], 0.5);
    EXPECT_EQ(m->outBlock(1)[5], -0.5);
    EXPECT_EQ(m->outBlock(2)[5], 0.0);
    EXPECT_EQ(m->outBlock(3)[5], 9.0) << "no cable, not written";
}

TEST_F(AudioSwitcherTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId :
         {"com.quorel.AudioSwitcher", "com.quorel.AudioSwitcher2S_16", "com.quorel.AudioSwitcher2_32",
          "com.quorel.AudioSwitcher2S_32", "com.quorel.AudioSwitcher2_64", "com.quorel.AudioSwitcher2S_64",
          "com.quorel.AudioSwitcher2_128", "com.quorel.AudioSwitcher2S_128"}) {
        SCOPED_TRACE(typeId);
        test::harness::RoundTrip trip;
        // The smallest type in the list has 16 outputs, so index 3 is valid for all of them.
        roundTrip(trip, typeId, {{AudioSwitcherBase::idActiveOutput, 3.0}});
    }
}

}  // namespace
}  // namespace quorel
