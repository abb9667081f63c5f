/*
 * Keeps the timer provider in one process-wide atomic pointer and the two scope markers as
 * per-thread counts.
 */
#include "engine/HostGUITimerInterface.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<HostGUITimerProvider> g_provider{nullptr};
// Counts rather than flags, so markers nest: with two alive the inner one's end leaves 1, still
// active.
thread_local int t_standIns = 0;
thread_local int t_notEdits = 0;
}  // namespace

MainThreadStandIn::MainThreadStandIn() { ++t_standIns; }
MainThreadStandIn::~MainThreadStandIn() { --t_standIns; }
bool MainThreadStandIn::active() { return t_standIns > 0; }

NotAnEdit::NotAnEdit() { ++t_notEdits; }
NotAnEdit::~NotAnEdit() { --t_notEdits; }
bool NotAnEdit::active() { return t_notEdits > 0; }

void setHostGUITimerProvider(HostGUITimerProvider provider) { g_provider.store(provider, std::memory_order_release); }

HostGUITimerInterface* ensureHostGUITimer() {
    HostGUITimerProvider provider = g_provider.load(std::memory_order_acquire);
    return provider ? provider() : nullptr;
}

}  // namespace quorel
