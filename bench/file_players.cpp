// Cost per voice per sample of the players of pooled files at 44.1 kHz, block 64, each next to a
// plain Hermite read loop over the same arrays in the same run (goal: within 2 times): the Basic
// Audio File Player (one stereo voice, 4-point Hermite, a position ramp at 1.3 samples per
// sample), the Quibbet Sampler with twelve slots sounding (mono, linear, one voice per slot) and
// the Looper (stereo, 4-point Hermite; plain and grain-stretched).
// Counter per_sample: time per output sample of one voice; "ratio": module / plain loop.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "bench/BenchContext.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "core/MIDIEvent.h"
#include "modules/files/AudioFileLooper2.h"
#include "modules/files/BasicAudioFilePlayer.h"
#include "modules/files/CheapoSampler.h"
#include "modules/files/InterpolationKinds.h"
#include "plugin/AudioFileLibraries.h"

namespace {

using namespace quorel;

// Times three file-playing modules against a plain loop that reads the same pooled sound, and
// reports both as cost per voice and sample. The benchmarks share one generated stereo file, made
// on the first call of pooled() and kept until the program ends. Each sets up its module on a
// bench::Rig, then hands bench::alternate two lambdas, one running process() for a block and one
// the plain loop. The two times that come back become counters, directly or through report(). If
// the pool has no QxAudioFile for the path, the benchmark is skipped.
constexpr int32_t blockSize = 64;
constexpr double step = 1.3;

// Owns a temporary folder holding one ten-second file (441000 frames at 44100 Hz) and loads that
// file into the media pool. The folder goes when the object does.
struct PooledFile {
    std::string folder, path;
    PooledFile() {
        // Messages get the answer 0 with nothing shown, so none waits for a user during a run.
        setMessagePresenter([](const std::string&, int) { return 0; });
        loadAudioFileLibraries("");
        // mkdtemp overwrites the six X in place, so it needs a writable string that ends in them.
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        path = folder + "/ten.wav";
        QxAudioFile out(path);
        out.openForWrite(44100, 16, 2, 0);
        std::vector<float> frames(2 * 441000);
        // Samples are interleaved and i / 2 is an integer division, so both channels of a frame
        // get the same value: i = 200 and i = 201 both give 0.5 * sin(1.0).
        for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(0.5 * std::sin((i / 2) * 0.01));
        out.writeFrames(frames.data(), 441000);
        // Closed before the load below, so the pool finds a finished file on disk.
        out.closeAfterWrite();
        MediaPool::instance()->buildFileFilters();
        MediaPool::instance()->load(path);
    }
    ~PooledFile() { std::filesystem::remove_all(folder); }
    QxAudioFile* file() const { return dynamic_cast<QxAudioFile*>(MediaPool::instance()->findFile(path)); }
};

PooledFile& pooled() {
    static PooledFile made;
    return made;
}

// start must be at least 1, since each sample reads from one frame before its position to two
// after it. With start 10 the last sample sits at 10 + 1.3 * 63 = 91.9, so j is 91, x is 0.9 and
// frames 90 to 93 are read.
PLAIN_LOOP_CLONES
void plainHermite(const double* left, const double* right, double start, double* outL, double* outR) {
    for (int32_t i = 0; i < blockSize; ++i) {
        const double pos = start + step * i;
        const int32_t j = static_cast<int32_t>(pos);
        const double x = pos - j;
        outL[i] = interpolation::fourPointHermite(x, left[j - 1], left[j], left[j + 1], left[j + 2]);
        outR[i] = interpolation::fourPointHermite(x, right[j - 1], right[j], right[j + 1], right[j + 2]);
    }
}

void BM_BasicAudioFilePlayerVoice(benchmark::State& state) {
    QxAudioFile* file = pooled().file();
    if (file == nullptr) {
        state.SkipWithError("the file did not load into the media pool");
        return;
    }
    // Declared before the module, which is given pointers into it, so that it is destroyed after
    // the module.
    bench::Rig rig(blockSize);
    bench::Fed<BasicAudioFilePlayer> player(0, 2u);
    player.init(&rig.context, &rig.settings);
    Parameter* name = player.getParameter(BasicAudioFilePlayer::idAudioFile);
    player.setParameterValue(name, MediaPool::instance()->getUniqueName(pooled().path));
    player.fireParameterUpdate(name, true);
    bench::change(player, BasicAudioFilePlayer::idInterpolation, 4);
    std::vector<double> trigger(blockSize, 1.0), gate(blockSize, 1.0), position(blockSize), amplitude(blockSize, 1.0);
    player.point(0, trigger.data());
    player.point(1, gate.data());
    player.point(2, position.data());
    player.point(3, amplitude.data());
    std::vector<double> outL(blockSize), outR(blockSize);
    double start = 10.0;
    // Leaves two blocks of travel before the end: 441000 - 166.4 = 440833.6. A block starting
    // there has its last position at 440915.5, so the read two frames further stays inside the
    // file.
    const double end = file->getNumFrames() - 2.0 * blockSize * step;
    // Both lambdas move the same start by 83.2 frames a call, so module and plain loop take turns
    // along one path through the file.
    auto advance = [&] {
        start += step * blockSize;
        if (start > end) start = 10.0;
    };
    const auto [module, plain] = bench::alternate(
        state, 64,
        [&] {
            // The module was pointed at this array once, so the ramp is rewritten in place before
            // process().
            for (int32_t i = 0; i < blockSize; ++i) position[i] = start + step * i;
            player.process();
            benchmark::DoNotOptimize(player.output(0)[blockSize - 1]);
            advance();
        },
        [&] {
            plainHermite(file->getChannelData(0), file->getChannelData(1), start, outL.data(), outR.data());
            benchmark::DoNotOptimize(outL[blockSize - 1]);
            advance();
        });
    state.counters["per_sample"] = module / blockSize;
    state.counters["plain_per_sample"] = plain / blockSize;
    state.counters["ratio"] = plain > 0 ? module / plain : 0.0;
    // Times are nanoseconds per block. At 10 ns per sample a core makes 1e8 samples a second,
    // enough for about 2267 voices at 44100 Hz.
    state.counters["voices_per_core"] = module > 0 ? 1e9 / (module / blockSize) / 44100.0 : 0.0;
}
BENCHMARK(BM_BasicAudioFilePlayerVoice);

// Both times must cover the same number of voices, which then cancels out of the ratio. A block of
// 7680 ns with 12 voices gives 7680 / 64 / 12 = 10 ns per sample.
void report(benchmark::State& state, double module, double plain, double voices) {
    state.counters["per_sample"] = module / blockSize / voices;
    state.counters["plain_per_sample"] = plain / blockSize / voices;
    state.counters["ratio"] = plain > 0 ? module / plain : 0.0;
    state.counters["voices_per_core"] = module > 0 ? 1e9 / (module / blockSize / voices) / 44100.0 : 0.0;
}

struct FedSampler : bench::Fed<CheapoSampler> {
    std::vector<MIDIEvent>& midi() { return midiInputs[0]; }
};

void BM_QuibbetSamplerTwelveSlots(benchmark::State& state) {
    QxAudioFile* file = pooled().file();
    if (file == nullptr) {
        state.SkipWithError("the file did not load into the media pool");
        return;
    }
    bench::Rig rig(blockSize);
    FedSampler sampler;
    sampler.init(&rig.context, &rig.settings);
    const std::string name = MediaPool::instance()->getUniqueName(pooled().path);
    for (int32_t slot = 0; slot < CheapoSampler::slotCount; ++slot) {
        Parameter* p = sampler.getParameter(slot);
        sampler.setParameterValue(p, name);
        sampler.fireParameterUpdate(p, true);
    }
    // Twelve note-ons, again whenever the voices near the file's end.
    std::vector<MIDIEvent> notes;
    // Note-ons for keys 60 to 71 at velocity 100.
    for (uint8_t k = 0; k < 12; ++k) {
        MIDIEvent e;
        e.status = 0x90;
        e.data1 = static_cast<uint8_t>(60 + k);
        e.data2 = 100;
        notes.push_back(e);
    }
    // (441000 - 1000) / 64 = 6875 blocks, or 440000 frames for a voice moving one frame per
    // sample, which ends 1000 frames short of the end.
    const int64_t restartEvery = (file->getNumFrames() - 1000) / blockSize;
    int64_t blocks = 0;
    std::vector<double> out(blockSize * 12);
    double start = 0.0;
    const double* y = file->getChannelData(0);
    const auto [module, plain] = bench::alternate(
        state, 64,
        [&] {
            // The count starts at 0, so the first block already carries the notes. They are copied
            // because the input list is cleared after each process(); left there, the same
            // note-ons would be handed over again in the next block.
            if (blocks++ % restartEvery == 0) sampler.midi() = notes;
            sampler.process();
            sampler.midi().clear();
            benchmark::DoNotOptimize(sampler.output(11)[blockSize - 1]);
        },
        [&] {
            // Each voice writes its own 64 values of out, voice 11 from index 704, while all
            // twelve read the left channel at the same positions.
            for (int32_t v = 0; v < 12; ++v) {
                double* o = out.data() + v * blockSize;
                for (int32_t i = 0; i < blockSize; ++i) {
                    const double pos = start + i;
                    const auto j = static_cast<int32_t>(pos);
                    const double x = pos - j;
                    o[i] = interpolation::fourPointHermite(x, y[j - 1], y[j], y[j + 1], y[j + 2]);
                }
            }
            benchmark::DoNotOptimize(out[blockSize - 1]);
            start = start + blockSize > 400000.0 ? 1.0 : start + blockSize;
        });
    report(state, module, plain, 12.0);
}
BENCHMARK(BM_QuibbetSamplerTwelveSlots);

void BM_LooperVoice(benchmark::State& state) {
    QxAudioFile* file = pooled().file();
    if (file == nullptr) {
        state.SkipWithError("the file did not load into the media pool");
        return;
    }
    bench::Rig rig(blockSize);
    bench::Fed<AudioFileLooper2> looper;
    looper.init(&rig.context, &rig.settings);
    Parameter* name = looper.getParameter(AudioFileLooper2::idAudioFile);
    looper.setParameterValue(name, MediaPool::instance()->getUniqueName(pooled().path));
    looper.fireParameterUpdate(name, true);
    bench::change(looper, AudioFileLooper2::idInterpolation, 4);
    bench::change(looper, AudioFileLooper2::idStretchType, static_cast<double>(state.range(0)));
    std::vector<double> outL(blockSize), outR(blockSize);
    double start = 10.0;
    const auto [module, plain] = bench::alternate(
        state, 64,
        [&] {
            looper.process();
            benchmark::DoNotOptimize(looper.output(0)[blockSize - 1]);
        },
        [&] {
            // Only the plain loop uses start here; the looper is handed no position. Both stretch
            // settings are compared with this same unstretched read.
            plainHermite(file->getChannelData(0), file->getChannelData(1), start, outL.data(), outR.data());
            benchmark::DoNotOptimize(outL[blockSize - 1]);
            start = start + step * blockSize > 400000.0 ? 10.0 : start + step * blockSize;
        });
    report(state, module, plain, 1.0);
}
BENCHMARK(BM_LooperVoice)->Arg(0)->Arg(1)->ArgName("stretch");

}  // namespace
