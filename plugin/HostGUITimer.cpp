#include "plugin/HostGUITimer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace quorel {

namespace {

HostGUITimerInterface* provideHostGUITimer() { return HostGUITimer::instance(); }

// The thread that started the beat: the host's main thread. A GLib loop iterated elsewhere
// gives no beat.
std::atomic<pthread_t> g_beatThread{pthread_t{}};
std::atomic<bool> g_beatThreadKnown{false};
std::atomic<int32_t> g_openEditors{0};

// The stand-in looks for a GLib loop that came into the process later every this many waits.
constexpr int32_t mainLoopRetryWaits = 50;
constexpr uint32_t tickMilliseconds = static_cast<uint32_t>(HostGUITimer::tickInterval * 1000.0);

}  // namespace

// The provider stays installed: a later access makes a new, empty timer, as the accessor does.
HostGUITimer::~HostGUITimer() { stopBeat(); }

std::recursive_mutex& HostGUITimer::hostCallGate() {
    // Never destroyed: a host that exits without closing the plug-in leaves the stand-in running
    // while the process's statics go.
    static auto* gate = new std::recursive_mutex;
    return *gate;
}

void HostGUITimer::editorOpened() { g_openEditors.fetch_add(1, std::memory_order_relaxed); }

void HostGUITimer::editorClosed() { g_openEditors.fetch_sub(1, std::memory_order_relaxed); }

void HostGUITimer::startBeat() {
    if (!isStarted() || standInThread.joinable()) return;
    g_beatThread.store(pthread_self());
    g_beatThreadKnown.store(true);
    lastMainBeat.store(monotonicSeconds());
    mainLoop.start(tickMilliseconds, &HostGUITimer::beatFromMainLoop);
    {
        std::lock_guard<std::mutex> guard(standInLock);
        standInStopping = false;
    }
    standInLeft.store(false);
    standInThread = std::thread([this] {
        runStandIn();
        standInLeft.store(true);
    });
}

void HostGUITimer::stopBeat() {
    if (standInThread.joinable()) {
        askStandInToStop();
        standInThread.join();
    }
    mainLoop.stop();
    g_beatThreadKnown.store(false);
}

void HostGUITimer::stopBeatAtExit() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        std::atexit([] {
            if (HostGUITimer* timer = existingInstance()) timer->stopBeatForExit();
        });
    });
}

void HostGUITimer::askStandInToStop() {
    {
        std::lock_guard<std::mutex> guard(standInLock);
        standInStopping = true;
    }
    standInWake.notify_all();
}

void HostGUITimer::stopBeatForExit() {
    g_beatThreadKnown.store(false);
    if (!standInThread.joinable() || standInThread.get_id() == std::this_thread::get_id()) return;
    askStandInToStop();
    // A beat waiting for what the exiting thread holds must not hang the host's exit.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!standInLeft.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (standInLeft.load())
        standInThread.join();
    else
        standInThread.detach();
}

void HostGUITimer::beatFromMainLoop() {
    if (!g_beatThreadKnown.load() || pthread_equal(g_beatThread.load(), pthread_self()) == 0) return;
    std::unique_lock<std::recursive_mutex> gate(hostCallGate(), std::try_to_lock);
    if (!gate.owns_lock()) return;  // the stand-in is beating: this beat comes again in 20 ms
    if (HostGUITimer* timer = existingInstance()) timer->idleAt(monotonicSeconds());
}

void HostGUITimer::runStandIn() {
    std::unique_lock<std::mutex> wait(standInLock);
    for (int32_t waits = 1;; ++waits) {
        standInWake.wait_for(wait, std::chrono::milliseconds(tickMilliseconds));
        if (standInStopping) return;
        wait.unlock();
        if (waits % mainLoopRetryWaits == 0 && !mainLoop.isRunning())
            mainLoop.start(tickMilliseconds, &HostGUITimer::beatFromMainLoop);
        const double now = monotonicSeconds();
        if (g_openEditors.load(std::memory_order_relaxed) == 0 && now - lastMainBeat.load() >= standInDelay) {
            std::unique_lock<std::recursive_mutex> gate(hostCallGate(), std::try_to_lock);
            if (gate.owns_lock()) {
                MainThreadStandIn standIn;
                standInBeatAt(now);
            }
        }
        wait.lock();
    }
}

void HostGUITimer::standInBeatAt(double nowSeconds) {
    if (ticking) return;
    ticking = true;
    const NotAnEdit beat;
    beatNonGui(nowSeconds);
    ticking = false;
}

void HostGUITimer::beatNonGui(double nowSeconds) {
    double elapsed = 0.0;
    if (nonGuiPacing && rectifyTick(*nonGuiPacing, nowSeconds, elapsed) && nonGui) nonGui->notifyAll();
    if (everyBeat) everyBeat->notifyAll();
}

void HostGUITimer::start() {
    if (gui) return;
    gui = std::make_unique<IdleListenerList>(guiRate);
    nonGui = std::make_unique<NonGuiIdleBroadcaster>();
    nonGuiPacing = std::make_unique<TimerRectifier>();
    everyBeat = std::make_unique<NonGuiIdleBroadcaster>();
    nonGuiPacing->period = nonGuiPeriod;
    nonGuiPacing->last = monotonicSeconds();
    lastBeat = nonGuiPacing->last;
    setHostGUITimerProvider(&provideHostGUITimer);
}

void HostGUITimer::tick() { tickAt(monotonicSeconds()); }

void HostGUITimer::tickAt(double nowSeconds) {
    if (ticking) return;  // a listener pumped the host's event loop
    ticking = true;
    // What the idle listeners move on the beat is playback, not the user's editing.
    const NotAnEdit beat;
    lastBeat = nowSeconds;
    lastMainBeat.store(nowSeconds);
    double elapsed = 0.0;
    if (gui && gui->timing && rectifyTick(*gui->timing, nowSeconds, elapsed)) {
        const double milliseconds = elapsed * 1000.0;
        gui->notifyAll(milliseconds);
    }
    beatNonGui(nowSeconds);
    ticking = false;
}

void HostGUITimer::hostIdle() {
    HostGUITimer* timer = existingInstance();
    if (timer != nullptr) timer->idleAt(monotonicSeconds());
}

void HostGUITimer::idleAt(double nowSeconds) {
    if (!isStarted()) return;
    // The host may call its idle far more often than every 20 ms; the beat keeps the timer's rate.
    if (nowSeconds - lastBeat < tickInterval && nowSeconds >= lastBeat) return;
    tickAt(nowSeconds);
}

void HostGUITimer::addGuiIdleListener(GuiIdleListener* listener) {
    if (gui) appendIfNotNull(gui->listeners, listener);
}

bool HostGUITimer::removeGuiIdleListener(GuiIdleListener* listener) {
    if (!gui) return false;
    auto found = std::find(gui->listeners.begin(), gui->listeners.end(), listener);
    if (found == gui->listeners.end()) return false;
    gui->listeners.erase(found);
    return true;
}

void HostGUITimer::addNonGuiIdleListener(NonGuiIdleListener* listener) {
    if (nonGui) nonGui->addListener(listener);
}

bool HostGUITimer::removeNonGuiIdleListener(NonGuiIdleListener* listener) {
    return nonGui ? nonGui->removeListener(listener) : false;
}

void HostGUITimer::addBeatListener(NonGuiIdleListener* listener) {
    if (everyBeat) everyBeat->addListener(listener);
}

bool HostGUITimer::removeBeatListener(NonGuiIdleListener* listener) {
    return everyBeat ? everyBeat->removeListener(listener) : false;
}

void HostGUITimer::setPrimaryGuiListener(GuiIdleListener* listener) {
    if (gui) gui->firstListener = listener;
}

}  // namespace quorel

template class quorel::Singleton<quorel::HostGUITimer>;
