// The bridge's child program: a build's plug-in in a process of its own, with no foreign toolkit.
//   dorvel-bridge BUILD.so HOST_PID HOST_NAME   (the shared block and two event descriptors at 3, 4, 5)
// It loads the build file, hosts the plug-in on its main thread under a GLib main loop (the
// heartbeat's timeout and the editor's toolkit run on it), serves the stand-in's main-thread
// messages from that loop and its audio blocks from a thread of its own, and beats a pulse the
// stand-in watches. It ends with effClose, or at once when the host's process ends.

#include <alloca.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge/ProcessLink.h"
#include "plugin/BridgeProtocol.h"

namespace {

using namespace quorel::bridge;

using PluginMain = AEffect* (*)(audioMasterCallback);

SharedBlock g_block;
BlockView g_view;
EventSignal g_toChild, g_toParent;
int g_parent = -1;  // the host's process (pidfd)
AEffect* g_effect = nullptr;
GMainLoop* g_loop = nullptr;
std::atomic<bool> g_quit{false};
// The audio thread's own end: effClose stops it before the plug-in goes, while the beat (g_quit)
// goes on through the plug-in's close, however long that takes.
std::atomic<bool> g_audioStop{false};
std::atomic<bool> g_audioServes{true};  // until the audio thread has left its loop
std::atomic<bool> g_standByServes{true};  // the same for the second audio thread
std::atomic<uint32_t> g_pluginsMade{0};     // plug-ins made so far (see keepThreadMemory)
// The main thread's requests served so far. A block comes after the host's calls it follows
// returned, but that order runs through the host's process; this count states it in the child's
// own memory, for the audio threads, which read it before each block.
std::atomic<uint32_t> g_requestsServed{0};
pthread_t g_audioThread{};
pthread_t g_standByThread{};
pthread_t g_mainThread;
thread_local bool t_audioThread = false;
int g_depth = 0;  // host calls under way on the main thread
bool g_detached = false;  // the call under way came with messageDetached
std::mutex g_mainRingProducers;  // the main thread and the plug-in's own threads
VstTimeInfo g_lastTime{};
bool g_hasLastTime = false;

void fail(const char* what) {
    std::fprintf(stderr, "dorvel-bridge: %s\n", what);
    std::_Exit(1);
}

bool onMainThread() { return pthread_equal(pthread_self(), g_mainThread) != 0; }

ControlHeader& control() { return *g_view.control(); }

// The plug-in's own values, where it has the host's last one (the host's newer value answers until
// then).
void refreshParameters() {
    if (g_effect == nullptr || g_effect->getParameter == nullptr) return;
    const int32_t count = std::clamp(g_effect->numParams, 0, maxParameters);
    ParameterArea& parameters = control().parameters;
    for (int32_t i = 0; i < count; ++i)
        if (parameters.taken[i].load(std::memory_order_acquire) >= parameters.stamp[i].load(std::memory_order_acquire))
            parameters.current[i].store(g_effect->getParameter(g_effect, i), std::memory_order_relaxed);
}

// The host's value at `stamp` goes to the plug-in. Either of the child's two threads.
void giveParameter(int32_t index, float value, uint64_t stamp) {
    ParameterArea& parameters = control().parameters;
    g_effect->setParameter(g_effect, index, value);
    parameters.current[index].store(value, std::memory_order_relaxed);
    uint64_t was = parameters.taken[index].load(std::memory_order_relaxed);
    while (was < stamp && !parameters.taken[index].compare_exchange_weak(was, stamp, std::memory_order_acq_rel)) {
    }
}

// One of the child's threads at a time takes the pending values, so that an older value taken by
// one never lands after a newer one taken by the other; a thread that finds the other at it
// leaves them to it. The audio thread does not wait: the main thread's values then act from the
// next process call on.
std::atomic<bool> g_takingPending{false};
// When the audio thread last served a block: the main thread takes pending values only while no
// blocks come, so that a value set while they do goes with the next one.
std::atomic<int64_t> g_lastBlockServed{0};
constexpr int64_t blocksIdle = 100 * 1000000LL;

// REQUESTED: before a call the stand-in makes, which takes them even while it holds them.
void takePendingParameters(bool requested) {
    if (g_effect == nullptr) return;
    ParameterArea& parameters = control().parameters;
    if (parameters.anyPending.load(std::memory_order_acquire) == 0) return;
    if (!requested && parameters.held.load(std::memory_order_acquire) != 0) return;
    if (g_takingPending.exchange(true, std::memory_order_acquire)) return;
    parameters.anyPending.store(0, std::memory_order_seq_cst);
    const int32_t count = std::clamp(g_effect->numParams, 0, maxParameters);
    for (int32_t i = 0; i < count; ++i) {
        if (parameters.pending[i].exchange(0, std::memory_order_acq_rel) == 0) continue;
        const uint64_t stamp = parameters.stamp[i].load(std::memory_order_acquire);
        giveParameter(i, parameters.wanted[i].load(std::memory_order_relaxed), stamp);
    }
    g_takingPending.store(false, std::memory_order_release);
}

// Whether the values pending go to the plug-in before this call of the stand-in's: a call whose
// answer or effect holds them (the state, a program, the bypass, which the stand-in orders among
// the values, a resume), and any call while no blocks come. Given on this thread while blocks
// come, a value goes into the patch during a block, and acts a block late.
bool takesValuesFirst(VstInt32 opcode) {
    switch (opcode) {
    case effGetChunk:
    case effSetChunk:
    case effSetProgram:
    case effSetBypass:
    case effMainsChanged:
    case effClose: return true;
    default: return monotonicNanos() - g_lastBlockServed.load(std::memory_order_relaxed) > blocksIdle;
    }
}

void serveRequest();
void takeMemoryForThePlugin();

// Waits for the stand-in's next message, serving its nested requests, until one of `kind` comes.
void awaitMessage(MessageKind kind) {
    for (;;) {
        const WaitResult result = waitEither(g_toChild, g_parent, 100 * 1000000LL);
        if (result == WaitResult::otherEnded) std::_Exit(0);
        if (result != WaitResult::signalled) continue;
        g_toChild.take();
        const MessageKind arrived = control().message.kind;
        if (arrived == kind) return;
        if (arrived == MessageKind::dispatch || arrived == MessageKind::create) serveRequest();
    }
}

void raiseReply(VstIntPtr result, uint64_t payloadSize) {
    Message& message = control().message;
    message.kind = MessageKind::reply;
    message.result = result;
    message.payloadSize = payloadSize;
    g_toParent.raise();
}

// ---- Host callbacks ----------------------------------------------------------------------------

VstIntPtr cachedAnswer(VstInt32 opcode, void* ptr) {
    const HostFacts& facts = control().host;
    switch (opcode) {
    case audioMasterVersion: return facts.version;
    case audioMasterGetVendorVersion: return facts.vendorVersion;
    case audioMasterGetSampleRate: return facts.sampleRate;
    case audioMasterGetBlockSize: return facts.blockSize;
    case audioMasterCurrentId: return g_effect ? g_effect->uniqueID : 0;
    case audioMasterGetCurrentProcessLevel: return g_view.audio()->processLevel;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        if (ptr == nullptr) return 0;
        std::memcpy(ptr, opcode == audioMasterGetVendorString ? facts.vendor : facts.product, kVstMaxVendorStrLen);
        return 1;
    default: return 0;
    }
}

void keepAutomatedValue(VstInt32 opcode, VstInt32 index, float value) {
    if (opcode == audioMasterAutomate && index >= 0 && index < maxParameters)
        control().parameters.current[index].store(value, std::memory_order_relaxed);
}

VstIntPtr audioThreadCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    AudioBlock& audio = *g_view.audio();
    switch (opcode) {
    case audioMasterGetTime: return audio.hasTime ? reinterpret_cast<VstIntPtr>(&audio.time) : 0;
    case audioMasterProcessEvents: {
        const auto room = static_cast<size_t>(maxEventsOut - audio.eventsOut);
        audio.eventsOut += static_cast<VstInt32>(packEvents(static_cast<const VstEvents*>(ptr), audio.out + audio.eventsOut,
                                                            room, audio.sysexOut, audio.sysexOutUsed));
        return 1;
    }
    case audioMasterIOChanged:
        copyRecord(*effect, audio.record);
        ++audio.ioChangedCalls;
        return 1;
    default:
        if (isQueuedCallback(opcode)) {
            keepAutomatedValue(opcode, index, opt);
            control().audioRing.push({opcode, index, value, opt, 0});
            return 1;
        }
        return cachedAnswer(opcode, ptr);
    }
}

// A callback inside a host call: one round trip to the host, nested calls served meanwhile.
VstIntPtr roundTripCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    const PointerUse use = callbackPointerUse(opcode);
    if (use == PointerUse::unsupported) return 0;
    char* payload = g_view.payload();
    uint64_t payloadSize = 0;
    if (use == PointerUse::textIn && ptr != nullptr) {
        payloadSize = packText(payload, static_cast<const char*>(ptr));
    } else if (use == PointerUse::events) {
        uint32_t sysexUsed = 0;
        std::vector<char> sysex(sysexBytes);
        auto* slots = reinterpret_cast<EventSlot*>(payload);
        const size_t count = packEvents(static_cast<const VstEvents*>(ptr), slots, maxEventsOut, sysex.data(), sysexUsed);
        std::memcpy(payload + count * sizeof(EventSlot), sysex.data(), sysexUsed);
        value = static_cast<VstIntPtr>(count);
        payloadSize = count * sizeof(EventSlot) + sysexUsed;
    }
    copyRecord(*effect, control().record);
    keepAutomatedValue(opcode, index, opt);
    Message& message = control().message;
    message.kind = MessageKind::callback;
    message.opcode = opcode;
    message.index = index;
    message.value = value;
    message.opt = opt;
    message.payloadSize = payloadSize;
    g_toParent.raise();
    awaitMessage(MessageKind::callbackReply);
    const Message& answer = control().message;
    if (use == PointerUse::textOut && ptr != nullptr && answer.payloadSize > 0)
        std::memcpy(ptr, payload, std::min<uint64_t>(answer.payloadSize, kVstMaxVendorStrLen));
    return answer.result;
}

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (t_audioThread) return audioThreadCallback(effect, opcode, index, value, ptr, opt);
    if (opcode == audioMasterGetTime) return g_hasLastTime ? reinterpret_cast<VstIntPtr>(&g_lastTime) : 0;
    if (effect == nullptr) effect = g_effect;
    if (onMainThread() && g_depth > 0 && !g_detached && effect != nullptr) return roundTripCallback(effect, opcode, index, value, ptr, opt);
    if (onMainThread() && g_depth > 0 && opcode == audioMasterVersion) return control().host.version;
    // Outside any host call (the plug-in's timers, its own threads): queued for the host's GUI
    // thread, or answered from what the stand-in learnt.
    if (isQueuedCallback(opcode)) {
        if (opcode == audioMasterIOChanged && effect != nullptr) copyRecord(*effect, control().record);
        keepAutomatedValue(opcode, index, opt);
        std::lock_guard<std::mutex> held(g_mainRingProducers);
        control().mainRing.push({opcode, index, value, opt, 0});
        return 1;
    }
    return cachedAnswer(opcode, ptr);
}

// ---- Main-thread requests ------------------------------------------------------------------------

bool createPlugin(const char* buildPath) {
    void* library = ::dlopen(buildPath, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "dorvel-bridge: %s\n", ::dlerror());
        return false;
    }
    auto entry = reinterpret_cast<PluginMain>(::dlsym(library, "VSTPluginMain"));
    if (entry == nullptr) return false;
    g_effect = entry(&hostCallback);
    if (g_effect == nullptr) return false;
    copyRecord(*g_effect, control().record);
    return true;
}

const char* g_buildPath = nullptr;

void runPendingEvents() {
    const int64_t deadline = monotonicNanos() + 10 * 1000000LL;
    while (g_main_context_pending(nullptr) && monotonicNanos() < deadline) g_main_context_iteration(nullptr, FALSE);
}

// The plug-in goes at effClose. The audio thread may still be in a block the stand-in gave up on:
// it leaves the plug-in first. Whether it did within a second; a plug-in that keeps it longer is
// not closed under it, and the stand-in ends the process.
bool stopAudioThread() {
    g_audioStop.store(true);
    wakeWord(g_view.audio()->posted);
    g_view.audio()->standByCall.fetch_add(1);
    wakeWord(g_view.audio()->standByCall);
    const int64_t until = monotonicNanos() + 1000 * 1000000LL;
    const auto serving = [] { return g_audioServes.load() || g_standByServes.load(); };
    while (serving() && monotonicNanos() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !serving();
}

void serveRequest() {
    const Message asked = control().message;
    char* payload = g_view.payload();
    struct Detached {
        bool before = g_detached;
        explicit Detached(bool now) { g_detached = now; }
        ~Detached() { g_detached = before; }
    } detached((asked.flags & messageDetached) != 0);
    ++g_depth;
    if (asked.kind == MessageKind::create) {
        const bool made = createPlugin(g_buildPath);
        if (made) takeMemoryForThePlugin();
        refreshParameters();
        --g_depth;
        g_requestsServed.fetch_add(1, std::memory_order_release);
        raiseReply(made ? 1 : 0, 0);
        return;
    }
    if (takesValuesFirst(asked.opcode)) takePendingParameters(true);
    if (g_effect == nullptr) {
        --g_depth;
        raiseReply(0, 0);
        return;
    }
    const PointerUse use = asked.opcode == effGetChunk ? PointerUse::chunkOut
                           : asked.opcode == effSetChunk ? PointerUse::chunkIn
                                                         : dispatchPointerUse(asked.opcode);
    VstIntPtr value = asked.value;
    void* ptr = nullptr;
    std::vector<char> bytes;
    void* chunk = nullptr;
    ERect* rect = nullptr;
    VstSpeakerArrangement* arrangementIn = nullptr;
    VstSpeakerArrangement* arrangementOut = nullptr;
    CalleeRoom room;
    switch (use) {
    case PointerUse::textIn:
    case PointerUse::textOut:
    case PointerUse::recordOut: ptr = room.open(use, payload, asked.payloadSize, dispatchRecordSize(asked.opcode)); break;
    case PointerUse::chunkOut: ptr = &chunk; break;
    case PointerUse::chunkIn:
        bytes.assign(payload, payload + asked.payloadSize);
        ptr = bytes.data();
        break;
    case PointerUse::rectOut: ptr = &rect; break;
    case PointerUse::arrangements: {
        uint64_t inBytes = 0, outBytes = 0;
        unpackArrangements(payload, asked.payloadSize, inBytes, outBytes);
        bytes.assign(payload + 16, payload + 16 + inBytes + outBytes);
        value = inBytes ? reinterpret_cast<VstIntPtr>(bytes.data()) : 0;
        ptr = outBytes ? bytes.data() + inBytes : nullptr;
        break;
    }
    case PointerUse::arrangementsOut:
        value = reinterpret_cast<VstIntPtr>(&arrangementIn);
        ptr = &arrangementOut;
        break;
    default:
        if (asked.opcode == effEditOpen) {
            ptr = reinterpret_cast<void*>(asked.value);
            value = 0;
        }
        break;
    }
    VstIntPtr result = 0;
    if (asked.opcode != effClose || stopAudioThread())
        result = g_effect->dispatcher(g_effect, asked.opcode, asked.index, value, ptr, asked.opt);
    // The host's idle and open calls give the editor's toolkit its turn before they return, as in
    // the host's process, so what the host sees next is drawn.
    if (asked.opcode == effEditIdle || asked.opcode == effEditOpen) runPendingEvents();
    uint64_t answered = 0;
    if (asked.opcode == effClose) {
        g_effect = nullptr;
        g_quit.store(true);
        if (g_loop != nullptr) g_main_loop_quit(g_loop);
        --g_depth;
        raiseReply(result, 0);
        return;
    }
    switch (use) {
    case PointerUse::textOut:
    case PointerUse::recordOut: answered = room.answer(payload); break;
    case PointerUse::chunkOut:
        if (result > 0 && chunk != nullptr && static_cast<uint64_t>(result) <= payloadCapacity) {
            std::memcpy(payload, chunk, static_cast<size_t>(result));
            answered = static_cast<uint64_t>(result);
        } else {
            result = 0;
        }
        break;
    case PointerUse::rectOut:
        if (rect != nullptr) {
            std::memcpy(payload, rect, sizeof(ERect));
            answered = sizeof(ERect);
        }
        break;
    case PointerUse::arrangementsOut: answered = packArrangements(payload, arrangementIn, arrangementOut); break;
    default: break;
    }
    refreshParameters();
    copyRecord(*g_effect, control().record);
    --g_depth;
    g_requestsServed.fetch_add(1, std::memory_order_release);
    raiseReply(result, answered);
}

gboolean onControl(gint, GIOCondition, gpointer) {
    if (!g_toChild.take()) return G_SOURCE_CONTINUE;
    const MessageKind kind = control().message.kind;
    if (kind == MessageKind::dispatch || kind == MessageKind::create) serveRequest();
    return G_SOURCE_CONTINUE;
}

// Every half second the plug-in's state goes into the block's kept area where it changed (an
// edit in the editor, automation), so that a new process after this one's end starts from the
// patch as the user left it, not as the host last saved it. A state that takes long to make is
// made less often: the main thread spends at most a fiftieth of its time on it.
void keepState() {
    static std::vector<char> last;
    static int64_t next = 0;
    const int64_t started = monotonicNanos();
    if (g_effect == nullptr || g_depth > 0 || started < next) return;
    void* data = nullptr;
    const VstIntPtr size = g_effect->dispatcher(g_effect, effGetChunk, 0, quietChunkRequest, &data, 0.0f);
    next = started + std::max<int64_t>(500 * 1000000LL, 50 * (monotonicNanos() - started));
    if (size <= 0 || data == nullptr || static_cast<uint64_t>(size) > payloadCapacity) return;
    const auto* bytes = static_cast<const char*>(data);
    if (last.size() == static_cast<size_t>(size) && std::memcmp(last.data(), bytes, last.size()) == 0) return;
    last.assign(bytes, bytes + size);
    ControlHeader& header = control();
    header.keptSerial.fetch_add(1, std::memory_order_acq_rel);
    std::memcpy(g_view.kept(), bytes, last.size());
    header.keptSize = last.size();
    header.keptSerial.fetch_add(1, std::memory_order_release);
}

gboolean onTick(gpointer) {
    static int ticks = 0;
    control().mainPulse.fetch_add(1, std::memory_order_relaxed);
    if (monotonicNanos() - g_lastBlockServed.load(std::memory_order_relaxed) > blocksIdle) takePendingParameters(false);
    if (++ticks % 10 == 0 && g_depth == 0) refreshParameters();
    if (ticks % 10 == 0) keepState();
    return G_SOURCE_CONTINUE;
}

// ---- Audio thread ---------------------------------------------------------------------------------

// Waking a sleeping thread costs tens of microseconds, and on a loaded machine the scheduler may
// take longer than a short block's period to run it. So while blocks come, the thread watches the
// word up to shortly after the next block is due by the audio's pace (a block's period after the
// last), and a block is taken as it is posted; a host that keeps that pace finds it asleep until
// shortly before. A host late with a block hands the next ones sooner to catch up: the thread
// then watches at once. The first block of the child's life has no gap before it: the next is
// taken as due a period later too, as a host playing live hands it (watched for through the
// whole period, the thread would hold a CPU for it, and a loaded machine's scheduler would have
// it give way to others for their turns just as the second block comes). Blocks longer than
// pacedPeriod, or a host that stops, find the thread asleep: an idle plug-in burns no CPU.
constexpr int64_t microsecond = 1000;
constexpr int64_t pacedPeriod = 12000 * microsecond;  // a 512-sample block at 44.1 kHz, with room
constexpr int64_t watchLead = 500 * microsecond;      // before and after the block is due
constexpr int64_t afterBlock = 50 * microsecond;      // watched after each block in any case

// Sleeps while `word` is `seen`, up to timeoutNanos, saying so in `sleeps`: the stand-in wakes
// the thread only when it says it sleeps (which spares the host a system call a block while the
// thread watches the word).
void sleepOnWord(std::atomic<uint32_t>& word, std::atomic<uint32_t>& sleeps, uint32_t seen, int64_t timeoutNanos) {
    sleeps.store(1, std::memory_order_seq_cst);
    if (word.load(std::memory_order_seq_cst) == seen) waitWord(word, seen, timeoutNanos);
    sleeps.store(0, std::memory_order_relaxed);
}

// Returns once the word differs from `served`, or after a while without a block (the caller asks
// again). `last` is when the last block came, `gap` the time since the one before, `period` the
// last block's length in time.
void awaitBlock(AudioBlock& audio, uint32_t served, int64_t last, int64_t gap, int64_t period) {
    const auto arrived = [&] { return audio.posted.load(std::memory_order_acquire) != served; };
    const int64_t finished = monotonicNanos();
    int64_t watchTill = finished + afterBlock;
    if (period > 0 && period <= pacedPeriod) {
        const int64_t due = last + period;
        const int64_t lead = std::min(watchLead, period / 2);
        // The host's post wakes the thread early if it comes first.
        if (gap == 0 || gap >= period - lead)
            for (int64_t now = finished; !arrived() && now < due - lead; now = monotonicNanos())
                sleepOnWord(audio.posted, audio.childSleeps, served, due - lead - now);
        watchTill = std::max(watchTill, due + lead);
    }
    watchUntil(arrived, watchTill);
    if (!arrived()) sleepOnWord(audio.posted, audio.childSleeps, served, 100 * 1000000LL);
}

// The host's audio thread runs at a real-time priority: the child's audio threads take it on
// where the system lets them, and otherwise run as they did; the refusal goes to the stand-in,
// which logs it. Both take it on before either takes on a block (a thread at the normal priority
// may wait for its CPU for milliseconds on a loaded machine), the second one ready for its call:
// each thread sets both when it first sees the host's new priority.
void followHostPriority(AudioBlock& audio) {
    thread_local int policy = SCHED_OTHER, priority = 0;
    if (audio.hostPolicy == policy && audio.hostPriority == priority) return;
    policy = audio.hostPolicy;
    priority = audio.hostPriority;
    sched_param wanted{};
    wanted.sched_priority = priority;
    const int refused = pthread_setschedparam(g_audioThread, policy, &wanted);
    pthread_setschedparam(g_standByThread, policy, &wanted);
    audio.priorityRefused.store(refused, std::memory_order_relaxed);
}

// The values and events the host gave before the block, in its order, then what is pending from
// its other threads (the last value the host set, whichever thread set it).
void takeBlockSettings(AudioBlock& audio, AEffect* effect, VstEventsBlock<maxEventsIn>& events) {
    const auto eventCount = static_cast<int32_t>(std::clamp(audio.eventsIn, 0, maxEventsIn));
    int32_t sent = 0;
    const auto sendEvents = [&](int32_t upTo) {
        if (upTo <= sent) return;
        linkEvents(audio.in + sent, static_cast<size_t>(upTo - sent), audio.sysexIn, events);
        effect->dispatcher(effect, effProcessEvents, 0, 0, events.asEvents(), 0.0f);
        sent = upTo;
    };
    const int32_t changes = std::clamp(audio.changes, 0, maxParameterChanges);
    const int32_t parameters = std::clamp(effect->numParams, 0, maxParameters);
    for (int32_t c = 0; c < changes; ++c) {
        const ParameterChange& change = audio.change[c];
        sendEvents(std::clamp(change.eventsBefore, 0, eventCount));
        if (change.index >= 0 && change.index < parameters) giveParameter(change.index, change.value, change.stamp);
    }
    sendEvents(eventCount);
    takePendingParameters(false);
}

// What an audio thread serves blocks with: the shared block's channels and events of its own,
// and silence and a place for sound that is dropped, for the blocks the stand-in gave up on.
struct BlockServer {
    float* floatIn[maxChannels];
    float* floatOut[maxChannels];
    double* doubleIn[maxChannels];
    double* doubleOut[maxChannels];
    std::unique_ptr<VstEventsBlock<maxEventsIn>> events = std::make_unique<VstEventsBlock<maxEventsIn>>();
    std::vector<float> floatSilence = std::vector<float>(maxSkippedFrames), floatDropped = std::vector<float>(maxSkippedFrames);
    std::vector<double> doubleSilence = std::vector<double>(maxSkippedFrames),
                        doubleDropped = std::vector<double>(maxSkippedFrames);
    float* floatSilent[maxChannels];
    float* floatDrop[maxChannels];
    double* doubleSilent[maxChannels];
    double* doubleDrop[maxChannels];

    BlockServer() {
        for (int32_t c = 0; c < maxChannels; ++c) {
            floatIn[c] = g_view.input<float>(c);
            floatOut[c] = g_view.output<float>(c);
            doubleIn[c] = g_view.input<double>(c);
            doubleOut[c] = g_view.output<double>(c);
            floatSilent[c] = floatSilence.data();
            floatDrop[c] = floatDropped.data();
            doubleSilent[c] = doubleSilence.data();
            doubleDrop[c] = doubleDropped.data();
        }
    }
};

// The host blocks the stand-in gave up on before this block could reach the child (it was still
// at work on an earlier one): played first, on silence and with their own time info, their sound
// dropped, so that the plug-in's transport goes on through them as the host's did instead of
// jumping. What the plug-in sends the host in them goes with this block's events, at its start.
void playSkippedBlocks(AudioBlock& audio, AEffect* effect, BlockServer& server) {
    const int32_t count = std::clamp(audio.skipped, 0, maxSkippedBlocks);
    audio.skipped = 0;
    if (count == 0) return;
    const VstInt32 hadTime = audio.hasTime;
    const VstTimeInfo time = audio.time;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t frames = audio.skippedFrames[i];
        if (frames <= 0 || frames > maxSkippedFrames) continue;
        audio.hasTime = audio.skippedHasTime[i];
        audio.time = audio.skippedTime[i];
        const VstInt32 before = audio.eventsOut;
        if (audio.kind == ProcessKind::doubleReplacing && effect->processDoubleReplacing)
            effect->processDoubleReplacing(effect, server.doubleSilent, server.doubleDrop, frames);
        else if (audio.kind != ProcessKind::doubleReplacing && effect->processReplacing)
            effect->processReplacing(effect, server.floatSilent, server.floatDrop, frames);
        for (VstInt32 e = before; e < audio.eventsOut; ++e) reinterpret_cast<VstEvent*>(audio.out[e].bytes)->deltaFrames = 0;
    }
    audio.hasTime = hadTime;
    audio.time = time;
}

// The pace of the blocks, for the watching thread's schedule (see awaitBlock); set by whichever
// thread serves a block.
struct BlockPace {
    std::atomic<int64_t> last{0}, gap{0}, period{0};
};
BlockPace g_pace;

// Serves the block posted, if there is one that neither audio thread has taken on yet. False
// when there is none to take.
bool serveBlock(AudioBlock& audio, BlockServer& server) {
    uint32_t finished = audio.finished.load(std::memory_order_acquire);
    const uint32_t number = audio.posted.load(std::memory_order_acquire);
    if (number == finished) return false;
    followHostPriority(audio);
    if (!audio.claimed.compare_exchange_strong(finished, number, std::memory_order_acq_rel)) return false;
    g_requestsServed.load(std::memory_order_acquire);
    const int64_t now = monotonicNanos();
    g_lastBlockServed.store(now, std::memory_order_relaxed);
    const int64_t last = g_pace.last.load(std::memory_order_relaxed);
    g_pace.gap.store(last != 0 ? now - last : 0, std::memory_order_relaxed);
    g_pace.last.store(now, std::memory_order_relaxed);
    g_pace.period.store(static_cast<int64_t>(static_cast<double>(std::clamp(audio.frames, 0, maxFrames)) * 1e9 /
                                             std::max(control().host.sampleRate, 1)),
                        std::memory_order_relaxed);
    audio.eventsOut = 0;
    audio.sysexOutUsed = 0;
    audio.ioChangedCalls = 0;
    AEffect* effect = g_effect;
    const int32_t frames = std::clamp(audio.frames, 0, maxFrames);
    if (audio.hasTime) {
        g_lastTime = audio.time;
        g_hasLastTime = true;
    }
    if (effect != nullptr) {
        playSkippedBlocks(audio, effect, server);
        takeBlockSettings(audio, effect, *server.events);
        switch (audio.kind) {
        case ProcessKind::replacing: effect->processReplacing(effect, server.floatIn, server.floatOut, frames); break;
        case ProcessKind::doubleReplacing:
            if (effect->processDoubleReplacing)
                effect->processDoubleReplacing(effect, server.doubleIn, server.doubleOut, frames);
            break;
        case ProcessKind::accumulating:
            if (effect->process) effect->process(effect, server.floatIn, server.floatOut, frames);
            break;
        }
        copyRecord(*effect, audio.record);
    }
    audio.finished.store(number, std::memory_order_seq_cst);
    if (audio.standInSleeps.load(std::memory_order_seq_cst) != 0) wakeWord(audio.finished);
    return true;
}

// The editor's opening loads the toolkit's libraries on the main thread, and each one maps and
// protects memory under the process's memory-map lock (and holds the loader's own locks), which a
// thread of the normal priority may hold for milliseconds on a loaded machine. An audio thread that
// touches memory the process has not used yet (a new page of its stack or its heap, its block of a
// library's thread-local storage) waits for that lock, and its block is lost. So each audio thread
// makes its memory its own before it serves a block: its stack's pages, resident room in its heap
// (which the loader's table of thread-local blocks grows into as the toolkit's libraries come), and
// its thread-local storage of every library loaded, again once the plug-in is made, whose
// libraries come with it; the plug-in's creation waits for that (see takeMemoryForThePlugin).
constexpr size_t stackRoom = 256 * 1024;
// Below the allocator's trim threshold and top pad (128 KiB each): freed, it stays resident.
constexpr size_t heapRoom = 96 * 1024;

// The dynamic linker's entry for a thread's block of a library's thread-local storage, which it
// makes on the first call for that library in the thread.
struct ThreadStorageIndex {
    unsigned long module;
    unsigned long offset;
};
extern "C" void* __tls_get_addr(ThreadStorageIndex* index);

// The libraries with thread-local storage, listed by the main thread once the plug-in is made
// (the list is read only after g_pluginsMade says so).
constexpr size_t maxStorageModules = 256;
ThreadStorageIndex g_storage[maxStorageModules];
size_t g_storageCount = 0;
std::atomic<uint32_t> g_memoryTaken[2];  // per audio thread: the plug-ins made it took its memory for

// MADE: the plug-ins made so far; the list of libraries is the main thread's until one is.
void __attribute__((noinline)) takeThreadMemory(uint32_t made) {
    char* stack = static_cast<char*>(alloca(stackRoom));
    std::memset(stack, 0, stackRoom);
    asm volatile("" : : "r"(stack) : "memory");
    if (void* heap = std::malloc(heapRoom)) {
        std::memset(heap, 0, heapRoom);
        asm volatile("" : : "r"(heap) : "memory");
        std::free(heap);
    }
    const size_t count = made > 0 ? g_storageCount : 0;
    for (size_t i = 0; i < count; ++i) __tls_get_addr(&g_storage[i]);
}

// Before a block: the thread's memory (THREAD 0 watches, 1 stands by), once for each plug-in made.
void keepThreadMemory(int thread) {
    thread_local uint32_t seen = ~0u;
    const uint32_t made = g_pluginsMade.load(std::memory_order_acquire);
    if (made == seen) return;
    seen = made;
    takeThreadMemory(made);
    g_memoryTaken[thread].store(made, std::memory_order_release);
}

// Main thread, the plug-in just made: its libraries' storage listed and made here first (the
// first thread to touch a library's storage settles its kind under the loader's lock), then both
// audio threads take theirs, which the creation waits for (a while at most: a machine that keeps
// them from their CPU longer must not keep the host waiting).
void takeMemoryForThePlugin() {
    g_storageCount = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_tls_modid != 0 && g_storageCount < maxStorageModules)
                g_storage[g_storageCount++] = {info->dlpi_tls_modid, 0};
            return 0;
        },
        nullptr);
    for (size_t i = 0; i < g_storageCount; ++i) __tls_get_addr(&g_storage[i]);
    AudioBlock& audio = *g_view.audio();
    const uint32_t made = g_pluginsMade.fetch_add(1, std::memory_order_acq_rel) + 1;
    wakeWord(audio.posted);
    audio.standByCall.fetch_add(1, std::memory_order_seq_cst);
    wakeWord(audio.standByCall);
    const int64_t until = monotonicNanos() + 200 * 1000000LL;
    while ((g_memoryTaken[0].load(std::memory_order_acquire) != made ||
            g_memoryTaken[1].load(std::memory_order_acquire) != made) &&
           monotonicNanos() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The audio thread that watches for the blocks.
void serveAudio() {
    t_audioThread = true;
    pthread_setname_np(pthread_self(), "dorvel-audio");
    AudioBlock& audio = *g_view.audio();
    audio.audioThreads[0].store(static_cast<int32_t>(::gettid()), std::memory_order_release);
    BlockServer server;
    while (!g_audioStop.load()) {
        keepThreadMemory(0);
        const uint32_t finished = audio.finished.load(std::memory_order_acquire);
        if (audio.posted.load(std::memory_order_acquire) == finished) {
            awaitBlock(audio, finished, g_pace.last.load(std::memory_order_relaxed),
                       g_pace.gap.load(std::memory_order_relaxed), g_pace.period.load(std::memory_order_relaxed));
            continue;
        }
        // The second thread has it: it is done within microseconds.
        if (!serveBlock(audio, server))
            watchUntil([&] { return audio.finished.load(std::memory_order_acquire) != finished; },
                       monotonicNanos() + 1000000);
    }
    g_audioServes.store(false);
}

// The second audio thread: asleep until the stand-in calls it for a block the first has not
// taken on in time (a thread kept from its CPU does not take it for milliseconds on a loaded
// machine, while another CPU may be free).
void standBy() {
    t_audioThread = true;
    pthread_setname_np(pthread_self(), "dorvel-standby");
    AudioBlock& audio = *g_view.audio();
    audio.audioThreads[1].store(static_cast<int32_t>(::gettid()), std::memory_order_release);
    BlockServer server;
    while (!g_audioStop.load()) {
        const uint32_t call = audio.standByCall.load(std::memory_order_acquire);
        keepThreadMemory(1);
        serveBlock(audio, server);
        // A stop raises the call after it is set: seen here, the call may already have been raised.
        if (!g_audioStop.load()) sleepOnWord(audio.standByCall, audio.standBySleeps, call, 100 * 1000000LL);
    }
    g_standByServes.store(false);
}

// The beat the stand-in watches, and the check that the host still lives.
void pulse(pid_t host) {
    ControlHeader& header = control();
    pollfd watched{g_parent, POLLIN, 0};
    while (!g_quit.load()) {
        header.pulse.fetch_add(1, std::memory_order_relaxed);
        const int ready = ::poll(&watched, g_parent >= 0 ? 1 : 0, 10);
        if (ready > 0 || (g_parent < 0 && ::getppid() != host)) std::_Exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) fail("usage: dorvel-bridge BUILD.so HOST_PID HOST_NAME (started by a plug-in build)");
    const pid_t host = static_cast<pid_t>(std::atol(argv[2]));
    // The host's end is ours: the kernel's signal, and the check that it had not ended already.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != host) std::_Exit(0);
    g_parent = openProcessDescriptor(host);
    // The plug-in's log is the host's: it is named after the process.
    ::prctl(PR_SET_NAME, argv[3], 0, 0, 0);
    g_buildPath = argv[1];
    g_mainThread = pthread_self();

    struct stat status {};
    if (::fstat(blockDescriptor, &status) != 0 || static_cast<size_t>(status.st_size) != blockSize)
        fail("no shared block handed over");
    std::string error;
    if (!g_block.attach(blockDescriptor, blockSize, error)) fail(error.c_str());
    g_view.base = static_cast<char*>(g_block.data());
    if (control().magic != blockMagic) fail("the shared block is not a bridge's");
    ::fcntl(blockDescriptor, F_SETFD, FD_CLOEXEC);
    g_toChild.adopt(toChildDescriptor);
    g_toParent.adopt(toParentDescriptor);
    ::fcntl(toChildDescriptor, F_SETFD, FD_CLOEXEC);
    ::fcntl(toParentDescriptor, F_SETFD, FD_CLOEXEC);
    ::fcntl(toChildDescriptor, F_SETFL, O_NONBLOCK);

    std::thread beat(pulse, host);
    // The block a child before this one took on but did not finish is nobody's now, and so are
    // its audio threads.
    g_view.audio()->claimed.store(g_view.audio()->finished.load());
    for (std::atomic<int32_t>& thread : g_view.audio()->audioThreads) thread.store(0);
    std::thread audio(serveAudio);
    std::thread second(standBy);
    g_audioThread = audio.native_handle();
    g_standByThread = second.native_handle();
    g_loop = g_main_loop_new(nullptr, FALSE);
    g_unix_fd_add(toChildDescriptor, G_IO_IN, &onControl, nullptr);
    g_timeout_add(10, &onTick, nullptr);
    control().childReady.store(1);
    g_main_loop_run(g_loop);

    g_quit.store(true);
    // An audio thread that a plug-in keeps in a block is not waited for: the process leaves without it.
    if (stopAudioThread()) {
        audio.join();
        second.join();
    } else {
        audio.detach();
        second.detach();
    }
    beat.join();
    // The plug-in's libraries may hold threads of their own: leave without running their ends.
    std::_Exit(0);
}
