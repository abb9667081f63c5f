#pragma once
// The engine instance as modules see it: the operations a module may call on the instance
// it runs in. The running instance implements them; tests implement small fakes.

#include <cstdint>
#include <functional>

namespace quorel {

class ClockListener;
class MutexOLD;
class DSPInfo;
class FFTSyncListener;
class GuiIdleListener;
class NonGuiIdleListener;
class SyncSourceManager;
struct InstanceEvent;

class DorvelContext {
public:
    virtual ~DorvelContext() = default;

    // The virtual operations below keep the order of the context's virtual table.
    virtual void addGuiIdleListener(GuiIdleListener* listener) = 0;
    virtual void addNonGuiIdleListener(NonGuiIdleListener* listener) = 0;
    virtual void addFFTSyncListener(FFTSyncListener* listener) = 0;
    virtual void addPreClockListener(ClockListener* listener) = 0;
    virtual void addPostClockListener(ClockListener* listener) = 0;
    virtual bool removeGuiIdleListener(GuiIdleListener* listener) = 0;
    virtual bool removeNonGuiIdleListener(NonGuiIdleListener* listener) = 0;
    virtual bool removeFFTSyncListener(FFTSyncListener* listener) = 0;
    virtual bool removePreClockListener(ClockListener* listener) = 0;
    virtual bool removePostClockListener(ClockListener* listener) = 0;
    virtual SyncSourceManager* getSyncSourceManager() = 0;
    virtual DSPInfo* getDSPInfo() = 0;
    // Any thread. The flag kinds (redraw request, modified mark) take no record.
    virtual void pushEvent(int32_t kind, const InstanceEvent* record) = 0;
    virtual void OnIdle() = 0;
    virtual void notifyNonGuiIdleListeners() = 0;
    // The lock editing holds while it changes the graph; null when the context has none.
    virtual MutexOLD* getGraphLock() { return nullptr; }
    // Whether the instance's editor is open (long operations then show their progress).
    virtual bool showsEditor() const { return false; }
    // The heartbeat's beats (every 20 ms in a plug-in), on the instance's thread like the non-GUI
    // idle; a context without a heartbeat has no beat, and its listeners wait for the idle.
    virtual void addBeatListener(NonGuiIdleListener*) {}
    virtual bool removeBeatListener(NonGuiIdleListener*) { return false; }
    // Any thread: work for the instance's own thread (a text that came over OSC), run there at
    // its next beat or non-GUI idle, in the order handed over; an instance that goes first drops
    // it. The caller never waits for the instance's thread: the list is locked only to append to
    // it or take it. False when the context has no such turn: the work is not kept.
    virtual bool handOver(std::function<void()>) { return false; }
    // Whether the document is reading a layout into the instance just now.
    virtual bool opensLayout() const { return false; }
};

}  // namespace quorel
