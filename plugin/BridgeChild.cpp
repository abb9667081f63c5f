#include "plugin/BridgeChild.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "base/PluginLog.h"

namespace quorel::bridge {

namespace {

// An ended child's successor starts from the host's main thread if that comes within this.
constexpr int64_t restartGrace = 200 * millisecond;
constexpr int64_t restartWindow = 60000 * millisecond;
// A main-thread call during which the child's main loop has not turned for this long is taken for
// a deadlock (a modal dialog's loop turns it; a long state load may stop it for a while).
constexpr int64_t stillLimit = 30000 * millisecond;
constexpr int64_t closeLimit = 2000 * millisecond;
constexpr int64_t closeWait = 500 * millisecond;

std::string notRunFor() { return "it has not run for " + std::to_string(hangLimit / 1000000000) + " s"; }

}  // namespace

bool BridgeChild::create(std::string& error) {
    if (!block.create(blockSize, error) || !toChild.create(error) || !toParent.create(error)) return false;
    view.base = static_cast<char*>(block.data());
    view.control()->magic = blockMagic;
    return true;
}

bool BridgeChild::start(const std::string& programPath, const std::string& buildPath, const std::string& reason,
                        std::string& error) {
    program = programPath;
    build = buildPath;
    startReason = reason;
    if (!launch(false, error)) return false;
    watcher = std::thread([this] { watch(); });
    return true;
}

bool BridgeChild::answers(bool stopped) const {
    if (!talking.load() ||
        watcherBeat.seen(view.control()->pulse.load(std::memory_order_relaxed), monotonicNanos()) != Beat::fresh)
        return false;
    if (!stopped) return true;
    // A stopped process beats no more, but its last beat is fresh for a while.
    const char state = processState(process.pid());
    return state != 'T' && state != 't';
}

VstIntPtr BridgeChild::callChild(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt, uint64_t payloadSize) {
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
VstIntPtr BridgeChild::roundTrip() {
    ControlHeader& control = *view.control();
    toChild.raise();
    BeatWatch beat;
    int64_t lastTurned = monotonicNanos();
    beat.restart(control.pulse.load(), lastTurned);
    uint64_t lastTurn = control.mainPulse.load();
    for (;;) {
        const WaitResult result = waitEither(toParent, process.processDescriptor(), 50 * millisecond);
        if (result == WaitResult::signalled) {
            toParent.take();
            if (control.message.kind == MessageKind::reply) return control.message.result;
            if (control.message.kind == MessageKind::callback) owner.serveCallback();
            lastTurned = monotonicNanos();
            beat.restart(control.pulse.load(), lastTurned);
            continue;
        }
        if (result == WaitResult::otherEnded) {
            ended();
            return 0;
        }
        const int64_t now = monotonicNanos();
        const uint64_t turn = control.mainPulse.load();
        if (turn != lastTurn) {
            lastTurn = turn;
            lastTurned = now;
        }
        if (beat.look(control.pulse.load(), now, process.pid()) == Beat::hung) {
            hung(notRunFor());
            return 0;
        }
        if (now - lastTurned > stillLimit) {
            hung("its main thread has not turned for 30 s");
            return 0;
        }
    }
}

// A large state leaves no pages behind in either process.
void BridgeChild::releasePayload(size_t used) {
    constexpr size_t kept = 256 * 1024;
    if (used > kept) block.discard(payloadOffset + kept, used - kept);
}

void BridgeChild::ended() {
    blocksLive.store(false, std::memory_order_seq_cst);
    talking.store(false);
}

void BridgeChild::hung(const std::string& why) {
    blocksLive.store(false, std::memory_order_seq_cst);
    if (!talking.exchange(false)) return;
    takenForHung.store(true);
    logError() << "Bridge: the plug-in's process (pid " << process.pid() << ") is taken for hung (" << why
               << ") and ended";
    process.kill();
    owner.tell("the plug-in's process is taken for hung (" + why + ") and ended.");
}

void BridgeChild::endChild() {
    ended();
    waitForTheAudioThread();
    process.finish(0);
}

// Once blocks stop going to the child, the audio thread leaves the block (and the child's
// descriptor) alone as soon as the call it may be in returns: at most two block periods.
void BridgeChild::waitForTheAudioThread() {
    while (inside.load(std::memory_order_seq_cst) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// What the dead child left in the block goes: its half-sent message, its queued callbacks, a
// block it did not finish, the signals it raised.
void BridgeChild::resetBlock() {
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
    audio.changes = 0;
    audio.sysexInUsed = 0;
    toChild.take();
    toParent.take();
}

// Starts a child, makes the plug-in in it and, for a restart, gives it what the host gave the
// one before. DETACHED: from the watcher's thread, where the child's callbacks may not reach the
// host.
bool BridgeChild::launch(bool detached, std::string& error) {
    owner.beforeLaunch(made.load() > 0);
    resetBlock();
    const std::vector<std::string> arguments = {build, std::to_string(::getpid()), PluginLog::hostProcessName()};
    const std::vector<int> handed = {block.descriptor(), toChild.descriptor(), toParent.descriptor()};
    starts.fetch_add(1);
    if (!process.start(program, arguments, handed, {{childEnvironment, startReason}}, error)) return false;
    // The watcher counts the new child's beat from now: the one before's stale beat is not its.
    watcherBeat.restart(view.control()->pulse.load(), monotonicNanos());
    talking.store(true);
    messageFlags = detached ? messageDetached : 0;
    ControlHeader& control = *view.control();
    Message& message = control.message;
    message.kind = MessageKind::create;
    message.payloadSize = 0;
    message.flags = messageFlags;
    const VstIntPtr result = roundTrip();
    if (result == 0 || !talking.load()) {
        error = talking.load() ? "the plug-in could not be made in its own process" : "its process ended at start";
        messageFlags = 0;
        endChild();
        return false;
    }
    owner.childMade(made.load() > 0);
    messageFlags = 0;
    if (!talking.load()) {
        error = "its process ended while it took its state";
        endChild();
        return false;
    }
    watcherBeat.restart(control.pulse.load(), monotonicNanos());
    made.fetch_add(1);
    blocksLive.store(true, std::memory_order_seq_cst);
    return true;
}

void BridgeChild::watch() {
    while (!closing.load()) {
        const uint32_t startsSeen = starts.load();
        const int descriptor = process.processDescriptor();
        pollfd watched{descriptor, POLLIN, 0};
        ::poll(&watched, descriptor >= 0 ? 1 : 0, 20);
        if (closing.load()) break;
        const int64_t now = monotonicNanos();
        const bool gone = processEnded(descriptor);
        owner.watcherTurn(gone);
        if (descriptor >= 0 && gone) {
            collectEndedChild(startsSeen);
            continue;
        }
        if (descriptor >= 0 && talking.load() &&
            watcherBeat.look(view.control()->pulse.load(std::memory_order_relaxed), now, process.pid()) == Beat::hung)
            hung(notRunFor());
        if (wanted.load() && now - wantedAt.load() > restartGrace) restart(true);
    }
}

// The host's main thread may have ended that child and started another since the watcher
// looked (a start that failed): what the watcher saw then is not the new child's end.
void BridgeChild::collectEndedChild(uint32_t startsSeen) {
    if (starts.load() != startsSeen) return;
    ended();
    waitForTheAudioThread();
    std::lock_guard<std::recursive_mutex> held(controlLock);
    const pid_t pid = process.pid();
    if (pid <= 0 || starts.load() != startsSeen) return;
    const int status = process.finish(0);
    if (closing.load()) return;
    if (!takenForHung.exchange(false)) {
        logError() << "Bridge: the plug-in's process (pid " << pid << ") ended (" << describeEnd(status) << ")";
        owner.tell("the plug-in's process ended (" + describeEnd(status) + ").");
    }
    requestRestart();
}

void BridgeChild::requestRestart() {
    std::lock_guard<std::recursive_mutex> held(controlLock);
    if (noMore) return;
    const int64_t now = monotonicNanos();
    std::erase_if(restarts, [&](int64_t at) { return now - at > restartWindow; });
    if (restarts.size() >= static_cast<size_t>(restartsPerWindow)) {
        noMore = true;
        logError() << "Bridge: the plug-in's process ended " << restartsPerWindow + 1
                   << " times within a minute: it is not started again, the plug-in stays silent until it is "
                      "closed, and the host's saves keep its last state";
        owner.tellGivenUp();
        return;
    }
    wantedAt.store(now);
    wanted.store(true);
}

void BridgeChild::restart(bool detached) {
    std::unique_lock<std::recursive_mutex> held(controlLock, std::try_to_lock);
    if (!held.owns_lock() || closing.load() || !wanted.exchange(false)) return;
    restarts.push_back(monotonicNanos());
    std::string error;
    if (!launch(detached, error)) {
        logError() << "Bridge: the plug-in's process does not start again (" << error << ")";
        requestRestart();
        return;
    }
    const bool editor = owner.childBack();
    logInfo() << "Bridge: the plug-in's process started again (pid " << process.pid() << ", start "
              << restarts.size() << " of " << restartsPerWindow << " a minute) with its last state"
              << (editor ? " and its editor" : "");
}

void BridgeChild::stopWatching() {
    closing.store(true);
    if (watcher.joinable()) watcher.join();
}

// Under controlLock. The child leaves by itself after effClose; one that does not is ended. A
// child that crashed on its way out, or had to be ended, is said in the log.
void BridgeChild::close() {
    // A child that does not run now (stopped) gets a little while to run again; then it is ended
    // without its effClose, so that the host's close is not held for the hang limit.
    const int64_t until = monotonicNanos() + closeWait;
    while (talking.load() && !answers() && !processEnded(process.processDescriptor()) && monotonicNanos() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool answering = answers();
    if (answering) callChild(effClose, 0, 0, 0.0f, 0);
    ended();
    const pid_t pid = process.pid();
    const int status = process.finish(answering ? closeLimit : 0);
    if (status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        logError() << "Bridge: the plug-in's process (pid " << pid << ") ended at close (" << describeEnd(status) << ")";
}

}  // namespace quorel::bridge
