#pragma once
// Nothing but what the engine needs of an instance while benchmark modules are built and run.

#include "core/DorvelContext.h"

namespace quorel::bench {

class BenchContext : public DorvelContext {
public:
    void addGuiIdleListener(GuiIdleListener*) override {}
    void addNonGuiIdleListener(NonGuiIdleListener*) override {}
    void addFFTSyncListener(FFTSyncListener*) override {}
    void addPreClockListener(ClockListener*) override {}
    void addPostClockListener(ClockListener*) override {}
    bool removeGuiIdleListener(GuiIdleListener*) override { return false; }
    bool removeNonGuiIdleListener(NonGuiIdleListener*) override { return false; }
    bool removeFFTSyncListener(FFTSyncListener*) override { return false; }
    bool removePreClockListener(ClockListener*) override { return false; }
    bool removePostClockListener(ClockListener*) override { return false; }
    SyncSourceManager* getSyncSourceManager() override { return nullptr; }
    DSPInfo* getDSPInfo() override { return nullptr; }
    void pushEvent(int32_t, const InstanceEvent*) override {}
    void OnIdle() override {}
    void notifyNonGuiIdleListeners() override {}
};

}  // namespace quorel::bench
