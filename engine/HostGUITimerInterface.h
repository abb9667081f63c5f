#pragma once
// What the engine instance needs of the plug-in shell's host GUI timer: its GUI idle listener
// list and its non-GUI broadcaster, either of which may be absent. The shell installs a
// provider that creates the timer on first use.

namespace quorel {

class IdleListenerList;
class NonGuiIdleBroadcaster;

class HostGUITimerInterface {
public:
    virtual ~HostGUITimerInterface() = default;
    // Main thread; null when the timer has no such list.
    virtual IdleListenerList* getGuiIdleListeners() = 0;
    virtual NonGuiIdleBroadcaster* getNonGuiIdleBroadcaster() = 0;
};

using HostGUITimerProvider = HostGUITimerInterface* (*)();

// Installs (or, with null, removes) the provider.
void setHostGUITimerProvider(HostGUITimerProvider provider);
// The timer, made on first use; null while no provider is installed.
HostGUITimerInterface* ensureHostGUITimer();

// Marks the calling thread, while the object lives, as standing in for the host's main thread.
// The heartbeat's stand-in does so only while it holds the host call gate, so no host call into
// the plug-in runs meanwhile and the idle side's main-thread work may run where it is.
class MainThreadStandIn {
public:
    MainThreadStandIn();
    ~MainThreadStandIn();
    MainThreadStandIn(const MainThreadStandIn&) = delete;
    MainThreadStandIn& operator=(const MainThreadStandIn&) = delete;
    static bool active();
};

// While one lives, the modified marks raised on the calling thread are not edits that the host
// hears of: what the host set (a state, its parameter values, its settings) and what the idle
// side moves on its beat (modulators, what MIDI and playback announce). Never made on the host's
// audio thread, whose marks are playback anyway (DorvelInstance::noteEdit looks at the thread
// before it reads this).
class NotAnEdit {
public:
    NotAnEdit();
    ~NotAnEdit();
    NotAnEdit(const NotAnEdit&) = delete;
    NotAnEdit& operator=(const NotAnEdit&) = delete;
    static bool active();
};

}  // namespace quorel
