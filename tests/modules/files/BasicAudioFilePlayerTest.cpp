// The Basic Audio File Player on files loaded into the media pool: gate and trigger levels,
// position clamps, channel mapping, the hand-over of a chosen file with its references, and
// the index variant.

#include <memory>
#include <string>
#include <vector>

#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/files/BasicAudioFilePlayer.h"
#include "modules/files/InterpolationKinds.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test {
namespace {

using harness::Bench;
using Player = harness::Opened<BasicAudioFilePlayer>;

// Fixture that puts sox-made files into the media pool and drives a player block by block.
// Expected samples are mostly read back from the pooled file's own channel data, so the tests need
// no knowledge of what sox rendered.
class BasicAudioFilePlayerTest : public MediaTest {
protected:
    std::string pooled(const std::string& name, int channels, double seconds = 0.1) {
        // At 44100 Hz the default 0.1 s comes to 4410 frames, which is why position 5000 in the
        // first test lies past the end.
        const std::string path = soxFile(name, "-r 44100 -b 16 -c " + std::to_string(channels),
                                         "sine 300 sine 500 sine 700", seconds);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed load is
        // reported here and the path is returned all the same.
        EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::loaded) << path;
        return path;
    }
    static QxAudioFile* audio(const std::string& path) {
        // The cast gives null for a file of another type, and the tests dereference the result
        // directly, so pass a path that pooled() has loaded.
        return dynamic_cast<QxAudioFile*>(MediaPool::instance()->findFile(path));
    }
    // One block with constant inputs (index first for variant 2).
    static void run(Player& m, std::vector<double> inputs) {
        // The list's length decides how many inputs are fed: four for variant 0, five for variant
        // 2. Each must be fed before process() runs the block.
        for (uint32_t k = 0; k < inputs.size(); ++k) m.feed(k, std::vector<double>(64, inputs[k]));
        m.process();
    }
};

TEST_F(BasicAudioFilePlayerTest, GateAndTriggerLevelsAndPositionClamps) {
    SKIP_WITHOUT("sox");
    const std::string path = pooled("mono.wav", 1);
    Bench bench;
    auto m = bench.make<BasicAudioFilePlayer>(0, 2u);
    harness::changeAs(*m, BasicAudioFilePlayer::idAudioFile, MediaPool::instance()->getUniqueName(path));
    // The reference is taken by the choice itself, before any block has been processed.
    EXPECT_EQ(MediaPool::instance()->refCount(path), 1);
    const double* y = audio(path)->getChannelData(0);
    const double frames = audio(path)->getNumFrames();

    // The rows run in order on one player, so each starts from the state the last one left. Values
    // count by their whole part: gate 0.99 is closed and -1.0 is open, trigger 1.99 acts as 1
    // while 0.99 and 2.0 start nothing. The last two rows show that a reopened gate does not
    // restart a stopped player without a trigger.
    const struct {
        double trigger, gate;
        bool sounds;
    } levels[] = {{1.0, 1.0, true}, {0.0, 1.0, true},   {0.0, 0.99, false}, {1.0, -0.99, false}, {2.0, 5.0, false},
                  {0.99, -1.0, false}, {1.99, -1.0, true}, {0.0, 5.0, true},  {0.0, 0.0, false},  {0.0, 1.0, false}};
    for (const auto& l : levels) {
        run(*m, {l.trigger, l.gate, 100.0, 0.5});
        EXPECT_EQ(m->out(0, 64)[10] != 0.0, l.sounds) << l.trigger << " " << l.gate;
        // Length and rate are expected in the silent rows too.
        EXPECT_EQ(m->out(2, 64)[10], frames);
        EXPECT_EQ(m->out(3, 64)[10], 44100.0);
    }

    // Negative positions land on the first element a kind can read from: y[0] for 0 and 2, y[1]
    // for 3 and 4, y[2] for 5. Linear reading at frames - 0.5 blends the last frame with the
    // element after it, so that element must be readable.
    const struct {
        int kind;
        double position;
        double want;
    } reads[] = {{0, -10.0, y[0]}, {2, -10.0, y[0]}, {3, -10.0, y[1]}, {4, -10.0, y[1]}, {5, -10.0, y[2]},
                 {5, 5000.0, y[static_cast<size_t>(frames) - 1]}, {2, frames - 0.5, interpolate(2, y, frames - 0.5)},
                 {4, 12.3, interpolate(4, y, 12.3)}};
    for (const auto& r : reads) {
        harness::change(*m, BasicAudioFilePlayer::idInterpolation, r.kind);
        run(*m, {1.0, 1.0, r.position, 1.0});
        EXPECT_EQ(m->out(0, 64)[0], r.want) << r.kind << " at " << r.position;
        EXPECT_EQ(m->out(1, 64)[0], r.want) << "a mono file sounds on both outputs";
    }

    // "None": silent from the next block, length 0, the engine's rate.
    harness::changeAs(*m, BasicAudioFilePlayer::idAudioFile, std::string("        None"));
    run(*m, {1.0, 1.0, 100.0, 1.0});
    EXPECT_EQ(m->out(0, 64)[5], 0.0);
    EXPECT_EQ(m->out(2, 64)[5], 0.0);
    EXPECT_EQ(m->out(3, 64)[5], 44100.0);
    // The retired choice gives its reference back when the slot is used again.
    harness::changeAs(*m, BasicAudioFilePlayer::idAudioFile, std::string("        None"));
    run(*m, {1.0, 1.0, 100.0, 1.0});
    harness::changeAs(*m, BasicAudioFilePlayer::idAudioFile, std::string("        None"));
    EXPECT_EQ(MediaPool::instance()->refCount(path), 0);
}

TEST_F(BasicAudioFilePlayerTest, ChannelMappingAndChoicesFollowThePool) {
    SKIP_WITHOUT("sox");
    const std::string stereo = pooled("stereo.wav", 2);
    Bench bench;
    auto m = bench.make<BasicAudioFilePlayer>(0, 4u);
    EXPECT_EQ(m->getTypeId(), "com.quorel.BasicAudioFilePlayer_4");
    harness::changeAs(*m, BasicAudioFilePlayer::idAudioFile, MediaPool::instance()->getUniqueName(stereo));
    harness::change(*m, BasicAudioFilePlayer::idInterpolation, 0);
    run(*m, {1.0, 1.0, 7.0, 1.0});
    EXPECT_EQ(m->out(0, 64)[0], audio(stereo)->getChannelData(0)[7]);
    EXPECT_EQ(m->out(1, 64)[0], audio(stereo)->getChannelData(1)[7]);
    // A stereo file fills the first two of four channels and the others stay silent; it is not
    // spread over them as the mono file was over both outputs.
    EXPECT_EQ(m->out(2, 64)[0], 0.0);
    EXPECT_EQ(m->out(3, 64)[0], 0.0);

    // Held by reference on purpose: the pool's load and unload must show in this same vector,
    // without fetching the choices again.
    const std::vector<std::string>& choices = m->getParameter(BasicAudioFilePlayer::idAudioFile)->getChoices();
    const std::string later = pooled("later.wav", 1);
    const std::string name = MediaPool::instance()->getUniqueName(later);
    EXPECT_NE(std::find(choices.begin(), choices.end(), name), choices.end());
    EXPECT_TRUE(MediaPool::instance()->unload(later));
    EXPECT_EQ(std::find(choices.begin(), choices.end(), name), choices.end());
}

TEST_F(BasicAudioFilePlayerTest, TheIndexVariantChoosesByThePoolsOrder) {
    SKIP_WITHOUT("sox");
    const std::string a = pooled("a.wav", 1);
    const std::string b = pooled("b.wav", 2);
    Bench bench;
    auto m = bench.make<BasicAudioFilePlayer>(1, 2u);
    EXPECT_EQ(m->getTypeId(), "com.quorel.BasicAudioFilePlayer2");
    harness::change(*m, BasicAudioFilePlayer::idInterpolation, 0);
    run(*m, {0.0, 1.0, 1.0, 3.0, 1.0});
    EXPECT_EQ(m->out(0, 64)[0], 0.0) << "index 0 from the start selects nothing";
    EXPECT_EQ(m->out(2, 64)[0], 0.0);
    run(*m, {1.0, 1.0, 1.0, 3.0, 1.0});
    // Expected files come from the pool's own order, so the test does not assume that a.wav
    // precedes b.wav.
    const std::vector<std::string> order = MediaPool::instance()->getPaths(MediaKind::Audio);
    EXPECT_EQ(m->out(0, 64)[0], audio(order[1])->getChannelData(0)[3]);
    EXPECT_EQ(MediaPool::instance()->refCount(order[1]), 1);
    // Index -0.5 truncates to 0. Since the index was 1 before, this is a change and now selects
    // the first file, and the second file's reference is released within the same block.
    run(*m, {-0.5, 1.0, 1.0, 3.0, 1.0});
    EXPECT_EQ(m->out(0, 64)[0], audio(order[0])->getChannelData(0)[3]);
    EXPECT_EQ(MediaPool::instance()->refCount(order[1]), 0);
    // Two files are pooled, so index 2 selects none and releases the first. Trigger and gate are
    // both 0 here, which sets up the next step.
    run(*m, {2.0, 0.0, 0.0, 3.0, 1.0});
    EXPECT_EQ(m->out(0, 64)[0], 0.0) << "an index past the pool's files";
    EXPECT_EQ(MediaPool::instance()->refCount(order[0]), 0);
    // Without a file the gate does not stop the player: the next file plays at once.
    run(*m, {0.0, 0.0, 1.0, 3.0, 1.0});
    EXPECT_EQ(m->out(0, 64)[0], audio(order[0])->getChannelData(0)[3]);
    (void)a;
    (void)b;
}

}  // namespace
}  // namespace quorel::test
