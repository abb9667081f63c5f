// The plug-in bridge against the plug-in in the host's process, in one run: the stereo effect
// build twice in this process, once as it is (in process) and once as a copy of its file loaded
// with the bridge forced (its own process behind a stand-in).
// - BM_Block: a 64-sample stereo block of the pass-through patch at a live process level, rounds
//   of each path in turn; counters "added_median_us" and "added_p99_us" are the bridge's cost a
//   block (goals: 15 and 100 microseconds), "bridged_late" the blocks the child did not answer
//   within two block periods (each counts with its wait).
// - BM_State: the state of a 1,000-module patch got and set again; "x_in_process" is the bridged
//   time over the in-process time (goal: at most 1.2).
// - "standin_mib" (BM_Block): what loading, starting and running the bridged copy added to this
//   process's resident memory (goal: at most 4 MiB).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/PrivateHome.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;

constexpr int32_t blockFrames = 64;

bench::PrivateHome privateHome;

double residentMiB() {
    std::ifstream status("/proc/self/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The two hosts: in process first (the bridge off), then the copy with the bridge on. A copy of
// the file (not a link) is a second object to the loader, with its own decision; its resource
// folder is the build's own.
struct Pair {
    TestHost inProcess, bridged;
    std::string error;
    double standInMiB = 0.0;

    Pair() {
        const std::string build = std::string(DORVEL_PLUGIN_BUILDS) + "/DORVELVSTP2.so";
        const std::string copyFolder = privateHome.folder + "/bridged";
        std::error_code ignored;
        std::filesystem::create_directories(copyFolder, ignored);
        std::filesystem::copy_file(build, copyFolder + "/DORVELVSTP2.so", std::filesystem::copy_options::overwrite_existing,
                                   ignored);
        std::filesystem::create_directory_symlink(std::string(DORVEL_PLUGIN_BUILDS) + "/DORVELVSTP2",
                                                  copyFolder + "/DORVELVSTP2", ignored);
        ::setenv("DORVEL_BRIDGE", "0", 1);
        if (!inProcess.load(build, error)) return;
        prepare(inProcess);
        const double before = residentMiB();
        ::setenv("DORVEL_BRIDGE", "1", 1);
        if (!bridged.load(copyFolder + "/DORVELVSTP2.so", error)) return;
        prepare(bridged);
        standInMiB = residentMiB() - before;
    }

    void prepare(TestHost& host) {
        host.maxBlockSize = blockFrames;
        host.resume(false);
        if (!host.setLayoutText(TestHost::passThroughLayout(2), error)) return;
        ChannelBuffers<float> in, out;
        in.resize(2, blockFrames);
        out.resize(2, blockFrames);
        for (int i = 0; i < 200; ++i) host.processFloat(in.pointers(), out.pointers(), blockFrames);
    }
};

Pair& pair() {
    static Pair made;
    return made;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

void BM_Block(benchmark::State& state) {
    Pair& hosts = pair();
    if (!hosts.error.empty()) {
        state.SkipWithError(hosts.error.c_str());
        return;
    }
    ChannelBuffers<float> in, out;
    in.resize(2, blockFrames);
    out.resize(2, blockFrames);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < blockFrames; ++i) in.channel(c)[i] = static_cast<float>(i % 17) / 17.0f;
    std::vector<double> local, bridged;
    int64_t late = 0;
    bool lastAnswered = true;
    constexpr int round = 500;
    for (auto _ : state) {
        for (TestHost* host : {&hosts.inProcess, &hosts.bridged}) {
            std::vector<double>& times = host == &hosts.inProcess ? local : bridged;
            for (int i = 0; i < round; ++i) {
                const auto start = std::chrono::steady_clock::now();
                host->processFloat(in.pointers(), out.pointers(), blockFrames);
                const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
                // A block the child did not answer within two block periods comes back silent, and
                // so does every block until the child has caught up: an unpaced loop would ask
                // thousands of them meanwhile. The late block counts; the loop then gives the
                // child the time a paced host would.
                const bool answered = host != &hosts.bridged || out.channel(0)[1] != 0.0f;
                if (answered || lastAnswered) times.push_back(took.count());
                if (!answered && lastAnswered) ++late;
                if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(3));
                if (host == &hosts.bridged) lastAnswered = answered;
            }
        }
    }
    const double localMedian = percentile(local, 0.5), bridgedMedian = percentile(bridged, 0.5);
    state.counters["in_process_median_us"] = localMedian;
    state.counters["bridged_median_us"] = bridgedMedian;
    state.counters["added_median_us"] = bridgedMedian - localMedian;
    state.counters["added_p99_us"] = percentile(bridged, 0.99) - percentile(local, 0.99);
    state.counters["standin_mib"] = hosts.standInMiB;
    state.counters["bridged_late"] = static_cast<double>(late);
}
BENCHMARK(BM_Block)->Iterations(40)->Unit(benchmark::kMillisecond);

std::string thousandModules() {
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
         << "\t<DorvelGroup id=\"G_bench\" displayName=\"Bench\">\n"
         << "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_bench\" displayName=\"Dorvel Plugin\"/>\n";
    for (int i = 0; i < 1000; ++i)
        text << "\t\t<Dorvel type=\"com.quorel.Oscillator\" id=\"O_" << i << "\" displayName=\"Oscillator " << i << "\"/>\n";
    text << "\t</DorvelGroup>\n</BoardLayout>\n";
    return text.str();
}

void BM_State(benchmark::State& state) {
    Pair& hosts = pair();
    if (!hosts.error.empty()) {
        state.SkipWithError(hosts.error.c_str());
        return;
    }
    std::vector<uint8_t> chunk;
    TestHost::wrapLayout(thousandModules(), chunk);
    for (TestHost* host : {&hosts.inProcess, &hosts.bridged}) host->setChunk(chunk);
    double seconds[2] = {0.0, 0.0};
    size_t bytes = 0;
    for (auto _ : state) {
        int which = 0;
        for (TestHost* host : {&hosts.inProcess, &hosts.bridged}) {
            const auto start = std::chrono::steady_clock::now();
            const std::vector<uint8_t> saved = host->getChunk();
            host->setChunk(saved);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            seconds[which++] += took.count();
            bytes = saved.size();
        }
    }
    state.counters["chunk_bytes"] = static_cast<double>(bytes);
    state.counters["in_process_ms"] = 1000.0 * seconds[0] / static_cast<double>(state.iterations());
    state.counters["bridged_ms"] = 1000.0 * seconds[1] / static_cast<double>(state.iterations());
    state.counters["x_in_process"] = seconds[0] > 0.0 ? seconds[1] / seconds[0] : 0.0;
}
BENCHMARK(BM_State)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
