// Processing cost of one host block of 512 samples through a real plug-in build with a pass-through
// layout, on the direct path and through the re-blocking adapter, at 2 and 64 channels. Each
// benchmark also times a plain copy of the same buffers and reports its cost as "x_copy", the
// block's time divided by the copy's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using Clock = std::chrono::steady_clock;

constexpr int32_t blockSize = 512;

// The plug-in writes its log and preferences under a private home, not the user's.
struct PrivateHome {
    std::string folder;
    PrivateHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
        std::error_code ignored;
        std::filesystem::create_directories(folder + "/.local/share", ignored);
        std::filesystem::create_directories(folder + "/.config", ignored);
    }
    ~PrivateHome() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};
PrivateHome privateHome;

std::string buildPath(int64_t channels) {
    return std::string(DORVEL_PLUGIN_BUILDS) + (channels == 2 ? "/DORVELVSTP2.so" : "/DORVELVSTP264.so");
}

void fill(ChannelBuffers<float>& buffers) {
    for (int32_t c = 0; c < buffers.channels(); ++c)
        for (int32_t i = 0; i < buffers.frames(); ++i) buffers.channel(c)[i] = static_cast<float>((i + c) % 97) / 97.0f;
}

// Nanoseconds of one plain copy of every input channel into its output channel.
double copyNanos(ChannelBuffers<float>& in, ChannelBuffers<float>& out) {
    constexpr int repeats = 20000;
    const auto start = Clock::now();
    for (int r = 0; r < repeats; ++r) {
        for (int32_t c = 0; c < in.channels(); ++c)
            std::memcpy(out.channel(c), in.channel(c), sizeof(float) * static_cast<size_t>(blockSize));
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / repeats;
}

void runPlugin(benchmark::State& state, bool throughAdapter) {
    const int32_t channels = static_cast<int32_t>(state.range(0));
    if (std::string(DORVEL_PLUGIN_BUILDS).empty()) {
        state.SkipWithError("this build tree defines no plug-in builds");
        return;
    }
    TestHost host;
    host.maxBlockSize = blockSize;
    std::string error;
    if (!host.load(buildPath(channels), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    host.resume(false);
    if (!host.setLayoutText(TestHost::passThroughLayout(channels), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ChannelBuffers<float> in, out;
    in.resize(channels, blockSize);
    out.resize(channels, blockSize);
    fill(in);
    // A block that is not a power of two ends the direct path until the next resume: from then on
    // every block goes through the adapter at an engine block of 512.
    if (throughAdapter) host.processFloat(in.pointers(), out.pointers(), blockSize - 128);
    for (int warm = 0; warm < 8; ++warm) host.processFloat(in.pointers(), out.pointers(), blockSize);

    const double copy = copyNanos(in, out);
    const auto start = Clock::now();
    for (auto _ : state) {
        host.processFloat(in.pointers(), out.pointers(), blockSize);
        benchmark::ClobberMemory();
    }
    const double perBlock =
        std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    state.counters["copy_ns"] = copy;
    state.counters["x_copy"] = perBlock / copy;
    state.SetItemsProcessed(state.iterations() * blockSize * channels);
}

void BM_PlainCopy(benchmark::State& state) {
    const int32_t channels = static_cast<int32_t>(state.range(0));
    ChannelBuffers<float> in, out;
    in.resize(channels, blockSize);
    out.resize(channels, blockSize);
    fill(in);
    for (auto _ : state) {
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(out.channel(c), in.channel(c), sizeof(float) * static_cast<size_t>(blockSize));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize * channels);
}

void BM_PluginDirect(benchmark::State& state) { runPlugin(state, false); }
void BM_PluginAdapter(benchmark::State& state) { runPlugin(state, true); }

BENCHMARK(BM_PlainCopy)->Arg(2)->Arg(64);
BENCHMARK(BM_PluginDirect)->Arg(2)->Arg(64);
BENCHMARK(BM_PluginAdapter)->Arg(2)->Arg(64);

}  // namespace
