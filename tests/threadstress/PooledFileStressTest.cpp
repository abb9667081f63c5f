// The modules that play media-pool files, processing on one thread while another keeps choosing
// between two pooled files and none (and, for the Looper, edits loop records): the outputs stay
// finite and, once the module is gone, every reference is given back. Built with
// ThreadSanitizer (scripts/tsan.sh) it reports what the two threads share without order.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/media/MediaTestSupport.h"

namespace quorel::test::threadstress {
namespace {

// Taking the members' addresses through a derived struct yields pointers to members of the base,
// which then apply to any Dorvel the factory builds, without a cast.
struct Ports : Dorvel {
    static constexpr auto sampleIns = &Ports::sampleInputs;
    static constexpr auto sampleOuts = &Ports::m_sampleOut;
};

class PooledFileStressTest : public MediaTest, public testing::WithParamInterface<const char*> {};

// The test's own thread plays the audio thread and calls process(), while the spawned editor makes
// the choices and ends the run through done.
TEST_P(PooledFileStressTest, ChoicesWhileTheAudioThreadPlays) {
    SKIP_WITHOUT("sox");
    const std::string a = soxFile("a.wav", "-r 44100 -b 16 -c 1", "sine 300");
    // The two files differ in sample rate and channel count, so a switch between them also changes
    // the format under the playing module.
    const std::string b = soxFile("b.wav", "-r 48000 -b 16 -c 2", "sine 500 sine 700");
    MediaPool& pool = *MediaPool::instance();
    ASSERT_EQ(pool.load(a), MediaPool::loaded);
    ASSERT_EQ(pool.load(b), MediaPool::loaded);
    const std::string names[] = {pool.getUniqueName(a), pool.getUniqueName(b), "        None"};
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    std::unique_ptr<Dorvel> m(Factory::instance()->newInstance(&context, GetParam(), ""));
    ASSERT_NE(m, nullptr);
    m->setContext(&context);
    ASSERT_TRUE(m->init(&context, &settings));
    std::vector<double> ones(64, 1.0);
    std::vector<double> ramp(64);
    for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = 100.0 + 3.0 * k;
    auto& inputs = (*m).*Ports::sampleIns;
    // Input 2 gets the ramp, 100 up to 289 over the 64 samples, and the other inputs a constant 1.
    // The module keeps raw pointers, so both buffers must stay in place while it processes.
    for (size_t i = 0; i < inputs.size(); ++i) inputs[i] = i == 2 ? ramp.data() : ones.data();
    std::atomic<bool> done{false};
    std::thread editor([&] {
        // Null when the module has no idle side; the idle call below is then skipped.
        auto* idle = dynamic_cast<NonGuiIdleListener*>(m.get());
        for (int round = 0; round < 300; ++round) {
            // Six rounds go to parameter 0, the next six to parameter 11 where the module has one.
            // Round 7 picks parameter 11 and names[1], the second file.
            Parameter* file = m->getParameter(round % 12 < 6 ? 0 : (m->getParameter(11) != nullptr ? 11 : 0));
            if (file != nullptr && file->hasAttribute("isMediaPoolAudio")) {
                m->setParameterValue(file, names[round % 3]);
                m->fireParameterUpdate(file, true);
            }
            for (int32_t id = 2; id <= 14; ++id) {
                Parameter* p = m->getParameter(id);
                // File parameters are left out here, so a number never overwrites the name chosen
                // above.
                if (p == nullptr || p->hasAttribute("isMediaPoolAudio")) continue;
                // The remainder runs from 0 to 9, so the value can reach both hard limits: round 1
                // with id 2 gives 9 / 9, the maximum.
                m->setParameterValue(p, p->getHardMin() + (p->getHardMax() - p->getHardMin()) * ((round * 7 + id) % 10) / 9.0);
                m->fireParameterUpdate(p, true);
            }
            if (idle != nullptr) idle->onNonGuiIdle();
        }
        done.store(true);
    });
    bool finite = true;
    while (!done.load()) {
        m->process();
        for (const double* out : (*m).*Ports::sampleOuts)
            for (int k = 0; k < 64; ++k) finite = finite && std::isfinite(out[k]);
    }
    editor.join();
    EXPECT_TRUE(finite);
    // The module must go before the counts are read, since it may still hold the last chosen file.
    // The editor has been joined by now, so nothing else uses it.
    m.reset();
    EXPECT_EQ(pool.refCount(a), 0);
    EXPECT_EQ(pool.refCount(b), 0);
}

// substr(11) drops "com.quorel.", because GoogleTest does not accept dots in a parameterized
// test's name.
INSTANTIATE_TEST_SUITE_P(Files, PooledFileStressTest,
                         testing::Values("com.quorel.AudioFileLooper2", "com.quorel.AudioFileLooper",
                                         "com.quorel.QuibbetSampler", "com.quorel.BasicAudioFilePlayer",
                                         "com.quorel.AudioFileGranulator"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param).substr(11); });

}  // namespace
}  // namespace quorel::test::threadstress
