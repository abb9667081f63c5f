/*
 * Checks a second-order filter at three levels: the pure coefficient design, a single module run
 * block by block or sample by sample, and a lane kernel that runs many modules in one call. Most
 * expectations are built from the design function itself, which is first pinned to a table of
 * numbers and to gains at known frequencies. Modules are made by a bench, given their type and
 * cables, fed on ports 0 to 3 (signal, frequency, bandwidth, gain) and then processed. History and
 * coefficients persist from one block to the next, so the order of feeds, edits and process calls
 * matters within a test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/audio/BiquadFilter.h"
#include "platform/vdsp/LaneSet.h"
#include "tests/modules/audio/FilterHarness.h"

namespace quorel {
namespace {

using namespace test::filters;

constexpr double rate = 44100.0;
// The design takes the sample period, while the response helpers take the rate, so the two
// constants have to stay reciprocal.
constexpr double period = 1.0 / 44100.0;

// Linear gain, not decibels. Only five coefficients are passed on, so the leading feedback
// coefficient counts as 1.
double gainOf(const Filter::Coefficients& k, double frequency) {
    return magnitude(k.b0, k.b1, k.b2, k.a1, k.a2, frequency, rate);
}

TEST(BiquadFilterTest, CoefficientsFollowTheDesignTable) {
    struct Row {
        int32_t type;
        double b0, b1, b2, a1, a2;
    };
    // 1000 Hz, one octave, 6 dB at 44.1 kHz.
    const Row rows[] = {
        {0, 0.0048232691452658513, 0.0096465382905317025, 0.0048232691452658513, -1.884780424733663, 0.90407350131472641},
        {1, 0.9472134815120975, -1.894426963024195, 0.9472134815120975, -1.884780424733663, 0.9040735013147264},
        {2, 0.04796324934263685, 0.0, -0.04796324934263685, -1.884780424733663, 0.9040735013147264},
        {3, 0.9520367506573633, -1.884780424733663, 0.9520367506573633, -1.884780424733663, 0.9040735013147264},
        {4, 1.0342746247401366, -1.911557268857514, 0.89684981506906414, -1.911557268857514, 0.93112443980920079},
        {5, 1.0354764148908644, -1.8241491035121371, 0.81510401797129217, -1.8307412457681329, 0.84398829060616087},
        {6, 1.9269027148041546, -3.5276602765745557, 1.6262833284319294, -1.7616520060521088, 0.7871777727136366},
        {7, 0.9040735013147264, -1.884780424733663, 1.0, -1.884780424733663, 0.9040735013147264},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const Filter::Coefficients k = Filter::design(row.type, 1000.0, 1.0, 6.0, period);
        EXPECT_NEAR(k.b0, row.b0, 1e-14);
        EXPECT_NEAR(k.b1, row.b1, 1e-14);
        EXPECT_NEAR(k.b2, row.b2, 1e-14);
        EXPECT_NEAR(k.a1, row.a1, 1e-14);
        EXPECT_NEAR(k.a2, row.a2, 1e-14);
    }
}

// Reads each design where its shape is known beforehand, so an error in a formula shows up even if
// the table above were regenerated from it.
TEST(BiquadFilterTest, ResponsesHaveTheirGainsAtTheTellingFrequencies) {
    struct Case {
        int32_t type;
        double frequency;  // where the gain is read
        double gainDb;
    };
    const double f0 = 2000.0, g = 6.0;
    // A gainDb of -300 is a marker for "no output", not a level to be met exactly.
    const Case cases[] = {
        {0, 0.0, 0.0},   {0, rate / 2, -300},  // low pass: unity at DC, nothing at Nyquist
        {1, 0.0, -300},  {1, rate / 2, 0.0},
        {2, f0, 0.0},    {2, 0.0, -300},       // band pass: 0 dB peak at the centre
        {3, f0, -300},   {3, 0.0, 0.0},
        {4, f0, g},      {4, 0.0, 0.0},        // peaking band: the gain at the centre
        {5, 0.0, g},     {5, rate / 2, 0.0},   // low shelf
        {6, 0.0, 0.0},   {6, rate / 2, g},     // high shelf
        {7, 100.0, 0.0}, {7, f0, 0.0},  {7, 15000.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.frequency);
        const double h = gainOf(Filter::design(c.type, f0, 1.0, g, period), c.frequency);
        // A true zero has no finite decibel value and rounding leaves an erratic tiny residue, so
        // these cases are compared as linear gain, within 1e-9 of nothing.
        if (c.gainDb <= -300)
            EXPECT_NEAR(h, 0.0, 1e-9);
        else
            EXPECT_NEAR(20.0 * std::log10(h), c.gainDb, 1e-9);
    }
}

// Lets a test say in which mode the pull last ran the module, read the kernel it declares and
// cable its output back to its input.
class ModeProbe : public Filter {
public:
    // The tests call process() themselves, so the mode of the last block has to be set by hand.
    // Returning to processing clears the history when this says the last block was bypassed.
    void markProcessedIn(uint32_t m) { effectiveMode = static_cast<int32_t>(m); }
    LaneKernel kernel() const { return laneKernel; }
    // Input 0 then reads the very samples that process() writes, so each block filters the
    // module's previous output, and a sample has to be read before it is overwritten.
    void readOwnOutput() { sampleInputs[0] = m_sampleOut[0]; }
};

// The rig is a fixture member and the modules are locals of the test bodies, so every module is
// destroyed before the rig it came from.
class BiquadModuleTest : public ::testing::Test {
protected:
    Bench rig;
};

TEST_F(BiquadModuleTest, ControlsTakeTheirDefaultsAndClamps) {
    // The first values are what is fed, the used ones what the design should receive. A control
    // without a cable is fed all the same, to show that its value is ignored: the first row feeds
    // 3 octaves and 9 dB, yet expects 1 octave and 0 dB.
    struct Case {
        int32_t type;
        double frequency, bandwidth, gain;
        bool bandwidthCable, gainCable;
        double usedFrequency, usedBandwidth, usedGain;
    };
    // Only lower limits apply: a frequency of 0 or -50 becomes 0.25 Hz and a bandwidth of 0 or -2
    // becomes 0.001, while 30000 Hz passes unchanged although it lies above the Nyquist frequency
    // of 22050 Hz.
    const Case cases[] = {
        {0, 0.0, 3.0, 9.0, false, false, 0.25, 1.0, 0.0},     // nothing connected: 0.25 Hz, one octave, 0 dB
        {0, -50.0, 0.0, 0.0, true, false, 0.25, 0.001, 0.0},  // zero bandwidth: 0.001 octave
        {2, 800.0, -2.0, 0.0, true, false, 800.0, 0.001, 0.0},
        {2, 800.0, 12.0, 0.0, true, false, 800.0, 12.0, 0.0},  // above the port's 10: used unchanged
        {4, 800.0, 1.0, -12.0, true, true, 800.0, 1.0, -12.0},
        {4, 30000.0, 1.0, 40.0, false, true, 30000.0, 1.0, 40.0},  // no upper clamp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " f " << c.frequency << " bw " << c.bandwidth);
        auto module = rig.make<Filter>();
        edit(*module, Filter::idFilterType, c.type);
        if (c.bandwidthCable) connect(*module, 2);
        if (c.gainCable) connect(*module, 3);
        module->feed(0, {1.0});
        module->feed(1, {c.frequency});
        module->feed(2, {c.bandwidth});
        module->feed(3, {c.gain});
        module->process();
        const Filter::Coefficients expected = Filter::design(c.type, c.usedFrequency, c.usedBandwidth, c.usedGain, period);
        const Filter::Coefficients& got = module->getCoefficients();
        // Exact equality is right here: the expected values come from the same function with the
        // same arguments, so any difference means that other controls were used.
        EXPECT_EQ(got.b0, expected.b0);
        EXPECT_EQ(got.b1, expected.b1);
        EXPECT_EQ(got.a1, expected.a1);
        EXPECT_EQ(got.a2, expected.a2);
    }
}

// A cable made or taken away between blocks counts from the next block on, in both forms.
TEST_F(BiquadModuleTest, ControlCablesCountFromTheBlockAfterTheyChange) {
    auto module = rig.make<Filter>();
    edit(*module, Filter::idFilterType, 4);
    // Fed once for all the block steps below, so a change in the coefficients can only come from
    // the cables.
    module->feed(0, {1.0});
    module->feed(1, {800.0});
    module->feed(2, {2.0});
    module->feed(3, {-12.0});
    struct Step {
        int32_t operation;  // on the bandwidth and gain inputs: 0 connect, 1 disconnect, -1 neither
        double bandwidth, gain;
    };
    // Walks through unconnected, newly connected, still connected and disconnected. The last step
    // leaves the module as it began, so the one-sample pass can repeat the sequence on the same
    // module, starting from defaults again.
    const Step steps[] = {{-1, 1.0, 0.0}, {0, 2.0, -12.0}, {-1, 2.0, -12.0}, {1, 1.0, 0.0}};
    for (const bool oneSample : {false, true}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << (oneSample ? "one sample" : "block") << ", operation " << step.operation);
            if (step.operation >= 0)
                for (uint32_t port : {2u, 3u}) module->channelConnectionOperation(portInput, port, step.operation);
            if (oneSample) {
                // The one-sample form takes its inputs from inValue, so the numbers fed to the
                // blocks are repeated here and both forms share one expectation.
                const double values[] = {1.0, 800.0, 2.0, -12.0};
                for (uint32_t k = 0; k < 4; ++k) module->inValue(k) = values[k];
                module->processDiscrete();
            } else {
                module->process();
            }
            // With the cables off this is the peak design at 1 octave and 0 dB, with them on at 2
            // octaves and -12 dB.
            const Filter::Coefficients expected = Filter::design(4, 800.0, step.bandwidth, step.gain, period);
            EXPECT_EQ(module->getCoefficients().b0, expected.b0);
            EXPECT_EQ(module->getCoefficients().a2, expected.a2);
        }
    }
}

// At whole multiples of the Nyquist frequency (the top of the port's range) and at gains no
// double can hold, the design has no numbers: the filter keeps running on its last coefficients
// instead of filling its history with NaN.
TEST_F(BiquadModuleTest, ControlsWithoutADesignKeepTheLastCoefficients) {
    struct Case {
        int32_t type;
        double frequency, gain;
    };
    // The frequencies are one and two times Nyquist. A gain of 1e5 dB is an amplitude ratio of
    // 10^5000, far past the largest double of about 1.8e308.
    const Case cases[] = {{0, rate / 2, 0.0}, {2, rate / 2, 0.0}, {7, rate, 0.0}, {5, 1000.0, 1e5}, {6, 1000.0, 1e5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " f " << c.frequency << " G " << c.gain);
        auto module = rig.make<Filter>();
        edit(*module, Filter::idFilterType, c.type);
        connect(*module, 3);
        const std::vector<double> x = sine(192, 440.0, rate);
        // Gives the filter usable coefficients and a filled history first, otherwise there would
        // be nothing to keep when the next controls fail.
        runBlocks(*module, {x, {1000.0}, {1.0}, {3.0}});
        // Held by value: a reference would follow the module through the next run and the
        // comparison would always succeed.
        const Filter::Coefficients before = module->getCoefficients();
        const std::vector<double> y = runBlocks(*module, {x, {c.frequency}, {1.0}, {c.gain}});
        for (double v : y) ASSERT_TRUE(std::isfinite(v));
        // Finite output alone would also come from a filter that fell silent or reset, so the kept
        // coefficient is checked as well.
        EXPECT_EQ(module->getCoefficients().a2, before.a2);
        // Usable controls take over again at the next block.
        runBlocks(*module, {x, {2000.0}, {1.0}, {3.0}});
        // Shows that the fallback is not sticky: one run with usable controls brings in the new
        // design.
        EXPECT_EQ(module->getCoefficients().a1, Filter::design(c.type, 2000.0, 1.0, 3.0, period).a1);
    }
}

// 20 dB is fed without a cable, so 0 dB applies. Numerator and denominator are then the same and
// the output equals the input, apart from rounding in the recursion, which is why a tolerance is
// used.
TEST_F(BiquadModuleTest, UnconnectedGainLeavesPeakAndShelvesTransparent) {
    for (int32_t type : {4, 5, 6}) {
        SCOPED_TRACE(type);
        auto module = rig.make<Filter>();
        edit(*module, Filter::idFilterType, type);
        const std::vector<double> x = sine(256, 1234.0, rate);
        const std::vector<double> y = runBlocks(*module, {x, {1000.0}, {1.0}, {20.0}});
        for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(y[n], x[n], 1e-12) << n;
    }
}

// Recomputes the filter with a plain loop beside the module. The four history values run on across
// sample 64 and only the coefficients switch there, so a module that cleared its history between
// blocks would fail from the second block on.
TEST_F(BiquadModuleTest, BlockFormMatchesTheDifferenceEquationAndOnlyTheFirstControlSampleCounts) {
    auto module = rig.make<Filter>();
    edit(*module, Filter::idFilterType, 0);
    std::vector<double> sweep(128, 3000.0);
    sweep[0] = 500.0;           // block 1 runs at 500 Hz
    sweep[64] = 5000.0;         // block 2 at 5000 Hz; the rest of each block is ignored
    const std::vector<double> x = sine(128, 700.0, rate);
    const std::vector<double> y = runBlocks(*module, {x, sweep});
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const Filter::Coefficients k = Filter::design(0, n < 64 ? 500.0 : 5000.0, 1.0, 0.0, period);
        // The terms stand in this order on purpose: floating-point sums depend on their order, and
        // the comparison below is exact. Rearranging the line could fail the test by a last-bit
        // difference.
        const double expected = k.b1 * x1 + k.b0 * x[n] + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
        x2 = x1; x1 = x[n]; y2 = y1; y1 = expected;
        ASSERT_EQ(y[n], expected) << n;
    }
}

// The controls must be steady, because a block looks only at the first sample of each. The 192
// samples make three blocks of 64, so history carried between blocks is compared too.
TEST_F(BiquadModuleTest, OneSampleFormGivesTheBlockResultForSteadyControls) {
    auto blocks = rig.make<Filter>();
    auto samples = rig.make<Filter>();
    for (auto* module : {blocks.get(), samples.get()}) {
        edit(*module, Filter::idFilterType, 4);
        connect(*module, 2);
        connect(*module, 3);
    }
    const std::vector<double> x = sine(192, 440.0, rate);
    const std::vector<std::vector<double>> inputs = {x, {900.0}, {0.5}, {-9.0}};
    const std::vector<double> a = runBlocks(*blocks, inputs);
    const std::vector<double> b = runSamples(*samples, inputs);
    for (size_t n = 0; n < x.size(); ++n) ASSERT_EQ(a[n], b[n]) << n;
}

// The probe for history is the same throughout: fill it with a block of ones, feed silence and
// read the first output. With a zero input that sample consists of history terms alone, so it is
// exactly 0 after a clear and nonzero otherwise.
TEST_F(BiquadModuleTest, HistoryClearsOnTypeChangeStopAndReturnFromBypassOnly) {
    auto module = rig.make<ModeProbe>();
    runBlocks(*module, {std::vector<double>(64, 1.0), {100.0}});
    const double settled = module->out(0, 64)[63];
    ASSERT_GT(settled, 0.0);

    // The loading pass with a new type adopts it without a clear.
    module->getParameter(Filter::idFilterType)->setValue(2.0);
    // This call adopts the type set just before but keeps the history, unlike the edits below,
    // where a new type clears it.
    module->parameterChanged(-1, nullptr);
    module->feed(0, {0.0});
    module->feed(1, {100.0});
    module->process();
    EXPECT_NE(module->out(0, 1)[0], 0.0);

    struct Step {
        const char* what;
        bool clears;
    };
    for (const Step& step : {Step{"same type", false}, Step{"new type", true}, Step{"stop", true},
                             Step{"bypass and back", true}, Step{"mute without return", false}}) {
        SCOPED_TRACE(step.what);
        // Each step starts from type 0 with a freshly filled history, so whatever the step before
        // cleared or left behind has no effect on it.
        edit(*module, Filter::idFilterType, 0);
        runBlocks(*module, {std::vector<double>(64, 1.0), {100.0}});
        const std::string what = step.what;
        if (what == "same type") edit(*module, Filter::idFilterType, 0);
        if (what == "new type") edit(*module, Filter::idFilterType, 1);
        if (what == "stop") {
            module->stop();
            // Stopping also zeroes the output block itself, not only the history behind it.
            EXPECT_EQ(module->out(0, 64), std::vector<double>(64, 0.0));
        }
        // Entering bypass is not what is tested; the return is. The mark stands between the two
        // mode changes because the module must appear to have run a bypassed block before it goes
        // back to processing.
        if (what == "bypass and back") {
            module->setMode(Dorvel::modeBypass, false);
            module->markProcessedIn(Dorvel::modeBypass);  // a block the pull bypassed
            module->setMode(Dorvel::modeProcessing, false);
        }
        if (what == "mute without return") module->setMode(Dorvel::modeMute, false);
        module->feed(0, {0.0});
        module->process();
        if (step.clears)
            EXPECT_EQ(module->out(0, 1)[0], 0.0);
        else
            EXPECT_NE(module->out(0, 1)[0], 0.0);
        // Puts back both the requested and the last-run mode, so a bypass or mute does not leak
        // into the next step. A clear caused here does no harm, as the next step fills the history
        // again.
        module->setMode(Dorvel::modeProcessing, false);
        module->markProcessedIn(Dorvel::modeProcessing);
    }
}

// Compares bits because == would not do: a NaN is unequal even to itself, and 0.0 equals -0.0. The
// count n is in doubles, not bytes.
bool sameBits(const double* a, const double* b, size_t n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

// Filters of every type at their own cutoffs and bandwidths, on sines, subnormal signals, quiet
// NaNs and a NaN of its own bits, one reading its own output, with blocks where some change
// their cutoff, type or history (those the lanes refuse): the kernel gives each of them the
// blocks, coefficients and history (read by the blocks after) that its own process gives a copy,
// to the bit, for member counts around each instruction set's width and blocks with and without
// a remainder of a tile.
TEST(BiquadFilterLanes, KernelGivesEveryMemberWhatItsOwnProcessGives) {
    constexpr size_t blocks = 6;
    const double payloadNaN = std::bit_cast<double>(0x7ff8000000012345ull);
    // Collects the names of the instruction sets that could not be chosen, so the rest still run
    // and the gap is reported at the end.
    std::string missing;
    for (const vdsp::LaneSet set : {vdsp::LaneSet::avx512, vdsp::LaneSet::avx2, vdsp::LaneSet::baseline}) {
        // Holds the choice for one pass of the loop; the object has to live until all kernel calls
        // of that pass are done.
        vdsp::ForcedLaneSet choice(set);
        if (!choice.taken) {
            missing += std::string(" ") + vdsp::laneSetName(set);
            continue;
        }
        const size_t w = vdsp::laneWidth(set);
        for (const int32_t blockSize : {64, 37, 5}) {
            // Covers fewer members than a full vector, exactly one vector, one left over and
            // several vectors with a remainder. For a width of 8 the counts are 1, 3, 8, 9, 19 and
            // 41.
            for (const size_t count : {size_t{1}, size_t{3}, w, w + 1, 2 * w + 3, size_t{41}}) {
                SCOPED_TRACE(testing::Message() << vdsp::laneSetName(set) << ", block " << blockSize << ", "
                                                << count << " members");
                Bench rig(44100, blockSize);
                // Member i of one group is the twin of member i of the other. They must get
                // identical edits, cables and feeds, since only the way they are processed may
                // differ.
                std::vector<std::unique_ptr<Opened<ModeProbe>>> lanes, alone;
                std::vector<Dorvel*> members;
                for (size_t i = 0; i < count; ++i)
                    for (auto* group : {&lanes, &alone}) {
                        auto module = rig.make<ModeProbe>();
                        edit(*module, Filter::idFilterType, static_cast<double>(i % Filter::typeCount));
                        // The two conditions mix all cable states among neighbours: member 0 has
                        // both, 1 has none, 2 only gain and 3 only bandwidth. Members in one
                        // vector thus differ in whether they use defaults.
                        if (i % 3 == 0) connect(*module, 2);
                        if (i % 2 == 0) connect(*module, 3);
                        group->push_back(std::move(module));
                    }
                for (const auto& module : lanes) members.push_back(module.get());
                // The kernel is called directly below, so this check ties it to the one the module
                // declares.
                ASSERT_EQ(lanes[0]->kernel(), &Filter::processLanes);
                std::vector<double> frequency(count);
                // Spreads the starting cutoffs from 150 Hz to 21350 Hz for 41 members, so no two
                // members share coefficients by accident.
                for (size_t i = 0; i < count; ++i) frequency[i] = 150.0 + 530.0 * static_cast<double>(i);
                for (size_t b = 0; b < blocks; ++b) {
                    SCOPED_TRACE(testing::Message() << "block " << b);
                    for (size_t i = 0; i < count; ++i) {
                        // Blocks 2 and 4 bring changes the lanes refuse: a new cutoff, a new type, a
                        // return from bypass that clears the history.
                        const bool changes = b % 2 == 0 && b != 0;
                        const bool newCutoff = changes && i % 5 == b % 5;
                        const bool newType = changes && i % 4 == 1;
                        const bool cleared = changes && i % 6 == 3;
                        // Kept outside the loop over the groups: inside it the factor would apply
                        // twice and the twins would get different cutoffs.
                        if (newCutoff) frequency[i] *= 1.5;
                        for (auto* group : {&lanes, &alone}) {
                            Opened<ModeProbe>& module = *(*group)[i];
                            // The new type always differs from the current one. Member 1 goes from
                            // type 1 to 3 in block 2 and to 5 in block 4.
                            if (newType) edit(module, Filter::idFilterType, static_cast<double>((i + b) % 8));
                            if (cleared) {
                                module.setMode(Dorvel::modeBypass, false);
                                module.markProcessedIn(Dorvel::modeBypass);
                                module.setMode(Dorvel::modeProcessing, false);
                                module.markProcessedIn(Dorvel::modeProcessing);
                            }
                            Signal x(blockSize);
                            for (int32_t k = 0; k < blockSize; ++k) {
                                // Time runs on across blocks, so the sine has no jump at a block
                                // boundary.
                                const double t = static_cast<double>(b * blockSize + k);
                                x[k] = std::sin(0.01 * t * static_cast<double>(i + 1));
                                // The smallest normal double is about 2.2e-308, so the scaled
                                // samples are all subnormal. A kernel that flushed such values to
                                // zero would differ from process().
                                if (i % 5 == 4) x[k] *= 1e-310;  // subnormal through the recursion
                            }
                            // Index 3 fits even the shortest block of 5 samples. Once a NaN is in
                            // the output history, the recursion keeps it there until a clear.
                            if (i % 7 == 3 && b >= 1) x[3] = std::numeric_limits<double>::quiet_NaN();
                            if (i % 7 == 5 && b == 1) x[blockSize / 2] = payloadNaN;
                            // Members 2, 13, 24 and 35 get a signal only in block 0; feeding them
                            // later would replace the feedback under test.
                            if (i % 11 != 2) {
                                module.feed(0, x);
                            } else if (b == 0) {
                                // Filters its own last block: the first one starts from the signal.
                                std::copy(x.begin(), x.end(), module.outBlock(0));
                                module.readOwnOutput();
                            }
                            // Only the first sample of a control counts: the rest may wander.
                            Signal f(blockSize, frequency[i] * 3.0);
                            // The other samples hold three times the cutoff, so a kernel that read
                            // any of them would give visibly different coefficients.
                            f[0] = frequency[i];
                            module.feed(1, f);
                            module.feed(2, {0.3 + 0.2 * static_cast<double>(i % 4)});
                            module.feed(3, {-12.0 + 3.0 * static_cast<double>(i % 9)});
                        }
                    }
                    // One call advances every member by a block, so all feeds and edits of both
                    // groups have to be finished before it.
                    Filter::processLanes(members.data(), members.size());
                    for (const auto& module : alone) module->process();
                    for (size_t i = 0; i < count; ++i) {
                        ASSERT_TRUE(sameBits(lanes[i]->outBlock(0), alone[i]->outBlock(0), blockSize)) << "member " << i;
                        const Filter::Coefficients& a = lanes[i]->getCoefficients();
                        const Filter::Coefficients& e = alone[i]->getCoefficients();
                        // Takes five doubles from b0 on, so it relies on the coefficients lying
                        // side by side in the struct. A field inserted among them would break the
                        // comparison.
                        ASSERT_TRUE(sameBits(&a.b0, &e.b0, 5)) << "member " << i;
                    }
                }
            }
        }
    }
    // Comes last, since skipping earlier would leave out sets that can run. The skip makes a
    // partial run visible instead of letting it pass as a full one.
    if (!missing.empty()) GTEST_SKIP() << "this processor or build lacks" << missing << "; those lane kernels were not run";
}

TEST(BiquadFilterNames, FrequencyPortShowsTheNyquistRange) {
    // The upper end shown is half the sample rate. 11025 Hz gives 5512.5, which checks that a
    // fraction is printed, while 22050 appears without a decimal point.
    for (auto [sampleRate, suffix] : {std::pair{44100, "[0, 22050]"}, std::pair{11025, "[0, 5512.5]"}}) {
        Bench rig(sampleRate, 64);
        auto module = rig.make<Filter>();
        EXPECT_EQ(module->inputs()[1].name, std::string("Frequency Input (Hz) ") + suffix);
        EXPECT_EQ(module->inputs()[2].name, "Q/Bandwidth Input [0, 10]");
        EXPECT_EQ(module->inputs()[3].name, "Gain Input (dB)");
    }
}

TEST(BiquadFilterRegistry, ComesFromTheRegistryAndKeepsItsTypeThroughALayout) {
    test::harness::RoundTrip trip;
    // The type is given as text and read back below as the number 6 from the module that the round
    // trip returns.
    Dorvel* loaded = trip.run("com.quorel.BiquadFilter", [](Dorvel& module) { module.setParameter(0, "6"); });
    auto* filter = dynamic_cast<Filter*>(loaded);
    // The cast gives null for any other class, so the test has to stop here before the pointer is
    // used.
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->getFilterType(), 6);
    EXPECT_TRUE(filter->hasFlags(Dorvel::flagValueSignal));
}

}  // namespace
}  // namespace quorel
