#include "plugin/BridgeStandIn.h"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include "base/PluginLog.h"
#include "platform/bridge/EditorPlace.h"
#include "platform/bridge/ProcessLink.h"
#include "platform/bundle/PluginResources.h"
#include "platform/mainloop/MainLoopTimer.h"
#include "platform/vst2/AudioEffect.h"
#include "platform/ui/EditorRuntime.h"
#include "plugin/BridgeProtocol.h"
#include "plugin/UserDataFolders.h"

namespace quorel::bridge {

namespace {

constexpr int64_t millisecond = 1000000;
// Without the child's beat for this long, the child is taken for hung (see docs/plugin.md).
constexpr int64_t hangLimit = 5000 * millisecond;
// A beat older than this: the child does not run now, and a host call is answered without it.
// (A loaded machine delays a 10 ms beat by tens of milliseconds, seldom by a second.)
constexpr int64_t staleBeat = 1000 * millisecond;
// An ended child's successor starts from the host's main thread if that comes within this.
constexpr int64_t restartGrace = 200 * millisecond;
constexpr int restartsPerWindow = 3;
constexpr int64_t restartWindow = 60000 * millisecond;
// A main-thread call during which the child's main loop has not turned for this long is taken for
// a deadlock (a modal dialog's loop turns it; a long state load may stop it for a while).
constexpr int64_t stillLimit = 30000 * millisecond;
constexpr int64_t closeLimit = 2000 * millisecond;
// A live block waits for the child at least this long, whatever its period (see liveDeadline).
constexpr int64_t liveDeadlineFloor = 10 * millisecond;
// A live block waits for a block given up on only while it was given up on less than this long ago.
constexpr int64_t catchUpLimit = 100 * millisecond;
// How long a live block's answer is watched for before the thread sleeps (see awaitFinished).
constexpr int64_t answerWatch = 100 * 1000;
constexpr const char* programName = "dorvel-bridge";

class StandIn;

// Host main thread: the stand-ins alive, for the GLib timeout that hands them their queued calls.
std::vector<StandIn*> s_standIns;
mainloop::MainLoopTimer s_drainTimer;
std::unique_ptr<PluginLog> s_log;

// Each build in the host's process has a stand-in of its own: the first begins the host's log,
// the others (and the plug-ins' own processes) write on in it.
void openStandInLog() {
    if (s_log || processLogDescriptor() >= 0) return;
    std::vector<std::string> folders(3);
    prepareUserDataFolder(folders, 0);
    const std::string hostName = PluginLog::hostProcessName();
    s_log = std::make_unique<PluginLog>(PluginLog::choosePath(folders, hostName), hostName);
}

std::string ownBuildPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ownBuildPath), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

template <typename T>
void silence(T** outputs, int32_t channels, int32_t frames) {
    if (outputs == nullptr) return;
    for (int32_t c = 0; c < channels; ++c)
        if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + frames, T(0));
}

class StandIn {
public:
    StandIn(audioMasterCallback master, const BuildIdentity& identity) : host(master), identity(identity) {
        prepareEffectRecord(effect, this,
                            {&dispatchProc, &processProc, &setParameterProc, &getParameterProc, &processReplacingProc,
                             &processDoubleProc});
        effect.uniqueID = identity.uniqueId;
        effect.numInputs = effect.numOutputs = identity.channels;
        outEvents = std::make_unique<VstEventsBlock<maxEventsOut>>();
        outSlots = std::make_unique<EventSlot[]>(maxEventsOut);
        outSysex = std::make_unique<char[]>(sysexBytes);
        stagedSlots = std::make_unique<EventSlot[]>(maxEventsIn);
        stagedSysex = std::make_unique<char[]>(sysexBytes);
    }

    ~StandIn() {
        s_standIns.erase(std::remove(s_standIns.begin(), s_standIns.end(), this), s_standIns.end());
        if (s_standIns.empty()) s_drainTimer.stop();
    }

    bool start(const std::string& reason, std::string& error) {
        program = bridgeProgramPath();
        struct stat status {};
        if (program.empty() || ::stat(program.c_str(), &status) != 0 || !(status.st_mode & S_IXUSR)) {
            error = "the build has no " + std::string(programName) + " program in its resource folder";
            return false;
        }
        build = ownBuildPath();
        startReason = reason;
        if (!block.create(blockSize, error) || !toChild.create(error) || !toParent.create(error)) return false;
        view.base = static_cast<char*>(block.data());
        ControlHeader& control = *view.control();
        control.magic = blockMagic;
        learnHostFacts(control.host);
        for (int32_t i = 0; i < maxParameters; ++i) control.parameters.current[i].store(0.0f);
        if (!launch(false, error)) return false;
        logInfo() << "Bridge: " << identity.effectName() << " runs in a process of its own (pid " << child.pid()
                  << ", " << reason << ")";
        s_standIns.push_back(this);
        if (!s_drainTimer.isRunning()) s_drainTimer.start(20, &drainAll);
        watcher = std::thread([this] { watch(); });
        return true;
    }

    AEffect* record() { return &effect; }

private:
    // ---- Host facts --------------------------------------------------------------------------------
    void learnHostFacts(HostFacts& facts) {
        facts.version = static_cast<VstInt32>(host(&effect, audioMasterVersion, 0, 0, nullptr, 0.0f));
        facts.vendorVersion = static_cast<VstInt32>(host(&effect, audioMasterGetVendorVersion, 0, 0, nullptr, 0.0f));
        facts.sampleRate = 44100;
        facts.blockSize = 1024;
        host(&effect, audioMasterGetVendorString, 0, 0, facts.vendor, 0.0f);
        host(&effect, audioMasterGetProductString, 0, 0, facts.product, 0.0f);
        facts.vendor[sizeof(facts.vendor) - 1] = 0;
        facts.product[sizeof(facts.product) - 1] = 0;
    }

    // ---- Main-thread messages -------------------------------------------------------------------------

    // Fills the slot with a dispatcher call and sends it (see roundTrip).
    VstIntPtr callChild(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt, uint64_t payloadSize) {
        Message& message = view.control()->message;
        message.kind = MessageKind::dispatch;
        message.opcode = opcode;
        message.index = index;
        message.value = value;
        message.opt = opt;
        message.payloadSize = payloadSize;
        message.flags = messageFlags;
        return roundTrip();
    }

    // Sends the message in the slot and waits for its answer, serving the child's callbacks (and
    // through them the host's nested calls) meanwhile. 0 once the child is gone.
    VstIntPtr roundTrip() {
        ControlHeader& control = *view.control();
        toChild.raise();
        uint64_t lastPulse = control.pulse.load(), lastTurn = control.mainPulse.load();
        int64_t lastBeat = monotonicNanos(), lastTurned = lastBeat;
        for (;;) {
            const WaitResult result = waitEither(toParent, child.processDescriptor(), 50 * millisecond);
            if (result == WaitResult::signalled) {
                toParent.take();
                if (control.message.kind == MessageKind::reply) return control.message.result;
                if (control.message.kind == MessageKind::callback) serveCallback();
                lastBeat = lastTurned = monotonicNanos();
                continue;
            }
            if (result == WaitResult::otherEnded) {
                childEnded();
                return 0;
            }
            const int64_t now = monotonicNanos();
            const uint64_t pulse = control.pulse.load();
            if (pulse != lastPulse) {
                lastPulse = pulse;
                lastBeat = now;
            }
            const uint64_t turn = control.mainPulse.load();
            if (turn != lastTurn) {
                lastTurn = turn;
                lastTurned = now;
            }
            if (now - lastBeat > hangLimit && underADebugger(child.pid())) lastBeat = now;
            if (now - lastBeat > hangLimit || now - lastTurned > stillLimit) {
                childHung(now - lastBeat > hangLimit ? "it has not run for " + std::to_string(hangLimit / 1000000000) + " s"
                                                     : "its main thread has not turned for 30 s");
                return 0;
            }
        }
    }

    // One host callback the child made inside a host call: on to the host, the answer back.
    void serveCallback() {
        ControlHeader& control = *view.control();
        const Message asked = control.message;
        char* payload = view.payload();
        CalleeRoom room;
        std::vector<EventSlot> slots;
        std::vector<char> sysex;
        const PointerUse use = callbackPointerUse(asked.opcode);
        void* ptr = room.open(use, payload, asked.payloadSize, 0);
        std::unique_ptr<VstEventsBlock<maxEventsOut>> events;
        switch (use) {
        case PointerUse::events: {
            const auto count = static_cast<size_t>(std::min<uint64_t>(asked.value, maxEventsOut));
            slots.assign(reinterpret_cast<EventSlot*>(payload), reinterpret_cast<EventSlot*>(payload) + count);
            const size_t sysexSize = asked.payloadSize - count * sizeof(EventSlot);
            sysex.assign(payload + count * sizeof(EventSlot), payload + count * sizeof(EventSlot) + sysexSize);
            events = std::make_unique<VstEventsBlock<maxEventsOut>>();
            linkEvents(slots.data(), count, sysex.data(), *events);
            ptr = events->asEvents();
            break;
        }
        default: break;
        }
        applyRecord(control.record, effect);
        if (asked.opcode == audioMasterSizeWindow) place.resize(asked.index, static_cast<int>(asked.value));
        const VstIntPtr result = use == PointerUse::unsupported
                                     ? 0
                                     : host(&effect, asked.opcode, asked.index, asked.value, ptr, asked.opt);
        // A host that says it sends no time info is not asked for it with the blocks either.
        if (asked.opcode == audioMasterCanDo && ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0)
            timeInfoOffered.store(result > 0, std::memory_order_relaxed);
        Message& answer = control.message;
        answer.kind = MessageKind::callbackReply;
        answer.result = result;
        answer.payloadSize = room.answer(payload);
        toChild.raise();
    }

    // ---- The dispatcher ------------------------------------------------------------------------------

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        if (opcode == effProcessEvents) return stageEvents(static_cast<VstEvents*>(ptr));
        if (opcode == effSetSampleRate || opcode == effSetBlockSizeAndSampleRate)
            sampleRate.store(opt, std::memory_order_relaxed);
        if (opcode == effGetChunk) return getChunk(static_cast<void**>(ptr), index, value, opt);
        if (opcode == effSetChunk) return setChunk(ptr, index, value, opt);
        const PointerUse use = dispatchPointerUse(opcode);
        if (use == PointerUse::unsupported) return 0;

        if (!onAudioThread()) keepHostState(opcode, value, ptr, opt);
        if ((opcode == effIdle || opcode == effEditIdle) && restartWanted.load() && !onAudioThread()) restart(false);
        std::unique_lock<std::recursive_mutex> held(controlLock, std::defer_lock);
        if (!lockControl(held)) return 0;
        if (opcode == effEditOpen) return openEditor(ptr);
        if (opcode == effEditClose) return closeEditor();
        if (!alive.load() || !beatFresh()) return deadAnswer(opcode, ptr);

        ControlHeader& control = *view.control();
        if (opcode == effSetSampleRate || opcode == effSetBlockSizeAndSampleRate)
            control.host.sampleRate = static_cast<VstInt32>(opt);
        if (opcode == effSetBlockSize || opcode == effSetBlockSizeAndSampleRate)
            control.host.blockSize = static_cast<VstInt32>(value);

        char* payload = view.payload();
        uint64_t payloadSize = 0;
        if (use == PointerUse::textIn && ptr != nullptr) {
            payloadSize = packText(payload, static_cast<const char*>(ptr));
        } else if (use == PointerUse::arrangements) {
            payloadSize = packArrangements(payload, reinterpret_cast<VstSpeakerArrangement*>(value),
                                           static_cast<VstSpeakerArrangement*>(ptr));
        }
        if (opcode == effEditOpen) value = reinterpret_cast<VstIntPtr>(ptr);

        const VstIntPtr result = callChild(opcode, index, value, opt, payloadSize);
        if (!alive.load()) return deadAnswer(opcode, ptr);
        applyRecord(control.record, effect);

        const uint64_t answered = control.message.payloadSize;
        switch (use) {
        case PointerUse::textOut:
            if (ptr != nullptr && answered > 0) std::memcpy(ptr, payload, std::min<uint64_t>(answered, textCapacity));
            break;
        case PointerUse::recordOut:
            if (ptr != nullptr && answered == dispatchRecordSize(opcode)) std::memcpy(ptr, payload, answered);
            break;
        case PointerUse::rectOut:
            if (ptr != nullptr) {
                if (answered == sizeof(ERect)) {
                    std::memcpy(&rect, payload, sizeof(ERect));
                    *static_cast<ERect**>(ptr) = &rect;
                } else {
                    *static_cast<ERect**>(ptr) = nullptr;
                }
            }
            break;
        case PointerUse::arrangementsOut: keepArrangements(answered, value, ptr); break;
        default: break;
        }
        if (opcode == effIdle || opcode == effEditIdle) drainQueued();
        return result;
    }

    // The host's audio thread never waits for the main thread's messages: a call from it while
    // another thread's call is under way answers 0. (A host may make all its calls on one thread.)
    bool lockControl(std::unique_lock<std::recursive_mutex>& held) {
        if (onAudioThread()) return held.try_lock();
        held.lock();
        return true;
    }

    // What the host set that a new child gets too.
    struct HostState {
        bool opened = false;
        float sampleRate = 0.0f;
        VstIntPtr blockSize = 0;
        VstIntPtr precision = -1;
        bool resumed = false;
        bool processing = false;
        VstIntPtr editorWindow = 0;  // the host's window the editor is open in
    };

    void keepHostState(VstInt32 opcode, VstIntPtr value, void* ptr, float opt) {
        std::lock_guard<std::mutex> held(stateLock);
        switch (opcode) {
        case effOpen: hostState.opened = true; break;
        case effSetSampleRate: hostState.sampleRate = opt; break;
        case effSetBlockSize: hostState.blockSize = value; break;
        case effSetBlockSizeAndSampleRate:
            hostState.sampleRate = opt;
            hostState.blockSize = value;
            break;
        case effSetProcessPrecision: hostState.precision = value; break;
        case effMainsChanged: hostState.resumed = value != 0; break;
        case effStartProcess: hostState.processing = true; break;
        case effStopProcess: hostState.processing = false; break;
        case effEditOpen: hostState.editorWindow = reinterpret_cast<VstIntPtr>(ptr); break;
        case effEditClose: hostState.editorWindow = 0; break;
        default: break;
        }
    }

    // Whether the child's beat moved lately (the watcher keeps the time it last saw it move).
    bool beatFresh() {
        return view.control()->pulse.load(std::memory_order_relaxed) != lastPulse ||
               monotonicNanos() - lastBeatSeen.load() < staleBeat;
    }

    // The editor opens in a place of the stand-in's own inside the host's window, which shows
    // what happened while the child is gone (see EditorPlace).
    VstIntPtr openEditor(void* hostWindow) {
        const bool sized = rect.right > rect.left && rect.bottom > rect.top;
        const auto parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hostWindow));
        const uint32_t own = place.open(parent, sized ? rect.right - rect.left : 800, sized ? rect.bottom - rect.top : 600);
        if (!alive.load() || !beatFresh()) {
            std::lock_guard<std::mutex> told(tellLock);
            place.show(whatHappened);
            return own != 0 ? 1 : 0;
        }
        const VstIntPtr result = callChild(effEditOpen, 0, own != 0 ? own : reinterpret_cast<VstIntPtr>(hostWindow), 0.0f, 0);
        if (alive.load()) applyRecord(view.control()->record, effect);
        return result;
    }

    VstIntPtr closeEditor() {
        VstIntPtr result = 0;
        if (alive.load() && beatFresh()) {
            result = callChild(effEditClose, 0, 0, 0.0f, 0);
            if (alive.load()) applyRecord(view.control()->record, effect);
        }
        place.close();
        return result;
    }

    // What a stand-in without its child answers.
    VstIntPtr deadAnswer(VstInt32 opcode, void* ptr) {
        if (opcode == effEditGetRect && ptr != nullptr) *static_cast<ERect**>(ptr) = nullptr;
        return 0;
    }

    void keepArrangements(uint64_t answered, VstIntPtr value, void* ptr) {
        const char* payload = view.payload();
        uint64_t inBytes = 0, outBytes = 0;
        unpackArrangements(payload, answered, inBytes, outBytes);
        inArrangement.assign(payload + 16, payload + 16 + inBytes);
        outArrangement.assign(payload + 16 + inBytes, payload + 16 + inBytes + outBytes);
        if (auto** in = reinterpret_cast<VstSpeakerArrangement**>(value))
            *in = inBytes ? reinterpret_cast<VstSpeakerArrangement*>(inArrangement.data()) : nullptr;
        if (auto** out = static_cast<VstSpeakerArrangement**>(ptr))
            *out = outBytes ? reinterpret_cast<VstSpeakerArrangement*>(outArrangement.data()) : nullptr;
    }

    VstIntPtr getChunk(void** data, VstInt32 index, VstIntPtr value, float opt) {
        if (data == nullptr) return 0;
        std::unique_lock<std::recursive_mutex> held(controlLock, std::defer_lock);
        if (!lockControl(held)) return 0;
        if (alive.load()) {
            const VstIntPtr size = callChild(effGetChunk, index, value, opt, 0);
            if (alive.load() && size > 0 && static_cast<uint64_t>(size) == view.control()->message.payloadSize) {
                lastChunk.assign(view.payload(), view.payload() + size);
                lastChunkIndex = index;
                keptSeen = view.control()->keptSerial.load();
                releasePayload(static_cast<size_t>(size));
            }
            if (alive.load()) applyRecord(view.control()->record, effect);
        }
        if (!alive.load()) adoptKeptState();
        // Dead or alive, the host gets the last state the stand-in holds.
        handedChunk = lastChunk;
        *data = handedChunk.empty() ? nullptr : handedChunk.data();
        return static_cast<VstIntPtr>(handedChunk.size());
    }

    VstIntPtr setChunk(void* data, VstInt32 index, VstIntPtr value, float opt) {
        std::unique_lock<std::recursive_mutex> held(controlLock, std::defer_lock);
        if (!lockControl(held)) return 0;
        // Even an empty or absent state goes to the plug-in, which says in the log what it makes of it.
        const size_t size = data != nullptr && value > 0 ? static_cast<size_t>(value) : 0;
        if (size > payloadCapacity) {
            logError() << "Bridge: a state of " << static_cast<int64_t>(value) << " bytes is more than the bridge carries";
            return 0;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (!alive.load()) {
            if (size > 0) {
                lastChunk.assign(bytes, bytes + size);
                lastChunkIndex = index;
                // The host's state is newer than any the ended child kept.
                keptSeen = view.control()->keptSerial.load();
            }
            return 0;
        }
        if (size > 0) std::memcpy(view.payload(), data, size);
        const VstIntPtr result = callChild(effSetChunk, index, value, opt, size);
        releasePayload(size);
        // A state the plug-in refused leaves its patch as it was, and so the one kept here.
        if (result != 0 && size > 0) {
            lastChunk.assign(bytes, bytes + size);
            lastChunkIndex = index;
            keptSeen = view.control()->keptSerial.load();
        }
        if (alive.load()) applyRecord(view.control()->record, effect);
        return result;
    }

    // A large state leaves no pages behind in either process.
    void releasePayload(size_t used) {
        constexpr size_t kept = 256 * 1024;
        if (used > kept) block.discard(payloadOffset + kept, used - kept);
    }

    // ---- Queued callbacks ------------------------------------------------------------------------------

    static void drainAll() {
        for (StandIn* standIn : std::vector<StandIn*>(s_standIns)) {
            if (standIn->restartWanted.load()) standIn->restart(false);
            std::unique_lock<std::recursive_mutex> held(standIn->controlLock, std::try_to_lock);
            if (held.owns_lock()) standIn->drainQueued();
        }
    }

    void drainQueued() {
        if (view.base == nullptr) return;
        reportAudioThread();
        ControlHeader& control = *view.control();
        QueuedCall call{};
        for (CallRing* ring : {&control.mainRing, &control.audioRing}) {
            while (ring->pop(call)) {
                if (call.opcode == audioMasterIOChanged) {
                    applyRecord(control.record, effect);
                }
                if (call.opcode == audioMasterSizeWindow) place.resize(call.index, static_cast<int>(call.value));
                host(&effect, call.opcode, call.index, call.value, nullptr, call.opt);
            }
        }
    }

    // What became of the child's audio thread, said once: the real-time priority the system
    // refused it, and at the end the blocks it did not answer in time.
    void reportAudioThread(bool ending = false) {
        const int refused = view.audio()->priorityRefused.load(std::memory_order_relaxed);
        if (refused != 0 && !priorityReported) {
            priorityReported = true;
            logInfo() << "Bridge: the plug-in's audio thread cannot take the host's real-time priority ("
                      << std::strerror(refused) << "): it runs at the normal priority";
        }
        const uint64_t lost = lostBlocks.load(std::memory_order_relaxed);
        if (ending && lost > 0)
            logInfo() << "Bridge: " << lost << " of " << blocks.load(std::memory_order_relaxed)
                      << " blocks were not answered in time (silence)";
    }

    // ---- Parameters ---------------------------------------------------------------------------------------

    void setParameter(VstInt32 index, float value) {
        if (index < 0 || index >= maxParameters || view.base == nullptr) return;
        ParameterArea& parameters = view.control()->parameters;
        parameters.wanted[index].store(value, std::memory_order_relaxed);
        parameters.pending[index].store(1, std::memory_order_release);
        parameters.anyPending.store(1, std::memory_order_release);
        if (!alive.load(std::memory_order_relaxed)) parameters.current[index].store(value, std::memory_order_relaxed);
    }

    float getParameter(VstInt32 index) {
        if (index < 0 || index >= maxParameters || view.base == nullptr) return 0.0f;
        ParameterArea& parameters = view.control()->parameters;
        if (parameters.pending[index].load(std::memory_order_acquire) != 0)
            return parameters.wanted[index].load(std::memory_order_relaxed);
        return parameters.current[index].load(std::memory_order_relaxed);
    }

    // ---- Audio ----------------------------------------------------------------------------------------------
    // The host's audio thread: no allocation, no lock; the only waits are on the block's word.

    bool onAudioThread() const {
        return audioThreadKnown.load(std::memory_order_relaxed) &&
               pthread_equal(audioThread, pthread_self()) != 0;
    }

    // The audio threads' calls inside the block, which a restart waits out (see waitForTheAudioThread):
    // a count, as a host may call from two threads at once.
    struct AudioVisit {
        std::atomic<uint32_t>& inside;
        explicit AudioVisit(std::atomic<uint32_t>& count) : inside(count) { inside.fetch_add(1, std::memory_order_seq_cst); }
        ~AudioVisit() { inside.fetch_sub(1, std::memory_order_release); }
    };

    // A new child: what the audio thread kept about the one before goes.
    void meetNewChild() {
        const uint32_t now = generation.load(std::memory_order_acquire);
        if (now == audioGeneration) return;
        audioGeneration = now;
        missing = false;
        stagedEvents = 0;
        stagedSysexUsed = 0;
    }

    // The host's events for the next block wait here, not in the shared block: the child may
    // still read the shared ones of a block the stand-in gave up on.
    VstIntPtr stageEvents(const VstEvents* events) {
        const AudioVisit visit(audioInside);
        if (events == nullptr || view.base == nullptr || !audioLive.load(std::memory_order_seq_cst)) return 0;
        meetNewChild();
        const auto room = static_cast<size_t>(maxEventsIn - stagedEvents);
        stagedEvents += static_cast<int32_t>(packEvents(events, stagedSlots.get() + stagedEvents, room, stagedSysex.get(), stagedSysexUsed));
        return 1;
    }

    // How long a live block may wait for the child: two block periods, and no less than a loaded
    // machine's scheduling takes to run a woken thread.
    int64_t liveDeadline(VstInt32 frames) const {
        const float rate = std::max(sampleRate.load(std::memory_order_relaxed), 1.0f);
        const auto period = static_cast<int64_t>(static_cast<double>(frames) * 1e9 / rate);
        return std::max(2 * period, liveDeadlineFloor);
    }

    // Waits until the child has finished block `number`: live until `until`, offline while the
    // child beats. False when it has not.
    bool awaitFinished(uint32_t number, bool offline, int64_t until, bool childWoken = false) {
        AudioBlock& audio = *view.audio();
        const auto done = [&] { return audio.finished.load(std::memory_order_acquire) == number; };
        // A round trip takes a few microseconds: the answer is watched for a while before the
        // thread sleeps, which spares the child's wake-up call and this thread's own wake-up. A
        // child this thread had to wake takes longer, and the kernel likes to run it on this
        // thread's CPU: the thread makes way at once.
        const int64_t watched = childWoken ? 0 : answerWatch;
        const int64_t spinUntil = std::min(monotonicNanos() + watched, offline ? INT64_MAX : until);
        if (watchUntil(done, spinUntil)) return true;
        audio.standInSleeps.store(1, std::memory_order_seq_cst);
        uint64_t lastPulse = view.control()->pulse.load(std::memory_order_relaxed);
        int64_t lastBeat = monotonicNanos();
        bool finished = true;
        while (!done()) {
            const uint32_t seen = audio.finished.load(std::memory_order_acquire);
            const int64_t now = monotonicNanos();
            if (!offline) {
                // This thread may itself have been kept from running past the time.
                if (now >= until) {
                    finished = done();
                    break;
                }
                waitWord(audio.finished, seen, until - now);
                continue;
            }
            // Rendering offline, the block may take what it takes while the child lives.
            const uint64_t pulse = view.control()->pulse.load(std::memory_order_relaxed);
            if (pulse != lastPulse) {
                lastPulse = pulse;
                lastBeat = now;
            }
            if (now - lastBeat > hangLimit || processEnded(child.processDescriptor())) {
                finished = false;
                break;
            }
            waitWord(audio.finished, seen, 50 * millisecond);
        }
        audio.standInSleeps.store(0, std::memory_order_relaxed);
        return finished;
    }

    // A block the child has not answered in time: silence, and the child's answer to it, when it
    // comes, is not taken for a later block's (the blocks are numbered).
    template <typename T>
    void giveUp(T** outputs, int32_t numOuts, VstInt32 frames, bool accumulating) {
        lostBlocks.fetch_add(1, std::memory_order_relaxed);
        stagedEvents = 0;
        stagedSysexUsed = 0;
        if (!accumulating) silence(outputs, numOuts, frames);
        // The watcher reaps an ended child and writes the log's lines.
        if (processEnded(child.processDescriptor())) {
            childEnded();
        } else if (!missing) {
            missing = true;
            missedFrames.store(frames, std::memory_order_relaxed);
        }
    }

    template <typename T>
    void process(T** inputs, T** outputs, VstInt32 frames, ProcessKind kind) {
        const int64_t called = monotonicNanos();
        if (!audioThreadKnown.load(std::memory_order_relaxed) || !onAudioThread()) {
            audioThread = pthread_self();
            audioThreadKnown.store(true, std::memory_order_relaxed);
            if (view.base != nullptr) {
                sched_param priority{};
                int policy = SCHED_OTHER;
                pthread_getschedparam(audioThread, &policy, &priority);
                view.audio()->hostPolicy = policy;
                view.audio()->hostPriority = priority.sched_priority;
            }
        }
        const int32_t numIns = std::clamp(effect.numInputs, 0, maxChannels);
        const int32_t numOuts = std::clamp(effect.numOutputs, 0, maxChannels);
        const bool accumulating = kind == ProcessKind::accumulating;
        if (frames <= 0 || view.base == nullptr) return;
        const AudioVisit visit(audioInside);
        const bool live = audioLive.load(std::memory_order_seq_cst);
        if (live) meetNewChild();
        if (!live || frames > maxFrames) {
            if (frames > maxFrames && !tooLongLogged) {
                tooLongLogged = true;
                logError() << "Bridge: a block of " << frames << " samples is longer than the bridge carries ("
                           << maxFrames << "): silence";
            }
            if (!accumulating) silence(outputs, numOuts, frames);
            return;
        }
        blocks.fetch_add(1, std::memory_order_relaxed);
        AudioBlock& audio = *view.audio();
        // The host's time info and process level travel with the block: the plug-in's requests for
        // them during the block need no round trip.
        const auto* time = timeInfoOffered.load(std::memory_order_relaxed)
                               ? reinterpret_cast<const VstTimeInfo*>(host(&effect, audioMasterGetTime, 0, 0xffff, nullptr, 0.0f))
                               : nullptr;
        const auto level = static_cast<VstInt32>(host(&effect, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f));
        const bool offline = level == kVstProcessLevelOffline;
        const int64_t until = called + liveDeadline(frames);

        // The child still works on a block given up on: this block waits for it within its own
        // time, so that one late block costs that block and not the ones after it. A child that
        // has not caught up for catchUpLimit or two blocks' time (stopped, hung) is no longer
        // waited for.
        const uint32_t last = audio.posted.load(std::memory_order_relaxed);
        if (audio.finished.load(std::memory_order_acquire) != last) {
            const int64_t waitedFor = called - missingSince;
            if (offline || waitedFor > std::max(catchUpLimit, 2 * liveDeadline(frames)) || !awaitFinished(last, false, until)) {
                giveUp(outputs, numOuts, frames, accumulating);
                return;
            }
        }
        if (missing) {
            missing = false;
            answeredAgain.store(true, std::memory_order_relaxed);
        }

        for (int32_t c = 0; c < numIns; ++c) {
            T* target = view.input<T>(c);
            if (inputs != nullptr && inputs[c] != nullptr)
                std::memcpy(target, inputs[c], sizeof(T) * static_cast<size_t>(frames));
            else
                std::fill(target, target + frames, T(0));
        }
        // The host's outputs go over too: the accumulating call adds to them, and what the plug-in
        // leaves alone (a block it refuses) stays as the host had it.
        for (int32_t c = 0; c < numOuts; ++c)
            if (outputs != nullptr && outputs[c] != nullptr)
                std::memcpy(view.output<T>(c), outputs[c], sizeof(T) * static_cast<size_t>(frames));
        audio.hasTime = time != nullptr ? 1 : 0;
        if (time != nullptr) audio.time = *time;
        audio.processLevel = level;
        audio.kind = kind;
        audio.frames = frames;
        audio.numIns = numIns;
        audio.numOuts = numOuts;
        std::memcpy(audio.in, stagedSlots.get(), sizeof(EventSlot) * static_cast<size_t>(stagedEvents));
        std::memcpy(audio.sysexIn, stagedSysex.get(), stagedSysexUsed);
        audio.eventsIn = stagedEvents;
        audio.sysexInUsed = stagedSysexUsed;
        stagedEvents = 0;
        stagedSysexUsed = 0;

        const uint32_t number = last + 1;
        audio.posted.store(number, std::memory_order_seq_cst);
        const bool childWoken = audio.childSleeps.load(std::memory_order_seq_cst) != 0;
        if (childWoken) wakeWord(audio.posted);
        if (!awaitFinished(number, offline, until, childWoken)) {
            missingSince = called;
            giveUp(outputs, numOuts, frames, accumulating);
            return;
        }
        for (int32_t c = 0; c < numOuts; ++c)
            if (outputs != nullptr && outputs[c] != nullptr)
                std::memcpy(outputs[c], view.output<T>(c), sizeof(T) * static_cast<size_t>(frames));
        handEventsToHost(audio);
        if (audio.ioChangedCalls > 0 || audio.record.initialDelay != effect.initialDelay ||
            audio.record.numInputs != effect.numInputs || audio.record.numOutputs != effect.numOutputs) {
            applyRecord(audio.record, effect);
            host(&effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
        }
    }

    void handEventsToHost(const AudioBlock& audio) {
        const auto count = static_cast<size_t>(std::clamp(audio.eventsOut, 0, maxEventsOut));
        if (count == 0) return;
        std::memcpy(outSlots.get(), audio.out, count * sizeof(EventSlot));
        std::memcpy(outSysex.get(), audio.sysexOut, std::min<size_t>(audio.sysexOutUsed, sysexBytes));
        linkEvents(outSlots.get(), count, outSysex.get(), *outEvents);
        host(&effect, audioMasterProcessEvents, 0, 0, outEvents->asEvents(), 0.0f);
    }

    // ---- Faults ---------------------------------------------------------------------------------------------

    // The child is no longer talked to (ended, or about to be): the audio thread stops handing it
    // blocks at once; the watcher reaps it and starts another.
    void childEnded() {
        audioLive.store(false, std::memory_order_seq_cst);
        alive.store(false);
    }

    void childHung(const std::string& why) {
        audioLive.store(false, std::memory_order_seq_cst);
        if (!alive.exchange(false)) return;
        takenForHung.store(true);
        logError() << "Bridge: the plug-in's process (pid " << child.pid() << ") is taken for hung (" << why
                   << ") and ended";
        child.kill();
        tell("the plug-in's process is taken for hung (" + why + ") and ended.");
    }

    void endChild() {
        childEnded();
        waitForTheAudioThread();
        child.finish(0);
    }

    // Once audioLive is off, the audio thread leaves the block (and the child's descriptor) alone
    // as soon as the call it may be in returns: at most two block periods.
    void waitForTheAudioThread() {
        while (audioInside.load(std::memory_order_seq_cst) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // What the dead child left in the block goes: its half-sent message, its queued callbacks, a
    // block it did not finish, the signals it raised.
    void resetBlock() {
        ControlHeader& control = *view.control();
        control.message.kind = MessageKind::none;
        control.childReady.store(0);
        // A state the ended child was writing is no state.
        if (control.keptSerial.load() % 2 != 0) {
            control.keptSerial.fetch_add(1);
            control.keptSize = 0;
        }
        for (CallRing* ring : {&control.mainRing, &control.audioRing}) ring->tail.store(ring->head.load());
        AudioBlock& audio = *view.audio();
        audio.finished.store(audio.posted.load());
        audio.standInSleeps.store(0);
        audio.eventsIn = 0;
        audio.sysexInUsed = 0;
        toChild.take();
        toParent.take();
    }

    // Starts a child, makes the plug-in in it and, for a restart, gives it what the host gave the
    // one before (the state, rate, block size, activation, the editor). DETACHED: from the
    // watcher's thread, where the child's callbacks may not reach the host.
    bool launch(bool detached, std::string& error) {
        if (generation.load() > 0) adoptKeptState();
        resetBlock();
        const std::vector<std::string> arguments = {build, std::to_string(::getpid()), PluginLog::hostProcessName()};
        const std::vector<int> handed = {block.descriptor(), toChild.descriptor(), toParent.descriptor()};
        starts.fetch_add(1);
        if (!child.start(program, arguments, handed, {{childEnvironment, startReason}}, error)) return false;
        // The watcher counts the new child's beat from now: the one before's stale beat is not its.
        lastPulse = view.control()->pulse.load();
        lastBeatSeen.store(monotonicNanos());
        alive.store(true);
        messageFlags = detached ? messageDetached : 0;
        ControlHeader& control = *view.control();
        Message& message = control.message;
        message.kind = MessageKind::create;
        message.payloadSize = 0;
        message.flags = messageFlags;
        const VstIntPtr made = roundTrip();
        if (made == 0 || !alive.load()) {
            error = alive.load() ? "the plug-in could not be made in its own process" : "its process ended at start";
            messageFlags = 0;
            endChild();
            return false;
        }
        applyRecord(control.record, effect);
        if (generation.load() > 0) replayHostState();
        messageFlags = 0;
        if (!alive.load()) {
            error = "its process ended while it took its state";
            endChild();
            return false;
        }
        lastPulse = control.pulse.load();
        lastBeatSeen.store(monotonicNanos());
        generation.fetch_add(1);
        audioLive.store(true, std::memory_order_seq_cst);
        return true;
    }

    // The state the ended child kept after the last one the host got or gave, if it kept one.
    void adoptKeptState() {
        ControlHeader& control = *view.control();
        const uint32_t serial = control.keptSerial.load(std::memory_order_acquire);
        if (serial == keptSeen || serial % 2 != 0 || control.keptSize == 0 || control.keptSize > payloadCapacity) return;
        lastChunk.assign(view.kept(), view.kept() + control.keptSize);
        lastChunkIndex = 0;
        keptSeen = serial;
        block.discard(keptOffset, control.keptSize);
        control.keptSize = 0;
    }

    void replayHostState() {
        ControlHeader& control = *view.control();
        const HostState was = [&] {
            std::lock_guard<std::mutex> held(stateLock);
            return hostState;
        }();
        if (was.opened) callChild(effOpen, 0, 0, 0.0f, 0);
        if (was.sampleRate > 0) {
            control.host.sampleRate = static_cast<VstInt32>(was.sampleRate);
            callChild(effSetSampleRate, 0, 0, was.sampleRate, 0);
        }
        if (was.blockSize > 0) {
            control.host.blockSize = static_cast<VstInt32>(was.blockSize);
            callChild(effSetBlockSize, 0, was.blockSize, 0.0f, 0);
        }
        if (was.precision >= 0) callChild(effSetProcessPrecision, 0, was.precision, 0.0f, 0);
        if (!lastChunk.empty() && alive.load()) {
            std::memcpy(view.payload(), lastChunk.data(), lastChunk.size());
            callChild(effSetChunk, lastChunkIndex, static_cast<VstIntPtr>(lastChunk.size()), 0.0f, lastChunk.size());
            releasePayload(lastChunk.size());
        }
        if (was.resumed) callChild(effMainsChanged, 0, 1, 0.0f, 0);
        if (was.processing) callChild(effStartProcess, 0, 0, 0.0f, 0);
        if (was.editorWindow != 0 && alive.load()) {
            callChild(effEditGetRect, 0, 0, 0.0f, 0);
            const uint32_t own = place.window();
            callChild(effEditOpen, 0, own != 0 ? own : was.editorWindow, 0.0f, 0);
        }
        if (alive.load()) applyRecord(control.record, effect);
    }

    // ---- The watcher ----------------------------------------------------------------------------------------
    // A thread of the stand-in's own: it reaps an ended child at once, takes a child whose beat
    // has stopped for hangLimit for hung, says in the log what the audio thread noticed, and asks
    // for a new child. The host's main thread starts it at its next idle call or GLib tick; where
    // none comes within restartGrace (a host that only processes), the watcher starts it itself.

    void watch() {
        while (!closing.load()) {
            const uint32_t startsSeen = starts.load();
            const int descriptor = child.processDescriptor();
            pollfd watched{descriptor, POLLIN, 0};
            ::poll(&watched, descriptor >= 0 ? 1 : 0, 20);
            if (closing.load()) break;
            const int64_t now = monotonicNanos();
            const bool ended = processEnded(descriptor);
            if (const int32_t frames = missedFrames.exchange(0); frames > 0 && !ended && alive.load())
                logError() << "Bridge: the plug-in's process did not answer a block of " << frames
                           << " samples in time: silence until it answers";
            if (answeredAgain.exchange(false) && alive.load()) logInfo() << "Bridge: the plug-in's process answers again";
            if (descriptor >= 0 && ended) {
                collectEndedChild(startsSeen);
                continue;
            }
            if (descriptor >= 0 && alive.load()) {
                const uint64_t pulse = view.control()->pulse.load(std::memory_order_relaxed);
                if (pulse != lastPulse) {
                    lastPulse = pulse;
                    lastBeatSeen.store(now);
                } else if (now - lastBeatSeen.load() > hangLimit && !underADebugger(child.pid())) {
                    childHung("it has not run for " + std::to_string(hangLimit / 1000000000) + " s");
                }
            }
            if (restartWanted.load() && now - restartWantedAt.load() > restartGrace) restart(true);
            place.serve();
        }
    }

    // What the editor's place says until the next child's editor covers it.
    void tell(const std::string& what) {
        std::lock_guard<std::mutex> held(tellLock);
        if (!givenUp.load()) show(what, "It starts again by itself with its patch, which is kept.");
    }

    // The place's two lines, under tellLock: what happened, and what comes of it.
    void show(const std::string& what, const std::string& then) {
        whatHappened = {std::string(identity.effectName()) + ": " + what, then};
        place.show(whatHappened);
    }

    // A process stopped by a debugger (its tracing stop, "t") waits for its developer.
    static bool underADebugger(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 't';
    }

    // The host's main thread may have ended that child and started another since the watcher
    // looked (a start that failed): what the watcher saw then is not the new child's end.
    void collectEndedChild(uint32_t startsSeen) {
        if (starts.load() != startsSeen) return;
        childEnded();
        waitForTheAudioThread();
        std::lock_guard<std::recursive_mutex> held(controlLock);
        const pid_t pid = child.pid();
        if (pid <= 0 || starts.load() != startsSeen) return;
        const int status = child.finish(0);
        if (closing.load()) return;
        if (!takenForHung.exchange(false)) {
            logError() << "Bridge: the plug-in's process (pid " << pid << ") ended (" << describeEnd(status) << ")";
            tell("the plug-in's process ended (" + describeEnd(status) + ").");
        }
        requestRestart();
    }

    void requestRestart() {
        std::lock_guard<std::recursive_mutex> held(controlLock);
        if (givenUp) return;
        const int64_t now = monotonicNanos();
        std::erase_if(restarts, [&](int64_t at) { return now - at > restartWindow; });
        if (restarts.size() >= static_cast<size_t>(restartsPerWindow)) {
            givenUp = true;
            logError() << "Bridge: the plug-in's process ended " << restartsPerWindow + 1
                       << " times within a minute: it is not started again, the plug-in stays silent until it is "
                          "closed, and the host's saves keep its last state";
            std::lock_guard<std::mutex> told(tellLock);
            show("the plug-in's process ended " + std::to_string(restartsPerWindow + 1) +
                     " times within a minute and is not started again.",
                 "It is silent until it is closed. Its patch is kept: the host's saves hold it.");
            return;
        }
        restartWantedAt.store(now);
        restartWanted.store(true);
    }

    // The host's main thread (DETACHED false) or the watcher's.
    void restart(bool detached) {
        std::unique_lock<std::recursive_mutex> held(controlLock, std::try_to_lock);
        if (!held.owns_lock() || closing.load() || !restartWanted.exchange(false)) return;
        restarts.push_back(monotonicNanos());
        std::string error;
        if (!launch(detached, error)) {
            logError() << "Bridge: the plug-in's process does not start again (" << error << ")";
            requestRestart();
            return;
        }
        place.show({});
        logInfo() << "Bridge: the plug-in's process started again (pid " << child.pid() << ", start "
                  << restarts.size() << " of " << restartsPerWindow << " a minute) with its last state"
                  << (place.window() != 0 ? " and its editor" : "");
    }

public:
    void close() {
        closing.store(true);
        if (watcher.joinable()) watcher.join();
        {
            std::lock_guard<std::recursive_mutex> held(controlLock);
            if (view.base != nullptr) reportAudioThread(true);
            if (alive.load()) {
                callChild(effClose, 0, 0, 0.0f, 0);
                childEnded();
            }
            // The child leaves by itself after effClose; one that does not is ended. A child that
            // crashed on its way out, or had to be ended, is said in the log.
            const pid_t pid = child.pid();
            const int status = child.finish(closeLimit);
            if (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                logError() << "Bridge: the plug-in's process (pid " << pid << ") ended at close (" << describeEnd(status) << ")";
            place.close();
        }
        logInfo() << "Bridge: " << identity.effectName() << " closed, its process ended";
    }

private:
    // ---- Record glue ------------------------------------------------------------------------------------------

    static StandIn* of(AEffect* e) { return e ? static_cast<StandIn*>(e->object) : nullptr; }

    static VstIntPtr dispatchProc(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        StandIn* self = of(e);
        if (self == nullptr) return 0;
        try {
            if (opcode == effClose) {
                self->close();
                delete self;
                return 1;
            }
            return self->dispatch(opcode, index, value, ptr, opt);
        } catch (...) {
            logError() << "Bridge: a call into the plug-in failed (opcode " << opcode << ")";
            return 0;
        }
    }

    static void processProc(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
        if (StandIn* self = of(e)) self->process(inputs, outputs, frames, ProcessKind::accumulating);
    }
    static void processReplacingProc(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
        if (StandIn* self = of(e)) self->process(inputs, outputs, frames, ProcessKind::replacing);
    }
    static void processDoubleProc(AEffect* e, double** inputs, double** outputs, VstInt32 frames) {
        if (StandIn* self = of(e)) self->process(inputs, outputs, frames, ProcessKind::doubleReplacing);
    }
    static void setParameterProc(AEffect* e, VstInt32 index, float value) {
        if (StandIn* self = of(e)) self->setParameter(index, value);
    }
    static float getParameterProc(AEffect* e, VstInt32 index) {
        StandIn* self = of(e);
        return self ? self->getParameter(index) : 0.0f;
    }

    AEffect effect;
    audioMasterCallback host;
    const BuildIdentity identity;
    SharedBlock block;
    BlockView view;
    EventSignal toChild, toParent;
    ChildProcess child;
    std::atomic<bool> alive{false};    // the child is talked to
    std::recursive_mutex controlLock;  // main-thread messages, one thread at a time
    std::string program, build, startReason;
    uint32_t messageFlags = 0;  // for the messages of a launch from the watcher: messageDetached

    // The watcher and the child's lives.
    std::thread watcher;
    std::atomic<bool> closing{false};
    std::atomic<bool> takenForHung{false};
    std::atomic<bool> restartWanted{false};
    std::atomic<int64_t> restartWantedAt{0};
    std::atomic<uint32_t> generation{0};  // children made
    std::atomic<uint32_t> starts{0};      // children started, made or not
    std::atomic<int64_t> lastBeatSeen{0};
    std::atomic<uint64_t> lastPulse{0};
    std::vector<int64_t> restarts;  // when, within the last minute (under controlLock)
    std::atomic<bool> givenUp{false};
    std::mutex stateLock;  // hostState, set by any thread but the audio thread
    HostState hostState;
    EditorPlace place;
    std::mutex tellLock;
    std::vector<std::string> whatHappened;  // the place's lines while the child is gone (under tellLock)
    VstInt32 lastChunkIndex = 0;
    uint32_t keptSeen = 0;  // the kept state's serial when lastChunk was last set
    // Audio thread to watcher.
    std::atomic<int32_t> missedFrames{0};
    std::atomic<bool> answeredAgain{false};

    // Audio thread.
    std::atomic<bool> audioLive{false};  // blocks go to the child
    std::atomic<uint32_t> audioInside{0};
    uint32_t audioGeneration = 0;
    std::atomic<bool> audioThreadKnown{false};
    pthread_t audioThread{};
    bool missing = false;       // a block given up on has not been answered yet
    int64_t missingSince = 0;   // when the host asked the last block given up on
    std::atomic<uint64_t> blocks{0}, lostBlocks{0};
    bool tooLongLogged = false;
    bool priorityReported = false;  // main thread
    std::atomic<bool> timeInfoOffered{true};  // until the host says otherwise
    std::atomic<float> sampleRate{44100.0f};  // set on the main thread, read by the audio thread
    std::unique_ptr<VstEventsBlock<maxEventsOut>> outEvents;
    std::unique_ptr<EventSlot[]> outSlots;
    std::unique_ptr<char[]> outSysex;
    std::unique_ptr<EventSlot[]> stagedSlots;
    std::unique_ptr<char[]> stagedSysex;
    int32_t stagedEvents = 0;
    uint32_t stagedSysexUsed = 0;

    // Main thread.
    ERect rect{};
    std::vector<uint8_t> lastChunk;    // the last state got from or given to the plug-in
    std::vector<uint8_t> handedChunk;  // what the host's last effGetChunk points at
    std::vector<char> inArrangement, outArrangement;
};

}  // namespace

std::string bridgeProgramPath() {
    const std::string folder = pluginResourcesFolder();
    return folder.empty() ? std::string() : folder + "/" + programName;
}

bool bridgeThisProcess(std::string& reason, std::string& note) {
    static int decided = -1;
    static std::string decidedReason, ignored;
    if (decided < 0) {
        decided = 0;
        const char* forced = std::getenv("DORVEL_BRIDGE");
        const char* display = std::getenv("DISPLAY");
        const bool one = forced != nullptr && std::strcmp(forced, "1") == 0;
        const bool zero = forced != nullptr && std::strcmp(forced, "0") == 0;
        if (forced != nullptr && !one && !zero)
            ignored = "Bridge: DORVEL_BRIDGE=\"" + std::string(forced) +
                      "\" is neither 1 nor 0 and is ignored: the plug-in decides by itself where it runs";
        if (std::getenv(childEnvironment) != nullptr) {
            decided = 0;  // the bridge's own child runs the plug-in in process
            ignored.clear();
        } else if (one) {
            decided = 1;
            decidedReason = "DORVEL_BRIDGE=1 is set";
        } else if (zero) {
            decided = 0;
        } else if (display != nullptr && *display != '\0') {
            if (ui::gtk2InProcess()) {
                decided = 1;
                decidedReason = "GTK 2 is in the host's process";
            } else if (ui::gtk4InProcess()) {
                decided = 1;
                decidedReason = "GTK 4 is in the host's process";
            }
        }
    }
    reason = decidedReason;
    // Said once, by the first plug-in of the process.
    note = ignored;
    ignored.clear();
    return decided == 1;
}

AEffect* createBridgedEffect(audioMasterCallback audioMaster, const BuildIdentity& identity, const std::string& reason,
                             const std::string& note, std::string& failure) {
    openStandInLog();
    if (!note.empty()) logError() << note;
    auto* standIn = new (std::nothrow) StandIn(audioMaster, identity);
    std::string error = "no memory";
    if (standIn != nullptr && standIn->start(reason, error)) return standIn->record();
    delete standIn;
    failure = "Bridge: " + std::string(identity.effectName()) + " cannot run in a process of its own (" + error +
              "): it runs in the host's process";
    // The plug-in in the host's process begins the log itself.
    if (s_standIns.empty()) s_log.reset();
    return nullptr;
}

}  // namespace quorel::bridge
