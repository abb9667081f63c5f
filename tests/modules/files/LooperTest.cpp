// The region streamer's pieces, fades and stretching, and the Looper on pooled files: its own
// tempo, a sync source's tempo and bars, loop points, gain ramps and "FileLoopInfos".

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/files/AudioFileLooper2.h"
#include "modules/files/AudioRegionStreamer.h"
#include "modules/files/InterpolationKinds.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/SyncHarness.h"

namespace quorel::test {
namespace {

using harness::Bench;
using Looper = harness::Opened<AudioFileLooper2>;

// A ramp file held in memory: frame i is i / 100000, with the pool's guard layout.
struct RampData {
    // Two zeros stand before the first frame and 39 after the last one, so a read slightly outside
    // the frames stays within the vector.
    explicit RampData(size_t frames) : samples(frames + 2 + 39, 0.0) {
        for (size_t i = 0; i < frames; ++i) samples[i + 2] = static_cast<double>(i) / 100000.0;
    }
    // Points at frame 0, past the two leading zeros, which makes data()[-2] the lowest valid
    // element. Segments keep this raw pointer, so the RampData must outlive the streamer's use of
    // it.
    const double* data() const { return samples.data() + 2; }
    std::vector<double> samples;
};

RegionSegment audioSegment(const RampData& d, double start, double length, double first, double end, double frames) {
    // Sets no second channel, which makes the region mono. Start and length are in beats, the
    // frame fields in frames of the file.
    RegionSegment s;
    s.start = start;
    s.length = length;
    s.channel0 = d.data();
    s.firstFrame = first;
    s.endFrame = end;
    s.lastReadable = frames;
    return s;
}

TEST(AudioRegionStreamer, OnePieceFadesInFromSilenceByTheFactorPerSample) {
    RampData d(88200);
    AudioRegionStreamer st(44100.0);
    // A region is built by beginRegion(), its segments in order of time, then endRegion();
    // setPosition() plays it after that.
    st.beginRegion();
    st.addSegment(audioSegment(d, 0.0, 4.0, 0.0, 88200.0, 88200));
    st.endRegion();
    // Filled with -1 so that a sample the streamer fails to write would not pass for silence.
    std::vector<double> out(512, -1.0);
    // The span is 512 samples in beats at 120 BPM: 512 / 44100 * 2 = 0.02322. The last argument is
    // the block's start within the region.
    st.setPosition(out.data(), nullptr, 512, 0.023219954648526078, 0.0);
    ASSERT_EQ(st.lastPieceCount(), 1u);
    EXPECT_EQ(st.pieceMode(0), 1);
    // About 0.98275 per sample, held in single precision like g. After roughly a thousand samples
    // g is so small that 1.0f - g rounds to exactly 1, and from there on a faded-in piece equals
    // the file.
    const auto k = static_cast<float>(std::exp(-767.5283643313485 / 44100.0));
    float g = 1.0f;
    // Four beats span 88200 frames, so the block covers 0.02322 / 4 * 88200 = 2048 / 4 * 4 / 4 =
    // 512 frames and the rate is about one frame per sample.
    const double rate = 88200.0 * 0.023219954648526078 / (4.0 * 512.0);
    double x = 0.0;
    for (int i = 0; i < 512; ++i, x += rate) {
        // The position is truncated to a frame, so x has to be summed step by step: a sum that
        // rounds differently could land just below a whole number and pick the frame before.
        ASSERT_EQ(out[i], static_cast<double>(1.0f - g) * d.data()[static_cast<int>(x)]) << i;
        g *= k;
    }
}

TEST(AudioRegionStreamer, PiecesAtTheRegionsEndAndAcrossSegments) {
    RampData d(88200);
    const double qb = 0.023219954648526078;
    // In the second case half the span lies before the region's end and half after it, which gives
    // a cut-off piece of mode 2 and a piece of mode 1 fading in from the start. In the third, 8
    // beats over half-beat segments make 16 pieces, two passes through a region of 4 beats. An
    // empty modes list skips the mode check.
    struct Case {
        const char* what;
        double segmentLength, regionLength, start, span;
        size_t pieces;
        std::vector<int> modes;
    } cases[] = {
        {"ends exactly at the end", 4.0, 4.0, 4.0 - qb, qb, 1, {0}},
        {"runs over the end", 4.0, 4.0, 4.0 - qb / 2, qb, 2, {2, 1}},
        {"sixteen short segments", 0.5, 4.0, 0.0, 8.0, 16, {}},
    };
    for (const Case& c : cases) {
        AudioRegionStreamer st(44100.0);
        st.beginRegion();
        // Steps of 0.5 and 4.0 are exact in binary, so t reaches the region's length without
        // rounding and no extra segment is added.
        for (double t = 0.0; t < c.regionLength; t += c.segmentLength)
            st.addSegment(audioSegment(d, t, c.segmentLength, t * 100, t * 100 + 1000, 88200));
        st.endRegion();
        EXPECT_EQ(st.regionLength(), c.regionLength) << c.what;
        std::vector<double> out(512);
        // A first block ahead of the span, so that the span's first piece continues.
        st.setPosition(out.data(), nullptr, 512, c.start, 0.0);
        st.setPosition(out.data(), nullptr, 512, c.span, c.start);
        ASSERT_EQ(st.lastPieceCount(), c.pieces) << c.what;
        for (size_t j = 0; j < c.modes.size(); ++j) EXPECT_EQ(st.pieceMode(j), c.modes[j]) << c.what << " piece " << j;
        if (c.pieces == 16) {
            for (size_t j = 0; j < 16; ++j) EXPECT_DOUBLE_EQ(st.piece(j).length, 0.5) << j;
        }
    }
    // After a block that ended at the region's end the next one starts over, fading in.
    AudioRegionStreamer st(44100.0);
    st.beginRegion();
    st.addSegment(audioSegment(d, 0.0, 4.0, 0.0, 88200.0, 88200));
    st.endRegion();
    std::vector<double> out(512);
    st.setPosition(out.data(), nullptr, 512, qb, 4.0 - qb);
    // The previous block ended exactly at 4.0, the region's end. Position 0 is therefore a fresh
    // start and not a continuation, although no beat was skipped.
    st.setPosition(out.data(), nullptr, 512, qb, 0.0);
    EXPECT_EQ(st.pieceMode(0), 1);
    EXPECT_TRUE(st.piece(0).atRegionStart);
}

TEST(AudioRegionStreamer, StretchTypesGrainsAndPitch) {
    RampData d(88200);
    // Builds a streamer with the given stretch type over the same four-beat region, so that the
    // cases below differ just in their stretch settings. The segment points into d, which outlives
    // the streamers.
    auto make = [&](int32_t type) {
        auto st = std::make_unique<AudioRegionStreamer>(44100.0);
        st->setStretchType(type);
        st->beginRegion();
        st->addSegment(audioSegment(d, 0.0, 4.0, 0.0, 88200.0, 88200));
        st->endRegion();
        return st;
    };
    // The value 7 tells an output that was written from one that was left alone.
    std::vector<double> out1(512, 7.0), out2(512, 7.0);
    // Stretch type 2 is expected to write zeros to output 1, not merely to skip it.
    auto silent = make(2);
    silent->setPosition(out1.data(), out2.data(), 512, 0.02, 0.0);
    EXPECT_EQ(out1, std::vector<double>(512, 0.0));
    EXPECT_EQ(out2, std::vector<double>(512, 7.0)) << "a mono region leaves output 2 alone";

    auto grains = make(1);
    // An odd grain size is raised to the next even one, 801 to 802, so that half a grain is a
    // whole number of samples.
    grains->setGrainSize(801);
    // 1200 cents are one octave, a factor of 2 in the reading speed.
    grains->setPitch(1200.0f);
    grains->setPosition(out1.data(), nullptr, 512, 0.023219954648526078, 0.0);
    EXPECT_EQ(grains->stretcher(0).grain, 802.0);
    // Both heads advance by twice the rate ratio per sample: the pitch doubles.
    EXPECT_DOUBLE_EQ(grains->stretcher(0).head1, 1024.0);
    // The Part's formula, sample by sample: two linear heads under sin² and cos² windows, the
    // stretcher's own fade-in.
    const double qb = 0.023219954648526078;
    // Comes to about 1 frame per sample. The seemingly redundant qb * 512 / qb is kept because the
    // samples are compared exactly and a shorter form might round differently.
    const double rate = (88200.0 * qb) / (4.0 * (qb * 512 / qb));
    const double hop = rate * 802.0;
    // With hop near 802 the second head starts near 401 - 401 = 0. Should rounding put it just
    // below zero, the test on head2 below makes that sample 0.
    double head1 = 0.0, head2 = hop / 2 - 401.0;
    float fade = 1.0f;
    const auto k = static_cast<float>(std::exp(-767.5283643313485 / 44100.0));
    auto linear = [&](double at) {
        const auto i = static_cast<int32_t>(at);
        return d.data()[i] + (d.data()[i + 1] - d.data()[i]) * (at - i);
    };
    for (int i = 0; i < 512; ++i) {
        // One window lasts 802 samples, longer than this block of 512, so neither head has to jump
        // back to a new grain here. The weights u and 1 - u add up to 1.
        const float w = std::sin(static_cast<float>(i * (3.14159265358979323846 / 802.0)));
        const float u = w * w;
        const float a = head1 <= 88200.0 ? static_cast<float>(linear(head1)) * u : 0.0f;
        const float b = head2 >= 0.0 && head2 <= 88200.0 ? static_cast<float>(linear(head2)) * (1.0f - u) : 0.0f;
        // The heads are added and faded in single precision and widened last; widening earlier
        // would change the low bits.
        ASSERT_EQ(out1[i], static_cast<double>((1.0f - fade) * (b + a))) << i;
        head1 += 2.0;
        head2 += 2.0;
        fade *= k;
    }
}

TEST(AudioRegionStreamer, ReadsStayInsideTheFileWhateverTheRate) {
    RampData d(1000);
    AudioRegionStreamer st(44100.0);
    st.beginRegion();
    // A tiny segment over many frames: a rate far above the guard samples.
    st.addSegment(audioSegment(d, 0.0, 1e-6, 0.0, 1000.0, 1000));
    st.endRegion();
    std::vector<double> out(512);
    for (int b = 0; b < 4; ++b) st.setPosition(out.data(), nullptr, 512, 0.5, 0.0);
    for (double v : out) EXPECT_TRUE(std::isfinite(v));
}

TEST(FileLoopInfos, WritesTheLineAndReadsJunkAsDefaults) {
    FileLoopInfo r;
    r.fileAmplitude = 1.0f;
    r.interpolation = 5;
    r.loopStart = 0;
    r.loopEnd = 88199;
    r.meterAdaptation = 1;
    r.grainSize = 800.0f;
    std::map<std::string, FileLoopInfo> records{{"loop", r}};
    // After the name come amplitude, interpolation, numerator, denominator, beats, BPM, loop
    // start, loop end, meter adaptation, stretch type, pitch and grain size, each closed by a
    // semicolon.
    EXPECT_EQ(writeFileLoopInfos(records), "loop;1;5;4;4;4;120;0;88199;1;0;0;800;\n");
    r.fileAmplitude = 0.5f;
    r.beats = 1e-7;
    r.bpm = 3.1622776601683795;
    // Numbers are written with six significant digits, so 3.1622776601683795 becomes 3.16228 and a
    // saved value can differ slightly from the one in memory.
    EXPECT_EQ(writeFileLoopInfos({{"b", r}}), "b;0.5;5;4;4;1e-07;3.16228;0;88199;1;0;0;800;\n");

    // Must exist before the read below, since it is what collects the error line.
    LogCapture log;
    std::map<std::string, FileLoopInfo> read;
    readFileLoopInfos("loop;abc\r\nzero;1;5;0;3;0;0;0;0;1;9;nan;0;\nonly\ntop;3.16228;5;4;4;4;120;0;9;1;0;1300;9000;\n",
                      read);
    // The six-digit text 3.16228 lies just above the limit, so reading clamps it. A record saved
    // at the top therefore comes back at the top.
    EXPECT_EQ(read["top"].fileAmplitude, static_cast<float>(3.1622776601683795)) << "+10 dB, held at the top";
    EXPECT_EQ(read["top"].pitchCents, 1200.0f);
    EXPECT_EQ(read["top"].grainSize, 4000.0f);
    const auto errors = log.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "AudioFileLooper2::postLoad()fileamp decoding"), errors.end());
    // Checked with count() first, because read["loop"] would insert a missing record.
    ASSERT_EQ(read.count("loop"), 1u);
    // The text "abc" cannot be decoded, which gives amplitude 0 and the error above, while the
    // fields missing after it take their defaults. The carriage return at the line's end does no
    // harm.
    EXPECT_EQ(read["loop"].fileAmplitude, 0.0f);
    EXPECT_EQ(read["loop"].beats, 4.0);
    EXPECT_EQ(read["loop"].grainSize, 800.0f);
    EXPECT_EQ(read["loop"].loopEnd, 1);
    const FileLoopInfo& z = read["zero"];
    // Values outside their range fall back one by one: numerator 0 and denominator 3 become 4,
    // beats 0 becomes 4, BPM 0 becomes 120, stretch type 9 becomes 0 and grain size 0 becomes 800.
    EXPECT_EQ(z.timeSigNumerator, 4);
    EXPECT_EQ(z.timeSigDenominator, 4);
    EXPECT_EQ(z.beats, 4.0);
    EXPECT_EQ(z.bpm, 120.0);
    EXPECT_EQ(z.stretchType, 0);
    EXPECT_EQ(z.grainSize, 800.0f);
    EXPECT_EQ(read["only"].rootKey, 255);
}

// Fixture for the Looper on pooled files. The tests need exact frame counts, since loop ends,
// beats and tempo are all worked out from them.
class LooperTest : public MediaTest {
protected:
    // A stereo sox file of exactly `frames` frames at 44.1 kHz, pooled.
    std::string pooled(const std::string& name, int frames, int channels = 2) {
        const std::string path = file(name);
        // The suffix s gives the length in samples instead of seconds, and -D turns dither off so
        // that the samples are the same on each run. The two sines give the channels different
        // content, so swapped outputs would show.
        EXPECT_TRUE(run("sox -D -r 44100 -n -b 16 -c " + std::to_string(channels) + " " + quoted(path) + " synth " +
                        std::to_string(frames) + "s sine 300 sine 500"));
        EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::loaded);
        return path;
    }
    static QxAudioFile* audio(const std::string& path) {
        return dynamic_cast<QxAudioFile*>(MediaPool::instance()->findFile(path));
    }
};

TEST_F(LooperTest, PlaysAtTheFilesOwnTempoAndFollowsTheLoopPoints) {
    SKIP_WITHOUT("sox");
    const std::string path = pooled("loop.wav", 11026);
    Bench bench(44100, 512);
    auto m = bench.make<AudioFileLooper2>();
    EXPECT_EQ(m->getFlags() & 126u, 94u);
    const std::string name = MediaPool::instance()->getUniqueName(path);
    // The record exists as soon as the file is pooled, before the module has chosen it.
    ASSERT_TRUE(m->hasRecord(name));
    harness::changeAs(*m, AudioFileLooper2::idAudioFile, name);
    EXPECT_EQ(MediaPool::instance()->refCount(path), 1);
    // Kind 1 takes the nearest frame. A position that rounding leaves just below a whole number
    // still reads the intended frame, which the exact comparison below relies on.
    harness::change(*m, AudioFileLooper2::idInterpolation, 1);
    // The loop of 11025 frames lasts 0.25 s, which is half a beat at 120 BPM, so the file plays at
    // its own speed.
    harness::change(*m, AudioFileLooper2::idBeats, 0.5);
    // A newly chosen file loops up to its last frame, 11026 - 1.
    EXPECT_EQ(m->settings().loopEnd, 11025);
    const double* left = audio(path)->getChannelData(0);
    const double* right = audio(path)->getChannelData(1);
    std::vector<double> l, r;
    // 30 blocks are 15360 samples, enough to pass the loop's end at 11025 and reach sample 4000 of
    // the second pass.
    for (int b = 0; b < 30; ++b) {
        m->process();
        const auto o1 = m->out(0, 512), o2 = m->out(1, 512);
        l.insert(l.end(), o1.begin(), o1.end());
        r.insert(r.end(), o2.begin(), o2.end());
    }
    // By sample 2048 the fade-in factor has rounded to exactly 1, and 10000 is still well before
    // the loop's end, so the output must equal the file.
    for (size_t i = 2048; i < 10000; ++i) {
        ASSERT_EQ(l[i], left[i]) << i;
        ASSERT_EQ(r[i], right[i]) << i;
    }
    // The loop starts over after 11025 samples, fading in again.
    EXPECT_LT(std::fabs(l[11026]), 0.01);
    EXPECT_EQ(l[11025 + 4000], left[4000]);

    // The tempo stays when the loop gets shorter; a slower recorded tempo halves the beats.
    harness::change(*m, AudioFileLooper2::idOutPoint, 5512.0);
    // Beats shrink with the loop, 0.5 * 5512 / 11025, or about 0.25.
    EXPECT_DOUBLE_EQ(m->settings().beats, 0.5 * 5512.0 / 11025.0);
    harness::change(*m, AudioFileLooper2::idBPM, 60.0);
    // At 60 BPM a beat lasts one second, so 5512 frames are 5512 / 44100, or about 0.125 beats.
    EXPECT_DOUBLE_EQ(m->settings().beats, 5512.0 * 1.0 / 44100.0);
    harness::change(*m, AudioFileLooper2::idInPoint, 1000.0);
    harness::change(*m, AudioFileLooper2::idOutPoint, 1000.0);
    EXPECT_EQ(m->settings().loopStart, 1000);
    // An out point equal to the in point is moved one frame up, so the loop keeps at least one
    // frame.
    EXPECT_EQ(m->settings().loopEnd, 1001);
    EXPECT_EQ(m->record(name).loopEnd, 1001) << "edits reach the chosen file's record";
    // Loop points beyond the file are kept but every read stays inside it.
    harness::change(*m, AudioFileLooper2::idOutPoint, 2000000.0);
    for (int b = 0; b < 4; ++b) m->process();
    for (double v : m->out(0, 512)) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(LooperTest, SavesTheRecordsAndLoadsTheChosenFilesRecordIntoTheParameters) {
    SKIP_WITHOUT("sox");
    const std::string path = pooled("loop.wav", 4410);
    const std::string name = MediaPool::instance()->getUniqueName(path);
    Bench bench;
    auto m = bench.make<AudioFileLooper2>();
    harness::changeAs(*m, AudioFileLooper2::idAudioFile, name);
    // The file is chosen first. postLoad() then parses the attribute and copies the chosen file's
    // record into the parameters.
    m->setAttribute("FileLoopInfos", name + ";0.5;2;3;8;6;90;10;4000;0;1;100;400;\n");
    m->postLoad();
    EXPECT_EQ(harness::valueOf(*m, AudioFileLooper2::idFileAmplitude), 0.5);
    // The parameter holds the index of the choice, one less than the numerator: 2 stands for 3.
    EXPECT_EQ(harness::valueOf(*m, AudioFileLooper2::idNumerator), 2.0);
    EXPECT_EQ(harness::valueOf(*m, AudioFileLooper2::idDenominator), 3.0) << "the choice of 8";
    EXPECT_EQ(m->settings().timeSigDenominator, 8);
    EXPECT_EQ(harness::valueOf(*m, AudioFileLooper2::idBeats), 6.0);
    EXPECT_EQ(harness::valueOf(*m, AudioFileLooper2::idBPM), 90.0);
    EXPECT_EQ(m->settings().loopStart, 10);
    EXPECT_EQ(m->settings().loopEnd, 4000);
    EXPECT_EQ(harness::valueOf(*m, AudioFileLooper2::idGrainSize), 400.0);
    m->preSave();
    // The values all fit into six significant digits, so the text comes back unchanged.
    EXPECT_EQ(m->getAttribute("FileLoopInfos"), name + ";0.5;2;3;8;6;90;10;4000;0;1;100;400;\n");
    // Unloading a file the module does not use drops its choice and its record.
    const std::string other = pooled("other.wav", 100, 1);
    const std::string otherName = MediaPool::instance()->getUniqueName(other);
    EXPECT_TRUE(m->hasRecord(otherName));
    EXPECT_TRUE(MediaPool::instance()->unload(other));
    EXPECT_FALSE(m->hasRecord(otherName));
    EXPECT_FALSE(MediaPool::instance()->unload(path)) << "the chosen file is referenced";
}

TEST_F(LooperTest, MeterAdaptationCutsBarsToTheHostsBarLength) {
    SKIP_WITHOUT("sox");
    const std::string path = pooled("loop.wav", 44100);
    const std::string name = MediaPool::instance()->getUniqueName(path);
    // In the first case 6 beats are two bars of 3, and each is filled up to the host's 4 by one
    // beat of kind 2. In the second, two bars of 4 are cut to 3 beats each. In the third, 6 beats
    // are one full bar and a half one, whose missing 2 beats are added as kind 2, giving a region
    // of 8.
    struct Case {
        int numerator, hostNumerator;
        double beats, region;
        std::vector<double> lengths;
        std::vector<int> kinds;
    } cases[] = {
        {3, 4, 6.0, 8.0, {3, 1, 3, 1}, {0, 2, 0, 2}},
        {4, 3, 8.0, 6.0, {3, 3}, {0, 0}},
        {4, 4, 6.0, 8.0, {4, 2, 2}, {0, 0, 2}},
    };
    for (const Case& c : cases) {
        Bench bench(44100, 512);
        auto m = bench.make<AudioFileLooper2>();
        sync::FixedSource source;
        source.follow(*m);
        harness::changeAs(*m, AudioFileLooper2::idAudioFile, name);
        harness::change(*m, AudioFileLooper2::idMeterAdaptation, 1);
        // The parameter takes the index of the choice, so 3 beats to the bar are chosen with 2.
        harness::change(*m, AudioFileLooper2::idNumerator, c.numerator - 1);
        harness::change(*m, AudioFileLooper2::idBeats, c.beats);
        source.playAt(0.0, 120.0, 512, 44100.0);
        // Written after playAt() and followed by a broadcast, so that the module has the host's
        // bar length before process() runs and the segments are read.
        source.record().timeSigNumerator = c.hostNumerator;
        source.broadcastSyncInfo();
        m->process();
        const AudioRegionStreamer& st = *m->regionStreamer();
        EXPECT_DOUBLE_EQ(st.regionLength(), c.region) << c.numerator << "/4 in " << c.hostNumerator << "/4";
        ASSERT_EQ(st.segmentCount(), c.lengths.size());
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            EXPECT_DOUBLE_EQ(st.segment(i).length, c.lengths[i]) << i;
            EXPECT_EQ(st.segment(i).kind, c.kinds[i]) << i;
        }
    }
}

TEST_F(LooperTest, SyncedWithoutAdaptationFollowsTheHostsTempo) {
    SKIP_WITHOUT("sox");
    const std::string path = pooled("loop.wav", 44100);
    Bench bench(44100, 512);
    auto m = bench.make<AudioFileLooper2>();
    sync::FixedSource source;
    source.follow(*m);
    harness::changeAs(*m, AudioFileLooper2::idAudioFile, MediaPool::instance()->getUniqueName(path));
    harness::change(*m, AudioFileLooper2::idMeterAdaptation, 0);
    harness::change(*m, AudioFileLooper2::idBeats, 2.0);
    harness::change(*m, AudioFileLooper2::idOutPoint, 44100.0);
    // Moving the out point from 44099 to 44100 keeps the tempo and so rescales the beats slightly;
    // they are set again to make the loop exactly 2 beats.
    harness::change(*m, AudioFileLooper2::idBeats, 2.0);
    // Two beats cover 44100 frames. At 120 BPM that is the file's own speed, 512 frames per block;
    // half the tempo moves 256 frames and double the tempo 1024.
    const struct {
        double tempo, framesPerBlock;
    } tempos[] = {{120.0, 512.0}, {60.0, 256.0}, {240.0, 1024.0}};
    for (const auto& t : tempos) {
        source.playAt(0.5, t.tempo, 512, 44100.0);
        m->process();
        // Beat 0.5 of 2 is frame 11025 whatever the tempo, since the file position follows from
        // the host's beat position.
        EXPECT_DOUBLE_EQ(m->regionStreamer()->filePosition(), 0.5 / 2.0 * 44100.0) << t.tempo;
        // The host's position one block later, for instance 0.5 + 2 / 44100 * 512 = 0.5232 beats
        // at 120 BPM.
        const double next = 0.5 + t.tempo / 60.0 / 44100.0 * 512;
        source.playAt(next, t.tempo, 512, 44100.0);
        m->process();
        EXPECT_NEAR(m->regionStreamer()->filePosition(), 0.5 / 2.0 * 44100.0 + t.framesPerBlock, 1e-6) << t.tempo;
    }
    // Transport stopped: silence.
    source.record().playing = 0;
    m->process();
    EXPECT_EQ(m->out(0, 512), std::vector<double>(512, 0.0));
}

// What a waveform view does: on each notice it reads the play position.
struct PositionListener : AudioContextProviderListener {
    int notices = 0;
    void onAudioContextEvent(const AudioContextEvent& n) override {
        if (n.kind != AudioContextProviderListener::moved) return;
        ++notices;
        n.provider->getMarkerPosition(0);
    }
};

TEST_F(LooperTest, ThePlayPositionIsCheckedEvery50Milliseconds) {
    SKIP_WITHOUT("sox");
    const std::string path = pooled("loop.wav", 44100);
    Bench bench(44100, 512);
    auto m = bench.make<AudioFileLooper2>();
    harness::changeAs(*m, AudioFileLooper2::idAudioFile, MediaPool::instance()->getUniqueName(path));
    PositionListener listener;
    m->addListener(&listener);
    EXPECT_EQ(m->getNumMarkers(), 1u);
    // Ten ticks of 20 ms make 200 ms. Three ticks are needed to pass 50 ms, and the count starts
    // again after each check. A block is processed before each tick so that the position has
    // moved.
    for (int tick = 0; tick < 10; ++tick) {
        m->process();
        m->onGuiIdle(20.0);
    }
    // Ticks at 60, 120 and 180 ms found a new position: three notifications.
    EXPECT_EQ(listener.notices, 3);
    // The marker is given in seconds of the file, the streamer's position in frames.
    EXPECT_FLOAT_EQ(m->getMarkerPosition(0), static_cast<float>(m->regionStreamer()->filePosition() / 44100.0));
    // The listener is declared after the module and so is destroyed before it; it has to be
    // removed first, or the module would keep a pointer to a dead object.
    m->removeListener(&listener);
}

TEST_F(LooperTest, FileAmplitudeRampsLinearlyOver256Samples) {
    SKIP_WITHOUT("sox");
    const std::string path = pooled("loop.wav", 44100);
    Bench bench(44100, 512);
    auto m = bench.make<AudioFileLooper2>();
    harness::changeAs(*m, AudioFileLooper2::idAudioFile, MediaPool::instance()->getUniqueName(path));
    // The module is already playing when the gain changes, so the change has to ramp instead of
    // applying from the first sample.
    for (int b = 0; b < 4; ++b) m->process();
    harness::change(*m, AudioFileLooper2::idFileAmplitude, 0.5);
    // Reference: the same block at full gain from a twin that did not change.
    auto twin = bench.make<AudioFileLooper2>();
    harness::changeAs(*twin, AudioFileLooper2::idAudioFile, MediaPool::instance()->getUniqueName(path));
    for (int b = 0; b < 4; ++b) twin->process();
    m->process();
    twin->process();
    const auto a = m->out(0, 512), full = twin->out(0, 512);
    float g = 1.0f;
    // The step is -1/512, exact in binary, so adding it 256 times gathers no rounding error.
    const auto step = static_cast<float>((0.5 - 1.0) / 256);
    for (int k = 0; k < 512; ++k) {
        // Sample 0 still has the full gain, sample 255 has 1 - 255/512, about 0.502, and from
        // sample 256 on the gain is exactly 0.5.
        const double want = k < 256 ? full[k] * (1.0 * static_cast<double>(g)) : full[k] * 0.5;
        ASSERT_EQ(a[k], want) << k;
        if (k < 256) g += step;
    }
}

}  // namespace
}  // namespace quorel::test
