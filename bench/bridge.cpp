// The plug-in bridge against the plug-in in the host's process, in one run: the stereo effect
// build twice in this process, once as it is (in process) and once as a copy of its file loaded
// with the bridge forced (its own process behind a stand-in).
// - BM_PacedBlock: a 64-sample stereo block of the pass-through patch at a live process level
//   every 1.45 ms, as a host playing live paces them, timed from the host's call to its return,
//   rounds of each path in turn, on a thread at the normal priority (/0) or at SCHED_FIFO 10 (/10,
//   as JACK and ALSA hosts run their audio thread; the child's audio thread takes it on);
//   "added_median_us" and "added_p99_us" are the bridge's cost a block (goals at SCHED_FIFO: 15
//   and 100 microseconds), "bridged_late" the blocks the child did not answer in time (each counts
//   with its wait), "bridged_past_period" and "in_process_past_period" the calls that took longer
//   than the block's period.
// - BM_Block: the same blocks back to back (the best case: the child is never asleep).
// - BM_RealTimeWatch: no bridge, only the machine: a thread at SCHED_FIFO 10 that watches as the
//   bridge's two sides do (watchUntil, on the clock), all the time (/100) or for a share of each
//   64-sample period in percent and asleep for the rest (/35, about the child's audio thread's part
//   between paced blocks), for 3 s: "gaps_over_100us", "gaps_over_1ms" and "longest_gap_us"
//   between two of its looks, and "runqueue_wait_ms", the time it was ready to run and the kernel
//   ran something else (its schedstat), which a block waiting on it loses.
// - BM_State: the state of a 1,000-module patch got and set again; "x_in_process" is the bridged
//   time over the in-process time (goal: at most 1.2).
// - BM_Memory: "standin_mib", what loading, starting and running the bridged copy added to this
//   process's resident memory (goal: at most 4 MiB); "child_mib", the child's resident memory
//   with its editor never opened, and "child_toolkit" whether it has the GUI object or GTK loaded
//   then (goal: 0); "one_more_in_process_mib" and "one_more_bridged_mib" (this process's growth
//   plus the new child's), what one more instance costs; with a display, "child_editor_mib", the
//   child's resident memory with its editor open, and "child_editor_closed_mib" what it keeps
//   once the editor has closed again.
// - BM_EightInstances: eight bridged instances of the pass-through patch, then the same eight with
//   oscillators added (a sine, a band-limited saw, the three band-limited waves): this process's
//   growth plus the eight children, as proportional set sizes (a page shared by n processes
//   counts 1/n in each, so pages the children share count once) and as resident sizes;
//   "x_pss_<patch>" is with over without (goal: at most 1.5). The same for eight instances in
//   process.

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/PrivateHome.h"
#include "platform/bridge/ProcessLink.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;

constexpr int32_t blockFrames = 64;

bench::PrivateHome privateHome;

// Proportional and resident set sizes of a process, in MiB.
struct SetSizes {
    double proportional = 0.0;
    double resident = 0.0;
};
SetSizes setSizes(const std::string& process = "self") {
    std::ifstream rollup("/proc/" + process + "/smaps_rollup");
    SetSizes sizes;
    for (std::string line; std::getline(rollup, line);) {
        const bool proportional = line.rfind("Pss:", 0) == 0;
        if (proportional || line.rfind("Rss:", 0) == 0)
            (proportional ? sizes.proportional : sizes.resident) = std::strtod(line.c_str() + 4, nullptr) / 1024.0;
    }
    return sizes;
}

double residentMiB(const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// This process's bridge children (their program is dorvel-bridge), oldest first.
std::vector<pid_t> bridgeChildren() {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code unreadable;
        const auto program = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
        if (unreadable || program.filename() != "dorvel-bridge") continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        char state = 0;
        int parent = 0;
        if (close != std::string::npos && std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == ::getpid())
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Whether the process has the build's GUI object or a GTK mapped.
bool toolkitLoaded(pid_t process) {
    std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("DorvelGUI") != std::string::npos || line.find("libgtk-") != std::string::npos) return true;
    return false;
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

// Runs `work` on a thread of its own, as a host's audio thread: at SCHED_FIFO `priority`, or at the
// normal priority for 0. The system's refusal (an errno), 0 when it ran.
int onAudioThread(int priority, const std::function<void()>& work) {
    int refused = 0;
    std::thread audio([&] {
        sched_param wanted{};
        wanted.sched_priority = priority;
        if (priority > 0) refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted);
        if (refused == 0) work();
    });
    audio.join();
    return refused;
}

// Rounds of blocks each way: back to back, or paced at the period of a 64-sample block at 44.1 kHz
// on a thread at the priority `priority` (see onAudioThread).
void measureBlocks(benchmark::State& state, bool paced, int priority = 0) {
    Pair& hosts = pair();
    if (!hosts.error.empty()) {
        state.SkipWithError(hosts.error.c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(blockFrames * 1e9 / 44100.0));
    ChannelBuffers<float> in, out;
    in.resize(2, blockFrames);
    out.resize(2, blockFrames);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < blockFrames; ++i) in.channel(c)[i] = static_cast<float>(i % 17) / 17.0f;
    std::vector<double> local, bridged;
    int64_t late = 0, localPast = 0, bridgedPast = 0;
    bool lastAnswered = true;
    const int round = paced ? 200 : 500;
    const double periodMicros = std::chrono::duration<double, std::micro>(period).count();
    local.reserve(static_cast<size_t>(round) * static_cast<size_t>(state.max_iterations));
    bridged.reserve(local.capacity());
    const auto rounds = [&] {
        for (TestHost* host : {&hosts.inProcess, &hosts.bridged}) {
            std::vector<double>& times = host == &hosts.inProcess ? local : bridged;
            auto due = Clock::now();
            for (int i = 0; i < round; ++i) {
                if (paced) {
                    due += period;
                    std::this_thread::sleep_until(due);
                }
                const auto start = Clock::now();
                host->processFloat(in.pointers(), out.pointers(), blockFrames);
                const std::chrono::duration<double, std::micro> took = Clock::now() - start;
                // A block the child did not answer in time comes back silent, and so may the next
                // ones until the child has caught up: an unpaced loop would ask many of them
                // meanwhile. The late block counts; the loop then gives the child the time a
                // paced host would.
                const bool answered = host != &hosts.bridged || out.channel(0)[1] != 0.0f;
                if (answered || lastAnswered) times.push_back(took.count());
                if (!answered && lastAnswered) ++late;
                if (took.count() > periodMicros) ++(host == &hosts.bridged ? bridgedPast : localPast);
                if (!answered && !paced) std::this_thread::sleep_for(std::chrono::milliseconds(3));
                if (host == &hosts.bridged) lastAnswered = answered;
            }
        }
    };
    for (auto _ : state) {
        if (const int refused = onAudioThread(priority, rounds); refused != 0) {
            state.SkipWithError(("the system refuses SCHED_FIFO: " + std::string(std::strerror(refused))).c_str());
            return;
        }
    }
    const double localMedian = percentile(local, 0.5), bridgedMedian = percentile(bridged, 0.5);
    state.counters["in_process_median_us"] = localMedian;
    state.counters["bridged_median_us"] = bridgedMedian;
    state.counters["added_median_us"] = bridgedMedian - localMedian;
    state.counters["added_p99_us"] = percentile(bridged, 0.99) - percentile(local, 0.99);
    state.counters["bridged_late"] = static_cast<double>(late);
    state.counters["bridged_past_period"] = static_cast<double>(bridgedPast);
    state.counters["in_process_past_period"] = static_cast<double>(localPast);
}

void BM_PacedBlock(benchmark::State& state) { measureBlocks(state, true, static_cast<int>(state.range(0))); }
BENCHMARK(BM_PacedBlock)->Arg(0)->Arg(10)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Block(benchmark::State& state) { measureBlocks(state, false); }
BENCHMARK(BM_Block)->Iterations(40)->Unit(benchmark::kMillisecond);

// The calling thread's time ready to run but not running, in nanoseconds.
int64_t runqueueWaitNanos() {
    std::ifstream stat("/proc/thread-self/schedstat");
    int64_t running = 0, waiting = 0;
    stat >> running >> waiting;
    return waiting;
}

void BM_RealTimeWatch(benchmark::State& state) {
    using bridge::monotonicNanos;
    const auto period = static_cast<int64_t>(blockFrames * 1e9 / 44100.0);
    const int64_t watched = period * state.range(0) / 100;
    int64_t over100 = 0, over1000 = 0, longest = 0, waited = 0;
    const auto watch = [&] {
        const int64_t waitedBefore = runqueueWaitNanos();
        int64_t last = monotonicNanos();
        const int64_t end = last + 3'000'000'000;
        for (int64_t next = last; next < end; next += period) {
            bridge::watchUntil(
                [&] {
                    const int64_t now = monotonicNanos(), gap = now - last;
                    last = now;
                    over100 += gap > 100'000 ? 1 : 0;
                    over1000 += gap > 1'000'000 ? 1 : 0;
                    longest = std::max(longest, gap);
                    return false;
                },
                next + watched);
            if (watched >= period) continue;
            const timespec wake{static_cast<time_t>((next + period) / 1'000'000'000),
                                static_cast<long>((next + period) % 1'000'000'000)};
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
            last = monotonicNanos();
        }
        waited += runqueueWaitNanos() - waitedBefore;
    };
    for (auto _ : state) {
        if (const int refused = onAudioThread(10, watch); refused != 0) {
            state.SkipWithError(("the system refuses SCHED_FIFO: " + std::string(std::strerror(refused))).c_str());
            return;
        }
    }
    state.counters["gaps_over_100us"] = static_cast<double>(over100);
    state.counters["gaps_over_1ms"] = static_cast<double>(over1000);
    state.counters["longest_gap_us"] = static_cast<double>(longest) / 1e3;
    state.counters["runqueue_wait_ms"] = static_cast<double>(waited) / 1e6;
}
BENCHMARK(BM_RealTimeWatch)->Arg(100)->Arg(35)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bridged instance's editor in an X11 window of this process's own: the child's resident
// memory once it has drawn, and once the editor has closed again (0 without a display).
struct EditorMemory {
    double open = 0.0;
    double closed = 0.0;
};
EditorMemory childWithEditorMiB(TestHost& host, pid_t child) {
    EditorMemory memory;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return memory;
    AEffect* effect = host.effect();
    ERect* rect = nullptr;
    auto idle = [effect](VstInt32 opcode) {
        for (int i = 0; i < 50; ++i) {
            effect->dispatcher(effect, opcode, 0, 0, nullptr, 0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    if (effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f) != 0 && rect != nullptr) {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                                  static_cast<unsigned>(std::max(rect->right - rect->left, 100)),
                                                  static_cast<unsigned>(std::max(rect->bottom - rect->top, 100)), 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        if (effect->dispatcher(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window)), 0.0f) != 0) {
            idle(effEditIdle);
            memory.open = residentMiB(std::to_string(child));
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
            idle(effIdle);
            memory.closed = residentMiB(std::to_string(child));
        }
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
    return memory;
}

void BM_Memory(benchmark::State& state) {
    Pair& hosts = pair();
    if (!hosts.error.empty()) {
        state.SkipWithError(hosts.error.c_str());
        return;
    }
    std::vector<pid_t> children = bridgeChildren();
    if (children.size() != 1) {
        state.SkipWithError("the bridged copy has no process of its own");
        return;
    }
    const pid_t first = children[0];
    for (auto _ : state) {
        state.counters["standin_mib"] = hosts.standInMiB;
        state.counters["child_mib"] = residentMiB(std::to_string(first));
        state.counters["child_toolkit"] = toolkitLoaded(first) ? 1.0 : 0.0;

        // One more instance of each: the same file again, as a host adds a second one.
        const std::string build = std::string(DORVEL_PLUGIN_BUILDS) + "/DORVELVSTP2.so";
        double before = residentMiB();
        TestHost local, bridged;
        if (!local.load(build, hosts.error)) break;
        hosts.prepare(local);
        state.counters["one_more_in_process_mib"] = residentMiB() - before;
        before = residentMiB();
        if (!bridged.load(privateHome.folder + "/bridged/DORVELVSTP2.so", hosts.error)) break;
        hosts.prepare(bridged);
        children = bridgeChildren();
        const double added = residentMiB() - before;
        state.counters["one_more_bridged_mib"] = added + (children.size() == 2 ? residentMiB(std::to_string(children[1])) : 0.0);
        const EditorMemory editor = childWithEditorMiB(hosts.bridged, first);
        state.counters["child_editor_mib"] = editor.open;
        state.counters["child_editor_closed_mib"] = editor.closed;
    }
    if (!hosts.error.empty()) state.SkipWithError(hosts.error.c_str());
}
BENCHMARK(BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The pass-through patch with oscillators added: frequency and amplitude from constants, each
// of the given wave types (0 sine, 1 triangle, 2 saw, 3 square; band-limited where they can be),
// into nothing.
std::string withOscillators(const std::vector<int>& waves) {
    if (waves.empty()) return TestHost::passThroughLayout(2);
    std::ostringstream added;
    added << "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_f\" displayName=\"Frequency\">\n"
          << "\t\t\t<Parameter id=\"1\">441</Parameter>\n\t\t</Dorvel>\n"
          << "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_a\" displayName=\"Amplitude\">\n"
          << "\t\t\t<Parameter id=\"1\">0.5</Parameter>\n\t\t</Dorvel>\n";
    for (size_t i = 0; i < waves.size(); ++i) {
        added << "\t\t<Dorvel type=\"com.quorel.Oscillator\" id=\"O_" << i << "\" displayName=\"Oscillator " << i
              << "\">\n\t\t\t<Parameter id=\"0\">" << waves[i] << "</Parameter>\n\t\t</Dorvel>\n";
        for (int input = 0; input < 2; ++input)
            added << "\t\t<Link producerId=\"" << (input == 0 ? "C_f" : "C_a")
                  << "\" producerChannel=\"0\" listenerId=\"O_" << i << "\" listenerChannel=\"" << input << "\"/>\n";
    }
    std::string text = TestHost::passThroughLayout(2);
    text.insert(text.find("\t</DorvelGroup>"), added.str());
    return text;
}

// What the patches of BM_EightInstances hold: no oscillator, a sine (the oscillator's
// default, which reads no band-limited table), a band-limited saw, and all three band-limited
// waves (every set in play).
const std::vector<std::vector<int>> eightPatches = {{}, {0}, {2}, {1, 2, 3}};
const char* const eightPatchNames[] = {"without", "sine", "saw", "three"};

// This process's growth since `before` plus the sizes of the given processes.
SetSizes growth(const SetSizes& before, const std::vector<pid_t>& children) {
    SetSizes now = setSizes();
    now.proportional -= before.proportional;
    now.resident -= before.resident;
    for (pid_t child : children) {
        const SetSizes sizes = setSizes(std::to_string(child));
        now.proportional += sizes.proportional;
        now.resident += sizes.resident;
    }
    return now;
}

// Eight instances of a build file, playing each patch of eightPatches in turn: what they take
// with each (this process's growth and the children made meanwhile).
bool eightInstances(Pair& hosts, const std::string& path, std::vector<SetSizes>& result) {
    const std::vector<pid_t> existing = bridgeChildren();
    const SetSizes before = setSizes();
    std::vector<std::unique_ptr<TestHost>> eight;
    for (int i = 0; i < 8; ++i) {
        eight.push_back(std::make_unique<TestHost>());
        if (!eight.back()->load(path, hosts.error)) return false;
        hosts.prepare(*eight.back());
    }
    std::vector<pid_t> children;
    for (pid_t child : bridgeChildren())
        if (std::find(existing.begin(), existing.end(), child) == existing.end()) children.push_back(child);
    ChannelBuffers<float> in, out;
    in.resize(2, blockFrames);
    out.resize(2, blockFrames);
    for (const std::vector<int>& waves : eightPatches) {
        for (auto& host : eight) {
            if (!host->setLayoutText(withOscillators(waves), hosts.error)) return false;
            for (int i = 0; i < 20; ++i) host->processFloat(in.pointers(), out.pointers(), blockFrames);
        }
        result.push_back(growth(before, children));
    }
    return true;
}

void BM_EightInstances(benchmark::State& state) {
    Pair& hosts = pair();
    if (!hosts.error.empty()) {
        state.SkipWithError(hosts.error.c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<SetSizes> bridged, local;
        if (!eightInstances(hosts, privateHome.folder + "/bridged/DORVELVSTP2.so", bridged)) break;
        if (!eightInstances(hosts, std::string(DORVEL_PLUGIN_BUILDS) + "/DORVELVSTP2.so", local)) break;
        for (size_t i = 0; i < eightPatches.size(); ++i) {
            const std::string name = eightPatchNames[i];
            state.counters["bridged_" + name + "_pss_mib"] = bridged[i].proportional;
            state.counters["bridged_" + name + "_rss_mib"] = bridged[i].resident;
            state.counters["in_process_" + name + "_mib"] = local[i].proportional;
            if (i > 0) state.counters["x_pss_" + name] = bridged[i].proportional / bridged[0].proportional;
        }
    }
    if (!hosts.error.empty()) state.SkipWithError(hosts.error.c_str());
}
BENCHMARK(BM_EightInstances)->Iterations(1)->Unit(benchmark::kMillisecond);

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
