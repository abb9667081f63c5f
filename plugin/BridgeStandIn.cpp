#include "plugin/BridgeStandIn.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "base/PluginLog.h"
#include "platform/bridge/EditorPlace.h"
#include "platform/bundle/PluginResources.h"
#include "platform/mainloop/MainLoopTimer.h"
#include "platform/vst2/AudioEffect.h"
#include "platform/ui/EditorRuntime.h"
#include "plugin/BridgeBlockPath.h"
#include "plugin/BridgeChild.h"
#include "plugin/BridgeHostState.h"
#include "plugin/BridgeProtocol.h"
#include "plugin/UserDataFolders.h"

namespace quorel::bridge {

namespace {

class StandIn;

constexpr int64_t catchUpGrace = 200 * millisecond;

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

// The effect record the host holds, over the child's life, the block path and the kept host
// state: the dispatcher's calls, the editor's place in the host's window and the callbacks the
// child queued for the host's GUI thread.
class StandIn final : private BridgeChild::Owner {
public:
    StandIn(audioMasterCallback master, const BuildIdentity& identity)
        : host(master), identity(identity), child(*this), blockPath(effect, master, child), hostState(child),
          madeOn(threadNumber()) {
        prepareEffectRecord(effect, this,
                            {&dispatchProc, &processProc, &setParameterProc, &getParameterProc, &processReplacingProc,
                             &processDoubleProc});
        effect.uniqueID = identity.uniqueId;
        effect.numInputs = effect.numOutputs = identity.channels;
    }

    ~StandIn() {
        s_standIns.erase(std::remove(s_standIns.begin(), s_standIns.end(), this), s_standIns.end());
        if (s_standIns.empty()) s_drainTimer.stop();
    }

    bool start(const std::string& reason, std::string& error) {
        const std::string program = bridgeProgramPath();
        struct stat status {};
        if (program.empty() || ::stat(program.c_str(), &status) != 0 || !(status.st_mode & S_IXUSR)) {
            error = "the build has no " + std::string(bridgeProgramName) + " program in its resource folder";
            return false;
        }
        if (!child.create(error)) return false;
        learnHostFacts(child.shared().control()->host);
        hostState.begin();
        if (!child.start(program, ownBuildPath(), reason, error)) return false;
        logInfo() << "Bridge: " << identity.effectName() << " runs in a process of its own (pid " << child.pid()
                  << ", " << reason << ")";
        s_standIns.push_back(this);
        if (!s_drainTimer.isRunning()) s_drainTimer.start(20, &drainAll);
        return true;
    }

    AEffect* record() { return &effect; }

    void close() {
        child.stopWatching();
        {
            std::lock_guard<std::recursive_mutex> held(child.controlLock);
            if (child.shared().base != nullptr) blockPath.reportAudioThread(true);
            child.close();
            place.close();
            closedPlace.close();
        }
        logInfo() << "Bridge: " << identity.effectName() << " closed, its process ended";
    }

private:
    // The host's audio thread, unless the host makes every call on the thread that made the
    // plug-in (its main thread, then): calls from it must not wait for the main thread's.
    bool onAudioThread() const { return blockPath.onAudioThread() && threadNumber() != madeOn; }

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

    // ---- What the child's life asks of the stand-in ----------------------------------------------------

    // One host callback the child made inside a host call: on to the host, the answer back.
    void serveCallback() override {
        const BlockView& view = child.shared();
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
        // A successor takes the state and the values the host already has: what it reports of
        // them while it is made moves nothing, and a host writing automation would record it.
        const bool restoring = makingSuccessor.load() && (asked.opcode == audioMasterAutomate ||
                                                          asked.opcode == audioMasterBeginEdit ||
                                                          asked.opcode == audioMasterEndEdit);
        const VstIntPtr result = use == PointerUse::unsupported || restoring
                                     ? 0
                                     : host(&effect, asked.opcode, asked.index, asked.value, ptr, asked.opt);
        // A host that says it sends no time info is not asked for it with the blocks either.
        if (asked.opcode == audioMasterCanDo && ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0)
            blockPath.offerTimeInfo(result > 0);
        Message& answer = control.message;
        answer.kind = MessageKind::callbackReply;
        answer.result = result;
        answer.payloadSize = room.answer(payload);
        child.raiseToChild();
    }

    void beforeLaunch(bool successor) override {
        if (successor) hostState.adoptKeptState();
        hostState.newChild();
        makingSuccessor.store(successor);
    }

    void childMade(bool successor) override {
        applyRecord(child.shared().control()->record, effect);
        if (successor) {
            closedPlace.close();
            hostState.bring(true, place.window());
            if (child.alive()) applyRecord(child.shared().control()->record, effect);
        }
        makingSuccessor.store(false);
    }

    // What the editor's place says until the next child's editor covers it.
    void tell(const std::string& what) override {
        std::lock_guard<std::mutex> held(tellLock);
        if (!child.givenUp()) show(what, "It starts again by itself with its patch, which is kept.");
    }

    void tellGivenUp() override {
        std::lock_guard<std::mutex> told(tellLock);
        show("the plug-in's process ended " + std::to_string(BridgeChild::restartsPerWindow + 1) +
                 " times within a minute and is not started again.",
             "It is silent until it is closed. Its patch is kept: the host's saves hold it.");
    }

    bool childBack() override {
        place.show({});
        return place.window() != 0;
    }

    void watcherTurn(bool ended) override {
        blockPath.reportLateBlocks(ended);
        catchUpUnasked();
        place.serve();
    }

    // A child that answers again gets what the host set meanwhile from the host's main thread (its
    // next call, or its GLib tick); where none comes within catchUpGrace (a host that only
    // processes), the watcher gives it.
    void catchUpUnasked() {
        if (!hostState.owes() || !child.answers()) {
            answeringOwedSince = 0;
            return;
        }
        const int64_t now = monotonicNanos();
        if (answeringOwedSince == 0) answeringOwedSince = now;
        if (now - answeringOwedSince < catchUpGrace) return;
        std::unique_lock<std::recursive_mutex> held(child.controlLock, std::try_to_lock);
        if (!held.owns_lock() || !hostState.owes() || !child.answers()) return;
        child.detachCalls(true);
        catchUp();
        child.detachCalls(false);
    }

    // The place's two lines, under tellLock: what happened, and what comes of it.
    void show(const std::string& what, const std::string& then) {
        whatHappened = {std::string(identity.effectName()) + ": " + what, then};
        place.show(whatHappened);
    }

    // ---- The dispatcher ------------------------------------------------------------------------------

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        if (opcode == effProcessEvents) return blockPath.stageEvents(static_cast<VstEvents*>(ptr));
        if (opcode == effSetSampleRate || opcode == effSetBlockSizeAndSampleRate) blockPath.setSampleRate(opt);
        if (opcode == effGetChunk) return getChunk(static_cast<void**>(ptr), index, value, opt);
        if (opcode == effSetChunk) return setChunk(ptr, index, value, opt);
        const PointerUse use = dispatchPointerUse(opcode);
        if (use == PointerUse::unsupported) return 0;

        const bool audioThread = onAudioThread();
        if (!audioThread) hostState.keep(opcode, value, ptr, opt);
        if ((opcode == effIdle || opcode == effEditIdle) && child.restartWanted() && !audioThread) child.restart(false);
        std::unique_lock<std::recursive_mutex> held(child.controlLock, std::defer_lock);
        if (!lockControl(held)) return 0;
        if (opcode == effEditOpen) return openEditor(ptr);
        if (opcode == effEditClose) return closeEditor();
        if (!child.answers(!audioThread)) {
            // The callbacks the child queued before it stopped still reach the host.
            if ((opcode == effIdle || opcode == effEditIdle) && !audioThread) drainQueued();
            return heldAnswer(opcode, index, value, ptr);
        }
        if (hostState.owes() && !audioThread) catchUp();

        const BlockView& view = child.shared();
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
        const VstIntPtr result = child.callChild(opcode, index, value, opt, payloadSize);
        if (!child.alive()) return heldAnswer(opcode, index, value, ptr);
        applyRecord(control.record, effect);
        if (!audioThread) hostState.delivered(opcode, result);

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
        remember(opcode, index, value, ptr, result, answered);
        if (opcode == effIdle || opcode == effEditIdle) drainQueued();
        return result;
    }

    // ---- Answers while the child does not answer ---------------------------------------------------------
    // The host's main thread is never kept waiting for a child that does not run: the plug-in's
    // answers to what the host asked of it (names, texts, properties, what it can do) are kept,
    // and what the host sets is kept for the child (see BridgeHostState).

    struct AskedKey {
        VstInt32 opcode, index;
        VstIntPtr value;
        std::string text;  // effCanDo's
        bool operator<(const AskedKey& other) const {
            return std::tie(opcode, index, value, text) < std::tie(other.opcode, other.index, other.value, other.text);
        }
    };
    struct KeptAnswer {
        VstIntPtr result;
        std::vector<char> bytes;  // what the plug-in wrote at the host's pointer
    };

    static bool keepsAnswer(VstInt32 opcode) {
        switch (opcode) {
        case effGetProgram:
        case effGetProgramName:
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
        case effCanBeAutomated:
        case effGetProgramNameIndexed:
        case effGetInputProperties:
        case effGetOutputProperties:
        case effGetPlugCategory:
        case effGetEffectName:
        case effGetVendorString:
        case effGetProductString:
        case effGetVendorVersion:
        case effCanDo:
        case effGetTailSize:
        case effGetParameterProperties:
        case effGetVstVersion:
        case effGetNumMidiInputChannels:
        case effGetNumMidiOutputChannels: return true;
        default: return false;
        }
    }

    AskedKey askedKey(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr) const {
        const bool text = dispatchPointerUse(opcode) == PointerUse::textIn && ptr != nullptr;
        return {opcode, index, value, text ? std::string(static_cast<const char*>(ptr), strnlen(static_cast<const char*>(ptr), textCapacity)) : std::string()};
    }

    void remember(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, VstIntPtr result, uint64_t answered) {
        if (!keepsAnswer(opcode) || onAudioThread()) return;
        const PointerUse use = dispatchPointerUse(opcode);
        const bool wrote = (use == PointerUse::textOut || use == PointerUse::recordOut) && ptr != nullptr && answered > 0;
        const char* payload = child.shared().payload();
        keptAnswers[askedKey(opcode, index, value, ptr)] = {
            result, wrote ? std::vector<char>(payload, payload + std::min<uint64_t>(answered, use == PointerUse::textOut ? textCapacity : answered))
                          : std::vector<char>()};
    }

    // What the host gets while the child does not answer: a setting is kept for the child and
    // answered as the plug-in would; a question gets the plug-in's last answer to it.
    VstIntPtr heldAnswer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr) {
        if (onAudioThread()) return 0;
        if (BridgeHostState::isSetting(opcode)) return hostState.owe(opcode);
        if (opcode == effEditGetRect && ptr != nullptr) {
            const bool sized = rect.right > rect.left && rect.bottom > rect.top;
            *static_cast<ERect**>(ptr) = sized ? &rect : nullptr;
            return sized ? 1 : 0;
        }
        if (opcode == effGetProgram && hostState.program() >= 0) return hostState.program();
        if (!keepsAnswer(opcode)) return 0;
        const auto kept = keptAnswers.find(askedKey(opcode, index, value, ptr));
        if (kept == keptAnswers.end()) return 0;
        if (ptr != nullptr && !kept->second.bytes.empty()) std::memcpy(ptr, kept->second.bytes.data(), kept->second.bytes.size());
        return kept->second.result;
    }

    // Host main thread, under controlLock: the running child answers again and gets what the host
    // set meanwhile.
    void catchUp() {
        hostState.bring(false, place.window());
        // The child has closed the editor it had in the place the host closed meanwhile.
        if (child.alive()) closedPlace.close();
        if (child.alive()) applyRecord(child.shared().control()->record, effect);
    }

    // The host's audio thread never waits for the main thread's messages: a call from it while
    // another thread's call is under way answers 0. (A host may make all its calls on one thread.)
    bool lockControl(std::unique_lock<std::recursive_mutex>& held) {
        if (onAudioThread()) return held.try_lock();
        held.lock();
        return true;
    }

    // The editor opens in a place of the stand-in's own inside the host's window, which shows
    // what happened while the child is gone (see EditorPlace).
    VstIntPtr openEditor(void* hostWindow) {
        const bool sized = rect.right > rect.left && rect.bottom > rect.top;
        const auto parent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hostWindow));
        const uint32_t own = place.open(parent, sized ? rect.right - rect.left : 800, sized ? rect.bottom - rect.top : 600);
        if (!child.answers()) {
            hostState.oweEditor();
            std::lock_guard<std::mutex> told(tellLock);
            place.show(whatHappened);
            return own != 0 ? 1 : 0;
        }
        const VstIntPtr result = child.callChild(effEditOpen, 0, own != 0 ? own : reinterpret_cast<VstIntPtr>(hostWindow), 0.0f, 0);
        if (child.alive()) {
            applyRecord(child.shared().control()->record, effect);
            hostState.delivered(effEditOpen, result);
        }
        return result;
    }

    VstIntPtr closeEditor() {
        VstIntPtr result = 0;
        if (!child.answers()) {
            hostState.oweEditor();
            // A stopped child's editor stays in its window until the child closes it: destroyed
            // under it, the editor would meet its windows gone.
            if (child.alive())
                place.handOver(closedPlace);
            else
                place.close();
            return result;
        }
        result = child.callChild(effEditClose, 0, 0, 0.0f, 0);
        if (child.alive()) {
            applyRecord(child.shared().control()->record, effect);
            hostState.delivered(effEditClose, result);
        }
        place.close();
        return result;
    }

    void keepArrangements(uint64_t answered, VstIntPtr value, void* ptr) {
        const char* payload = child.shared().payload();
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
        std::unique_lock<std::recursive_mutex> held(child.controlLock, std::defer_lock);
        if (!lockControl(held)) return 0;
        const BlockView& view = child.shared();
        const bool audioThread = onAudioThread();
        if (child.answers(!audioThread)) {
            if (hostState.owes() && !audioThread) catchUp();
            // The state holds every value the host set so far: the child takes them before it.
            const uint64_t asked = hostState.stampNow();
            const VstIntPtr size = child.alive() ? child.callChild(effGetChunk, index, value, opt, 0) : 0;
            if (child.alive() && size > 0 && static_cast<uint64_t>(size) == view.control()->message.payloadSize) {
                hostState.keepChunk(reinterpret_cast<const uint8_t*>(view.payload()), static_cast<size_t>(size), index,
                                    false, true, asked);
                child.releasePayload(static_cast<size_t>(size));
            }
            if (child.alive()) applyRecord(view.control()->record, effect);
        }
        // A child that does not answer may have kept a newer state than the one held here.
        if (!child.answers(!audioThread)) hostState.adoptKeptState();
        // Dead or alive, the host gets the last state the stand-in holds.
        return hostState.handChunk(data);
    }

    VstIntPtr setChunk(void* data, VstInt32 index, VstIntPtr value, float opt) {
        std::unique_lock<std::recursive_mutex> held(child.controlLock, std::defer_lock);
        if (!lockControl(held)) return 0;
        // Even an empty or absent state goes to the plug-in, which says in the log what it makes of it.
        const size_t size = data != nullptr && value > 0 ? static_cast<size_t>(value) : 0;
        if (size > payloadCapacity) {
            logError() << "Bridge: a state of " << static_cast<int64_t>(value) << " bytes is more than the bridge carries";
            return 0;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        const bool audioThread = onAudioThread();
        if (!child.answers(!audioThread)) {
            // The host's state is newer than any the child kept: the child that answers next gets it.
            // Where none will, the state refused is not kept: the host's next save gets the last one.
            if (size == 0) return 0;
            if (child.givenUp()) return hostState.owe(effSetChunk);
            hostState.keepChunk(bytes, size, index, true, false);
            return hostState.owe(effSetChunk);
        }
        if (hostState.owes() && !audioThread) catchUp();
        if (size > 0) std::memcpy(child.shared().payload(), data, size);
        const VstIntPtr result = child.alive() ? child.callChild(effSetChunk, index, value, opt, size) : 0;
        child.releasePayload(size);
        // A state the plug-in refused leaves its patch as it was, and so the one kept here.
        if (result != 0 && size > 0) hostState.keepChunk(bytes, size, index, true, true);
        if (child.alive()) applyRecord(child.shared().control()->record, effect);
        return result;
    }

    // ---- Queued callbacks ------------------------------------------------------------------------------

    static void drainAll() {
        for (StandIn* standIn : std::vector<StandIn*>(s_standIns)) {
            if (standIn->child.restartWanted()) standIn->child.restart(false);
            std::unique_lock<std::recursive_mutex> held(standIn->child.controlLock, std::try_to_lock);
            if (!held.owns_lock()) continue;
            if (standIn->hostState.owes() && standIn->child.answers()) standIn->catchUp();
            standIn->drainQueued();
        }
    }

    void drainQueued() {
        const BlockView& view = child.shared();
        if (view.base == nullptr) return;
        blockPath.reportAudioThread();
        ControlHeader& control = *view.control();
        QueuedCall call{};
        for (CallRing* ring : {&control.mainRing, &control.audioRing}) {
            while (ring->pop(call)) {
                if (call.opcode == audioMasterIOChanged) applyRecord(control.record, effect);
                if (call.opcode == audioMasterSizeWindow) place.resize(call.index, static_cast<int>(call.value));
                host(&effect, call.opcode, call.index, call.value, nullptr, call.opt);
            }
        }
    }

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
        if (StandIn* self = of(e)) self->blockPath.process(inputs, outputs, frames, ProcessKind::accumulating);
    }
    static void processReplacingProc(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
        if (StandIn* self = of(e)) self->blockPath.process(inputs, outputs, frames, ProcessKind::replacing);
    }
    static void processDoubleProc(AEffect* e, double** inputs, double** outputs, VstInt32 frames) {
        if (StandIn* self = of(e)) self->blockPath.process(inputs, outputs, frames, ProcessKind::doubleReplacing);
    }
    static void setParameterProc(AEffect* e, VstInt32 index, float value) {
        StandIn* self = of(e);
        if (self == nullptr) return;
        if (const uint64_t stamp = self->hostState.setParameter(index, value)) self->blockPath.stageParameter(index, value, stamp);
    }
    static float getParameterProc(AEffect* e, VstInt32 index) {
        StandIn* self = of(e);
        return self ? self->hostState.getParameter(index) : 0.0f;
    }

    AEffect effect;
    audioMasterCallback host;
    const BuildIdentity identity;
    BridgeChild child;
    BridgeBlockPath blockPath;
    BridgeHostState hostState;
    const uint64_t madeOn;  // the thread that made the plug-in (threadNumber)
    EditorPlace place;
    EditorPlace closedPlace;  // the place of an editor the host closed while the child did not answer
    std::mutex tellLock;
    std::vector<std::string> whatHappened;  // the place's lines while the child is gone (under tellLock)
    std::atomic<bool> makingSuccessor{false};  // from a successor's launch until it has the host's state

    // Main thread: what the host's pointers are handed, and the plug-in's answers kept.
    ERect rect{};
    std::map<AskedKey, KeptAnswer> keptAnswers;
    int64_t answeringOwedSince = 0;  // the watcher's
    std::vector<char> inArrangement, outArrangement;
};

}  // namespace

std::string bridgeProgramPath() {
    const std::string folder = pluginResourcesFolder();
    return folder.empty() ? std::string() : folder + "/" + bridgeProgramName;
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
