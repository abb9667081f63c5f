// The Audio File Granulator on WAV files in the media pool: its parameters, the choice list
// following the pool, silence without a file, both channels (and a mono file on both outputs),
// the take-over of a chosen file at the next block or by the idle side with its references,
// and the grain engine's phases over the file.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "modules/audio/AudioFileGranulator.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test {
namespace {

using G = SEGranYouL8;
using harness::Bench;
using Granulator = harness::Opened<G>;

// Supplies files of constant samples, so that a correct read gives the same known value at any
// position, while silence, a wrong channel or crossfade weights that do not sum to one show up at
// once.
class AudioFileGranulatorTest : public MediaTest {
protected:
    // A file of constant channels (0.5 left, -0.25 right when stereo).
    std::string pooled(const std::string& name, size_t frames, uint32_t channels) {
        std::vector<int16_t> samples;
        for (size_t i = 0; i < frames; ++i) {
            // 16384 / 32768 = 0.5 and -8192 / 32768 = -0.25. The channels are interleaved, so the
            // right sample follows the left one within each frame.
            samples.push_back(16384);
            if (channels == 2) samples.push_back(-8192);
        }
        const std::string path = file(name);
        writeBytes(path, wav16(samples, {}, 44100, channels));
        EXPECT_EQ(pool().load(path), MediaPool::loaded) << path;
        return path;
    }
    static MediaPool& pool() { return *MediaPool::instance(); }
    static void choose(Dorvel& m, const std::string& path) {
        // The file is chosen by text: the pool's unique name for it, such as a.wav, or the None
        // entry for an empty path. The leading spaces belong to that entry and must match the
        // choice list exactly.
        harness::changeAs(m, G::idAudioFile, path.empty() ? std::string("        None") : pool().getUniqueName(path));
    }
    static std::vector<std::string> choices(G& m) { return m.getParameter(G::idAudioFile)->getChoices(); }
    // Grains never silenced, so every output sample is the file's value.
    static void neverSilent(G& m) { harness::change(m, G::idZeroPercent, 1.0); }
};

TEST_F(AudioFileGranulatorTest, ParametersAndTheChoiceListFollowingThePool) {
    const std::string a = pooled("a.wav", 100, 1);
    Bench bench;
    auto m = bench.make<Granulator>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.AudioFileGranulator");
    EXPECT_EQ(m->getName(), "Audio File Granulator");
    EXPECT_EQ(m->inputs().size(), 0u);
    EXPECT_EQ(m->outputs().size(), 2u);
    struct Case {
        int32_t id;
        const char* name;
        double value, min, max;
        int32_t precision;
    };
    const Case cases[] = {
        {G::idMinStatic, "Min Static Length", 0, 0, 4000, 0}, {G::idMaxStatic, "Max Static Length", 2000, 0, 4000, 0},
        {G::idZeroPercent, "Zero Percent", 0.5, 0, 1, 3},      {G::idMinPitch, "Min Pitch", -2, -2, 2, 3},
        {G::idMaxPitch, "Max Pitch", 0, -2, 2, 3},             {G::idChangePitch, "Change Pitch", 0.005, 0, 0.01, 3},
        {G::idStretch1, "Stretch 1", 1, 0, 2, 3},              {G::idStretch2, "Stretch 2", 0.005, 0, 0.01, 3},
        {G::idFade, "Fade", 4000, 0, 4000, 0},
    };
    for (const Case& c : cases) {
        Parameter* p = m->getParameter(c.id);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->getName(), c.name);
        EXPECT_EQ(harness::valueOf(*m, c.id), c.value) << c.name;
        EXPECT_EQ(p->getHardMin(), c.min) << c.name;
        EXPECT_EQ(p->getHardMax(), c.max) << c.name;
        EXPECT_EQ(p->getPrecision(), c.precision) << c.name;
        EXPECT_EQ(p->getUnit(), "") << c.name;
    }
    Parameter* chosen = m->getParameter(G::idAudioFile);
    EXPECT_EQ(chosen->getName(), "Audio File");
    EXPECT_EQ(chosen->getStringValue(), "        None");
    std::string attribute;
    EXPECT_TRUE(chosen->getAttribute("isMediaPoolAudio", attribute));
    EXPECT_EQ(attribute, "1");
    EXPECT_EQ(m->getParameter(G::idShortcut)->getName(), "MediaPool Shortcut");

    EXPECT_EQ(choices(*m), (std::vector<std::string>{"        None", "a.wav"}));
    // The module is not told of the pool changes by the test, so the list has to follow the pool
    // by itself. The MIDI file loads successfully and must still stay out of it.
    const std::string b = pooled("b.wav", 100, 1);
    const std::string song = file("s.mid");
    writeBytes(song, smfBytes());
    EXPECT_EQ(pool().load(song), MediaPool::loaded);
    EXPECT_EQ(choices(*m), (std::vector<std::string>{"        None", "a.wav", "b.wav"})) << "audio files only";
    // Being listed takes no reference: a.wav was never chosen, so the pool lets it go and its
    // entry disappears.
    ASSERT_TRUE(pool().unload(a));
    EXPECT_EQ(choices(*m), (std::vector<std::string>{"        None", "b.wav"}));
}

TEST_F(AudioFileGranulatorTest, BothChannelsPlayAndAMonoFileFeedsBothOutputs) {
    const std::string stereo = pooled("stereo.wav", 3000, 2), mono = pooled("mono.wav", 3000, 1);
    Bench bench;
    auto m = bench.make<Granulator>();
    // At the default of 0.5 some grains may be silent, and the constant could not be expected in
    // each sample.
    neverSilent(*m);
    m->process();
    EXPECT_EQ(m->out(0, 64), std::vector<double>(64, 0.0)) << "silence before any file";

    struct Case {
        std::string path;
        double left, right;
    };
    // The same module goes from stereo to mono, so nothing of the old right channel may remain:
    // -0.25 has to become 0.5.
    for (const Case& c : {Case{stereo, 0.5, -0.25}, Case{mono, 0.5, 0.5}}) {
        choose(*m, c.path);
        // With the default lengths a cycle has at most about 2000 solo and 4000 crossfade samples,
        // so 200 blocks of 64, or 12800 samples, run through at least two crossfades. Both grains
        // read the same constant there, and weights that sum to one leave it unchanged but for
        // rounding.
        for (int block = 0; block < 200; ++block) {
            m->process();
            for (double v : m->out(0, 64)) ASSERT_NEAR(v, c.left, 1e-12) << c.path << " block " << block;
            for (double v : m->out(1, 64)) ASSERT_NEAR(v, c.right, 1e-12) << c.path << " block " << block;
        }
    }
    // A name that is no pooled audio file, and a file too short to interpolate, play silence.
    const std::string single = pooled("single.wav", 1, 1);
    // The empty path selects None. Interpolation needs two neighbouring frames and single.wav has
    // one, so there is no position to read.
    for (const std::string& path : {std::string(), single}) {
        choose(*m, path);
        m->process();
        EXPECT_EQ(m->out(0, 64), std::vector<double>(64, 0.0)) << path;
        EXPECT_EQ(m->out(1, 64), std::vector<double>(64, 0.0)) << path;
    }
}

TEST_F(AudioFileGranulatorTest, AChoiceIsTakenOverAtTheNextBlockAndHeldInThePool) {
    const std::string a = pooled("a.wav", 5000, 1), b = pooled("b.wav", 7000, 1), other = pooled("c.wav", 100, 1);
    Bench bench;
    auto m = bench.make<Granulator>();
    choose(*m, a);
    // The choice is only queued here, yet the file must be held from this moment on, or it could
    // be unloaded before a block takes it over.
    EXPECT_TRUE(m->isSwitchPending());
    EXPECT_EQ(pool().refCount(a), 1) << "the pending file is held";
    m->process();
    EXPECT_FALSE(m->isSwitchPending());
    EXPECT_EQ(m->frameCount(), 5000);
    // One less than the frame count: a position below 4999 lies in frame 4998 at most and still
    // has frame 4999 to interpolate towards.
    EXPECT_EQ(m->grains().wrapLength, 4999.0);
    // 50 blocks are 3200 samples, more than the longest solo phase of 2000, so a second grain has
    // begun by then.
    for (int i = 0; i < 50; ++i) m->process();
    EXPECT_NE(m->grains().lastStart, 0.0) << "the grains have moved on";

    choose(*m, b);
    EXPECT_EQ(m->frameCount(), 5000) << "the audio side keeps reading the current file until its next block";
    EXPECT_FALSE(pool().unload(a)) << "the current file";
    EXPECT_FALSE(pool().unload(b)) << "the pending file";
    // c.wav was never chosen and unloads at once, so the two refusals above come from the
    // references held on those files.
    EXPECT_TRUE(pool().unload(other));
    m->process();
    EXPECT_EQ(m->frameCount(), 7000);

    // Not processed any more: the idle side takes the choice over and lets the old file go.
    choose(*m, a);
    // The first tick notes how far processing has come; the second finds no block has run since
    // and takes the file over in place of the audio side.
    m->onNonGuiIdle();
    EXPECT_TRUE(m->isSwitchPending()) << "the first idle tick only learns the cycle";
    m->onNonGuiIdle();
    EXPECT_FALSE(m->isSwitchPending());
    EXPECT_EQ(m->frameCount(), 5000);
    EXPECT_EQ(m->grains().lastStart, 0.0) << "the grains start again with the new file";
    EXPECT_EQ(m->grains().phase, GrainEngine::headOneAlone);
    // The release of b.wav is expected after one more tick, not straight after the switch.
    m->onNonGuiIdle();
    EXPECT_TRUE(pool().unload(b)) << "the file it moved away from";
    // Destroying the module must drop its reference, or the pool would refuse to unload the file
    // as it did above.
    m.reset();
    EXPECT_TRUE(pool().unload(a)) << "the module let its file go";
}

TEST_F(AudioFileGranulatorTest, ZeroStaticLengthsGiveFullCrossfadesWithOneSampleSoloPhases) {
    const std::string a = pooled("a.wav", 44100, 1);
    // Each cycle: one solo sample, then a crossfade of 4000 samples; blocks of 4096 end 95
    // samples further into the cycle each time.
    Bench bench(44100, 4096);
    auto m = bench.make<Granulator>();
    harness::change(*m, G::idMinStatic, 0.0);
    harness::change(*m, G::idMaxStatic, 0.0);
    choose(*m, a);
    struct Step {
        uint32_t phase;
        int32_t fadeIndex;
    };
    // After 4096 samples the second cycle is 95 samples in: 1 solo and 94 of the fade, hence
    // fadeIndex 94. The next two blocks add 95 each, giving 189 and 284. Each block passes into
    // one new cycle, so the fade direction alternates.
    for (const Step& s : {Step{GrainEngine::fadeToHeadOne, 94}, Step{GrainEngine::fadeToHeadTwo, 189},
                          Step{GrainEngine::fadeToHeadOne, 284}}) {
        m->process();
        EXPECT_EQ(m->grains().phase, s.phase);
        EXPECT_EQ(m->grains().fadeLength, 4000);
        EXPECT_EQ(m->grains().fadeIndex, s.fadeIndex);
    }
    for (int i : {0, 1, 2000, 3999})
        EXPECT_EQ(m->windowValue(i), 1 - (std::cos(i * (3.141592653589793 / 4000)) + 1) * 0.5) << i;

    // A fade of 0 becomes a one-sample crossfade: two samples per cycle.
    harness::change(*m, G::idFade, 0.0);
    // The running fade has 4000 - 284 = 3716 samples left, fewer than the 4096 of a block, so this
    // one call reaches a new cycle with the new length.
    m->process();
    // A length of 0 would make the step pi / length in the window formula infinite; a length of 1
    // leaves the single entry at index 0.
    EXPECT_EQ(m->grains().fadeLength, 1);
    EXPECT_EQ(m->windowValue(0), 0.0);
}

TEST_F(AudioFileGranulatorTest, ALayoutKeepsTheChosenFileAndTheSettings) {
    const std::string a = pooled("a.wav", 3000, 2);
    harness::RoundTrip trip;
    // The callback sets up the module before it is stored, and loaded is the one restored from the
    // layout. 250 and 1.5 differ from the defaults of 4000 and 0, so a module left at its defaults
    // fails.
    Dorvel* loaded = trip.run("com.quorel.AudioFileGranulator", [&](Dorvel& module) {
        choose(module, a);
        harness::change(module, G::idFade, 250.0);
        harness::change(module, G::idMaxPitch, 1.5);
    });
    // Gives null for a missing module as well as for one of another class, so the one ASSERT
    // covers both.
    auto* granulator = dynamic_cast<G*>(loaded);
    ASSERT_NE(granulator, nullptr);
    EXPECT_EQ(granulator->getParameter(G::idAudioFile)->getStringValue(), "a.wav");
    EXPECT_EQ(harness::valueOf(*granulator, G::idFade), 250.0);
    EXPECT_EQ(harness::valueOf(*granulator, G::idMaxPitch), 1.5);
    EXPECT_TRUE(granulator->isSwitchPending()) << "the loaded module holds the file for its first block";
    // A lower bound, since any other holder of the same file adds to the count.
    EXPECT_GE(pool().refCount(a), 1);
}

}  // namespace
}  // namespace quorel::test
