#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/ServiceHooks.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/control/ToneGenerator.h"
#include "modules/control/shared/BandLimitedTables.h"
#include "platform/vdsp/LaneSet.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using test::harness::Bench;
using test::harness::blockLength;
using Osc = test::harness::Opened<ToneGenerator>;

constexpr double pi = 3.141592653589793;
constexpr double inf = std::numeric_limits<double>::infinity();

class ToneGeneratorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildSharedTables(); }

    std::unique_ptr<Osc> make(int32_t wave, bool bandLimited = true) {
        auto m = bench.make<ToneGenerator>();
        set(*m, ToneGenerator::idBandLimited, bandLimited ? 1.0 : 0.0);
        set(*m, ToneGenerator::idWaveType, wave);
        return m;
    }
    static void set(Osc& m, int32_t id, double value) {
        m.setParameterValue(m.getParameter(id), value);
        m.fireParameterUpdate(m.getParameter(id), true);
    }
    // One block with constant inputs, except a reset sample where asked.
    static std::vector<double> run(Osc& m, double f, double a, double offset = 0.0, int32_t resetAt = -1,
                                   double resetValue = 1.0) {
        std::vector<double> reset(blockLength, 0.0);
        if (resetAt >= 0) reset[resetAt] = resetValue;
        m.feed(0, {f});
        m.feed(1, {a});
        m.feed(2, reset);
        m.feed(3, {offset});
        m.process();
        return m.out(0, blockLength);
    }
    static double step(Osc& m, double f, double a, double reset = 0.0, double offset = 0.0) {
        m.inValue(0) = f;
        m.inValue(1) = a;
        m.inValue(2) = reset;
        m.inValue(3) = offset;
        m.processDiscrete();
        return m.outValue(0);
    }
    // One block of an oscillator with no reset or offset cable and of one fed zeros there (which
    // plays the general loop), from the same frequency and amplitude: the same samples and phase.
    static void playAlike(Osc& unconnected, Osc& fed, const std::vector<double>& f,
                          const std::vector<double>& amplitude, int32_t n) {
        for (Osc* m : {&unconnected, &fed}) {
            m->feed(0, f);
            m->feed(1, amplitude);
        }
        fed.feed(2, {0.0});
        fed.feed(3, {0.0});
        unconnected.process();
        fed.process();
        const std::vector<double> a = unconnected.out(0, n);
        const std::vector<double> c = fed.out(0, n);
        ASSERT_EQ(0, std::memcmp(a.data(), c.data(), sizeof(double) * n));
        ASSERT_EQ(unconnected.getPhase(), fed.getPhase());
    }
    // Band-limited set value at a read position, interpolated as the oscillator reads.
    static double tableAt(int32_t set, int32_t table, double read) {
        const auto sets = acquireBandLimitedSets();
        const WaveTableSet& s = *sets->set(set);
        const double pos = read * s.tableSize;
        const int32_t k = static_cast<int32_t>(pos);
        const double u = pos - k;
        const double* t = s.table(table);
        return t[k] + u * (t[(k + 1) % s.tableSize] - t[k]);
    }

    Bench bench;
};

TEST_F(ToneGeneratorTest, SineAt441HzRepeatsEvery100SamplesAndFollowsTheSine) {
    auto m = make(ToneGenerator::sine);
    std::vector<double> all;
    for (int b = 0; b < 4; ++b)
        for (double v : run(*m, 441.0, 1.0)) all.push_back(v);
    for (size_t i = 0; i + 100 < all.size(); ++i) EXPECT_NEAR(all[i], all[i + 100], 1e-9) << i;
    // The basic path advances before it reads: sample i lies at phase (i + 1) / 100 cycle.
    for (size_t i = 0; i < 100; ++i) EXPECT_NEAR(all[i], std::sin(2 * pi * (i + 1) / 100.0), 1e-4) << i;
}

TEST_F(ToneGeneratorTest, OnlyAResetOfExactlyOneRestartsTheCycle) {
    auto m = make(ToneGenerator::sine);
    run(*m, 441.0, 1.0);
    const auto reset = run(*m, 441.0, 1.0, 0.0, 0);
    const WaveTableEntry& e = waveTables512[waveSine][5];
    EXPECT_DOUBLE_EQ(reset[0], e.value + 0.12 * e.difference);  // phase 5.12 of 512

    for (double notReset : {0.999, 2.0}) {
        auto a = make(ToneGenerator::sine);
        auto b = make(ToneGenerator::sine);
        run(*a, 441.0, 1.0);
        run(*b, 441.0, 1.0);
        EXPECT_EQ(run(*a, 441.0, 1.0, 0.0, 10, notReset), run(*b, 441.0, 1.0)) << notReset;
    }

    auto tri = make(ToneGenerator::triangular);
    run(*tri, 1000.0, 1.0);
    EXPECT_NEAR(run(*tri, 1000.0, 1.0, 0.0, 0)[0], 0.0, 1e-12);  // band-limited: read, then advance
}

TEST_F(ToneGeneratorTest, FrequencyAboveHalfTheSampleRate) {
    auto basic = make(ToneGenerator::sine);
    run(*basic, 1000.0, 1.0);
    const double phase = basic->getPhase();
    for (double v : run(*basic, 30000.0, 1.0)) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(basic->getPhase(), phase);
    step(*basic, 30000.0, 1.0);  // the single-sample basic path runs at any frequency
    EXPECT_NE(basic->getPhase(), phase);

    auto limited = make(ToneGenerator::saw);
    for (double f : {22050.0, 30000.0, -30000.0})
        for (double v : run(*limited, f, 1.0)) EXPECT_EQ(v, 0.0) << f;
    EXPECT_EQ(step(*limited, 30000.0, 1.0), 0.0);
}

// Without cables into the reset and offset inputs (both read the silent block) the basic path
// takes loops of its own; they must give what the general loop gives with zeros fed into both,
// bit for bit and phase for phase: steady frequencies that wrap seldom, often, at and above half
// the sample rate, negative ones, changes within a block, non-numbers and signed zeros.
TEST_F(ToneGeneratorTest, UnconnectedResetAndOffsetPlayAsFedZeros) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<double>> frequencies = {
        {441.0}, {0.37}, {10000.0}, {21999.5}, {22050.0}, {22051.0}, {-300.0}, {0.0}, {-0.0}, {1e-300},
        {nan}, {inf}, {-inf}, {5000.0}, {1e9}, {441.0}};
    std::vector<double> sweep(blockLength), flip(blockLength);
    for (uint32_t i = 0; i < blockLength; ++i) {
        sweep[i] = 100.0 + 340.0 * i;
        flip[i] = i % 2 == 0 ? 0.0 : -0.0;
    }
    frequencies.insert(frequencies.begin() + 3, sweep);
    frequencies.insert(frequencies.begin() + 9, flip);
    std::vector<double> amplitude(blockLength);
    for (uint32_t i = 0; i < blockLength; ++i) amplitude[i] = 0.5 + i / 128.0;
    for (const auto& [wave, bandLimited] : {std::pair{ToneGenerator::sine, true}, {ToneGenerator::ramp, true},
                                            {ToneGenerator::saw, false}}) {
        SCOPED_TRACE("wave " + std::to_string(wave));
        auto unconnected = make(wave, bandLimited);
        auto fed = make(wave, bandLimited);
        fed->feed(2, {0.0});
        fed->feed(3, {0.0});
        for (int round = 0; round < 3; ++round)
            for (size_t b = 0; b < frequencies.size(); ++b) {
                SCOPED_TRACE("block " + std::to_string(b));
                for (Osc* m : {unconnected.get(), fed.get()}) {
                    m->feed(0, frequencies[b]);
                    m->feed(1, amplitude);
                    m->process();
                }
                const std::vector<double> a = unconnected->out(0, blockLength);
                const std::vector<double> c = fed->out(0, blockLength);
                ASSERT_EQ(0, std::memcmp(a.data(), c.data(), sizeof(double) * blockLength));
                ASSERT_EQ(unconnected->getPhase(), fed->getPhase());
            }
    }
}

// The same for steady frequencies at the block sizes the settings allow, over many blocks: slow
// ones, whose phase stays in one binade for long, and fast ones, which cross binades and wrap often.
TEST_F(ToneGeneratorTest, SteadyBlocksOfEverySizePlayAsTheGeneralLoop) {
    for (int32_t n : {1, 4, 8, 16, 64, 512}) {
        Bench sized(44100, n);
        auto unconnected = sized.make<ToneGenerator>();
        auto fed = sized.make<ToneGenerator>();
        std::vector<double> amplitude(n);
        for (int32_t i = 0; i < n; ++i) amplitude[i] = 0.25 + i / (2.0 * n);
        for (double f : {0.5, 100.37, 441.0, 2000.0, 5000.0, 15000.0}) {
            for (int block = 0; block < 40; ++block) {
                SCOPED_TRACE("block size " + std::to_string(n) + ", " + std::to_string(f) + " Hz, block " +
                             std::to_string(block));
                ASSERT_NO_FATAL_FAILURE(playAlike(*unconnected, *fed, {f}, amplitude, n));
            }
        }
    }
}

// One sample of the frequency block apart, wherever it lies (in any of the steady check's registers,
// or in a block too short for them): the block is not steady and plays as the general loop plays it.
TEST_F(ToneGeneratorTest, AFrequencyChangeAnywhereInTheBlockPlaysAsTheGeneralLoop) {
    for (int32_t n : {8, 64}) {
        Bench sized(44100, n);
        auto unconnected = sized.make<ToneGenerator>();
        auto fed = sized.make<ToneGenerator>();
        const std::vector<double> amplitude(n, 0.5);
        for (int32_t apart = 0; apart < n; ++apart) {
            SCOPED_TRACE("block size " + std::to_string(n) + ", sample " + std::to_string(apart));
            std::vector<double> f(n, 441.0);
            f[apart] = 1234.5;
            ASSERT_NO_FATAL_FAILURE(playAlike(*unconnected, *fed, f, amplitude, n));
        }
    }
}

TEST_F(ToneGeneratorTest, BandLimitedSilenceFreezesTheVoice) {
    auto m = make(ToneGenerator::square);
    run(*m, 300.0, 1.0);
    const double phase = m->getVoice(bandLimitedSquare).phase;
    for (auto [f, a] : {std::pair{0.0, 1.0}, std::pair{300.0, 0.0}}) {
        for (double v : run(*m, f, a, 0.0, 3)) EXPECT_EQ(v, 0.0);
        EXPECT_EQ(m->getVoice(bandLimitedSquare).phase, phase);
        EXPECT_EQ(step(*m, f, a, 1.0), 0.0);
        EXPECT_EQ(m->getVoice(bandLimitedSquare).phase, phase);
    }
}

TEST_F(ToneGeneratorTest, NegativeFrequency) {
    auto up = make(ToneGenerator::sine);
    auto down = make(ToneGenerator::sine);
    const auto forward = run(*up, 441.0, 1.0);
    const auto backward = run(*down, -441.0, 1.0);
    for (uint32_t i = 0; i < blockLength; ++i) EXPECT_NEAR(backward[i], -forward[i], 1e-6) << i;

    auto plus = make(ToneGenerator::saw);
    auto minus = make(ToneGenerator::saw);
    EXPECT_EQ(run(*minus, -500.0, 1.0), run(*plus, 500.0, 1.0));
    EXPECT_EQ(step(*minus, -500.0, 1.0), 0.0);
}

TEST_F(ToneGeneratorTest, PhaseOffsetShiftsTheCycle) {
    auto quarter = make(ToneGenerator::sine);
    auto beyond = make(ToneGenerator::sine);
    const auto c = run(*quarter, 441.0, 1.0, 0.25);
    const auto d = run(*beyond, 441.0, 1.0, 1.25);
    for (uint32_t i = 0; i < blockLength; ++i) {
        EXPECT_NEAR(c[i], std::cos(2 * pi * (i + 1) / 100.0), 1e-4) << i;
        EXPECT_NEAR(d[i], c[i], 1e-12) << i;
    }
}

TEST_F(ToneGeneratorTest, NoiseIgnoresFrequencyAndResetAndFollowsTheAmplitude) {
    auto m = make(ToneGenerator::noise);
    const auto full = run(*m, 0.0, 1.0, 0.0, 5);
    double spread = 0.0;
    for (double v : full) {
        EXPECT_LE(std::fabs(v), 1.0);
        spread = std::max(spread, std::fabs(v - full[0]));
    }
    EXPECT_GT(spread, 0.01);
    for (double v : run(*m, 30000.0, 0.25)) EXPECT_LE(std::fabs(v), 0.25);
    for (double v : run(*m, 441.0, 0.0)) EXPECT_EQ(v, 0.0);
    EXPECT_LE(std::fabs(step(*m, 0.0, 0.5, 1.0)), 0.5);
}

TEST_F(ToneGeneratorTest, WavesWithoutBandLimitedFormGreyTheCheckBox) {
    auto m = bench.make<ToneGenerator>();
    Parameter* flag = m->getParameter(ToneGenerator::idBandLimited);
    EXPECT_FALSE(flag->isEditable());  // Sine after init
    set(*m, ToneGenerator::idWaveType, ToneGenerator::square);
    m->onNonGuiIdle();
    EXPECT_TRUE(flag->isEditable());
    EXPECT_EQ(m->getSetIndex(), bandLimitedSquare);
    for (int32_t wave : {ToneGenerator::sine, ToneGenerator::noise, ToneGenerator::ramp}) {
        set(*m, ToneGenerator::idWaveType, wave);
        m->onNonGuiIdle();
        EXPECT_FALSE(flag->isEditable()) << wave;
        EXPECT_TRUE(m->isBandLimited());
    }
    set(*m, ToneGenerator::idWaveType, ToneGenerator::square);
    m->onNonGuiIdle();
    EXPECT_TRUE(flag->isEditable());
    // Band-limited square starts as the sine of its fundamental region, not the hard edge.
    EXPECT_LT(std::fabs(run(*m, 20.0, 1.0, 0.0, 0)[0]), 0.01);
}

TEST_F(ToneGeneratorTest, BandLimitedOffPlaysTheBasicTable) {
    auto basic = make(ToneGenerator::square, false);
    const auto hard = run(*basic, 441.0, 1.0);
    EXPECT_EQ(hard[10], 1.0);   // first half of the cycle
    EXPECT_EQ(hard[60], -1.0);  // second half
    set(*basic, ToneGenerator::idBandLimited, 1.0);
    const auto soft = run(*basic, 441.0, 1.0);
    EXPECT_NE(soft[10], 1.0);
    EXPECT_GT(soft[10], 0.5);
}

// The saw frequencies give H = 0.5 / inc - 1 of 1101.5, 1.5, 1 and 0.5 at 44100 Hz.
TEST_F(ToneGeneratorTest, BandLimitedSawPicksAndBlendsTablesByFrequency) {
    const double blend = 1.0705491917353602;
    const double read = 0.3;
    struct Case {
        double f;
        double expected;
    };
    const Case cases[] = {
        {20.0, tableAt(bandLimitedSawtooth, 399, read)},
        {8820.0, (tableAt(bandLimitedSawtooth, 2, read) * 0.5 + tableAt(bandLimitedSawtooth, 1, read) * 0.5) * blend},
        {11025.0, tableAt(bandLimitedSawtooth, 1, read) * blend},
        {14700.0, tableAt(bandLimitedSawtooth, 0, read)},
    };
    for (const Case& c : cases) {
        auto m = make(ToneGenerator::saw);
        EXPECT_NEAR(run(*m, c.f, 1.0, read, 0)[0], c.expected, 1e-12) << c.f;
        auto single = make(ToneGenerator::saw);
        EXPECT_NEAR(step(*single, c.f, 1.0, 1.0, read), c.expected, 1e-12) << c.f;
    }
    auto half = make(ToneGenerator::saw);
    EXPECT_NEAR(run(*half, 14700.0, 0.5, read, 0)[0], cases[3].expected * 0.5, 1e-12);
}

TEST_F(ToneGeneratorTest, StopRestartsTheTriangleAtZeroRising) {
    auto m = make(ToneGenerator::triangular);
    run(*m, 700.0, 1.0);
    m->stop();
    EXPECT_EQ(m->getPhase(), 0.0);
    EXPECT_EQ(m->getVoice(bandLimitedTriangle).phase, 0.75);
    const auto out = run(*m, 441.0, 1.0);
    EXPECT_NEAR(out[0], 0.0, 1e-12);
    EXPECT_GT(out[1], 0.0);
    EXPECT_GT(out[10], out[1]);
}

TEST_F(ToneGeneratorTest, FrequencyInputNamesHalfTheSampleRate) {
    DSPInfo at48(48000, static_cast<int32_t>(blockLength), 512, 2, 0, false);
    auto m = std::make_unique<Osc>();
    m->setContext(&bench.context);
    ASSERT_TRUE(m->init(&bench.context, &at48));
    EXPECT_EQ(m->inputs()[0].name, "Frequency Input (Hz) [0, 24000]");
    EXPECT_EQ(m->inputs()[3].name, "Phase Offset [0, 1[");
    m->setDSPInfo(&bench.settings);
    EXPECT_EQ(m->inputs()[0].name, "Frequency Input (Hz) [0, 22050]");
}

// Huge and non-finite inputs must neither hang nor leave the tables: the output stays a
// bounded number and the phases stay in range.
TEST_F(ToneGeneratorTest, HugeAndNonFiniteInputsStayBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Input {
        double f;
        double offset;
    };
    const Input inputs[] = {{1e300, 0.0}, {-1e300, 0.0}, {-1e-300, 0.0}, {440.0, 1e300}, {440.0, -1e300},
                            {440.0, -1e-20}, {inf, 0.0},  {-inf, 0.0},  {nan, 0.0},      {440.0, nan},
                            {440.0, inf},    {440.0, -inf}, {1e-300, 0.0}, {-2e9, 3e12}};
    for (int32_t wave : {ToneGenerator::sine, ToneGenerator::ramp, ToneGenerator::square, ToneGenerator::triangular,
                         ToneGenerator::saw}) {
        for (bool limited : {false, true}) {
            auto m = make(wave, limited);
            for (const Input& in : inputs) {
                SCOPED_TRACE(testing::Message() << "wave " << wave << " limited " << limited << " f " << in.f
                                                << " offset " << in.offset);
                for (double v : run(*m, in.f, 1.0, in.offset)) {
                    EXPECT_TRUE(std::isfinite(v));
                    EXPECT_LE(std::fabs(v), 1.1);
                }
                const double v = step(*m, in.f, 1.0, 0.0, in.offset);
                EXPECT_TRUE(std::isfinite(v));
                EXPECT_LE(std::fabs(v), 1.1);
                EXPECT_GE(m->getPhase(), 0.0);
                EXPECT_LT(m->getPhase(), 512.0);
                for (int32_t s = 0; s < bandLimitedSetCount; ++s) {
                    EXPECT_GE(m->getVoice(s).phase, 0.0);
                    EXPECT_LT(m->getVoice(s).phase, 1.0);
                }
            }
        }
    }
}

// The application's exit drops only the process's hold on the tables: an oscillator that still
// runs keeps reading its own, and one made afterwards builds them anew, identical.
TEST_F(ToneGeneratorTest, ExitReleaseLeavesRunningOscillatorsTheirTables) {
    ASSERT_NE(serviceHooks().freeToneGeneratorTables, nullptr);
    auto before = make(ToneGenerator::saw);
    run(*before, 300.0, 1.0);
    serviceHooks().freeToneGeneratorTables();
    auto after = make(ToneGenerator::saw);
    run(*after, 300.0, 1.0);
    EXPECT_NE(before->getVoice(bandLimitedSawtooth).set, after->getVoice(bandLimitedSawtooth).set);
    EXPECT_EQ(run(*before, 300.0, 1.0), run(*after, 300.0, 1.0));
}

TEST_F(ToneGeneratorTest, FactoryAndLayoutRoundTrip) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.Oscillator", [](Dorvel& module) {
        EXPECT_TRUE(module.hasFlags(Dorvel::flagValueSignal));
        module.setParameterValue(module.getParameter(ToneGenerator::idWaveType), 2.0);
        module.fireParameterUpdate(module.getParameter(ToneGenerator::idWaveType), true);
        module.setParameterValue(module.getParameter(ToneGenerator::idBandLimited), false);
        module.fireParameterUpdate(module.getParameter(ToneGenerator::idBandLimited), true);
    });
    ASSERT_NE(loaded, nullptr);
    auto* osc = static_cast<ToneGenerator*>(loaded);
    EXPECT_EQ(osc->getWaveType(), ToneGenerator::saw);
    EXPECT_EQ(osc->getSetIndex(), bandLimitedSawtooth);
    EXPECT_FALSE(osc->isBandLimited());
    EXPECT_EQ(loaded->getName(), "Oscillator");
}

// The lane kernel against each member's own process(), on each set of lanes the processor runs:
// counts around the lanes' width and past a batch, steady members of every kind the lanes take
// (fast and slow, 0 Hz and exactly half the sample rate, phases brought near the wrap, amplitudes
// that change within and between blocks, non-numbers with payloads among them) mixed with members
// that must play through process() (band-limited, a reset or offset cable, a frequency changing
// within the block, above half the rate or not a number; one member changes between the two
// block by block). Some members in pairs read one frequency block between them, as modulators
// cabled from one constant do: steady at one frequency or another, or changing within the block.
// Each copy pair must match to the bit in its output and in the phase the next block reads.
class ToneGeneratorLanesTest : public ToneGeneratorTest, public ::testing::WithParamInterface<vdsp::LaneSet> {};

TEST_P(ToneGeneratorLanesTest, KernelPlaysEachMemberAsItsOwnProcess) {
    const vdsp::ForcedLaneSet forced(GetParam());
    if (!forced.taken) GTEST_SKIP() << "this processor lacks the lanes' instruction set";
    const size_t width = vdsp::laneWidth(GetParam());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double payloadNaN = std::bit_cast<double>(uint64_t{0xfff80000deadbeef});
    const double signallingNaN = std::bit_cast<double>(uint64_t{0x7ff0000000c0ffee});
    struct Kind {
        int32_t wave;
        bool bandLimited;
        double frequency;  // the steady frequency; the kinds below change it
        enum Change { steady, sweep, alternate } change;
        bool resetCable, offsetCable;
    };
    const std::vector<Kind> kinds = {
        {ToneGenerator::sine, true, 15000.0, Kind::steady, false, false},
        {ToneGenerator::sine, true, 0.5, Kind::steady, false, false},
        {ToneGenerator::saw, true, 440.0, Kind::steady, false, false},  // band-limited: process()
        {ToneGenerator::ramp, true, 0.0, Kind::steady, false, false},
        {ToneGenerator::sine, true, 22050.0, Kind::steady, false, false},
        {ToneGenerator::sine, true, 1000.0, Kind::steady, true, false},  // reset cable
        {ToneGenerator::triangular, false, 100.37, Kind::steady, false, false},
        {ToneGenerator::sine, true, 441.0, Kind::sweep, false, false},
        {ToneGenerator::square, false, 5000.0, Kind::steady, false, false},
        {ToneGenerator::sine, true, 2000.0, Kind::steady, false, true},  // offset cable
        {ToneGenerator::ramp, true, 14999.5, Kind::alternate, false, false},
        {ToneGenerator::sine, true, 22051.0, Kind::steady, false, false},
        {ToneGenerator::saw, false, 3.0, Kind::steady, false, false},
        {ToneGenerator::sine, true, nan, Kind::steady, false, false},
    };
    for (int32_t n : {64, 13}) {
        Bench sized(44100, n);
        for (size_t count : {size_t{1}, size_t{3}, width, width + 1, 2 * width + 3, size_t{69}}) {
            SCOPED_TRACE("block size " + std::to_string(n) + ", " + std::to_string(count) + " members");
            std::vector<std::unique_ptr<Osc>> lanes, alone;
            std::vector<Dorvel*> members;
            for (size_t i = 0; i < count; ++i) {
                const Kind& kind = kinds[(i * 5 + count) % kinds.size()];
                for (auto* list : {&lanes, &alone}) {
                    auto m = sized.make<ToneGenerator>();
                    set(*m, ToneGenerator::idBandLimited, kind.bandLimited ? 1.0 : 0.0);
                    set(*m, ToneGenerator::idWaveType, kind.wave);
                    if (kind.resetCable) m->feed(2, test::harness::pulseAt(n, n / 3));
                    if (kind.offsetCable) m->feed(3, {0.25});
                    list->push_back(std::move(m));
                }
                members.push_back(lanes.back().get());
            }
            auto shared = [](size_t i) { return (i / 2) % 3 == 0; };
            // The engine's block, which a block size of 13 rounds up.
            std::vector<double> common(sized.settings.blockSize);
            for (int block = 0; block < 12; ++block) {
                for (size_t j = 0; j < common.size(); ++j)
                    common[j] = block % 3 == 2 ? 300.0 + 11.0 * static_cast<double>(j) : block % 2 == 0 ? 0.5 : 1234.5;
                for (size_t i = 0; i < count; ++i) {
                    const Kind& kind = kinds[(i * 5 + count) % kinds.size()];
                    std::vector<double> f(n, kind.frequency), a(n);
                    // The first block takes most phases somewhere of their own, some near the wrap; a
                    // third start at 0, where half the sample rate lands on the wrap itself.
                    if (block == 0 && i % 3 != 2) {
                        const double target = (511.9 + 0.01 * static_cast<double>(i % 7)) / (i % 3 == 0 ? 2.0 : 1.0);
                        f.assign(n, target / n / 512.0 * 44100.0);
                    }
                    if (kind.change == Kind::sweep || (kind.change == Kind::alternate && block % 2 == 1))
                        for (int32_t j = 0; j < n; ++j) f[j] = kind.frequency + 37.0 * j;
                    for (int32_t j = 0; j < n; ++j) a[j] = 0.5 + 0.01 * j - 0.1 * static_cast<double>((i + block) % 4);
                    if (i % 6 == 5) a[n / 2] = block % 2 == 0 ? payloadNaN : -inf;
                    if (i % 6 == 2) a[n - 1] = block % 3 == 0 ? signallingNaN : -0.0;
                    for (auto* list : {&lanes, &alone}) {
                        if (shared(i))
                            (*list)[i]->share(0, common.data());
                        else
                            (*list)[i]->feed(0, f);
                        (*list)[i]->feed(1, a);
                    }
                }
                ToneGenerator::processLanes(members.data(), members.size());
                for (auto& m : alone) m->process();
                for (size_t i = 0; i < count; ++i) {
                    SCOPED_TRACE("member " + std::to_string(i) + ", block " + std::to_string(block));
                    const std::vector<double> got = lanes[i]->out(0, n), expected = alone[i]->out(0, n);
                    ASSERT_EQ(0, std::memcmp(got.data(), expected.data(), sizeof(double) * n));
                    const double p = lanes[i]->getPhase(), q = alone[i]->getPhase();
                    ASSERT_EQ(0, std::memcmp(&p, &q, sizeof p));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, ToneGeneratorLanesTest,
                         ::testing::Values(vdsp::LaneSet::baseline, vdsp::LaneSet::avx2, vdsp::LaneSet::avx512),
                         [](const auto& info) { return std::string(vdsp::laneSetName(info.param)); });

// The type declares its lanes; the schedule hands them its members.
TEST_F(ToneGeneratorTest, DeclaresItsLaneKernel) {
    struct Peek : ToneGenerator {
        LaneKernel kernel() const { return laneKernel; }
    };
    EXPECT_EQ(Peek().kernel(), &ToneGenerator::processLanes);
}

}  // namespace
}  // namespace quorel
