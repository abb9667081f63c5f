#include "plugin/BridgeStandIn.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <vector>

#include "base/PluginLog.h"
#include "platform/bridge/ProcessLink.h"
#include "platform/bundle/PluginResources.h"
#include "platform/mainloop/MainLoopTimer.h"
#include "platform/ui/EditorRuntime.h"
#include "plugin/BridgeProtocol.h"
#include "plugin/UserDataFolders.h"

namespace quorel::bridge {

namespace {

constexpr int64_t millisecond = 1000000;
// Without the child's beat for this long, the child is taken for hung.
constexpr int64_t hangLimit = 2000 * millisecond;
// A main-thread call during which the child's main loop has not turned for this long is taken for
// a deadlock (a modal dialog's loop turns it; a long state load may stop it for a while).
constexpr int64_t stillLimit = 30000 * millisecond;
constexpr int64_t closeLimit = 2000 * millisecond;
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
        std::memset(&effect, 0, sizeof(effect));
        effect.magic = kEffectMagic;
        effect.object = this;
        effect.dispatcher = &dispatchProc;
        effect.process = &processProc;
        effect.setParameter = &setParameterProc;
        effect.getParameter = &getParameterProc;
        effect.processReplacing = &processReplacingProc;
        effect.processDoubleReplacing = &processDoubleProc;
        effect.ioRatio = 1.0f;
        effect.uniqueID = identity.uniqueId;
        effect.numInputs = effect.numOutputs = identity.channels;
        outEvents = std::make_unique<VstEventsBlock<maxEventsOut>>();
        outSlots = std::make_unique<EventSlot[]>(maxEventsOut);
        outSysex = std::make_unique<char[]>(sysexBytes);
    }

    ~StandIn() {
        s_standIns.erase(std::remove(s_standIns.begin(), s_standIns.end(), this), s_standIns.end());
        if (s_standIns.empty()) s_drainTimer.stop();
    }

    bool start(const std::string& reason, std::string& error) {
        const std::string program = bridgeProgramPath();
        struct stat status {};
        if (program.empty() || ::stat(program.c_str(), &status) != 0 || !(status.st_mode & S_IXUSR)) {
            error = "the build has no " + std::string(programName) + " program in its resource folder";
            return false;
        }
        const std::string build = ownBuildPath();
        if (!block.create(blockSize, error) || !toChild.create(error) || !toParent.create(error)) return false;
        view.base = static_cast<char*>(block.data());
        ControlHeader& control = *view.control();
        control.magic = blockMagic;
        learnHostFacts(control.host);
        for (int32_t i = 0; i < maxParameters; ++i) control.parameters.current[i].store(0.0f);

        const std::vector<std::string> arguments = {build, std::to_string(::getpid()), PluginLog::hostProcessName()};
        const std::vector<int> handed = {block.descriptor(), toChild.descriptor(), toParent.descriptor()};
        if (!child.start(program, arguments, handed, {{childEnvironment, reason}}, error)) return false;
        alive.store(true);

        Message& message = control.message;
        message.kind = MessageKind::create;
        message.payloadSize = 0;
        const VstIntPtr made = roundTrip();
        if (made == 0 || !alive.load()) {
            error = alive.load() ? "the plug-in could not be made in its own process" : "its process ended at start";
            endChild();
            return false;
        }
        applyRecord(control.record, effect);
        logInfo() << "Bridge: " << identity.effectName() << " runs in a process of its own (pid " << child.pid()
                  << ", " << reason << ")";
        s_standIns.push_back(this);
        if (!s_drainTimer.isRunning()) s_drainTimer.start(20, &drainAll);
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
            if (now - lastBeat > hangLimit || now - lastTurned > stillLimit) {
                childHung(now - lastBeat > hangLimit ? "its process does not run (no beat for 2 s)"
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
        std::vector<char> text;
        std::vector<EventSlot> slots;
        std::vector<char> sysex;
        void* ptr = nullptr;
        std::unique_ptr<VstEventsBlock<maxEventsOut>> events;
        switch (callbackPointerUse(asked.opcode)) {
        case PointerUse::textIn:
            text.assign(payload, payload + std::min<uint64_t>(asked.payloadSize, textCapacity));
            text.push_back(0);
            ptr = text.data();
            break;
        case PointerUse::textOut:
            text.assign(textCapacity, 0);
            ptr = text.data();
            break;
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
        const VstIntPtr result = callbackPointerUse(asked.opcode) == PointerUse::unsupported
                                     ? 0
                                     : host(&effect, asked.opcode, asked.index, asked.value, ptr, asked.opt);
        // A host that says it sends no time info is not asked for it with the blocks either.
        if (asked.opcode == audioMasterCanDo && ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0)
            timeInfoOffered.store(result > 0, std::memory_order_relaxed);
        Message& answer = control.message;
        answer.kind = MessageKind::callbackReply;
        answer.result = result;
        answer.payloadSize = 0;
        if (callbackPointerUse(asked.opcode) == PointerUse::textOut) {
            text.back() = 0;
            const size_t length = std::strlen(text.data()) + 1;
            std::memcpy(payload, text.data(), length);
            answer.payloadSize = length;
        }
        toChild.raise();
    }

    // ---- The dispatcher ------------------------------------------------------------------------------

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        if (opcode == effProcessEvents) return stageEvents(static_cast<VstEvents*>(ptr));
        if (opcode == effSetSampleRate || opcode == effSetBlockSizeAndSampleRate) sampleRate = opt;
        if (opcode == effGetChunk) return getChunk(static_cast<void**>(ptr), index, value, opt);
        if (opcode == effSetChunk) return setChunk(ptr, index, value, opt);
        const PointerUse use = dispatchPointerUse(opcode);
        if (use == PointerUse::unsupported) return 0;

        std::unique_lock<std::recursive_mutex> held(controlLock, std::defer_lock);
        if (!lockControl(held)) return 0;
        if (!alive.load()) return deadAnswer(opcode, ptr);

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
                releasePayload(static_cast<size_t>(size));
            }
            if (alive.load()) applyRecord(view.control()->record, effect);
        }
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
            if (size > 0) lastChunk.assign(bytes, bytes + size);
            return 0;
        }
        if (size > 0) std::memcpy(view.payload(), data, size);
        const VstIntPtr result = callChild(effSetChunk, index, value, opt, size);
        releasePayload(size);
        // A state the plug-in refused leaves its patch as it was, and so the one kept here.
        if (result != 0 && size > 0) lastChunk.assign(bytes, bytes + size);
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
            std::unique_lock<std::recursive_mutex> held(standIn->controlLock, std::try_to_lock);
            if (held.owns_lock()) standIn->drainQueued();
        }
    }

    void drainQueued() {
        if (view.base == nullptr) return;
        ControlHeader& control = *view.control();
        QueuedCall call{};
        for (CallRing* ring : {&control.mainRing, &control.audioRing}) {
            while (ring->pop(call)) {
                if (call.opcode == audioMasterIOChanged) {
                    applyRecord(control.record, effect);
                }
                host(&effect, call.opcode, call.index, call.value, nullptr, call.opt);
            }
        }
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

    // The child still works on a block the stand-in gave up on.
    bool blockOutstanding() {
        AudioBlock& audio = *view.audio();
        if (!outstanding) return false;
        if (audio.finished.load(std::memory_order_acquire) != audio.posted.load(std::memory_order_relaxed)) return true;
        outstanding = false;
        logInfo() << "Bridge: the plug-in's process answers again";
        return false;
    }

    VstIntPtr stageEvents(const VstEvents* events) {
        if (events == nullptr || view.base == nullptr || !alive.load(std::memory_order_relaxed) || blockOutstanding())
            return 0;
        AudioBlock& audio = *view.audio();
        const auto room = static_cast<size_t>(maxEventsIn - audio.eventsIn);
        audio.eventsIn += static_cast<VstInt32>(packEvents(events, audio.in + audio.eventsIn, room, audio.sysexIn, audio.sysexInUsed));
        return 1;
    }

    template <typename T>
    void process(T** inputs, T** outputs, VstInt32 frames, ProcessKind kind) {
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
        if (!alive.load(std::memory_order_relaxed) || frames > maxFrames || blockOutstanding()) {
            if (frames > maxFrames && !tooLongLogged) {
                tooLongLogged = true;
                logError() << "Bridge: a block of " << frames << " samples is longer than the bridge carries ("
                           << maxFrames << "): silence";
            }
            if (!accumulating) silence(outputs, numOuts, frames);
            return;
        }
        AudioBlock& audio = *view.audio();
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

        // The host's time info and process level travel with the block: the plug-in's requests for
        // them during the block need no round trip.
        const auto* time = timeInfoOffered.load(std::memory_order_relaxed)
                               ? reinterpret_cast<const VstTimeInfo*>(host(&effect, audioMasterGetTime, 0, 0xffff, nullptr, 0.0f))
                               : nullptr;
        audio.hasTime = time != nullptr ? 1 : 0;
        if (time != nullptr) audio.time = *time;
        audio.processLevel = static_cast<VstInt32>(host(&effect, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f));
        audio.kind = kind;
        audio.frames = frames;
        audio.numIns = numIns;
        audio.numOuts = numOuts;

        const uint32_t previous = audio.finished.load(std::memory_order_acquire);
        const uint32_t number = audio.posted.load(std::memory_order_relaxed) + 1;
        audio.posted.store(number, std::memory_order_release);
        wakeWord(audio.posted);

        // A round trip takes a few microseconds: the answer is watched for that long before the
        // thread sleeps, which spares the child's wake-up call and this thread's own wake-up.
        const int64_t spinUntil = monotonicNanos() + 20000;
        while (audio.finished.load(std::memory_order_acquire) != number && monotonicNanos() < spinUntil)
            __builtin_ia32_pause();
        audio.standInSleeps.store(1, std::memory_order_seq_cst);

        const bool offline = audio.processLevel == kVstProcessLevelOffline;
        const int64_t period = static_cast<int64_t>(static_cast<double>(frames) * 1e9 / std::max(sampleRate, 1.0f));
        const int64_t started = monotonicNanos();
        uint64_t lastPulse = view.control()->pulse.load(std::memory_order_relaxed);
        int64_t lastBeat = started;
        bool late = false;
        while (audio.finished.load(std::memory_order_acquire) != number) {
            const int64_t now = monotonicNanos();
            if (!offline) {
                // A live host has no time to wait for a child that is late: two block periods.
                const int64_t left = started + 2 * period - now;
                if (left <= 0) {
                    late = true;
                    break;
                }
                waitWord(audio.finished, previous, left);
                continue;
            }
            // Rendering offline, the block may take what it takes while the child lives.
            const uint64_t pulse = view.control()->pulse.load(std::memory_order_relaxed);
            if (pulse != lastPulse) {
                lastPulse = pulse;
                lastBeat = now;
            }
            if (now - lastBeat > hangLimit || processEnded(child.processDescriptor())) {
                late = true;
                break;
            }
            waitWord(audio.finished, previous, 50 * millisecond);
        }
        audio.standInSleeps.store(0, std::memory_order_relaxed);
        audio.eventsIn = 0;
        audio.sysexInUsed = 0;
        if (late) {
            outstanding = true;
            if (processEnded(child.processDescriptor())) {
                childEndedOnAudioThread();
            } else {
                logError() << "Bridge: the plug-in's process did not answer a block of " << frames << " samples in "
                           << (offline ? "2 s" : "two block periods") << ": silence";
            }
            if (!accumulating) silence(outputs, numOuts, frames);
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

    void childEnded() {
        if (!alive.exchange(false)) return;
        logError() << "Bridge: the plug-in's process (pid " << child.pid()
                   << ") ended: the plug-in is silent, and the host's next save keeps the last state it had";
    }

    void childEndedOnAudioThread() { childEnded(); }

    void childHung(const char* why) {
        if (!alive.exchange(false)) return;
        logError() << "Bridge: the plug-in's process (pid " << child.pid() << ") is taken for hung (" << why
                   << ") and ended: the plug-in is silent, and the host's next save keeps the last state it had";
        child.kill();
    }

    void endChild() {
        alive.store(false);
        child.finish(0);
    }

public:
    void close() {
        {
            std::lock_guard<std::recursive_mutex> held(controlLock);
            if (alive.load()) {
                callChild(effClose, 0, 0, 0.0f, 0);
                alive.store(false);
            }
            // The child leaves by itself after effClose; one that does not is ended.
            child.finish(closeLimit);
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
    std::atomic<bool> alive{false};
    std::recursive_mutex controlLock;  // main-thread messages, one thread at a time

    // Audio thread.
    std::atomic<bool> audioThreadKnown{false};
    pthread_t audioThread{};
    bool outstanding = false;
    bool tooLongLogged = false;
    std::atomic<bool> timeInfoOffered{true};  // until the host says otherwise
    float sampleRate = 44100.0f;
    std::unique_ptr<VstEventsBlock<maxEventsOut>> outEvents;
    std::unique_ptr<EventSlot[]> outSlots;
    std::unique_ptr<char[]> outSysex;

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

bool bridgeThisProcess(std::string& reason) {
    static int decided = -1;
    static std::string decidedReason;
    if (decided < 0) {
        decided = 0;
        const char* forced = std::getenv("DORVEL_BRIDGE");
        const char* display = std::getenv("DISPLAY");
        if (std::getenv(childEnvironment) != nullptr) {
            decided = 0;  // the bridge's own child runs the plug-in in process
        } else if (forced != nullptr && std::strcmp(forced, "1") == 0) {
            decided = 1;
            decidedReason = "DORVEL_BRIDGE=1 is set";
        } else if (forced != nullptr && std::strcmp(forced, "0") == 0) {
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
    return decided == 1;
}

AEffect* createBridgedEffect(audioMasterCallback audioMaster, const BuildIdentity& identity, const std::string& reason,
                             std::string& failure) {
    openStandInLog();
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
