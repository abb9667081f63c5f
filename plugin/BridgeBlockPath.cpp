#include "plugin/BridgeBlockPath.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/PluginLog.h"

namespace quorel::bridge {

namespace {

// A live block waits for a block given up on only while it was given up on less than this long ago.
constexpr int64_t catchUpLimit = 100 * millisecond;
// How long a live block's answer is watched for before the thread sleeps (see awaitLive).
constexpr int64_t answerWatch = 100 * 1000;
// A live block's wait sleeps only while its deadline is further off than this (see awaitLive).
constexpr int64_t wakeRoom = 2 * millisecond;
// A live block not taken on this long after its post (at most a quarter of its time) goes to the
// child's second audio thread too: the first takes one within tens of microseconds unless kept
// from its CPU, and the second, woken on another, within a few hundred.
constexpr int64_t standByDelay = 150 * 1000;

template <typename T>
void silence(T** outputs, int32_t channels, int32_t frames) {
    if (outputs == nullptr) return;
    for (int32_t c = 0; c < channels; ++c)
        if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + frames, T(0));
}

// The audio threads' calls inside the block, which a child's end waits out: a count, as a host
// may call from two threads at once.
struct AudioVisit {
    std::atomic<uint32_t>& inside;
    explicit AudioVisit(std::atomic<uint32_t>& count) : inside(count) { inside.fetch_add(1, std::memory_order_seq_cst); }
    ~AudioVisit() { inside.fetch_sub(1, std::memory_order_release); }
};

}  // namespace

BridgeBlockPath::BridgeBlockPath(AEffect& effect, audioMasterCallback host, BridgeChild& child)
    : effect(effect), host(host), child(child), view(child.shared()) {
    outEvents = std::make_unique<VstEventsBlock<maxEventsOut>>();
    outSlots = std::make_unique<EventSlot[]>(maxEventsOut);
    outSysex = std::make_unique<char[]>(sysexBytes);
    stagedSlots = std::make_unique<EventSlot[]>(maxEventsIn);
    stagedSysex = std::make_unique<char[]>(sysexBytes);
    stagedChanges = std::make_unique<ParameterChange[]>(maxParameterChanges);
}

bool BridgeBlockPath::onAudioThread() const { return audioThread.load(std::memory_order_relaxed) == threadNumber(); }

// A new child: what the audio thread kept about the one before goes.
void BridgeBlockPath::meetNewChild() {
    const uint32_t now = child.generation();
    if (now == audioGeneration) return;
    audioGeneration = now;
    missing = false;
    skipped = 0;  // a new child starts its transport from the host's next block
    dropStaged();
    if (realTimeHost) giveTheHostsPriority();
}

// The child's audio threads take the host's real-time priority on themselves once they serve a
// block, but at the normal priority a thread may wait for its CPU for milliseconds on a loaded
// machine before it gets there, and the first blocks would be lost to that. They get it here,
// before a block wakes them, where the system lets this process give it (a refusal the child
// meets again and reports). Only threads of the child's own process: the id of a thread that
// ended may be another's now.
void BridgeBlockPath::giveTheHostsPriority() {
    const AudioBlock& audio = *view.audio();
    sched_param priority{};
    priority.sched_priority = audio.hostPriority;
    for (const std::atomic<int32_t>& thread : audio.audioThreads)
        if (const pid_t id = thread.load(std::memory_order_acquire); id > 0 && ::syscall(SYS_tgkill, child.pid(), id, 0) == 0)
            ::sched_setscheduler(id, audio.hostPolicy, &priority);
}

VstIntPtr BridgeBlockPath::stageEvents(const VstEvents* events) {
    const AudioVisit visit(child.audioInside());
    if (events == nullptr || view.base == nullptr || !child.audioLive()) return 0;
    meetNewChild();
    const auto room = static_cast<size_t>(maxEventsIn - stagedEvents);
    stagedEvents += static_cast<int32_t>(packEvents(events, stagedSlots.get() + stagedEvents, room, stagedSysex.get(), stagedSysexUsed));
    return 1;
}

void BridgeBlockPath::stageParameter(VstInt32 index, float value, uint64_t stamp) {
    // Past the room the value still reaches the block as pending, after the block's events.
    if (!onAudioThread() || stagedChangeCount >= maxParameterChanges) return;
    stagedChanges[stagedChangeCount++] = {index, value, stamp, stagedEvents, 0};
}

// The staged events and values have gone with a block, or go with none (the values stay pending
// in the shared block).
void BridgeBlockPath::dropStaged() {
    stagedEvents = 0;
    stagedSysexUsed = 0;
    stagedChangeCount = 0;
}

// How long a live block may wait for the child: within the block's own period, as a host gives
// its DSP, less a tenth for the return and the host's own work on the block. A host whose audio
// thread is held past the period has a dropout, whatever the stand-in then puts in the block.
int64_t BridgeBlockPath::liveDeadline(VstInt32 frames) const {
    const float rate = std::max(sampleRate.load(std::memory_order_relaxed), 1.0f);
    const auto period = static_cast<int64_t>(static_cast<double>(frames) * 1e9 / rate);
    return period - period / 10;
}

// Waits until the child has finished block `number`: live until `until`, offline while the
// child beats. False when it has not. At a real-time priority, a live block the child's watching
// thread has not taken on by `standByAt` goes to its second thread as well (whichever takes it
// first serves it).
bool BridgeBlockPath::awaitFinished(uint32_t number, bool offline, int64_t until, int64_t standByAt, bool childWoken) {
    AudioBlock& audio = *view.audio();
    const auto done = [&] { return audio.finished.load(std::memory_order_acquire) == number; };
    if (!offline) {
        // At the normal priority the wait sleeps to the answer or the deadline at once: a sleep
        // cut short for the call would wake late on a loaded machine.
        if (!realTimeHost) return awaitLive(number, until, childWoken);
        if (awaitLive(number, std::min(standByAt, until), childWoken)) return true;
        if (audio.claimed.load(std::memory_order_acquire) != number) {
            audio.standByCall.fetch_add(1, std::memory_order_seq_cst);
            if (audio.standBySleeps.load(std::memory_order_seq_cst) != 0) wakeWord(audio.standByCall);
        }
        return awaitLive(number, until, true);
    }
    audio.standInSleeps.store(1, std::memory_order_seq_cst);
    BeatWatch beat;
    beat.restart(view.control()->pulse.load(std::memory_order_relaxed), monotonicNanos());
    bool finished = true;
    while (!done()) {
        const uint32_t seen = audio.finished.load(std::memory_order_acquire);
        const int64_t now = monotonicNanos();
        // Rendering offline, the block may take what it takes while the child lives.
        if (beat.look(view.control()->pulse.load(std::memory_order_relaxed), now, child.pid()) == Beat::hung ||
            processEnded(child.processDescriptor())) {
            finished = false;
            break;
        }
        waitWord(audio.finished, seen, 50 * millisecond);
    }
    audio.standInSleeps.store(0, std::memory_order_relaxed);
    return finished;
}

// A live block's wait, until `until`.
bool BridgeBlockPath::awaitLive(uint32_t number, int64_t until, bool childWoken) {
    AudioBlock& audio = *view.audio();
    const auto done = [&] { return audio.finished.load(std::memory_order_acquire) == number; };
    // A round trip takes a few microseconds: the answer is watched for a while before the
    // thread sleeps, which spares the child's wake-up call and this thread's own wake-up. A
    // child this thread had to wake takes longer, and the kernel likes to run it on this
    // thread's CPU: the thread makes way at once.
    const int64_t watched = childWoken ? 0 : answerWatch;
    if (watchUntil(done, std::min(monotonicNanos() + watched, until))) return true;
    // A thread that sleeps wakes when the kernel (on a virtual machine, the host that halted its
    // CPU) gets to it: at a high load a millisecond or more after the answer or the deadline
    // came. At a real-time priority a live block therefore sleeps only until wakeRoom before its
    // deadline (a short block not at all) and watches from then on: its yields hand the CPU to
    // the child's audio thread, which has the same priority. At the normal priority a yield need
    // not, and the thread sleeps until the answer or the deadline.
    const int64_t room = realTimeHost ? wakeRoom : 0;
    const auto sleepWhile = [&](int64_t now) { return !done() && until - now > room; };
    if (sleepWhile(monotonicNanos())) {
        audio.standInSleeps.store(1, std::memory_order_seq_cst);
        for (int64_t now = monotonicNanos(); sleepWhile(now); now = monotonicNanos()) {
            const uint32_t seen = audio.finished.load(std::memory_order_acquire);
            if (seen != number) waitWord(audio.finished, seen, until - room - now);
        }
        audio.standInSleeps.store(0, std::memory_order_relaxed);
    }
    return watchUntil(done, until);
}

// A block the child has not answered in time: silence, and the child's answer to it, when it
// comes, is not taken for a later block's (the blocks are numbered).
template <typename T>
void BridgeBlockPath::giveUp(T** outputs, int32_t numOuts, VstInt32 frames, bool accumulating, bool keepStaged) {
    lostBlocks.fetch_add(1, std::memory_order_relaxed);
    if (!keepStaged) dropStaged();
    if (!accumulating) silence(outputs, numOuts, frames);
    // The watcher reaps an ended child and writes the log's lines.
    if (processEnded(child.processDescriptor())) {
        child.ended();
    } else if (!missing) {
        missing = true;
        missedFrames.store(frames, std::memory_order_relaxed);
    }
}

template <typename T>
void BridgeBlockPath::process(T** inputs, T** outputs, VstInt32 frames, ProcessKind kind) {
    const int64_t called = monotonicNanos();
    if (!onAudioThread()) {
        audioThread.store(threadNumber(), std::memory_order_relaxed);
        if (view.base != nullptr) {
            sched_param priority{};
            int policy = SCHED_OTHER;
            pthread_getschedparam(pthread_self(), &policy, &priority);
            view.audio()->hostPolicy = policy;
            view.audio()->hostPriority = priority.sched_priority;
            realTimeHost = policy == SCHED_FIFO || policy == SCHED_RR;
            if (realTimeHost) giveTheHostsPriority();
        }
    }
    const int32_t numIns = std::clamp(recordField(effect.numInputs), 0, maxChannels);
    const int32_t numOuts = std::clamp(recordField(effect.numOutputs), 0, maxChannels);
    const bool accumulating = kind == ProcessKind::accumulating;
    if (frames <= 0 || view.base == nullptr) return;
    const AudioVisit visit(child.audioInside());
    const bool live = child.audioLive();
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
    // waited for. The host's events of a block given up on here never reached the child: they
    // go with the next block it takes, as in the host's process no event of a late block is lost
    // (those past the room for them are dropped).
    const uint32_t last = audio.posted.load(std::memory_order_relaxed);
    if (audio.finished.load(std::memory_order_acquire) != last) {
        const int64_t waitedFor = called - missingSince;
        if (offline || waitedFor > std::max(catchUpLimit, 2 * liveDeadline(frames)) ||
            !awaitFinished(last, false, until, called)) {
            if (skipped < maxSkippedBlocks) {
                skippedFrames[skipped] = frames;
                skippedHasTime[skipped] = time != nullptr ? 1 : 0;
                skippedTime[skipped] = time != nullptr ? *time : VstTimeInfo{};
                ++skipped;
            }
            giveUp(outputs, numOuts, frames, accumulating, true);
            return;
        }
    }
    if (missing) {
        missing = false;
        answeredAgain.store(true, std::memory_order_relaxed);
        // The child has played the block given up on since: what the plug-in sent the host in it
        // reaches the host now, before this block's, as a late block's events do in process.
        handEventsToHost(audio);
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
    audio.skipped = skipped;
    for (int32_t i = 0; i < skipped; ++i) {
        audio.skippedFrames[i] = skippedFrames[i];
        audio.skippedHasTime[i] = skippedHasTime[i];
        audio.skippedTime[i] = skippedTime[i];
    }
    skipped = 0;
    audio.processLevel = level;
    audio.kind = kind;
    audio.frames = frames;
    audio.numIns = numIns;
    audio.numOuts = numOuts;
    std::memcpy(audio.in, stagedSlots.get(), sizeof(EventSlot) * static_cast<size_t>(stagedEvents));
    std::memcpy(audio.sysexIn, stagedSysex.get(), stagedSysexUsed);
    audio.eventsIn = stagedEvents;
    audio.sysexInUsed = stagedSysexUsed;
    std::memcpy(audio.change, stagedChanges.get(), sizeof(ParameterChange) * static_cast<size_t>(stagedChangeCount));
    audio.changes = stagedChangeCount;
    dropStaged();

    const uint32_t number = last + 1;
    audio.posted.store(number, std::memory_order_seq_cst);
    const bool childWoken = audio.childSleeps.load(std::memory_order_seq_cst) != 0;
    if (childWoken) wakeWord(audio.posted);
    if (!awaitFinished(number, offline, until, called + std::min(standByDelay, liveDeadline(frames) / 4), childWoken)) {
        missingSince = called;
        giveUp(outputs, numOuts, frames, accumulating);
        return;
    }
    for (int32_t c = 0; c < numOuts; ++c)
        if (outputs != nullptr && outputs[c] != nullptr)
            std::memcpy(outputs[c], view.output<T>(c), sizeof(T) * static_cast<size_t>(frames));
    handEventsToHost(audio);
    // The plug-in's pins or latency changed during the block: the host hears of it from its audio
    // thread, as from a plug-in in its process.
    if (applyRecord(audio.record, effect) || audio.ioChangedCalls > 0) host(&effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
}

template void BridgeBlockPath::process<float>(float**, float**, VstInt32, ProcessKind);
template void BridgeBlockPath::process<double>(double**, double**, VstInt32, ProcessKind);

void BridgeBlockPath::handEventsToHost(const AudioBlock& audio) {
    const auto count = static_cast<size_t>(std::clamp(audio.eventsOut, 0, maxEventsOut));
    if (count == 0) return;
    std::memcpy(outSlots.get(), audio.out, count * sizeof(EventSlot));
    std::memcpy(outSysex.get(), audio.sysexOut, std::min<size_t>(audio.sysexOutUsed, sysexBytes));
    linkEvents(outSlots.get(), count, outSysex.get(), *outEvents);
    host(&effect, audioMasterProcessEvents, 0, 0, outEvents->asEvents(), 0.0f);
}

void BridgeBlockPath::reportAudioThread(bool end) {
    const int refused = view.audio()->priorityRefused.load(std::memory_order_relaxed);
    if (refused != 0 && !priorityReported) {
        priorityReported = true;
        logInfo() << "Bridge: the plug-in's audio thread cannot take the host's real-time priority ("
                  << std::strerror(refused) << "): it runs at the normal priority";
    }
    const uint64_t lost = lostBlocks.load(std::memory_order_relaxed);
    if (end && lost > 0)
        logInfo() << "Bridge: " << lost << " of " << blocks.load(std::memory_order_relaxed)
                  << " blocks were not answered in time (silence)";
}

void BridgeBlockPath::reportLateBlocks(bool childEnded) {
    if (const int32_t frames = missedFrames.exchange(0); frames > 0 && !childEnded && child.alive())
        logError() << "Bridge: the plug-in's process did not answer a block of " << frames
                   << " samples in time: silence until it answers";
    if (answeredAgain.exchange(false) && child.alive()) logInfo() << "Bridge: the plug-in's process answers again";
}

}  // namespace quorel::bridge
