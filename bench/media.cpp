// Media files against plain loops in the same run: a 60 s stereo WAV read into memory and
// streamed block by block against libsndfile's own sf_readf_double loop over the whole file, and
// the Standard MIDI File reader on a 1 MB file against reading its bytes.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "media/MIDIFile.h"
#include "media/MIDIFileWriter.h"
#include "media/QxAudioFile.h"
#include "media/StreamedAudioFile.h"
#include "platform/sndfile/SndfileLibrary.h"
#include "plugin/AudioFileLibraries.h"

namespace {

using namespace quorel;

// Builds the two input files once in a private temporary folder, then times five ways of reading
// them. The benchmarks reach both paths through files(), so they work on the same data: three read
// the WAV, two the MIDI file. The folder and its contents go when the static fixture is destroyed
// at program exit.
struct Files {
    std::string folder, wav, midi;
    Files() {
        setMessagePresenter([](const std::string&, int) { return 0; });
        loadAudioFileLibraries("");
        // mkdtemp overwrites the X characters in place, so the pattern has to be a mutable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        wav = folder + "/sixty.wav";
        QxAudioFile out(wav);
        out.openForWrite(44100, 16, 2, 0);
        std::vector<float> frames(2 * 44100);
        for (int second = 0; second < 60; ++second) {
            // Samples are interleaved, so i / 2 is the frame number and both channels get the same
            // value. Adding second * 44100.0 carries the phase across buffers: second 0 ends at
            // frame 44099 and second 1 starts at 44100.
            for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(0.5 * std::sin((second * 44100.0 + i / 2) * 0.01));
            out.writeFrames(frames.data(), 44100);
        }
        out.closeAfterWrite();
        midi = folder + "/big.mid";
        MIDIFileEvents events;
        for (int i = 0; events.size() < 260000; ++i) {
            MIDIEvent e;
            e.status = static_cast<uint8_t>(0x90 | (i % 16));
            e.data1 = static_cast<uint8_t>(i % 128);
            // Odd events get velocity 0, which MIDI defines as a note-off even under a note-on
            // status.
            e.data2 = static_cast<uint8_t>(i % 2 ? 0 : 100);
            events.emplace(i * 0.125, e);
        }
        writeMIDIFile(midi, events, {{0.0, {4, 4, 120.0}}}, 0);
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

Files& files() {
    static Files made;
    return made;
}

void BM_SndfileReadDoubleLoop(benchmark::State& run) {
    // Calling it ahead of the loop also keeps the writing of the files out of the measured time.
    files();  // binds libsndfile
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    for (auto _ : run) {
        SF_INFO info{};
        void* file = sf.open(files().wav.c_str(), SFM_READ, &info);
        std::vector<double> samples(static_cast<size_t>(info.frames * info.channels));
        // Progress counts frames, while the buffer offset counts samples, hence the factor
        // info.channels. The 2,646,000 frames take 80 full reads and a last one of 24,560.
        for (sf_count_t done = 0; done < info.frames;) {
            const sf_count_t got = sf.readfDouble(file, samples.data() + done * info.channels, 32768);
            // Without this exit, a read that returns 0 would repeat for ever.
            if (got <= 0) break;
            done += got;
        }
        sf.close(file);
        benchmark::DoNotOptimize(samples.data());
    }
}

void BM_LoadIntoMemory(benchmark::State& run) {
    for (auto _ : run) {
        QxAudioFile audio(files().wav);
        audio.read();
        benchmark::DoNotOptimize(audio.getChannelData(1u));
    }
}

void BM_StreamedPlayback(benchmark::State& run) {
    for (auto _ : run) {
        auto* file = new StreamedAudioFileRead(files().wav, 512);
        // The block number is widened before the multiplication, so the frame position is computed
        // in 64 bits.
        for (uint32_t block = 0; block < file->blockCount(); ++block) {
            benchmark::DoNotOptimize(file->readBuffer(static_cast<uint64_t>(block) * file->blockFrames(), true, false));
        }
        IORequest::createCloseRequest(file, true);
    }
}

void BM_ReadMIDIBytes(benchmark::State& run) {
    for (auto _ : run) {
        std::FILE* file = std::fopen(files().midi.c_str(), "rb");
        std::vector<uint8_t> bytes;
        // c must be an int: in a narrower type, a 0xFF byte could pass for EOF and end the loop
        // early.
        for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Both MIDI benchmarks report the same file size per iteration, which makes their byte rates
    // directly comparable.
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * static_cast<int64_t>(std::filesystem::file_size(files().midi)));
}

void BM_ReadMIDIFile(benchmark::State& run) {
    for (auto _ : run) {
        MIDIFile file(files().midi);
        file.readFile();
        file.init();
        benchmark::DoNotOptimize(file.m_merged.m_events.size());
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * static_cast<int64_t>(std::filesystem::file_size(files().midi)));
}

BENCHMARK(BM_SndfileReadDoubleLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIntoMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedPlayback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMIDIBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMIDIFile)->Unit(benchmark::kMillisecond);

}  // namespace
