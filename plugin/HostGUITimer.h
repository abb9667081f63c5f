#pragma once
// The one heartbeat of everything that is not audio. Every 20 ms on the host's main thread it
// paces two notifications: GUI idle listeners (15 per second, with the elapsed milliseconds) and
// non-GUI idle listeners (10 per second). The host owns the event loop and no GUI timer runs
// here, so the 20 ms beat comes from the host's idle calls through hostIdle().

#include <memory>
#include <vector>

#include "core/GuiIdleListener.h"
#include "core/IdleListenerList.h"
#include "core/NonGuiIdleBroadcaster.h"
#include "core/Singleton.h"
#include "engine/HostGUITimerInterface.h"

namespace quorel {

// The pacing record: period, last time, accumulated time, last delta, current time (seconds).
using TimerRectifier = ElapsedTime;

class HostGUITimer : public Singleton<HostGUITimer>, public HostGUITimerInterface {
public:
    static constexpr double guiRate = 15.0;
    static constexpr double nonGuiPeriod = 0.1;
    static constexpr double tickInterval = 0.02;

    HostGUITimer() = default;  // empty: no generators and no pacing until start()
    ~HostGUITimer() override;

    // Start-up: the GUI generator (15 per second), the non-GUI generator and its 0.1 s pacing.
    // Also makes this timer the engine's HostGUITimerProvider. A second call does nothing.
    void start();
    bool isStarted() const { return gui != nullptr; }

    // One beat of the timer at the clock now, or at a given time (seconds of monotonicSeconds()).
    // Main thread only; a beat reached from inside a listener's call does nothing.
    void tick();
    void tickAt(double nowSeconds);

    // The host's idle call (editor idle or the plug-in's own idle path), main thread only: beats
    // when at least 20 ms have passed since the previous beat. Does nothing before start-up.
    static void hostIdle();
    void idleAt(double nowSeconds);

    // Null before start(): an addition made then is dropped.
    IdleListenerList* getGuiIdleListeners() override { return gui.get(); }
    NonGuiIdleBroadcaster* getNonGuiIdleBroadcaster() override { return nonGui.get(); }

    // GUI listeners: appended (duplicates kept), removed one occurrence at a time. Main thread.
    void addGuiIdleListener(GuiIdleListener* listener);
    bool removeGuiIdleListener(GuiIdleListener* listener);
    // Non-GUI listeners, under the lock "NGIG"; any thread but not from inside a notification.
    void addNonGuiIdleListener(NonGuiIdleListener* listener);
    bool removeNonGuiIdleListener(NonGuiIdleListener* listener);

    // Called before the list on every GUI notification (the application); null clears it.
    void setPrimaryGuiListener(GuiIdleListener* listener);
    GuiIdleListener* getPrimaryGuiListener() const { return gui ? gui->firstListener : nullptr; }

private:
    std::unique_ptr<IdleListenerList> gui;
    std::unique_ptr<NonGuiIdleBroadcaster> nonGui;
    std::unique_ptr<TimerRectifier> nonGuiPacing;
    double lastBeat = 0.0;
    bool ticking = false;
};

}  // namespace quorel
