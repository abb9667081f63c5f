// Processing cost of one host block of 512 samples through a real plug-in build with a pass-through
// layout, on the direct path and through the re-blocking adapter, at 2 and 64 channels. Each
// benchmark also times the engine's own share of the work, a plain loop that widens the same host
// buffers to doubles and rounds them back into output buffers, in rounds alternating with the
// plug-in's, and reports "x_convert", the block's time divided by the loop's (goal: at most 2 on the adapter path).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "bench/PrivateHome.h"
#include "platform/vdsp/LineAligned.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;

constexpr int32_t blockSize = 512;

// The plug-in writes its log and preferences under a private home, not the user's.
bench::PrivateHome privateHome;

std::string buildPath(int64_t channels) {
    return std::string(DORVEL_PLUGIN_BUILDS) + (channels == 2 ? "/DORVELVSTP2.so" : "/DORVELVSTP264.so");
}

void fill(ChannelBuffers<float>& buffers) {
    for (int32_t c = 0; c < buffers.channels(); ++c)
        for (int32_t i = 0; i < buffers.frames(); ++i) buffers.channel(c)[i] = static_cast<float>((i + c) % 97) / 97.0f;
}

// Built for the same processors as the engine's conversion kernels.
PLAIN_LOOP_CLONES
void widen(const float* __restrict in, double* __restrict out, int32_t n) {
    for (int32_t k = 0; k < n; ++k) out[k] = static_cast<double>(in[k]);
}
PLAIN_LOOP_CLONES
void narrow(const double* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t k = 0; k < n; ++k) out[k] = static_cast<float>(in[k]);
}

// Every input channel to doubles in a block of the engine's, and back into its output channel.
// The block starts on a cache line, as the engine's do: from wherever the allocator put it, the
// loop's time would swing by a quarter from run to run.
struct PlainConversion {
    std::vector<double, vdsp::LineAligned<double>> engine;
    void operator()(ChannelBuffers<float>& in, ChannelBuffers<float>& out) {
        engine.resize(static_cast<size_t>(in.channels()) * blockSize);
        for (int32_t c = 0; c < in.channels(); ++c) widen(in.channel(c), engine.data() + c * blockSize, blockSize);
        for (int32_t c = 0; c < out.channels(); ++c) narrow(engine.data() + c * blockSize, out.channel(c), blockSize);
        benchmark::ClobberMemory();
    }
};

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

    PlainConversion convert;
    ChannelBuffers<float> convertedOut;
    convertedOut.resize(channels, blockSize);
    const auto [perBlock, conversion] = bench::alternate(
        state, 16,
        [&] {
            host.processFloat(in.pointers(), out.pointers(), blockSize);
            benchmark::ClobberMemory();
        },
        [&] { convert(in, convertedOut); });
    state.counters["block_ns"] = perBlock;
    state.counters["convert_ns"] = conversion;
    state.counters["x_convert"] = perBlock / conversion;
}

void BM_PlainConversion(benchmark::State& state) {
    const int32_t channels = static_cast<int32_t>(state.range(0));
    ChannelBuffers<float> in, out;
    in.resize(channels, blockSize);
    out.resize(channels, blockSize);
    fill(in);
    PlainConversion convert;
    for (auto _ : state) convert(in, out);
    state.SetItemsProcessed(state.iterations() * blockSize * channels);
}

void BM_PluginDirect(benchmark::State& state) { runPlugin(state, false); }
void BM_PluginAdapter(benchmark::State& state) { runPlugin(state, true); }

BENCHMARK(BM_PlainConversion)->Arg(2)->Arg(64);
BENCHMARK(BM_PluginDirect)->Arg(2)->Arg(64);
BENCHMARK(BM_PluginAdapter)->Arg(2)->Arg(64);

}  // namespace
