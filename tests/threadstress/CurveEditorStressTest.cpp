// The graphical envelopes processing on one thread while an open curve editor's poll reads their
// play positions on another (what its layer draws the playheads from). Built with
// ThreadSanitizer (scripts/tsan.sh) it shows whether the two share anything without order.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "modules/audio/Envelope.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"

namespace quorel::test::threadstress {
namespace {

// Naming the members through a derived type gives access even to protected ones, and the pointers
// still apply to a plain Dorvel, so the test can wire ports without a patch.
struct EnvelopePorts : Dorvel {
    static constexpr auto sampleIns = &EnvelopePorts::sampleInputs;
    static constexpr auto sampleOuts = &EnvelopePorts::m_sampleOut;
};

class CurveEditorStressTest : public testing::TestWithParam<const char*> {};

TEST_P(CurveEditorStressTest, PositionsReadWhileTheAudioThreadRuns) {
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    std::unique_ptr<Dorvel> m(Factory::instance()->newInstance(&context, GetParam(), ""));
    ASSERT_NE(m, nullptr);
    m->setContext(&context);
    ASSERT_TRUE(m->init(&context, &settings));
    auto* envelope = dynamic_cast<Envelope*>(m.get());
    ASSERT_NE(envelope, nullptr);
    // The points go in before the editor thread starts, so only positions, not curve edits,
    // overlap with processing.
    envelope->addPoint(0.0, 0.0);
    envelope->addPoint(0.001, 1.0);
    envelope->addPoint(0.004, 0.25);
    // The inputs keep raw pointers into these vectors, which must outlive the last process call.
    // Nothing rewrites them, so the pulse at index 3 comes again in each block.
    std::vector<double> trigger(64, 0.0), positions(64);
    trigger[3] = 1.0;
    for (size_t k = 0; k < positions.size(); ++k) positions[k] = 10.0 + k;
    auto& inputs = (*m).*EnvelopePorts::sampleIns;
    for (auto& input : inputs) input = envelope->isBasicForm() ? positions.data() : trigger.data();
    std::atomic<bool> done{false};
    std::thread editor([&] {
        CurveDB& store = *envelope;
        std::vector<double> seen;
        // A NaN or infinity in any position read stays in the sum, so the single check after the
        // loop covers every read.
        double sum = 0.0;
        while (!done.load()) {
            seen.clear();
            if (store.hasMultiplePositions()) store.getPositions(seen);
            sum += store.getPosition();
            for (double p : seen) sum += p;
        }
        EXPECT_TRUE(std::isfinite(sum));
    });
    const auto& outputs = (*m).*EnvelopePorts::sampleOuts;
    // The blocks run unpaced, 2000 of 64 samples, to overlap with as many reads as possible.
    for (int block = 0; block < 2000; ++block) {
        m->process();
        for (double* out : outputs)
            for (size_t i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(out[i]));
    }
    // The editor loops until this is set, so it must precede the join; the thread borrows locals
    // by reference and has to end before they do.
    done.store(true);
    editor.join();
}

// Each id must create an Envelope, or the cast's assertion ends the case before any thread starts.
INSTANTIATE_TEST_SUITE_P(Envelopes, CurveEditorStressTest,
                         testing::Values("com.quorel.GraphicalTriggeredEnvelope", "com.quorel.GraphicalEnvelope_4"));

}  // namespace
}  // namespace quorel::test::threadstress
