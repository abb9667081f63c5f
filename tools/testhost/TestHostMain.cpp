// Renders a layout (or the plug-in's default layout) through a real plug-in build: reads an input
// WAV (or silence), runs it block by block through the plug-in and writes the output WAV.
//
//   dorvel-testhost --plugin BUILD.so --output OUT.wav [--layout FILE] [--input IN.wav]
//                   [--seconds S] [--rate HZ] [--block N] [--channels C] [--double] [--offline]
//                   [--tempo BPM] [--play] [--info] [--pass-through] [--pattern P] [--idle]
//                   [--product NAME] [--arrangement C] [--realtime] [--glib] [--state-out FILE]
//                   [--chunk FILE] [--chunk-out FILE] [--parameter INDEX=VALUE]... [--reference REF.wav]
//                   [--priority N]
// --pass-through plays a generated layout that cables every host input to the same output.
// Like real hosts the test host makes no idle calls unless given --idle, cuts the stream into
// full blocks of --block samples or, with --pattern, also around a render start ("shorter"), a
// locate ("locate") or loop points ("loop"), and names itself --product to the plug-in.
// --arrangement offers the plug-in C inputs and outputs through the speaker arrangement.
// --realtime hands out the blocks at the pace of the sample rate, as a host playing live does;
// --glib (with it) iterates a GLib main loop on the main thread between the blocks, as GTK and
// Qt hosts do; it then prints how many process calls took longer than their block's period, with
// the calls' median, 99th percentile and longest time. --priority runs the blocks at the real-time
// priority N (SCHED_FIFO, as JACK and ALSA hosts run their audio thread), or, where the system
// refuses it, says so and runs them at the normal priority. --state-out writes the layout of the plug-in's state after the render.
// --chunk gives the plug-in a state chunk as a host stored it (in place of --layout); --chunk-out
// writes the chunk the plug-in hands over once its state is set, before the first block.
// --parameter sets a host parameter (a value in [0, 1]) once the state is set, before the first
// block, as a host's automation does. --reference then compares the output with another render
// block by block and prints how many blocks differ.
//
//   dorvel-testhost --editor --plugin BUILD.so [--layout FILE] [--cycles N] [--instances N] [--reload]
//                   [--destroy-first] [--glib] [--gtk2] [--gtk4] [--x-error-handler] [--idle-ms MS]
//                   [--screenshot OUT.png] [--xtest SCRIPT] [--state-out FILE] [--product NAME]
//                   [--program-name NAME] [--gtk3-modal] [--hold-keys] [--pass-keys]
// opens the plug-in's editor in X11 windows of the host's own (see EditorHost.h; --plugin may be
// given again, the instances take the builds in turn): --cycles open and
// close cycles, --instances plug-in objects at once, --reload unloads and loads them between
// cycles, --destroy-first destroys the window before closing, --glib idles from a GLib loop,
// --gtk2 and --gtk4 start GTK 2 or GTK 4 first, --x-error-handler installs the host's own X error
// handler, --program-name sets GLib's program name first, --gtk3-modal puts the editor's window
// into a modal dialog of a GTK 3 host (a host on the editor's own toolkit, as Audacity is),
// --hold-keys keeps the keyboard in the host as GTK hosts do and prints the keys it gets, and
// --pass-keys passes them on to the editor as well.
// The output is lined up with the input by the latency the plug-in reports, also when it
// changes during the render. --help (or -h) prints the usage of both forms and succeeds.

#include <glib.h>
#include <pthread.h>
#include <sched.h>
#include <sndfile.h>
#if defined(DORVEL_SANITIZE_ADDRESS)
#include <sanitizer/lsan_interface.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/testhost/EditorHost.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;

struct Options {
    std::string plugin, layout, input, output, chunk, chunkOut;
    double seconds = 2.0;
    double rate = 44100.0;
    int32_t block = 512;
    int32_t channels = 0;  // 0: the input file's count, else 2
    bool doublePrecision = false;
    bool offline = false;
    bool play = false;
    bool info = false;
    bool passThrough = false;
    double tempo = 120.0;
    BlockPattern pattern = BlockPattern::fullBlocks;
    bool idle = false;
    std::string product;
    int32_t arrangement = 0;  // 0: the build's own channel count
    bool realtime = false;
    bool glibLoop = false;
    std::string stateOut;
    std::string reference;
    std::vector<std::pair<int32_t, float>> parameters;  // host parameter index, value
    int32_t priority = 0;  // SCHED_FIFO priority of the blocks' thread; 0: the normal one
};

// The calling thread at the real-time priority, as a host's audio thread; the refusal is said and
// the thread keeps its normal priority. Set after the plug-in is made, so that only the blocks run
// at it (threads the plug-in made before keep the normal one, as in a host).
void takeRealTimePriority(int32_t priority) {
    sched_param wanted{};
    wanted.sched_priority = priority;
    if (const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted); refused != 0)
        std::fprintf(stderr, "the host's audio thread cannot run at SCHED_FIFO %d (%s): it runs at the normal priority\n",
                     priority, std::strerror(refused));
}

// The process calls' times against their blocks' periods, as a live host feels them.
struct CallTimes {
    std::vector<double> micros;  // reserved before the render: the loop does not allocate
    int64_t pastPeriod = 0;

    void add(double took, double period) {
        if (micros.size() < micros.capacity()) micros.push_back(took);
        if (took > period) ++pastPeriod;
    }
    void print() {
        std::sort(micros.begin(), micros.end());
        const auto at = [&](double p) { return micros.empty() ? 0.0 : micros[static_cast<size_t>(p * static_cast<double>(micros.size() - 1))]; };
        std::printf("calls past their period: %lld of %zu (median %.1f us, 99th percentile %.1f us, longest %.1f us)\n",
                    static_cast<long long>(pastPeriod), micros.size(), at(0.5), at(0.99), at(1.0));
    }
};

// Waits until the clock reaches `due`, iterating the default GLib context meanwhile when asked.
void waitUntil(std::chrono::steady_clock::time_point due, bool glibLoop) {
    while (std::chrono::steady_clock::now() < due) {
        if (glibLoop)
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The blocks of `block` frames in which two renders differ (a sample or the length): how a live
// render is checked against one that had all the time it needed. -1 when either cannot be read.
int64_t blocksUnlike(const std::string& path, const std::string& referencePath, int32_t block, int64_t& total) {
    SF_INFO info{}, referenceInfo{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    SNDFILE* reference = sf_open(referencePath.c_str(), SFM_READ, &referenceInfo);
    int64_t unlike = -1;
    if (file != nullptr && reference != nullptr && info.channels == referenceInfo.channels) {
        const size_t width = static_cast<size_t>(info.channels) * static_cast<size_t>(block);
        std::vector<float> got(width), wanted(width);
        unlike = 0;
        total = 0;
        for (;;) {
            const sf_count_t a = sf_readf_float(file, got.data(), block);
            const sf_count_t b = sf_readf_float(reference, wanted.data(), block);
            if (a == 0 && b == 0) break;
            ++total;
            const auto used = static_cast<std::ptrdiff_t>(static_cast<size_t>(std::min(a, b)) * static_cast<size_t>(info.channels));
            if (a != b || !std::equal(got.begin(), got.begin() + used, wanted.begin())) ++unlike;
        }
    }
    if (file != nullptr) sf_close(file);
    if (reference != nullptr) sf_close(reference);
    return unlike;
}

void usage(FILE* to = stderr) {
    std::fprintf(to,
                 "usage: dorvel-testhost --plugin BUILD.so --output OUT.wav [--layout FILE] [--input IN.wav]\n"
                 "       [--seconds S] [--rate HZ] [--block N] [--channels C] [--double] [--offline]\n"
                 "       [--tempo BPM] [--play] [--info] [--pass-through] [--pattern full|shorter|locate|loop]\n"
                 "       [--idle] [--product NAME] [--arrangement C] [--realtime] [--glib] [--state-out FILE]\n"
                 "       [--chunk FILE] [--chunk-out FILE] [--parameter INDEX=VALUE]... [--reference REF.wav]\n"
                 "       [--priority N]\n"
                 "   or: dorvel-testhost --editor --plugin BUILD.so [--layout FILE] [--cycles N] [--instances N]\n"
                 "       [--reload] [--destroy-first] [--glib] [--gtk2] [--gtk4] [--x-error-handler] [--idle-ms MS]\n"
                 "       [--screenshot OUT.png] [--xtest SCRIPT] [--state-out FILE] [--product NAME]\n"
                 "       [--program-name NAME] [--gtk3-modal] [--hold-keys] [--pass-keys]\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--plugin") {
            if (!value(o.plugin)) return false;
        } else if (a == "--layout") {
            if (!value(o.layout)) return false;
        } else if (a == "--chunk") {
            if (!value(o.chunk)) return false;
        } else if (a == "--chunk-out") {
            if (!value(o.chunkOut)) return false;
        } else if (a == "--input") {
            if (!value(o.input)) return false;
        } else if (a == "--output") {
            if (!value(o.output)) return false;
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            o.seconds = std::atof(v.c_str());
        } else if (a == "--rate") {
            if (!value(v)) return false;
            o.rate = std::atof(v.c_str());
        } else if (a == "--block") {
            if (!value(v)) return false;
            o.block = std::atoi(v.c_str());
        } else if (a == "--channels") {
            if (!value(v)) return false;
            o.channels = std::atoi(v.c_str());
        } else if (a == "--tempo") {
            if (!value(v)) return false;
            o.tempo = std::atof(v.c_str());
        } else if (a == "--double") {
            o.doublePrecision = true;
        } else if (a == "--offline") {
            o.offline = true;
        } else if (a == "--play") {
            o.play = true;
        } else if (a == "--pass-through") {
            o.passThrough = true;
        } else if (a == "--info") {
            o.info = true;
        } else if (a == "--idle") {
            o.idle = true;
        } else if (a == "--realtime") {
            o.realtime = true;
        } else if (a == "--glib") {
            o.glibLoop = true;
        } else if (a == "--state-out") {
            if (!value(o.stateOut)) return false;
        } else if (a == "--reference") {
            if (!value(o.reference)) return false;
        } else if (a == "--product") {
            if (!value(o.product)) return false;
        } else if (a == "--priority") {
            if (!value(v)) return false;
            o.priority = std::atoi(v.c_str());
        } else if (a == "--arrangement") {
            if (!value(v)) return false;
            o.arrangement = std::atoi(v.c_str());
        } else if (a == "--parameter") {
            if (!value(v)) return false;
            const size_t equals = v.find('=');
            char* end = nullptr;
            const long index = equals == std::string::npos ? -1 : std::strtol(v.c_str(), &end, 10);
            const float setting = index < 0 ? -1.0f : std::strtof(v.c_str() + equals + 1, nullptr);
            if (index < 0 || end != v.c_str() + equals || !(setting >= 0.0f && setting <= 1.0f)) {
                std::fprintf(stderr, "--parameter takes INDEX=VALUE, a value in [0, 1]: %s\n", v.c_str());
                return false;
            }
            o.parameters.emplace_back(static_cast<int32_t>(index), setting);
        } else if (a == "--pattern") {
            if (!value(v)) return false;
            static const std::pair<const char*, BlockPattern> patterns[] = {
                {"full", BlockPattern::fullBlocks}, {"shorter", BlockPattern::oneShorterBlock},
                {"locate", BlockPattern::locate}, {"loop", BlockPattern::loopPoint}};
            bool known = false;
            for (const auto& [name, pattern] : patterns)
                if (v == name) {
                    o.pattern = pattern;
                    known = true;
                }
            if (!known) {
                std::fprintf(stderr, "unknown pattern: %s\n", v.c_str());
                return false;
            }
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
            return false;
        }
    }
    if (o.plugin.empty() || (o.output.empty() && !o.info)) return false;
    if (o.block < 1 || o.block > 65536 || !(o.rate >= 1000.0 && o.rate <= 768000.0) || !(o.seconds >= 0.0) ||
        o.channels < 0 || o.channels > 256 || !(o.tempo > 0.0 && o.tempo < 10000.0) || o.arrangement < 0 ||
        o.arrangement > 256 || o.priority < 0 || o.priority > 99) {
        std::fprintf(stderr, "a setting is out of range\n");
        return false;
    }
    return true;
}

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return static_cast<bool>(file) || file.eof();
}

void printInfo(TestHost& host) {
    const AEffect* e = host.effect();
    const uint32_t id = static_cast<uint32_t>(e->uniqueID);
    std::printf("name: %s\nvendor: %s\nunique id: %c%c%c%c\ninputs: %d\noutputs: %d\nparameters: %d\n"
                "instrument: %s\neditor: %s\ncategory: %d\n",
                host.effectName().c_str(), host.vendorOfPlugin().c_str(), static_cast<char>(id >> 24),
                static_cast<char>(id >> 16), static_cast<char>(id >> 8), static_cast<char>(id), e->numInputs,
                e->numOutputs, e->numParams, (e->flags & effFlagsIsSynth) ? "yes" : "no",
                (e->flags & effFlagsHasEditor) ? "yes" : "no", static_cast<int>(host.dispatch(effGetPlugCategory)));
    std::printf("%s\n", loadedToolkitLine().c_str());
}

}  // namespace

bool parseEditor(int argc, char** argv, EditorHostOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto number = [&](int32_t& out) {
            std::string text;
            if (!value(text)) return false;
            out = std::atoi(text.c_str());
            return true;
        };
        bool good = true;
        if (a == "--editor") {
        } else if (a == "--plugin") {
            std::string path;
            good = value(path);
            o.plugins.push_back(path);
        } else if (a == "--layout") {
            good = value(o.layout);
        } else if (a == "--cycles") {
            good = number(o.cycles) && o.cycles > 0;
        } else if (a == "--instances") {
            good = number(o.instances) && o.instances > 0;
        } else if (a == "--idle-ms") {
            good = number(o.idleMilliseconds) && o.idleMilliseconds >= 0;
        } else if (a == "--reload") {
            o.reload = true;
        } else if (a == "--destroy-first") {
            o.destroyFirst = true;
        } else if (a == "--glib") {
            o.glibLoop = true;
        } else if (a == "--gtk2") {
            o.gtk2 = true;
        } else if (a == "--gtk4") {
            o.gtk4 = true;
        } else if (a == "--gtk3-modal") {
            o.gtk3Modal = true;
        } else if (a == "--x-error-handler") {
            o.ownErrorHandler = true;
        } else if (a == "--hold-keys") {
            o.holdKeys = true;
        } else if (a == "--pass-keys") {
            o.holdKeys = o.passKeys = true;
        } else if (a == "--screenshot") {
            good = value(o.screenshot);
        } else if (a == "--xtest") {
            good = value(o.script);
        } else if (a == "--state-out") {
            good = value(o.stateOut);
        } else if (a == "--product") {
            good = value(o.product);
        } else if (a == "--program-name") {
            good = value(o.programName);
        } else {
            good = false;
        }
        if (!good) return false;
    }
    return !o.plugins.empty();
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            usage(stdout);
            return 0;
        }
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--editor") {
            EditorHostOptions editor;
            if (!parseEditor(argc, argv, editor)) {
                usage();
                return 2;
            }
            const int status = runEditorHost(editor);
#if defined(DORVEL_SANITIZE_ADDRESS)
            // A GTK 2, GTK 4 or GTK 3 host stands in for a foreign host: what its toolkit and the
            // modules that toolkit loads and unloads keep is the host's, not ours (which of them a
            // machine has depends on its packages), so such a run ends without the leak check. The
            // plain host runs of the same tests check the build's own code.
            if (editor.gtk2 || editor.gtk4 || editor.gtk3Modal) {
                std::fflush(nullptr);
                _exit(status);
            }
            // The toolkit is never torn down: what it keeps is reachable now, and only becomes
            // unreachable when the libraries' static destructors drop their lists at exit.
            __lsan_do_leak_check();
#endif
            return status;
        }
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }

    // The input decides the length and, unless told otherwise, the channel count.
    SNDFILE* in = nullptr;
    SF_INFO inInfo{};
    int64_t frames = static_cast<int64_t>(o.seconds * o.rate);
    if (!o.input.empty()) {
        in = sf_open(o.input.c_str(), SFM_READ, &inInfo);
        if (in == nullptr) {
            std::fprintf(stderr, "cannot read %s: %s\n", o.input.c_str(), sf_strerror(nullptr));
            return 1;
        }
        o.rate = inInfo.samplerate;
        frames = inInfo.frames;
        if (o.channels == 0) o.channels = inInfo.channels;
    }
    if (o.channels == 0) o.channels = 2;

    TestHost host;
    host.sampleRate = o.rate;
    host.maxBlockSize = o.block;
    host.processLevel = o.offline ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
    host.transport.tempo = o.tempo;
    host.transport.playing = o.play;
    host.idleEveryBlock = o.idle;
    if (!o.product.empty()) host.productString = o.product;
    std::string error;
    std::vector<uint8_t> chunk;
    if (!host.load(o.plugin, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        if (in) sf_close(in);
        return 1;
    }
    if (o.info) {
        printInfo(host);
        if (o.output.empty()) return 0;
    }

    if (o.arrangement > 0 && !host.setSpeakerArrangement(o.arrangement, o.arrangement))
        std::fprintf(stderr, "the plug-in refused %d inputs and outputs\n", o.arrangement);
    host.resume(o.doublePrecision);
    bool layoutSet = true;
    if (!o.chunk.empty()) {
        layoutSet = readBytes(o.chunk, chunk) && host.setChunk(chunk);
        if (!layoutSet) error = "the plug-in did not take the chunk " + o.chunk;
    } else if (!o.layout.empty()) {
        layoutSet = host.setLayoutFile(o.layout, error);
    } else if (o.passThrough) {
        layoutSet = host.setLayoutText(TestHost::passThroughLayout(host.effect()->numInputs), error);
    }
    if (layoutSet && !o.chunkOut.empty()) {
        chunk = host.getChunk();
        std::ofstream state(o.chunkOut, std::ios::binary | std::ios::trunc);
        state.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        layoutSet = !chunk.empty() && static_cast<bool>(state);
        if (!layoutSet) error = "cannot write the plug-in's chunk to " + o.chunkOut;
    }
    if (!layoutSet) {
        std::fprintf(stderr, "%s\n", error.c_str());
        if (in) sf_close(in);
        return 1;
    }

    for (const auto& [index, setting] : o.parameters) {
        if (index >= host.effect()->numParams) {
            std::fprintf(stderr, "the plug-in has no parameter %d\n", index);
            if (in) sf_close(in);
            return 1;
        }
        host.effect()->setParameter(host.effect(), index, setting);
    }

    const int32_t pluginIns = host.effect()->numInputs;
    const int32_t pluginOuts = host.effect()->numOutputs;
    ChannelBuffers<float> insF, outsF;
    ChannelBuffers<double> insD, outsD;
    insF.resize(pluginIns, o.block);
    outsF.resize(pluginOuts, o.block);
    insD.resize(pluginIns, o.block);
    outsD.resize(pluginOuts, o.block);

    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(o.rate);
    outInfo.channels = o.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(o.output.c_str(), SFM_WRITE, &outInfo);
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", o.output.c_str(), sf_strerror(nullptr));
        if (in) sf_close(in);
        return 1;
    }

    const int32_t fileIns = in ? inInfo.channels : 0;
    std::vector<float> interleavedIn(static_cast<size_t>(std::max(fileIns, 1)) * static_cast<size_t>(o.block));
    std::vector<float> interleavedOut(static_cast<size_t>(o.channels) * static_cast<size_t>(o.block));
    // As a host compensates the latency the plug-in reports: as many output samples as the latency
    // (and every later increase of it) are dropped and silence runs after the input, so that the
    // output lines up with the input.
    const int64_t latencyCap = static_cast<int64_t>(o.rate) * 60;
    const BlockPlan plan = planBlocks(o.pattern, o.block, frames + 2 * (host.latency() + 8192) + o.block, o.rate);
    if (o.play) host.transportCues = plan.cues;
    int64_t dropped = 0;
    int64_t written = 0;
    int64_t latency = 0;
    double peak = 0.0;
    CallTimes calls;
    calls.micros.reserve(plan.lengths.size() + static_cast<size_t>(frames / o.block) + 1);
    if (o.priority > 0) takeRealTimePriority(o.priority);
    const auto started = std::chrono::steady_clock::now();
    int64_t handedOut = 0;
    for (size_t block = 0; written < frames; ++block) {
        const int32_t n = block < plan.lengths.size() ? plan.lengths[block] : o.block;
        std::fill(interleavedIn.begin(), interleavedIn.end(), 0.0f);
        if (in) sf_readf_float(in, interleavedIn.data(), n);
        insF.clear();
        insD.clear();
        for (int32_t c = 0; c < std::min(fileIns, pluginIns); ++c)
            for (int32_t i = 0; i < n; ++i) {
                const float s = interleavedIn[static_cast<size_t>(i * fileIns + c)];
                insF.channel(c)[i] = s;
                insD.channel(c)[i] = s;
            }
        std::fill(interleavedOut.begin(), interleavedOut.end(), 0.0f);
        const auto called = std::chrono::steady_clock::now();
        if (o.doublePrecision) {
            host.processDouble(insD.pointers(), outsD.pointers(), n);
        } else {
            host.processFloat(insF.pointers(), outsF.pointers(), n);
        }
        calls.add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - called).count(), n * 1e6 / o.rate);
        latency = std::clamp<int64_t>(host.latency(), 0, latencyCap);
        const int32_t skip = static_cast<int32_t>(std::clamp<int64_t>(latency - dropped, 0, n));
        dropped += skip;
        const int32_t keep = static_cast<int32_t>(std::min<int64_t>(n - skip, frames - written));
        for (int32_t c = 0; c < std::min(o.channels, pluginOuts); ++c)
            for (int32_t i = 0; i < keep; ++i) {
                const float s = o.doublePrecision ? static_cast<float>(outsD.channel(c)[skip + i])
                                                  : outsF.channel(c)[skip + i];
                interleavedOut[static_cast<size_t>(i * o.channels + c)] = s;
                peak = std::max(peak, static_cast<double>(std::abs(s)));
            }
        sf_writef_float(out, interleavedOut.data(), keep);
        written += keep;
        handedOut += n;
        if (o.realtime)
            waitUntil(started + std::chrono::microseconds(static_cast<int64_t>(handedOut * 1e6 / o.rate)), o.glibLoop);
    }
    sf_close(out);
    if (in) sf_close(in);
    if (!o.stateOut.empty() && !host.writeStateLayout(o.stateOut)) {
        std::fprintf(stderr, "cannot write the state's layout to %s\n", o.stateOut.c_str());
        host.unload();
        return 1;
    }
    host.unload();
    std::printf("rendered %lld frames of %d channels at %d Hz through %s (latency %lld, peak %.6f) into %s\n",
                static_cast<long long>(written), o.channels, static_cast<int>(o.rate), o.plugin.c_str(),
                static_cast<long long>(latency), peak, o.output.c_str());
    if (o.realtime) calls.print();
    if (!o.reference.empty()) {
        int64_t total = 0;
        const int64_t unlike = blocksUnlike(o.output, o.reference, o.block, total);
        if (unlike < 0) {
            std::fprintf(stderr, "cannot compare %s with %s\n", o.output.c_str(), o.reference.c_str());
            return 1;
        }
        std::printf("blocks unlike the reference: %lld of %lld\n", static_cast<long long>(unlike),
                    static_cast<long long>(total));
    }
    return 0;
}
