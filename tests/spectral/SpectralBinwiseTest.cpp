// The bin-wise modules against the numbers of their rules: breeders, gates, frequency
// inversion, logic gates, scalers, variables, shifters and stretchers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "core/Parameter.h"
#include "base/SharedRandom.h"
#include "modules/spectral/FrequencyInversion.h"
#include "modules/spectral/SpectralBreeder.h"
#include "modules/spectral/SpectralGate.h"
#include "modules/spectral/SpectralLogicGate.h"
#include "modules/spectral/SpectralScaler.h"
#include "modules/spectral/SpectralShifter.h"
#include "modules/spectral/SpectralStretcher.h"
#include "modules/spectral/SpectralVariable.h"
#include "tests/spectral/SpectralHarness.h"

namespace quorel {
namespace {

using test::harness::change;
using test::spectral::Bench;
using test::spectral::Frame;
using test::spectral::Open;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// 0, 1, 2, ... times step: every bin tells where it came from.
Frame ramp(uint32_t bins, float step = 1.0f) {
    Frame f(bins);
    for (uint32_t k = 0; k < bins; ++k) f[k] = step * static_cast<float>(k);
    return f;
}

Frame head(const Frame& frame, size_t n) { return Frame(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(n)); }

// Sets a parameter's value as a damaged layout could, then tells the module.
void force(Dorvel& module, int32_t id, double v) {
    Parameter* parameter = module.getParameter(id);
    // setValue() is called directly here, and parameterChanged() then makes the module read the
    // value, so the limits tested are those the module applies itself.
    parameter->setValue(v);
    module.parameterChanged(id, parameter);
}

// ---- Breeders ------------------------------------------------------------------------------

TEST(SpectralBreederTest, AFixedRatioMixesTheInputs) {
    Bench bench(44100, 512, 512, 2);
    auto breeder = bench.make<MagnitudeBreeder>();
    breeder->feedMagnitudes(0, Frame(256, 8.0f));
    breeder->feedMagnitudes(1, Frame(256, 4.0f));
    // The output is ratio * input 1 + (1 - ratio) * input 2, so 0.25 gives 2 + 3 = 5. Ratios and
    // inputs are exact in binary, which is why the test can ask for equality.
    for (auto [ratio, expected] : {std::pair{1.0, 8.0f}, std::pair{0.0, 4.0f}, std::pair{0.25, 5.0f}, std::pair{0.5, 6.0f}}) {
        change(*breeder, SpectralBreeder::idBreedRatio, ratio);
        breeder->process();
        EXPECT_EQ(breeder->magnitudesOut(0, 1)[17], expected) << ratio;
    }
    // Input 2 unconnected: the ratio times input 1.
    auto lone = bench.make<FrequencyBreeder>();
    // An input without a cable counts as zeros, and the default ratio is 0.5: 440 * 0.5 = 220.
    lone->feedFrequencies(0, Frame(256, 440.0f));
    lone->process();
    EXPECT_EQ(lone->frequenciesOut(0, 0)[3], 220.0f);
}

TEST(SpectralBreederTest, CrazyGeneticsDrawsAWeightPerBinBetweenTheInputs) {
    seedSharedRandom(1234);
    Bench bench(44100, 1024, 1024, 4);
    for (bool magnitudes : {true, false}) {
        std::unique_ptr<Dorvel> owner;
        SpectralBreeder* breeder = nullptr;
        Frame out1, out2;
        // The branch on magnitudes is an ordinary if, so both arms are compiled for either module
        // and both feed methods must exist on the test wrapper. The frames come by value and can
        // be passed again for the next block.
        auto runBoth = [&](auto& module, Frame x, Frame y) {
            if (magnitudes) {
                module.feedMagnitudes(0, x);
                module.feedMagnitudes(1, y);
            } else {
                module.feedFrequencies(0, x);
                module.feedFrequencies(1, y);
            }
            module.process();
        };
        Frame x = ramp(512, 0.5f);
        Frame y(512, 100.0f);
        if (magnitudes) {
            auto m = bench.make<MagnitudeBreeder>();
            change(*m, SpectralBreeder::idCrazyGenetics, 1.0);
            runBoth(*m, x, y);
            out1 = m->magnitudesOut(0, 3);
            runBoth(*m, x, y);
            out2 = m->magnitudesOut(0, 3);
            // With both inputs equal, w * 100 + (1 - w) * 100 is 100 for any weight; the tolerance
            // covers float rounding alone.
            runBoth(*m, y, y);
            for (float v : m->magnitudesOut(0, 0)) EXPECT_NEAR(v, 100.0f, 1e-4f);
            change(*m, SpectralBreeder::idCrazyGenetics, 0.0);
            runBoth(*m, x, y);
            EXPECT_EQ(m->magnitudesOut(0, 0)[10], 0.5f * 100.0f + 0.5f * 5.0f) << "the fixed ratio is back";
            breeder = m.get();
            owner = std::move(m);
        } else {
            auto f = bench.make<FrequencyBreeder>();
            change(*f, SpectralBreeder::idCrazyGenetics, 1.0);
            runBoth(*f, x, y);
            out1 = f->frequenciesOut(0, 3);
            runBoth(*f, x, y);
            out2 = f->frequenciesOut(0, 3);
            breeder = f.get();
            owner = std::move(f);
        }
        ASSERT_NE(breeder, nullptr);
        for (uint32_t k = 0; k < 512; ++k) {
            // The ramp reaches 100 at bin 200 and passes it from there on, so which input is the
            // lower one changes along the frame and the limits have to be taken per bin.
            const float lo = std::min(x[k], y[k]) - 1e-4f;
            const float hi = std::max(x[k], y[k]) + 1e-4f;
            EXPECT_TRUE(out1[k] >= lo && out1[k] <= hi) << k;
        }
        EXPECT_NE(out1, out2) << "two blocks of the same input differ";
    }
}

// ---- Gates -----------------------------------------------------------------------------------

TEST(SpectralGateTest, TheMagnitudeGateAppliesNewBoundsFromTheNextBlock) {
    Bench bench(44100, 512, 512, 2);
    auto gate = bench.make<MagnitudeGate>();
    const Frame in = {-0.5f, 0.0f, 0.2f, 0.5f, 1.0f, 1.5f, nan};
    gate->feedMagnitudes(0, in);
    // New bounds take effect one block late: this call gates with 0 and 0 and the next one with
    // the defaults, which the expected values show to be 0 and 1, both inclusive.
    gate->process();
    const Frame first = gate->magnitudesOut(0, 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(first[k], 0.0f) << "the first block gates with 0 and 0";
    // No comparison with NaN is true, so a gate that zeroes what lies below or above its bounds
    // lets it through.
    EXPECT_TRUE(std::isnan(first[6]));
    gate->process();
    Frame second = gate->magnitudesOut(0, 1);
    EXPECT_EQ(Frame(second.begin(), second.begin() + 6), (Frame{0.0f, 0.0f, 0.2f, 0.5f, 1.0f, 0.0f}));

    // Bound 1 is now above bound 2. The gate takes the two in either order, so 0.2 and 0.5 pass,
    // both being inclusive limits, and 1.0 is removed.
    change(*gate, SpectralGate::idBound1, 0.5);
    change(*gate, SpectralGate::idBound2, 0.2);
    gate->process();
    EXPECT_EQ(gate->magnitudesOut(0, 0)[4], 1.0f) << "still the old bounds";
    gate->process();
    second = gate->magnitudesOut(0, 0);
    EXPECT_EQ(Frame(second.begin(), second.begin() + 6), (Frame{0.0f, 0.0f, 0.2f, 0.5f, 0.0f, 0.0f}));
}

TEST(SpectralGateTest, TheFrequencyGateFollowsTheNyquistFrequencyAndRampsNewBounds) {
    Bench bench(44100, 512, 512, 2);
    auto gate = bench.make<FrequencyGate>();
    Parameter* first = gate->getParameter(SpectralGate::idBound1);
    Parameter* second = gate->getParameter(SpectralGate::idBound2);
    EXPECT_EQ(first->getHardMax(), 22050.0);
    EXPECT_EQ(second->getHardMax(), 22050.0);
    EXPECT_EQ(second->getDefaultText(), "22050.000000");

    gate->feedFrequencies(0, Frame(256, 5000.0f));
    change(*gate, SpectralGate::idBound2, 22050.0);
    gate->process();  // ramps from 0 and 0 to 0 and 22050
    gate->process();
    EXPECT_EQ(gate->frequenciesOut(0, 0), Frame(256, 5000.0f));
    // The change is spread over the bins of one frame, so a single frame is gated with 256
    // different upper bounds, each 21050 / 256 = 82.2 Hz below the last.
    change(*gate, SpectralGate::idBound2, 1000.0);
    gate->process();
    const Frame ramped = gate->frequenciesOut(0, 0);
    // Bin k is gated at 22050 - k (22050 - 1000) / 256: 5000 passes below bin 205.
    for (uint32_t k = 0; k < 256; ++k) {
        // At bin 207 the bound is 5029 Hz and 5000 still passes; at bin 208 it is 4947 Hz and the
        // bin is zeroed. Bounds within 1 Hz of the value are not judged, as float rounding could
        // decide them.
        const double upper = 22050.0 - k * (21050.0 / 256.0);
        if (upper > 5001.0) {
            EXPECT_EQ(ramped[k], 5000.0f) << k;
        } else if (upper < 4999.0) {
            EXPECT_EQ(ramped[k], 0.0f) << k;
        }
    }
    gate->process();
    EXPECT_EQ(gate->frequenciesOut(0, 0), Frame(256, 0.0f));

    // A higher rate raises both maxima; "Bound 2" keeps its value.
    bench.change({gate.get()}, 96000, 512, 512, 2);
    EXPECT_EQ(first->getHardMax(), 48000.0);
    EXPECT_EQ(test::harness::valueOf(*gate, SpectralGate::idBound2), 1000.0);
    // A lower rate lowers "Bound 2" to the new Nyquist frequency.
    change(*gate, SpectralGate::idBound2, 30000.0);
    // 30000 was allowed at 96000 Hz, where the limit is 48000, but lies above 44100 / 2 and is
    // pulled down to 22050.
    bench.change({gate.get()}, 44100, 512, 512, 2);
    EXPECT_EQ(test::harness::valueOf(*gate, SpectralGate::idBound2), 22050.0);
}

TEST(SpectralGateTest, BoundsFromOutsideTheRangeAreHeldInside) {
    Bench bench(44100, 512, 512, 2);
    auto gate = bench.make<MagnitudeGate>();
    force(*gate, SpectralGate::idBound1, -5.0);
    force(*gate, SpectralGate::idBound2, std::nan(""));
    gate->feedMagnitudes(0, Frame{0.0f, 0.5f});
    gate->process();
    // The second call is the one that matters: the first gates with 0 and 0 whatever the
    // parameters hold.
    gate->process();
    const Frame out = gate->magnitudesOut(0, 0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f) << "no number is the bound 0";
}

// ---- Frequency inversion --------------------------------------------------------------------

TEST(FrequencyInversionTest, EachFrameIsReflectedAboutItsOwnPeak) {
    Bench bench(44100, 256, 512, 4);  // two frames per block
    auto inversion = bench.make<FrequencyInversion>();
    EXPECT_EQ(inversion->getUIKind(), Dorvel::uiNone);
    EXPECT_EQ(inversion->getFlags(), 76u);
    Frame peaks(256, 0.0f);
    peaks[3] = 100.0f;
    peaks[9] = 200.0f;
    peaks[40] = 1000.0f;
    // With no positive bin the peak stays at 0, so -5 becomes 0 - (-5) = 5 and -7 becomes 7; a
    // true maximum of -5 would give 0 and 2 instead. It also shows that the 1000 of the first
    // frame is not carried into the second.
    Frame negative(256, -5.0f);
    negative[2] = -7.0f;
    inversion->feedFrequencyFrames(0, {peaks, negative});
    inversion->process();
    const Frame a = inversion->frequenciesOut(0, 0);
    // Each output is the peak minus the input: 1000 - 100 = 900, the peak itself falls to 0, and
    // empty bins land on the peak.
    EXPECT_EQ(a[3], 900.0f);
    EXPECT_EQ(a[9], 800.0f);
    EXPECT_EQ(a[40], 0.0f);
    EXPECT_EQ(a[0], 1000.0f);
    EXPECT_EQ(a[255], 1000.0f);
    const Frame b = inversion->frequenciesOut(0, 1);
    EXPECT_EQ(b[0], 5.0f);
    EXPECT_EQ(b[2], 7.0f);
    inversion->feedFrequencies(0, Frame(256, 0.0f));
    inversion->process();
    EXPECT_EQ(inversion->frequenciesOut(0, 1), Frame(256, 0.0f));
}

// ---- Logic gates ----------------------------------------------------------------------------

TEST(SpectralLogicGateTest, TheTwelveTests) {
    // L, R, then whether each operator 0..11 holds.
    struct Case {
        float l, r;
        bool holds[12];
    };
    // Operators 0 to 5 compare the values (<, <=, >, >=, ==, !=), and 6 to 11 are AND, OR, XOR,
    // NAND, NOR and XNOR. A value counts as true when it is not 0, so -1 is true. XOR and XNOR
    // compare the values themselves: 0.5 with 0.7 gives XOR true although both are nonzero.
    const Case cases[] = {
        {0.0f, 0.0f, {false, true, false, true, true, false, false, false, false, true, true, true}},
        {0.5f, 0.7f, {true, true, false, false, false, true, true, true, true, false, false, false}},
        {2.0f, 2.0f, {false, true, false, true, true, false, true, true, false, false, false, true}},
        {-1.0f, 3.0f, {true, true, false, false, false, true, true, true, true, false, false, false}},
        {0.0f, 3.0f, {true, true, false, false, false, true, false, true, true, true, false, false}},
    };
    for (const Case& c : cases)
        for (int32_t op = 0; op < 12; ++op)
            EXPECT_EQ(SpectralLogicGate::holds(op, c.l, c.r), c.holds[op]) << c.l << " " << c.r << " op " << op;
}

TEST(SpectralLogicGateTest, TheChosenSideGivesBothHalvesOfTheBin) {
    Bench bench(44100, 512, 512, 2);
    auto gate = bench.make<MagnitudeLogicGate>();
    const std::vector<ChannelInfo>& inputs = gate->getPorts(portInput);
    ASSERT_EQ(inputs.size(), 6u);
    EXPECT_EQ(inputs[0].name, "Value for True Input");
    EXPECT_EQ(inputs[2].name, "Left-Side Argument Input");
    EXPECT_EQ(gate->getPorts(portOutput)[1].name, "Result Output");

    // Feed indices count the inputs of one kind, not the ports: here magnitudes 0 and 1 are the
    // two arguments and 3 is the value for false, while frequency 1 is the value for false.
    Frame left = {0.1f, 0.9f, 0.5f};
    Frame right = {0.5f, 0.5f, 0.5f};
    gate->feedMagnitudes(0, left);
    gate->feedMagnitudes(1, right);
    gate->feedFrequencies(1, Frame(256, 220.0f));  // false side only
    gate->feedMagnitudes(3, Frame(256, 0.25f));
    gate->process();  // "Less than"
    // Only 0.1 < 0.5 holds, so bin 0 takes the true side, which has no cable and gives 0. 0.9 <
    // 0.5 fails, and so does 0.5 < 0.5, since the comparison is strict; those bins take 220 and
    // 0.25.
    EXPECT_EQ(head(gate->frequenciesOut(0, 0), 3),
              (Frame{0.0f, 220.0f, 220.0f}));
    EXPECT_EQ(head(gate->magnitudesOut(0, 1), 3),
              (Frame{0.0f, 0.25f, 0.25f}));

    auto frequencyTwin = bench.make<FrequencyLogicGate>();
    EXPECT_EQ(frequencyTwin->getPorts(portInput)[0].name, "Left-Side Argument Input");
    EXPECT_EQ(frequencyTwin->getPorts(portInput)[4].name, "Value for True Input");
    force(*frequencyTwin, SpectralLogicGate::idOperator, 99.0);  // held at "XNOR"
    frequencyTwin->process();  // nothing connected: 0 with 0 holds, but both sides are 0
    EXPECT_EQ(frequencyTwin->frequenciesOut(0, 0), Frame(256, 0.0f));
}

// ---- Scalers --------------------------------------------------------------------------------

TEST(SpectralScalerTest, TheMagnitudeScalerIsAGain) {
    Bench bench(44100, 512, 512, 2);
    auto scaler = bench.make<MagnitudeScaler>();
    scaler->feedMagnitudes(0, ramp(256, 0.1f));
    for (double s : {0.0, 2.0, 0.5}) {
        change(*scaler, SpectralScaler::idScale, s);
        scaler->process();
        const Frame out = scaler->magnitudesOut(0, 1);
        for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(out[k], static_cast<float>(s) * (0.1f * k)) << s << " " << k;
    }
    force(*scaler, SpectralScaler::idScale, 1e9);
    scaler->process();
    EXPECT_EQ(scaler->magnitudesOut(0, 0)[10], 2.0f * (0.1f * 10)) << "held at 2";
}

TEST(SpectralScalerTest, ThePitchScalerMovesBinsAndHoldsThroughSilentOnes) {
    Bench bench(44100, 512, 512, 2);
    auto scaler = bench.make<FrequencyScaler>();
    const Frame frequencies = ramp(256, 100.0f);
    Frame magnitudes(256, 0.5f);
    for (uint32_t k = 0; k < 256; ++k) magnitudes[k] = 0.5f + 0.001f * k;
    scaler->feedFrequencies(0, frequencies);
    scaler->feedMagnitudes(0, magnitudes);
    auto at = [&](uint32_t j) { return std::pair{scaler->frequenciesOut(0, 0)[j], scaler->magnitudesOut(0, 0)[j]}; };

    scaler->process();  // Scale 1, no zero magnitudes: bin 0 has frequency 0 and holds nothing
    for (uint32_t j = 1; j < 256; ++j) EXPECT_EQ(at(j), (std::pair{frequencies[j], magnitudes[j]})) << j;

    magnitudes[5] = 0.0f;
    scaler->feedMagnitudes(0, magnitudes);
    scaler->process();
    EXPECT_EQ(at(5), at(4)) << "a silent source repeats the bin below";

    change(*scaler, SpectralScaler::idScale, 2.0);
    scaler->process();
    // Output j takes source j / 2, rounded down, so outputs 200 and 201 both carry bin 100 at 2 *
    // 10000 Hz. The loop starts at 6 because bin 5 was silenced above, and outputs 10 and 11
    // therefore hold an earlier bin.
    for (uint32_t k = 6; k < 128; ++k) {
        EXPECT_EQ(at(2 * k), (std::pair{2.0f * frequencies[k], magnitudes[k]})) << k;
        EXPECT_EQ(at(2 * k + 1), at(2 * k)) << k;
    }

    change(*scaler, SpectralScaler::idScale, 0.5);
    scaler->process();
    for (uint32_t j = 3; j < 128; ++j) EXPECT_EQ(at(j), (std::pair{0.5f * frequencies[2 * j], magnitudes[2 * j]})) << j;
    for (uint32_t j = 128; j < 256; ++j) EXPECT_EQ(at(j), (std::pair{0.0f, 0.0f})) << j;

    change(*scaler, SpectralScaler::idScale, 0.0);
    scaler->process();
    EXPECT_EQ(at(0), (std::pair{0.0f, magnitudes[0]}));
    for (uint32_t j = 1; j < 256; ++j) EXPECT_EQ(at(j), (std::pair{0.0f, 0.0f})) << j;

    // Frequencies unconnected: each valid source repeats bin 0.
    auto deaf = bench.make<FrequencyScaler>();
    deaf->feedMagnitudes(0, magnitudes);
    deaf->process();
    // Unconnected frequencies are 0, and a source with frequency 0 counts as silent, so the hold
    // runs from bin 0 up through the whole frame.
    for (uint32_t j = 0; j < 256; ++j) EXPECT_EQ(deaf->magnitudesOut(0, 0)[j], magnitudes[0]) << j;
}

// ---- Variables ------------------------------------------------------------------------------

TEST(SpectralVariableTest, EveryBinOfEveryFrameCarriesTheValue) {
    Bench bench(44100, 256, 512, 8);  // four frames per block
    auto variable = bench.make<MagnitudeVariable>();
    Parameter* value = variable->getParameter(SpectralVariable::idValue);
    EXPECT_EQ(value->getUserMax(), 1.0);
    variable->process();
    EXPECT_EQ(variable->magnitudesOut(0, 3), Frame(256, 0.0f));
    change(*variable, SpectralVariable::idValue, 0.1);
    variable->process();
    for (uint32_t f = 0; f < 4; ++f) EXPECT_EQ(variable->magnitudesOut(0, f), Frame(256, 0.1f)) << f;

    auto frequency = bench.make<FrequencyVariable>();
    EXPECT_EQ(frequency->getParameter(SpectralVariable::idValue)->getUserMax(), 10000.0);
    change(*frequency, SpectralVariable::idValue, 440.0);
    frequency->process();
    EXPECT_EQ(frequency->frequenciesOut(0, 2), Frame(256, 440.0f));
    // A cleared output (mute, new buffers) is filled again by the next block.
    frequency->clearChannels(true, 5);
    frequency->process();
    EXPECT_EQ(frequency->frequenciesOut(0, 0), Frame(256, 440.0f));
}

// ---- Shifters -------------------------------------------------------------------------------

TEST(SpectralShifterTest, HorizontalShiftsRotateTheBins) {
    struct Case {
        double shift;
        int32_t offset;
    };
    // The offset is the shift times 256 bins, cut toward zero: -0.01 gives -2.56 and so -2. A
    // shift of 1 or -1 is a full turn and leaves the frame as it was.
    for (const Case& c : {Case{0.5, 128}, Case{-0.01, -2}, Case{1.0, 0}, Case{-1.0, 0}, Case{0.0, 0}}) {
        SCOPED_TRACE(c.shift);
        Bench bench(44100, 512, 512, 2);
        auto shifter = bench.make<MagnitudeShifter>();
        change(*shifter, SpectralShifter::idHorizontalShift, c.shift);
        // The step keeps the ramp below 1, because the magnitude shifter limits its output to 0 to
        // 1 and would flatten larger values.
        const Frame in = ramp(256, 1.0f / 256);
        shifter->feedMagnitudes(0, in);
        shifter->process();
        const Frame out = shifter->magnitudesOut(0, 0);
        // Adding 256 keeps the index from going negative, as % keeps the sign in C++: offset -2
        // sends bin 0 to 254.
        for (int32_t k = 0; k < 256; ++k) ASSERT_EQ(out[(k + c.offset + 256) % 256], in[k]) << k;
    }
}

TEST(SpectralShifterTest, VerticalShiftsAddAnOffsetAndTheResultIsLimited) {
    Bench bench(44100, 512, 512, 2);
    auto magnitudes = bench.make<MagnitudeShifter>();
    magnitudes->feedMagnitudes(0, Frame{0.5f, 0.9f, 1.5f, -0.2f, nan});
    magnitudes->process();
    EXPECT_EQ(head(magnitudes->magnitudesOut(0, 0), 5),
              (Frame{0.5f, 0.9f, 1.0f, 0.0f, 0.0f}));
    change(*magnitudes, SpectralShifter::idVerticalShift, 0.25);
    magnitudes->process();
    EXPECT_EQ(head(magnitudes->magnitudesOut(0, 0), 2),
              (Frame{0.75f, 1.0f}));
    change(*magnitudes, SpectralShifter::idVerticalShift, -1.0);
    magnitudes->process();
    EXPECT_EQ(magnitudes->magnitudesOut(0, 0)[1], 0.0f);

    auto frequencies = bench.make<FrequencyShifter>();
    change(*frequencies, SpectralShifter::idVerticalShift, 1.0);
    // For frequencies a vertical shift of 1 is one bin width, 44100 / 512 Hz. 22000 then passes
    // 22050 and is held there, and with -1 the 50 Hz bin would be negative and is held at 0.
    EXPECT_EQ(frequencies->getVerticalOffset(), 86.1328125f);
    frequencies->feedFrequencies(0, Frame{100.0f, 22000.0f, 50.0f});
    frequencies->process();
    EXPECT_EQ(head(frequencies->frequenciesOut(0, 0), 3),
              (Frame{186.1328125f, 22050.0f, 136.1328125f}));
    change(*frequencies, SpectralShifter::idVerticalShift, -1.0);
    frequencies->process();
    EXPECT_EQ(frequencies->frequenciesOut(0, 0)[2], 0.0f);

    // A new FFT size re-derives both offsets.
    change(*frequencies, SpectralShifter::idHorizontalShift, 0.5);
    bench.change({frequencies.get()}, 44100, 512, 1024, 2);
    // Half of the 512 bins is 256, and the bin width is now 44100 / 1024 = 43.07 Hz; the vertical
    // shift is still -1.
    EXPECT_EQ(frequencies->getBinOffset(), 256.0f);
    EXPECT_EQ(frequencies->getVerticalOffset(), static_cast<float>(-44100.0 / 1024));
}

// ---- Stretchers -----------------------------------------------------------------------------

TEST(SpectralStretcherTest, AnchorsAndSegments) {
    struct Case {
        double stretch;
        int32_t segments, width;
    };
    // Segments are the stretch times 256 cut to a whole number, at least 1, and the width is 256
    // divided by that, cut again: 0.3 gives 76.8, so 76, and 256 / 76 = 3.37, so 3.
    for (const Case& c : {Case{1.0, 256, 1}, Case{0.5, 128, 2}, Case{0.0, 1, 256}, Case{0.3, 76, 3}, Case{0.6, 153, 1}}) {
        Bench bench(44100, 512, 512, 2);
        auto stretcher = bench.make<MagnitudeStretcher>();
        change(*stretcher, SpectralStretcher::idStretch, c.stretch);
        EXPECT_EQ(stretcher->getSegments(), c.segments) << c.stretch;
        EXPECT_EQ(stretcher->getWidth(), c.width) << c.stretch;
    }
    Bench bench(44100, 512, 512, 2);
    Frame in(256);
    // A curve, not a straight line: on a line, interpolated bins would equal copied ones and the
    // test could not tell them apart.
    for (uint32_t k = 0; k < 256; ++k) in[k] = static_cast<float>(k * k) / 256.0f;
    auto magnitudes = bench.make<MagnitudeStretcher>();
    auto frequencies = bench.make<FrequencyStretcher>();
    magnitudes->feedMagnitudes(0, in);
    frequencies->feedFrequencies(0, in);
    auto both = [&](double stretch) {
        change(*magnitudes, SpectralStretcher::idStretch, stretch);
        change(*frequencies, SpectralStretcher::idStretch, stretch);
        magnitudes->process();
        frequencies->process();
        return std::pair{magnitudes->magnitudesOut(0, 0), frequencies->frequenciesOut(0, 0)};
    };

    auto [m1, f1] = both(1.0);
    EXPECT_EQ(m1, in);
    EXPECT_EQ(f1, in);

    auto [mHalf, fHalf] = both(0.5);
    // Even bins are anchors and are copied; odd ones lie halfway to the next anchor. For j = 3,
    // bin 7 is halfway between 36 / 256 and 64 / 256, which is 0.1953125, while the input holds 49
    // / 256.
    for (uint32_t j = 0; j < 127; ++j) {
        EXPECT_EQ(mHalf[2 * j], in[2 * j]) << j;
        EXPECT_EQ(mHalf[2 * j + 1], in[2 * j] + (in[2 * j + 2] - in[2 * j]) * 0.5f) << j;
    }
    // The last segment has no anchor at bin 256 and aims at bin 255 instead, so bin 255 itself is
    // halfway between 254 and 255.
    EXPECT_EQ(mHalf[255], in[254] + (in[255] - in[254]) * 0.5f);
    EXPECT_EQ(fHalf, mHalf);

    auto [mZero, fZero] = both(0.0);
    // One segment spans the frame. t / 256 never reaches 1, so the last bin ends at about 253.01,
    // just short of the input's 254.00.
    for (uint32_t t = 0; t < 256; ++t) EXPECT_FLOAT_EQ(mZero[t], in[0] + (in[255] - in[0]) * t / 256.0f) << t;

    // 0.6: W = 1 copies bins 0 to 152; the top bins are zero, never stale. The frequency twin
    // writes every bin.
    for (const float* const* frames : {magnitudes->magnitudeOutputs(0), frequencies->frequencyOutputs(0)})
        std::fill(const_cast<float*>(frames[0]), const_cast<float*>(frames[0]) + 256, -1.0f);
    // Both outputs were filled with -1, which cannot arise from this input of values from 0 up, so
    // a bin the module fails to write stays visible.
    auto [mSixth, fSixth] = both(0.6);
    for (uint32_t k = 0; k < 153; ++k) EXPECT_EQ(mSixth[k], in[k]) << k;
    for (uint32_t k = 153; k < 256; ++k) EXPECT_EQ(mSixth[k], 0.0f) << k;
    for (uint32_t k = 0; k < 256; ++k) EXPECT_GE(fSixth[k], 0.0f) << k;

    // 0.3: segment e of the frequency twin starts at trunc(3.368 e) on its anchor.
    change(*frequencies, SpectralStretcher::idStretch, 0.3);
    frequencies->process();
    const Frame f3 = frequencies->frequenciesOut(0, 0);
    // The width is kept as a float, 3.368, and cut only after the multiplication, so the starts
    // run 0, 3, 6, 10 and the segments are 3 or 4 bins long.
    const float w = 256.0f / 76.0f;
    for (int e = 0; e < 76; ++e) {
        const int lo = static_cast<int>(static_cast<float>(e) * w);
        EXPECT_EQ(f3[lo], in[lo]) << e;
    }

    // A new FFT size recomputes the segments.
    change(*magnitudes, SpectralStretcher::idStretch, 0.5);
    bench.change({magnitudes.get()}, 44100, 512, 1024, 2);
    EXPECT_EQ(magnitudes->getSegments(), 256);
}

}  // namespace
}  // namespace quorel
