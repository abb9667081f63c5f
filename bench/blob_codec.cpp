// Throughput of the compressed blob codec on 1 MiB of module state: writing (compress and
// base64) and reading (base64, checksum, uncompress), and the base64 step alone.
// Bytes processed count the uncompressed 1 MiB in every case.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "core/CompressedBlob.h"

namespace {

constexpr size_t stateSize = 1 << 20;

// Module state compresses moderately: runs of small step values, sparse noise, some floats.
std::vector<uint8_t> makeState() {
    // The fixed seed gives the same bytes in every run, so timings and text sizes stay comparable.
    std::mt19937 random(11);
    std::vector<uint8_t> bytes(stateSize);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Runs of 32 equal bytes step through 0 to 6 and start over every 224 bytes: i = 100 gives
        // 3, i = 224 gives 0 again.
        uint8_t value = static_cast<uint8_t>((i / 32) % 7);
        // About one byte in six is replaced by the low eight bits of a second draw, which breaks
        // up the runs.
        if (random() % 6 == 0) value = static_cast<uint8_t>(random());
        bytes[i] = value;
    }
    return bytes;
}

// Built on the first call and then shared. Each benchmark calls it ahead of its timed loop, so
// generating the bytes is not measured.
const std::vector<uint8_t>& state() {
    static const std::vector<uint8_t> bytes = makeState();
    return bytes;
}

void BM_BlobEncode(benchmark::State& run) {
    const auto& source = state();
    quorel::CompressedBlob blob;
    for (auto _ : run) {
        if (quorel::encodeBlob(source.data(), source.size(), blob, "bench") != quorel::BlobResult::Ok) {
            // The benchmark library requires the loop to be left at once after SkipWithError,
            // hence the break.
            run.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(blob.text.data());
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * static_cast<int64_t>(source.size()));
    // Size of the text from the last iteration, to be read against the 1,048,576 input bytes.
    run.counters["text_bytes"] = static_cast<double>(blob.text.size());
}

void BM_BlobDecode(benchmark::State& run) {
    const auto& source = state();
    quorel::CompressedBlob blob;
    // Encoded once before the loop, so that only decoding is timed.
    quorel::encodeBlob(source.data(), source.size(), blob, "bench");
    std::vector<uint8_t> out;
    for (auto _ : run) {
        if (quorel::decodeBlob(blob, out, "bench") != quorel::BlobResult::Ok) {
            run.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * static_cast<int64_t>(source.size()));
}

void BM_Base64Encode(benchmark::State& run) {
    const auto& source = state();
    std::string text;
    for (auto _ : run) {
        benchmark::DoNotOptimize(quorel::base64Encode(source.data(), source.size(), text));
        benchmark::DoNotOptimize(text.data());
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * static_cast<int64_t>(source.size()));
}

void BM_Base64Decode(benchmark::State& run) {
    const auto& source = state();
    std::string text;
    quorel::base64Encode(source.data(), source.size(), text);
    // Sized from the text length before timing starts; the decoder writes into this same buffer in
    // every iteration.
    std::vector<uint8_t> buffer(quorel::base64DecodeCapacity(text.size()));
    for (auto _ : run) {
        size_t count = 0;
        int64_t checksum = 0;
        if (!quorel::base64Decode(text, count, checksum, buffer.data(), buffer.size())) {
            run.SkipWithError("decode failed");
            break;
        }
        // Marking both the checksum and the buffer as used keeps the compiler from dropping the
        // decoding as dead work.
        benchmark::DoNotOptimize(checksum);
        benchmark::DoNotOptimize(buffer.data());
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations()) * static_cast<int64_t>(source.size()));
}

}  // namespace

BENCHMARK(BM_BlobEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMicrosecond);
