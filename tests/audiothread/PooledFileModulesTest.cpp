// The players, loopers and the sampler of media-pool files with a pooled file chosen, run as
// the audio thread runs them: adopting the chosen file, reading it, looping and following
// notes must not allocate, release memory, wait for a lock or sleep.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/MIDIEvent.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "registry/Factory.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/media/MediaTestSupport.h"

namespace quorel::test::audiothread {
namespace {

// Runs media-pool modules made by the factory with constant inputs and counts what their process
// calls do once a file is chosen. This struct gives the tests access to the input lists of a
// module whose concrete type they do not know. The parameterized test loads a generated file,
// chooses it through the module's parameters, and alternates blocks with and without notes. The
// recording test chooses a target file, switches recording on and plays 200 blocks. In both,
// parameters are changed outside the watch, and only the blocks run inside it.
struct Inputs : Dorvel {
    static constexpr auto sampleIns = &Inputs::sampleInputs;
    static constexpr auto midiIns = &Inputs::midiInputs;
};

class PooledFileModulesTest : public MediaTest, public testing::WithParamInterface<const char*> {};

TEST_P(PooledFileModulesTest, PlaysAChosenFileWithoutAllocatingOrWaiting) {
    SKIP_WITHOUT("sox");
    const std::string path = soxFile("loop.wav", "-r 44100 -b 16 -c 2", "sine 300 sine 500", 0.2);
    ASSERT_EQ(MediaPool::instance()->load(path), MediaPool::loaded);
    const std::string name = MediaPool::instance()->getUniqueName(path);
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    std::unique_ptr<Dorvel> m(Factory::instance()->newInstance(&context, GetParam(), ""));
    ASSERT_NE(m, nullptr);
    m->setContext(&context);
    ASSERT_TRUE(m->init(&context, &settings));
    std::vector<double> ones(64, 1.0);
    // A pointer to a member named through the derived struct still has the type of a member of
    // Dorvel, so it applies to a module that is no Inputs at all. The inputs share one buffer,
    // which has to outlive the blocks.
    for (const double*& input : (*m).*Inputs::sampleIns) input = ones.data();
    auto choose = [&] {
        for (int32_t id = 0; id < 12; ++id) {
            Parameter* p = m->getParameter(id);
            // The file parameters are found by their attribute because their ids differ between
            // the module types; ids without a parameter are passed over.
            if (p == nullptr || !p->hasAttribute("isMediaPoolAudio")) continue;
            m->setParameterValue(p, name);
            m->fireParameterUpdate(p, true);
        }
    };
    auto block = [&](bool notes) {
        for (auto& list : (*m).*Inputs::midiIns) {
            // Clearing keeps the capacity, so the three events pushed inside the watch fit in the
            // room made by the earlier block with notes.
            list.clear();
            if (!notes) continue;
            for (uint8_t key : {60, 61, 62}) {
                MIDIEvent e;
                e.status = 0x90;
                e.data1 = key;
                e.data2 = 100;
                // Keys 60, 61 and 62 start at samples 0, 1 and 2 of the block.
                e.sampleOffset = key - 60;
                list.push_back(e);
            }
        }
        m->process();
    };
    choose();
    block(true);
    choose();  // a second choice waits for the audio thread to adopt it
    AudioThreadCounts counts;
    {
        OnAudioThread audio;
        // Notes come in blocks 0, 10, 20 and 30; the first of these also meets the second choice
        // of the file.
        for (int b = 0; b < 40; ++b) block(b % 10 == 0);
        counts = audio.counts();
    }
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.releases, 0u);
    EXPECT_EQ(counts.blockingLocks, 0u);
    EXPECT_EQ(counts.sleeps, 0u);
    // The module has to be gone before the count is read, since it holds references to the file
    // while it lives.
    m.reset();
    EXPECT_EQ(MediaPool::instance()->refCount(path), 0) << "every reference given back";
}

// The Audio Buffer hands its recording to the disk streamer: from the audio thread only
// copies into buffers made when the file opened.
class AudioBufferRecording : public MediaTest {};

TEST_F(AudioBufferRecording, RecordsWithoutAllocatingOrWaiting) {
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    std::unique_ptr<Dorvel> m(Factory::instance()->newInstance(&context, "com.quorel.AudioBuffer", ""));
    ASSERT_NE(m, nullptr);
    m->setContext(&context);
    ASSERT_TRUE(m->init(&context, &settings));
    std::vector<double> ones(64, 0.5);
    for (const double*& input : (*m).*Inputs::sampleIns) input = ones.data();
    auto set = [&](int32_t id, double v) {
        Parameter* p = m->getParameter(id);
        m->setParameterValue(p, v);
        m->fireParameterUpdate(p, true);
    };
    set(0, 1.0);  // Capture
    Parameter* file = m->getParameter(3);
    // The local variable hides the fixture's function of the same name, hence the explicit this.
    m->setParameterValue(file, this->file("take.wav"));
    m->fireParameterUpdate(file, true);
    // One block runs unwatched between choosing the file and switching recording on, so its work
    // is not counted.
    m->process();
    set(4, 1.0);  // Recording
    AudioThreadCounts counts;
    {
        OnAudioThread audio;
        for (int b = 0; b < 200; ++b) m->process();
        counts = audio.counts();
    }
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.releases, 0u);
    EXPECT_EQ(counts.blockingLocks, 0u);
    EXPECT_EQ(counts.sleeps, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, PooledFileModulesTest,
                         testing::Values("com.quorel.AudioFileLooper2", "com.quorel.AudioFileLooper",
                                         "com.quorel.QuibbetSampler", "com.quorel.BasicAudioFilePlayer",
                                         "com.quorel.AudioFileGranulator"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Cuts the 11 characters of "com.quorel.", leaving for example
                             // "AudioFileLooper2", because GoogleTest accepts no dots in a test
                             // name.
                             std::string n = std::string(info.param).substr(11);
                             return n;
                         });

}  // namespace
}  // namespace quorel::test::audiothread
