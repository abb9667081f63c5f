#pragma once
// The one heartbeat of everything that is not audio. Every 20 ms on the host's main thread it
// paces two notifications: GUI idle listeners (15 per second, with the elapsed milliseconds) and
// non-GUI idle listeners (10 per second); beat listeners hear every beat. The host owns the event loop, and most hosts send no
// idle calls while no editor is open, so the beat has three sources once startBeat() ran:
// - a timeout on the process's GLib main loop, where the host's main thread iterates one;
// - the host's idle calls (hostIdle()), where it sends them;
// - a stand-in thread that, while no editor is open and no beat came from the main thread for
//   a while (a headless render, a command-line host), beats the non-GUI listeners itself. It
//   takes the host call gate for each beat and skips the beat when a host call holds it. It
//   beats the non-GUI and the beat listeners, never the GUI ones.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

#include "core/GuiIdleListener.h"
#include "core/IdleListenerList.h"
#include "core/NonGuiIdleBroadcaster.h"
#include "core/Singleton.h"
#include "engine/HostGUITimerInterface.h"
#include "platform/mainloop/MainLoopTimer.h"

namespace quorel {

// The pacing record: period, last time, accumulated time, last delta, current time (seconds).
using TimerRectifier = ElapsedTime;

class HostGUITimer : public Singleton<HostGUITimer>, public HostGUITimerInterface {
public:
    static constexpr double guiRate = 15.0;
    static constexpr double nonGuiPeriod = 0.1;
    static constexpr double tickInterval = 0.02;
    // How long the main thread may stay silent before the stand-in beats in its place.
    static constexpr double standInDelay = 0.1;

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

    // The beat's sources (main thread, after start()); a second call does nothing. stopBeat()
    // ends them; the destructor does too.
    void startBeat();
    void stopBeat();
    // A host may quit with the plug-in still open: exit() then destroys the statics of what the
    // start-up made while the stand-in goes on beating through them. Called once start-up has
    // made them, this has the beat stopped at exit before their destructors run (an exit handler
    // runs before every one registered earlier; what is made later goes before it, so what a
    // beat reaches that is made later is never destroyed, as the host call gate is not). Once
    // per process; later calls do nothing. The stop waits a second at most for a beat under way
    // and never for the thread that calls exit itself.
    static void stopBeatAtExit();
    bool isBeating() const { return standInThread.joinable(); }
    bool beatsOnMainLoop() const { return mainLoop.isRunning(); }

    // One beat of the stand-in at the clock now: the non-GUI listeners only, on their own pacing.
    // The caller holds the host call gate.
    void standInBeatAt(double nowSeconds);

    // Held by every host call that may change the plug-in's state, and by each beat that does not
    // come through such a call; recursive, since a host call may pump the main loop.
    static std::recursive_mutex& hostCallGate();

    // The GUI owns the beat while an editor is open: the stand-in stays away meanwhile.
    static void editorOpened();
    static void editorClosed();

    // Null before start(): an addition made then is dropped.
    IdleListenerList* getGuiIdleListeners() override { return gui.get(); }
    NonGuiIdleBroadcaster* getNonGuiIdleBroadcaster() override { return nonGui.get(); }

    // GUI listeners: appended (duplicates kept), removed one occurrence at a time. Main thread.
    void addGuiIdleListener(GuiIdleListener* listener);
    bool removeGuiIdleListener(GuiIdleListener* listener);
    // Non-GUI listeners, under the lock "NGIG"; any thread but not from inside a notification.
    void addNonGuiIdleListener(NonGuiIdleListener* listener);
    bool removeNonGuiIdleListener(NonGuiIdleListener* listener);

    // Beat listeners: called on every beat, from the main thread or from the stand-in (as
    // the main thread's stand-in, the gate held). Any thread but not from inside a beat.
    void addBeatListener(NonGuiIdleListener* listener);
    bool removeBeatListener(NonGuiIdleListener* listener);

    // Called before the list on every GUI notification (the application); null clears it.
    void setPrimaryGuiListener(GuiIdleListener* listener);
    GuiIdleListener* getPrimaryGuiListener() const { return gui ? gui->firstListener : nullptr; }

private:
    std::unique_ptr<IdleListenerList> gui;
    std::unique_ptr<NonGuiIdleBroadcaster> nonGui;
    std::unique_ptr<TimerRectifier> nonGuiPacing;
    std::unique_ptr<NonGuiIdleBroadcaster> everyBeat;
    void runStandIn();
    // The non-GUI listeners on their own pacing, then the beat listeners; the caller set `ticking`.
    void beatNonGui(double nowSeconds);
    static void beatFromMainLoop();

    double lastBeat = 0.0;
    bool ticking = false;
    // Written by the main thread's beats, read by the stand-in.
    std::atomic<double> lastMainBeat{0.0};
    mainloop::MainLoopTimer mainLoop;
    std::thread standInThread;
    std::mutex standInLock;
    std::condition_variable standInWake;
    bool standInStopping = false;
    // Set by the stand-in as it leaves, so that the exit's stop can wait for it a bounded time.
    std::atomic<bool> standInLeft{false};
    void askStandInToStop();
    void stopBeatForExit();
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<HostGUITimer>;

}  // namespace quorel
