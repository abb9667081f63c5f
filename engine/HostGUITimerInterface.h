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

}  // namespace quorel
