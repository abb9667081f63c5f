#include "plugin/HostGUITimer.h"

#include <algorithm>

namespace quorel {

namespace {

HostGUITimerInterface* provideHostGUITimer() { return HostGUITimer::instance(); }

}  // namespace

// The provider stays installed: a later access makes a new, empty timer, as the accessor does.
HostGUITimer::~HostGUITimer() = default;

void HostGUITimer::start() {
    if (gui) return;
    gui = std::make_unique<IdleListenerList>(guiRate);
    nonGui = std::make_unique<NonGuiIdleBroadcaster>();
    nonGuiPacing = std::make_unique<TimerRectifier>();
    nonGuiPacing->period = nonGuiPeriod;
    nonGuiPacing->last = monotonicSeconds();
    lastBeat = nonGuiPacing->last;
    setHostGUITimerProvider(&provideHostGUITimer);
}

void HostGUITimer::tick() { tickAt(monotonicSeconds()); }

void HostGUITimer::tickAt(double nowSeconds) {
    if (ticking) return;  // a listener pumped the host's event loop
    ticking = true;
    lastBeat = nowSeconds;
    double elapsed = 0.0;
    if (gui && gui->timing && rectifyTick(*gui->timing, nowSeconds, elapsed)) {
        const double milliseconds = elapsed * 1000.0;
        gui->notifyAll(milliseconds);
    }
    if (nonGuiPacing && rectifyTick(*nonGuiPacing, nowSeconds, elapsed)) {
        if (nonGui) nonGui->notifyAll();
    }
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

void HostGUITimer::setPrimaryGuiListener(GuiIdleListener* listener) {
    if (gui) gui->firstListener = listener;
}

}  // namespace quorel
