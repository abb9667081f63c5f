/*
 * Checks a module that sends a mono or stereo signal to one of several outputs, chosen by a
 * selection input that counts from 1. A fractional selection spreads the signal over two
 * neighbouring outputs by a pan or a linear law. The module remembers which outputs it has written
 * and clears them in a later block, but just those that have a cable. Tests therefore plug the
 * outputs they want cleared and process a second block after the selection has moved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/audio/OutputSelector.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;
using Selector = OutputSelector;

constexpr double pi = 3.141592653589793;
const double nan = std::numeric_limits<double>::quiet_NaN();

// Builds a selector with a cable in each output. Without the cables, samples of an earlier block
// would stay in the outputs and the checks for zero would fail.
std::unique_ptr<Opened<Selector>> make(Bench& bench, unsigned n, bool stereo, int32_t interpolation) {
    auto module = bench.make<Selector>(n, stereo);
    for (uint32_t port = 0; port < module->outputs().size(); ++port) module->plugOutput(port);
    changeAs(*module, OutputSelector::idInterpolation, static_cast<double>(interpolation));
    return module;
}

// One selection under one interpolation law, with the gain expected at each of eight outputs.
struct RouteCase {
    double selection;
    int32_t interpolation;
    std::vector<double> gains;  // of outputs 1 .. 8 for an input of 1
};

// The fraction f of the selection splits the signal between output floor(s) and the next one. For
// 1.25 the pan law uses the angle 0.25 * pi/2 = pi/8, giving about 0.924 and 0.383, while the
// linear law gives 0.75 and 0.25. At 8.5 the second half belongs to an output 9 that does not
// exist. Anything below 1 is silent, so 0.5 does not fade into output 1, and so are 9.0, NaN and a
// value far outside the integer range.
const RouteCase routeCases[] = {
    {3.0, OutputSelector::interpolationPan, {0, 0, 1, 0, 0, 0, 0, 0}},
    {1.25, OutputSelector::interpolationPan, {std::cos(pi / 8), std::sin(pi / 8), 0, 0, 0, 0, 0, 0}},
    {1.25, OutputSelector::interpolationLinear, {0.75, 0.25, 0, 0, 0, 0, 0, 0}},
    {8.5, OutputSelector::interpolationPan, {0, 0, 0, 0, 0, 0, 0, std::cos(pi / 4)}},  // the rest is dropped
    {8.5, OutputSelector::interpolationLinear, {0, 0, 0, 0, 0, 0, 0, 0.5}},
    {0.5, OutputSelector::interpolationPan, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0.0, OutputSelector::interpolationPan, {0, 0, 0, 0, 0, 0, 0, 0}},
    {-1.0, OutputSelector::interpolationPan, {0, 0, 0, 0, 0, 0, 0, 0}},
    {9.0, OutputSelector::interpolationPan, {0, 0, 0, 0, 0, 0, 0, 0}},
    {nan, OutputSelector::interpolationLinear, {0, 0, 0, 0, 0, 0, 0, 0}},
    {-1e300, OutputSelector::interpolationLinear, {0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(OutputSelectorTest, SelectionRoutesToOneOutputOrSpreadsOverTwo) {
    for (const RouteCase& c : routeCases) {
        for (const bool stereo : {false, true}) {
            SCOPED_TRACE(testing::Message() << "selection " << c.selection << " law " << c.interpolation
                                            << (stereo ? " stereo" : " mono"));
            Bench bench;
            auto module = make(bench, 8, stereo, c.interpolation);
            // A first block on output 5 shows that every written output is cleared again.
            module->feed(0, {0.5});
            // The selection is the last input: port 1 in mono, port 2 in stereo, where port 1
            // carries the right channel.
            module->feed(1, {stereo ? -0.5 : 5.0});
            if (stereo) module->feed(2, {5.0});
            module->process();
            module->feed(0, {1.0});
            // The right channel gets -2 against 1 on the left, so swapped channels or a right
            // output fed from the left input would show up.
            module->feed(1, {stereo ? -2.0 : c.selection});
            if (stereo) module->feed(2, {c.selection});
            module->process();
            for (uint32_t k = 0; k < 8; ++k) {
                if (!stereo) {
                    // The last and the first sample are both checked because the new gain holds
                    // for the whole block, with no ramp from the old selection.
                    EXPECT_NEAR(module->outBlock(k)[blockLength - 1], c.gains[k], 1e-12) << "output " << k + 1;
                    EXPECT_NEAR(module->outBlock(k)[0], c.gains[k], 1e-12);
                    continue;
                }
                // Stereo outputs lie in pairs, left before right, so output 3 is found at the
                // indices 4 and 5.
                EXPECT_NEAR(module->outBlock(2 * k)[7], c.gains[k], 1e-12) << "left " << k + 1;
                EXPECT_NEAR(module->outBlock(2 * k + 1)[7], -2.0 * c.gains[k], 1e-12) << "right " << k + 1;
            }
            // The one-sample form routes alike.
            module->inValue(0) = 1.0;
            module->inValue(1) = stereo ? -2.0 : c.selection;
            if (stereo) module->inValue(2) = c.selection;
            module->processDiscrete();
            // Stereo checks the left output of each pair here, mono checks each output.
            for (uint32_t k = 0; k < 8; ++k)
                EXPECT_NEAR(module->outValue(stereo ? 2 * k : k), c.gains[k], 1e-12) << "one-sample output " << k + 1;
        }
    }
}

TEST(OutputSelectorTest, UnconnectedOutputsAreNeitherClearedNorUnflagged) {
    Bench bench;
    // Built without the make helper on purpose, since that would plug every output. Just output 2,
    // at index 1, gets a cable.
    auto module = bench.make<Selector>(8u, false);
    module->plugOutput(1);
    module->feed(0, {1.0});
    module->feed(1, {2.0});
    module->process();
    module->feed(1, {1.0});
    // Moves the signal to output 1. It is written although it has no cable, while the cabled
    // output 2 is cleared.
    module->process();
    EXPECT_EQ(module->outBlock(1)[0], 0.0);  // output 2 had a cable: cleared
    EXPECT_EQ(module->outBlock(0)[0], 1.0);
    module->feed(1, {3.0});
    module->process();
    EXPECT_EQ(module->outBlock(0)[0], 1.0);  // output 1 has none: left as it was
    module->plugOutput(0);
    module->process();
    EXPECT_EQ(module->outBlock(0)[0], 0.0);  // its flag stayed: cleared once it has a cable
}

// Bypass copies the inputs into the first outputs and the fades of a mode change mix them in:
// once processing again, only the selected output may carry anything.
TEST(OutputSelectorTest, NothingOfABypassStaysInTheOutputs) {
    for (const bool fades : {true, false}) {
        SCOPED_TRACE(fades ? "with fades" : "without fades");
        Bench bench;
        auto module = make(bench, 8, false, OutputSelector::interpolationPan);
        changeAs(*module, Dorvel::idUseFades, fades);
        module->feed(0, {0.5});
        module->feed(1, {3.0});
        int64_t cycle = 0;
        // Runs a number of blocks in one mode. The cycle number keeps growing over all the calls,
        // so each block is a new cycle for the module.
        auto run = [&](uint32_t mode, int blocks) {
            module->setMode(mode, false);
            for (int b = 0; b < blocks; ++b) module->processCycle(++cycle);
        };
        run(Dorvel::modeProcessing, 2);
        // Thirty blocks leave time for a fade to finish before the outputs are looked at. The same
        // count is used for the way back.
        run(Dorvel::modeBypass, 30);
        // Output 2 now carries the selection value 3.0, which must not be heard once the selector
        // processes again.
        EXPECT_EQ(module->outBlock(1)[0], 3.0) << "bypassed: the selection input passes through";
        run(Dorvel::modeProcessing, 30);
        // Selection 3 has no fraction, so its gain is exactly 1 and the values can be compared for
        // equality.
        for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(module->outBlock(k)[5], k == 2 ? 0.5 : 0.0) << "output " << k + 1;

        // The one-sample form after a bypass.
        module->setMode(Dorvel::modeBypass, false);
        module->inValue(0) = 0.5;
        module->inValue(1) = 3.0;
        module->processCycleFor(nullptr, ++cycle, nullptr, nullptr, nullptr);
        // The second input reaches the second output here too, in the first cycle after the mode
        // change.
        EXPECT_EQ(module->outValue(1), 3.0);
        module->setMode(Dorvel::modeProcessing, false);
        // A single cycle has to be enough: output 2 drops from 3.0 to 0 and output 3 carries the
        // input again.
        module->processCycleFor(nullptr, ++cycle, nullptr, nullptr, nullptr);
        for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(module->outValue(k), k == 2 ? 0.5 : 0.0) << "output " << k + 1;
    }
}

TEST(OutputSelectorTest, FormsNameTheirPorts) {
    Bench bench;
    // The type id depends on the arguments: a mono form adds its output count, a stereo form adds
    // S and the count, and the default form has no suffix.
    auto mono = bench.make<OutputSelector>(16u, false);
    EXPECT_EQ(mono->getTypeId(), "com.quorel.OutputSelector_16");
    EXPECT_EQ(mono->inputs()[0].name, "Audio Input");
    EXPECT_EQ(mono->inputs()[1].name, "Output to use [1,16]");
    EXPECT_EQ(mono->outputs()[15].name, "Sample Output Channel 16");
    // Without arguments the module is the mono form with eight outputs.
    auto eight = bench.make<OutputSelector>();
    EXPECT_EQ(eight->getTypeId(), "com.quorel.OutputSelector");
    EXPECT_EQ(eight->outputs().size(), 8u);
    auto stereo = bench.make<OutputSelector>(8u, true);
    EXPECT_EQ(stereo->getTypeId(), "com.quorel.OutputSelectorS_8");
    EXPECT_EQ(stereo->getName(), "Output Selector");
    // Eight stereo outputs make sixteen ports. The assertion stops the test before index 15 is
    // read from a shorter list.
    ASSERT_EQ(stereo->outputs().size(), 16u);
    EXPECT_EQ(stereo->inputs()[0].name, "Left Input");
    EXPECT_EQ(stereo->inputs()[1].name, "Right Input");
    EXPECT_EQ(stereo->inputs()[2].name, "Output to use [1,8]");
    // The output number is padded to two places, hence the two spaces before a single digit.
    EXPECT_EQ(stereo->outputs()[0].name, "Output  1 Left");
    EXPECT_EQ(stereo->outputs()[15].name, "Output  8 Right");
    const std::vector<std::string> labels = {"Pan", "Linear"};
    EXPECT_EQ(stereo->getParameter(OutputSelector::idInterpolation)->getChoices(), labels);
}

}  // namespace
}  // namespace quorel
