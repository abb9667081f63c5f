/*
 * Exercises the envelope modules, both the forms whose times are parameters and the basic forms
 * that read their times from inputs. The first half feeds gate and retrigger signals through run()
 * and checks output 0, the level, and output 1, the activity, sample by sample, along with the
 * state of the underlying machine. The second half compares many envelopes computed together by a
 * lane kernel with identical copies run through process(), down to the bits. It also checks that
 * blocks which the lanes leave unwritten in a steady stage hold what a full computation would
 * write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/DSPInfo.h"
#include "modules/audio/ADSREnvelope.h"
#include "modules/audio/BasicADSREnvelope.h"
#include "platform/vdsp/LaneSet.h"
#include "tests/modules/audio/EnvelopeHarness.h"

namespace quorel {
namespace {

using namespace test::envelopes;

// Attack 0.2 ms at 44100 Hz: 8 samples of 0.125; decay 1 ms: 44 samples; sustain 75 %.
template <class M>
std::unique_ptr<test::envelopes::Opened<M>> quick(Bench& bench) {
    // Lengths are cut down to whole samples: 0.2 ms is 8.82 samples and gives 8, and 1 ms is 44.1
    // and gives 44. The decay id is asked from the module because the hold parameter shifts it in
    // the AHDSR form.
    auto m = bench.make<M>();
    change(*m, ADSREnvelope::idAttack, 0.2);
    change(*m, m->idDecay(), 1.0);
    return m;
}

TEST(ADSREnvelopeTest, AttackOfEightSamplesReachesExactlyOneThenDecays) {
    Bench bench;
    auto m = quick<ADSREnvelope>(bench);
    const auto out = run(*m, {constant(64, 1.0)}, 64);
    // The settings a parameter change published are the machine's from the next block on.
    EXPECT_EQ(m->machine().attackLength, 8);
    EXPECT_EQ(m->machine().decayLength, 44);
    // A step of 0.125 is exact in binary, so the ramp can be compared without tolerance; sample 7
    // reaches 1.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[0][i], 0.125 * (i + 1)) << i;
        EXPECT_EQ(out[1][i], 1.0);
    }
    // The decay's first step falls on the sample right after the peak. The 44 steps cover samples
    // 8 to 51 and together drop by 0.25.
    EXPECT_DOUBLE_EQ(out[0][8], 1.0 - 0.25 / 44);
    EXPECT_EQ(out[0][8 + 43], 0.75) << "the decay ends on the sustain level";
    EXPECT_EQ(out[0][63], 0.75);
    EXPECT_EQ(out[1][63], 1.0);
}

TEST(ADSREnvelopeTest, OnlyAGateOfExactlyOneCounts) {
    for (double gate : {0.5, 2.0, 0.999}) {
        SCOPED_TRACE(gate);
        Bench bench;
        auto m = quick<ADSREnvelope>(bench);
        auto idle = run(*m, {constant(64, gate)}, 64);
        EXPECT_EQ(idle[0], constant(64, 0.0));
        EXPECT_EQ(idle[1], constant(64, 0.0));
        // Twenty samples of a real gate leave the envelope in its decay. The odd value that
        // follows counts as gate off, so sample 20 already takes the first release step while the
        // activity is still 1.
        std::vector<double> signal = constant(20, 1.0);
        signal.resize(64, gate);
        const auto out = run(*m, {signal}, 64);
        EXPECT_DOUBLE_EQ(out[0][20], out[0][19] + m->machine().releaseIncrement) << "the release starts";
        EXPECT_EQ(out[1][20], 1.0);
    }
}

TEST(ADSREnvelopeTest, RetriggerInSustainFollowsTheTwoSwitches) {
    struct Case { bool zero; bool smooth; double first; double activity; };
    const Case cases[] = {
        {false, false, 0.875, 1.0},  // resumes the attack from 0.75
        {false, true, 0.875, 1.0},   // smoothing alone changes nothing
        {true, false, 0.125, 1.0},   // restarts from 0
        {true, true, 0.75, 0.0},     // the fade's first factor is 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zero << c.smooth);
        Bench bench;
        auto m = quick<ADSREnvelope>(bench);
        change(*m, m->idZeroOnRetrigger(), c.zero ? 1.0 : 0.0);
        change(*m, m->idSmoothZero(), c.smooth ? 1.0 : 0.0);
        const auto out = run(*m, {constant(1024, 1.0), pulseAt(1024, 100)}, 1024);
        // The decay ended at sample 51, so the pulse at 100 meets a settled sustain. Resuming from
        // there gives 0.75 + 0.125 = 0.875, and restarting from zero gives 0.125.
        ASSERT_EQ(out[0][99], 0.75);
        EXPECT_EQ(out[0][100], c.first);
        EXPECT_EQ(out[1][100], c.activity);
        if (c.zero && c.smooth) {
            // Silent fade of at most 6 ms (264 samples), then the attack from 0.
            size_t end = 100;
            while (end < 100 + 264 && out[1][end] == 0.0) ++end;
            EXPECT_LT(end, 100u + 264u);
            EXPECT_EQ(out[0][end - 1], 0.0);
            EXPECT_EQ(out[0][end], 0.125);
            // The fade may stay level but must not rise before the new attack begins.
            for (size_t i = 101; i < end - 1; ++i) EXPECT_LE(out[0][i], out[0][i - 1]);
        }
    }
}

TEST(ADSREnvelopeTest, HeldRetriggerRestartsEverySample) {
    for (bool zero : {false, true}) {
        Bench bench;
        auto m = quick<ADSREnvelope>(bench);
        change(*m, m->idZeroOnRetrigger(), zero ? 1.0 : 0.0);
        const auto out = run(*m, {constant(64, 1.0), constant(64, 1.0)}, 64);
        // With a restart from zero on every sample the level never gets past its first step.
        // Without it each retrigger carries on from the current level, so the attack still climbs
        // to 1 and stays there.
        EXPECT_EQ(out[0][63], zero ? 0.125 : 1.0);
    }
}

TEST(ADSREnvelopeTest, GateBackInReleaseIsARetrigger) {
    Bench bench;
    auto m = quick<ADSREnvelope>(bench);
    change(*m, m->idZeroOnRetrigger(), 1.0);
    // Each resize appends to the signal: 100 samples on, 20 off, then 8 on again.
    std::vector<double> gate = constant(100, 1.0);
    gate.resize(120, 0.0);
    gate.resize(128, 1.0);
    const auto out = run(*m, {gate}, 128);
    EXPECT_LT(out[0][119], 0.75);
    // Resuming from the release level would give a higher value; 0.125 proves the restart from
    // zero.
    EXPECT_EQ(out[0][120], 0.125);
    // A retrigger pulse alone in the release restarts the attack; the next gate-off sample releases.
    auto r = quick<ADSREnvelope>(bench);
    gate = constant(100, 1.0);
    gate.resize(128, 0.0);
    const auto pulse = run(*r, {gate, pulseAt(128, 110)}, 128);
    EXPECT_DOUBLE_EQ(pulse[0][110], pulse[0][109] + 0.125);
    // The gate is still off after the pulse, so the release goes on with its stored increment
    // after a single attack step.
    EXPECT_DOUBLE_EQ(pulse[0][111], pulse[0][110] + r->machine().releaseIncrement);
}

TEST(ADSREnvelopeTest, ZeroSustainHoldsUnlessReleasingFromTheCurrentValue) {
    for (bool fromCurrent : {false, true}) {
        SCOPED_TRACE(fromCurrent);
        Bench bench;
        auto m = quick<ADSREnvelope>(bench);
        change(*m, m->idSustain(), 0.0);
        change(*m, m->idReleaseFromCurrent(), fromCurrent ? 1.0 : 0.0);
        // Four gate samples stop the attack halfway, at 0.5.
        std::vector<double> gate = constant(4, 1.0);
        gate.resize(640, 0.0);
        const auto out = run(*m, {gate}, 640);
        ASSERT_EQ(out[0][3], 0.5);
        if (!fromCurrent) {
            // The usual release increment is derived from the sustain level. With a sustain of 0
            // it is 0, so the level stays at 0.5 and the envelope remains active.
            EXPECT_EQ(out[0][600], 0.5);
            EXPECT_EQ(out[1][600], 1.0);
            continue;
        }
        // Release 10 ms = 441 samples from 0.5.
        EXPECT_DOUBLE_EQ(out[0][4], 0.5 - 0.5 / 441);
        // Sample 4 takes the first of 441 steps, so the level reaches 0 at sample 444 and the last
        // positive one is 443, or 4 + 439. Accumulated rounding can move that by one sample.
        size_t last = 4;
        while (out[0][last + 1] > 0.0) ++last;
        EXPECT_NEAR(static_cast<double>(last), 4 + 439, 1.0);
        EXPECT_EQ(out[1][last + 1], 1.0) << "the last release sample is still active";
        EXPECT_EQ(out[1][last + 2], 0.0);
    }
}

TEST(ADSREnvelopeTest, FullSustainEndsTheDecayAtOnce) {
    Bench bench;
    auto m = quick<ADSREnvelope>(bench);
    change(*m, m->idSustain(), 100.0);
    const auto out = run(*m, {constant(64, 1.0)}, 64);
    // The peak is already the sustain level, so there is no distance to fall and the increment is
    // 0.
    EXPECT_EQ(m->machine().decayIncrement, 0.0);
    EXPECT_EQ(out[0][8], 1.0);
    EXPECT_EQ(m->machine().stage, audio::ADSRMachine::sustain);
}

TEST(ADSREnvelopeTest, HoldStageAndSustainTracking) {
    Bench bench;
    auto m = quick<AHDSREnvelope>(bench);
    change(*m, m->idHold(), 0.2);
    // The hold parameter sits between attack and decay and moves the later ids up by one.
    EXPECT_EQ(m->idDecay(), 2);
    EXPECT_EQ(m->idReleaseFromCurrent(), 7);
    const auto out = run(*m, {constant(128, 1.0)}, 128);
    // The attack peaks at sample 7. The 8 hold samples and one more keep the level at 1 up to
    // sample 15, so the decay shows first at 16.
    for (int i = 7; i <= 15; ++i) EXPECT_EQ(out[0][i], 1.0) << i;
    EXPECT_LT(out[0][16], 1.0) << "first decay step max(8, 1) + 1 samples after the attack";
    // The AHDSR block process follows a sustain change at once; the ADSR form keeps its value.
    change(*m, m->idSustain(), 50.0);
    EXPECT_EQ(run(*m, {constant(64, 1.0)}, 64)[0][0], 0.5);
    auto adsr = quick<ADSREnvelope>(bench);
    run(*adsr, {constant(128, 1.0)}, 128);
    change(*adsr, adsr->idSustain(), 50.0);
    EXPECT_EQ(run(*adsr, {constant(64, 1.0)}, 64)[0][0], 0.75);
}

TEST(ADSREnvelopeTest, SingleSampleStepKeepsTheSustainValue) {
    Bench bench;
    auto m = quick<AHDSREnvelope>(bench);
    m->inValue(0) = 1.0;
    // There are enough steps here to pass attack, hold and decay before the level is read.
    for (int i = 0; i < 400; ++i) m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.75);
    EXPECT_EQ(m->outValue(1), 1.0);
    change(*m, m->idSustain(), 50.0);
    m->processDiscrete();
    // The one-sample step keeps the level it settled on, unlike the same form's block processing,
    // which moves to the new sustain level at once.
    EXPECT_EQ(m->outValue(0), 0.75);
}

TEST(ADSREnvelopeTest, NewSampleRateReturnsToIdleWithNewLengths) {
    Bench bench;
    auto m = quick<ADSREnvelope>(bench);
    run(*m, {constant(64, 1.0)}, 64);
    DSPInfo faster(48000, 64, 512, 2, 0, false);
    // The module is in sustain at this point, so the checks below show that a new rate drops the
    // running note and doesn't just recompute the lengths.
    ASSERT_TRUE(m->setDSPInfo(&faster));
    EXPECT_EQ(m->machine().stage, audio::ADSRMachine::idle);
    EXPECT_EQ(m->machine().value, 0.0);
    EXPECT_EQ(m->machine().attackLength, 9);  // 0.2 x 48 = 9.6
}

// Input forms: attack, [hold,] decay, sustain, release, gate, retrigger.
TEST(BasicADSREnvelopeTest, ZeroTimesStepWholeStagesAndNegativesCountByMagnitude) {
    Bench bench;
    auto m = bench.make<BasicADSREnvelope>();
    std::vector<double> gate = constant(3, 1.0);
    gate.resize(64, 0.0);
    // With attack and decay at 0 each stage takes a single sample: the level is 1, then 0.5, and
    // after the gate closes at sample 3 it is 0. The activity follows one sample later.
    auto out = run(*m, {{0.0}, {0.0}, {50.0}, {0.0}, gate}, 64);
    EXPECT_EQ(out[0][0], 1.0);
    EXPECT_EQ(out[0][1], 0.5);
    EXPECT_EQ(out[0][2], 0.5);
    EXPECT_EQ(out[0][3], 0.0) << "a release of 0 samples falls by the whole sustain level";
    EXPECT_EQ(out[1][3], 1.0);
    EXPECT_EQ(out[1][4], 0.0);

    auto n = bench.make<BasicAHDSREnvelope>();
    std::vector<double> attack = constant(64, 0.0);
    attack[0] = -0.2;  // only the first sample of a block is read, by its magnitude
    out = run(*n, {attack, {0.0}, {10.0}, {-75.0}, {10.0}, constant(64, 1.0)}, 64);
    EXPECT_EQ(out[0][7], 1.0);
    // A magnitude of 0.2 ms gives the usual 8 steps, so 0.875 precedes the peak. Reading any later
    // attack sample would have meant a length of 0.
    EXPECT_EQ(out[0][6], 0.875);
    EXPECT_EQ(n->machine().sustainLevel, 0.75);
}

TEST(BasicADSREnvelopeTest, ReleaseFromCurrentValueKeepsItsIncrementAcrossBlocks) {
    Bench bench;
    auto m = bench.make<BasicADSREnvelope>();
    change(*m, BasicADSREnvelope::idReleaseFromCurrent, 1.0);
    std::vector<double> gate = constant(100, 1.0);
    gate.resize(256, 0.0);
    const auto out = run(*m, {{10.0}, {10.0}, {50.0}, {10.0}, gate}, 256);
    // The attack lasts 441 samples, so at sample 99 the level is only 100/441, about 0.227. The
    // release must divide that level, not the sustain of 0.5, by its 441 samples.
    const double fromValue = -(out[0][99] / 441);
    EXPECT_NEAR(out[0][100] - out[0][99], fromValue, 1e-15);
    // Sample 200 lies in the fourth block of 64. The same step there shows that the increment is
    // kept and not recomputed from the lower level at each block start.
    EXPECT_NEAR(out[0][200] - out[0][199], fromValue, 1e-15);
}

TEST(ADSREnvelopeTest, EveryFormComesFromTheRegistryAndSurvivesALayout) {
    struct Case { const char* typeId; int32_t attackId; int32_t switchId; };
    // A negative attack id marks the basic forms, whose times come from inputs and not from
    // parameters. The switch id is that of the zero-on-retrigger setting, 5 with a hold parameter
    // and 4 without.
    const Case cases[] = {{"com.quorel.ADSREnvelope", 0, 4},
                          {"com.quorel.AHDSREnvelope", 0, 5},
                          {"com.quorel.BasicADSREnvelope", -100, 0},
                          {"com.quorel.BasicAHDSREnvelope", -100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(c.typeId, [&](Dorvel& module) {
            if (c.attackId >= 0) module.setParameterValue(module.getParameter(c.attackId), 20.0);
            module.setParameterValue(module.getParameter(c.switchId), true);
        });
        ASSERT_NE(loaded, nullptr);
        bool on = false;
        loaded->getParameter(c.switchId)->getValue(on);
        EXPECT_TRUE(on);
        if (c.attackId >= 0) {
            // Twenty milliseconds at 44100 Hz are 882 samples.
            EXPECT_EQ(static_cast<ADSREnvelope*>(loaded)->machine().attackLength, 882);
            EXPECT_TRUE(static_cast<ADSREnvelope*>(loaded)->machine().zeroOnRetrigger);
            EXPECT_TRUE(loaded->hasFlags(Dorvel::flagPresets | Dorvel::flagValueSignal));
        } else {
            EXPECT_TRUE(static_cast<BasicADSREnvelope*>(loaded)->machine().zeroOnRetrigger);
            EXPECT_FALSE(loaded->hasFlags(Dorvel::flagPresets));
            EXPECT_TRUE(loaded->hasFlags(Dorvel::flagValueSignal));
        }
    }
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

// Several envelopes through their type's lane kernel against copies through process(): each
// member its own times, switches and gate script, the steady blocks of every stage among blocks
// with gate and retrigger events (and NaNs) that the lanes leave to process, over many blocks.
constexpr uint32_t laneBlocks = 14;

// Gate and retrigger of script `script` at sample n of the run.
double gateOf(size_t script, size_t n) {
    // Scripts count samples from the start of the run, in blocks of 64. They repeat after eight
    // members, but setUpMember cycles its settings with other periods, so members sharing a script
    // still differ.
    const size_t block = n / 64;
    switch (script % 8) {
        case 0: return 1.0;                                   // held throughout
        case 1: return n < 3 * 64 + 17 ? 1.0 : 0.0;           // released inside a block
        case 2: return 1.0;                                   // held, retriggered (below)
        case 3: return 0.5;                                   // never a gate
        case 4: return n >= 64 + 30 && block < 6 ? 1.0 : 0.0;  // on inside a block, off at a block start
        case 6: return n == 2 * 64 + 62 ? 0.0 : 1.0;          // off for one sample near a block's end
        case 7: return 1.0;                                   // held, retriggered late in a block (below)
        default: return block == 4 ? std::nan("") : 1.0;      // a NaN block releases it
    }
}

double retriggerOf(size_t script, size_t n) {
    // The pulses fall at offset 5 inside block 2 and on the very first sample of block 9.
    if (script % 8 == 2) return n == 2 * 64 + 5 || n == 9 * 64 ? 1.0 : 0.0;
    if (script % 8 == 7) return n == 5 * 64 + 45 ? 1.0 : 0.0;
    // Script 5 has a NaN retrigger on every sample, which never equals 1.
    return script % 8 == 5 ? std::nan("") : 0.0;
}

template <class M>
void setUpMember(M& m, size_t i) {
    // Decided at compile time, because the two families do not offer the same ids and the unused
    // branch must not be instantiated.
    constexpr bool parameters = std::is_base_of_v<ADSREnvelope, M>;
    if constexpr (parameters) {
        const double attacks[] = {0.2, 1.0, 2.5, 0.5};
        const double decays[] = {1.0, 4.0, 9.0};
        const double sustains[] = {75.0, 0.0, 100.0, 30.0};
        const double releases[] = {10.0, 16.0};
        change(m, ADSREnvelope::idAttack, attacks[i % 4]);
        // A negative id means that this form has no hold parameter.
        if (m.idHold() >= 0) change(m, m.idHold(), 0.2 + 0.7 * static_cast<double>(i % 3));
        change(m, m.idDecay(), decays[i % 3]);
        // Sustain changes every second member while attack changes with each, so the two settings
        // don't move in step.
        change(m, m.idSustain(), sustains[(i / 2) % 4]);
        change(m, m.idRelease(), releases[i % 2]);
        change(m, m.idReleaseFromCurrent(), i % 5 == 1 ? 1.0 : 0.0);
        change(m, m.idZeroOnRetrigger(), i % 4 == 2 ? 1.0 : 0.0);
        // Only some of the members that restart from zero also smooth it: member 2 does and member
        // 6 does not.
        change(m, m.idSmoothZero(), i % 8 == 2 ? 1.0 : 0.0);
    } else {
        change(m, BasicADSREnvelope::idReleaseFromCurrent, i % 5 == 1 ? 1.0 : 0.0);
        change(m, BasicADSREnvelope::idZeroOnRetrigger, i % 4 == 2 ? 1.0 : 0.0);
    }
}

// The time inputs of a basic form's member: attack, [hold,] decay, sustain, release; a NaN
// sustain for one member in seven.
std::vector<double> timesOf(size_t i, bool hold) {
    // The first entries differ per member, and a sustain of 0 is among them whenever the index is
    // a multiple of 5.
    std::vector<double> times{0.2 + static_cast<double>(i % 4), 1.0 + 3.0 * static_cast<double>(i % 3),
                              i % 7 == 3 ? std::nan("") : 25.0 * static_cast<double>(i % 5), 10.0};
    if (hold) times.insert(times.begin() + 1, 0.5 * static_cast<double>(i % 3));
    return times;
}

// Unlike ==, this accepts two NaNs with the same bits and tells 0.0 from -0.0.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class M>
void checkLanesAgainstProcess(size_t count) {
    Bench bench;
    // Members with the same index get the same settings and signals in both lists; only the way
    // they are computed differs.
    std::vector<std::unique_ptr<test::envelopes::Opened<M>>> lanes, alone;
    for (size_t i = 0; i < count; ++i) {
        for (auto* list : {&lanes, &alone}) {
            list->push_back(bench.make<M>());
            setUpMember(*list->back(), i);
        }
    }
    std::vector<Dorvel*> members;
    for (auto& m : lanes) members.push_back(m.get());
    // One kernel serves all members, which is possible because they share a type.
    const LaneKernel kernel = lanes[0]->lanes();
    ASSERT_NE(kernel, nullptr);
    // In the basic forms all inputs but the last two, gate and retrigger, are times. That makes 4,
    // or 5 when there is a hold input.
    const uint32_t timeInputs = std::is_base_of_v<ADSREnvelope, M> ? 0 : static_cast<uint32_t>(lanes[0]->inputs().size() - 2);
    for (uint32_t block = 0; block < laneBlocks; ++block) {
        for (size_t i = 0; i < count; ++i) {
            std::vector<double> gate(64), retrigger(64);
            for (size_t s = 0; s < 64; ++s) {
                gate[s] = gateOf(i, block * 64 + s);
                retrigger[s] = retriggerOf(i, block * 64 + s);
            }
            const std::vector<double> times = timesOf(i, timeInputs == 5);
            // Every third member whose script never retriggers leaves the retrigger unconnected:
            // it reads the shared block of zeros.
            const bool cabled = i % 3 != 0 || i % 8 == 2 || i % 8 == 5 || i % 8 == 7;
            for (auto* m : {lanes[i].get(), alone[i].get()}) {
                for (uint32_t t = 0; t < timeInputs; ++t) m->feed(t, constant(times[t]));
                m->feed(timeInputs, gate);
                if (cabled) m->feed(timeInputs + 1, retrigger);
            }
        }
        // The kernel advances the whole group in one call, and the copies then run one at a time
        // over the same block.
        kernel(members.data(), members.size());
        for (auto& m : alone) m->process();
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(testing::Message() << "member " << i << " block " << block);
            for (uint32_t o = 0; o < 2; ++o)
                ASSERT_EQ(std::memcmp(lanes[i]->outBlock(o), alone[i]->outBlock(o), 64 * sizeof(double)), 0)
                    << "output " << o;
            // State is compared after every block as well, since a wrong increment or stage might
            // not show in the output until a later block.
            const audio::ADSRMachine& a = lanes[i]->machine();
            const audio::ADSRMachine& b = alone[i]->machine();
            ASSERT_TRUE(sameBits(a.value, b.value) && sameBits(a.target, b.target) &&
                        sameBits(a.releaseIncrement, b.releaseIncrement));
            ASSERT_EQ(a.stage, b.stage);
            ASSERT_EQ(a.releaseFromValue, b.releaseFromValue);
            ASSERT_EQ(a.fadeCounter, b.fadeCounter);
        }
    }
}

template <class M>
void checkEveryWidth() {
    for (const vdsp::LaneSet set : {vdsp::LaneSet::baseline, vdsp::LaneSet::avx2, vdsp::LaneSet::avx512}) {
        // The chosen instruction set is held by this local object, which therefore has to stay in
        // scope while the checks run. A set that the processor lacks is reported and skipped, not
        // failed.
        const vdsp::ForcedLaneSet forced(set);
        if (!forced.taken) {
            std::printf("%s lanes: not on this processor\n", vdsp::laneSetName(set));
            continue;
        }
        // The counts fall below, on and above 4 and 8, the number of doubles in a 256-bit and a
        // 512-bit register. Nineteen, for instance, is two groups of eight and three left over.
        for (size_t count : {1, 3, 4, 5, 8, 9, 11, 19}) {
            SCOPED_TRACE(testing::Message() << vdsp::laneSetName(set) << " lanes, " << count << " members");
            checkLanesAgainstProcess<M>(count);
        }
    }
}

// Block after block through the lanes as a pull runs them, a sustain under a held gate and an
// idle envelope under a closed one leave the outputs as the block before wrote them. They must be
// what a twin writes that runs every block through the lanes too but with one cycle id (so that
// it never finds a block left from before): through attack, sustain, a new sustain level, Mute
// and Bypass with and without fades, a retrigger, release, silence and a new layout.
template <class M>
void checkBlocksLeftAsTheyWere() {
    Bench bench;
    constexpr bool parameters = std::is_base_of_v<ADSREnvelope, M>;
    // The parameter forms need their short times set here; the basic forms get theirs with every
    // block in evaluate.
    auto made = [&] {
        if constexpr (parameters)
            return quick<M>(bench);
        else
            return bench.make<M>();
    };
    auto m = made();
    auto twin = made();
    const uint32_t timeInputs = parameters ? 0 : static_cast<uint32_t>(m->inputs().size() - 2);
    // A hold input pushes sustain from index 2 to 3.
    const uint32_t sustainInput = timeInputs == 5 ? 3 : 2;
    double sustain = 75.0;
    int64_t cycle = 0;
    int block = 0;
    // Feeds one block of equal signals to both modules, computes it, and compares outputs and
    // level. A retrigger position of 64 lies outside the block and means no pulse.
    auto evaluate = [&](double gate, size_t retriggerAt, const char* what) {
        std::vector<double> retrigger(64, 0.0);
        if (retriggerAt < 64) retrigger[retriggerAt] = 1.0;
        for (auto* x : {m.get(), twin.get()}) {
            for (uint32_t t = 0; t < timeInputs; ++t) x->feed(t, constant(t == sustainInput ? sustain : 0.2));
            if constexpr (parameters) change(*x, x->idSustain(), sustain);
            x->feed(timeInputs, constant(64, gate));
            x->feed(timeInputs + 1, retrigger);
        }
        // The ids for this module advance by one block length per call, while its twin gets 0 each
        // time.
        m->finishInLanes(cycle);
        twin->finishInLanes(0);
        cycle += 64;
        for (uint32_t o = 0; o < 2; ++o)
            ASSERT_EQ(std::memcmp(m->outBlock(o), twin->outBlock(o), 64 * sizeof(double)), 0)
                << what << ", block " << block << ", output " << o;
        ASSERT_TRUE(sameBits(m->machine().value, twin->machine().value)) << what << ", block " << block;
        ++block;
    };
    constexpr size_t none = 64;
    for (int k = 0; k < 6; ++k) evaluate(1.0, none, "attack into sustain");
    sustain = 40.0;
    for (int k = 0; k < 3; ++k) evaluate(1.0, none, "a new sustain level");
    for (const uint32_t other : {Dorvel::modeMute, Dorvel::modeBypass})
        for (const bool fades : {false, true}) {
            for (auto* x : {m.get(), twin.get()}) {
                change(*x, Dorvel::idUseFades, fades ? 1.0 : 0.0);
                // Each mode is kept for several blocks, and so is the return to processing, so
                // that the comparison covers the switch itself as well as the settled blocks after
                // it.
                x->setMode(other, false);
            }
            for (int k = 0; k < 3; ++k) evaluate(1.0, none, "in Mute or Bypass");
            for (auto* x : {m.get(), twin.get()}) x->setMode(Dorvel::modeProcessing, false);
            for (int k = 0; k < 4; ++k) evaluate(1.0, none, "back");
        }
    evaluate(1.0, 9, "a retrigger");
    for (int k = 0; k < 4; ++k) evaluate(1.0, none, "sustained again");
    // Eight blocks are 512 samples, enough for a 10 ms release of 441 samples to finish.
    for (int k = 0; k < 8; ++k) evaluate(0.0, none, "released into silence");
    // The silent blocks that follow are meaningful only if the envelope has really become idle.
    ASSERT_EQ(m->machine().stage, audio::ADSRMachine::idle);
    for (int k = 0; k < 3; ++k) evaluate(0.0, none, "silent");
    for (int k = 0; k < 6; ++k) evaluate(1.0, none, "a note again");
    // New blocks for a new layout start out zero; the next block fills them.
    for (auto* x : {m.get(), twin.get()}) ASSERT_TRUE(x->createChannels());
    // The gate stays held across the change, so the stage alone gives no hint that the output
    // blocks are new and must be written again.
    for (int k = 0; k < 2; ++k) evaluate(1.0, none, "after the ports were made again");
}

TEST(ADSRLanesTest, SteadyBlocksLeftAsTheyWereAreWhatTheLanesWrite) {
    {
        // Each form has its own braces so that its trace label ends before the next begins.
        SCOPED_TRACE("ADSR");
        checkBlocksLeftAsTheyWere<ADSREnvelope>();
    }
    {
        SCOPED_TRACE("AHDSR");
        checkBlocksLeftAsTheyWere<AHDSREnvelope>();
    }
    {
        SCOPED_TRACE("Basic ADSR");
        checkBlocksLeftAsTheyWere<BasicADSREnvelope>();
    }
    {
        SCOPED_TRACE("Basic AHDSR");
        checkBlocksLeftAsTheyWere<BasicAHDSREnvelope>();
    }
}

TEST(ADSRLanesTest, EveryFormsKernelMatchesItsProcessToTheBit) {
    {
        SCOPED_TRACE("ADSR");
        checkEveryWidth<ADSREnvelope>();
    }
    {
        SCOPED_TRACE("AHDSR");
        checkEveryWidth<AHDSREnvelope>();
    }
    {
        SCOPED_TRACE("Basic ADSR");
        checkEveryWidth<BasicADSREnvelope>();
    }
    {
        SCOPED_TRACE("Basic AHDSR");
        checkEveryWidth<BasicAHDSREnvelope>();
    }
}

}  // namespace
}  // namespace quorel
