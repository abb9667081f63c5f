/*
 * Implements a timer that only keeps a running flag and its instance. Start and stop change the
 * flag first and then block the calling thread for the settle time, so isRunning already gives the
 * new answer during the wait.
 */
#include "engine/PluginTimer.h"

#include <chrono>
#include <thread>

#include "base/PluginLog.h"

namespace quorel {

namespace {
std::atomic<PluginTimer::SettleWait> g_settleWait{nullptr};
}  // namespace

PluginTimer::PluginTimer() { logInfo() << "PluginTimer created"; }

void PluginTimer::setSettleWait(SettleWait wait) { g_settleWait.store(wait, std::memory_order_release); }

void PluginTimer::settle() {
    if (SettleWait wait = g_settleWait.load(std::memory_order_acquire)) {
        wait(settleMilliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMilliseconds));
}

bool PluginTimer::startTimer(DorvelContext* instance) {
    // Set before the release store below, so a thread that sees running as true also sees the
    // instance.
    setContext(instance);
    logInfo() << "PluginTimer::startTimer in";
    running.store(true, std::memory_order_release);
    logInfo() << "PluginTimer::startTimer out";
    settle();
    return true;
}

bool PluginTimer::stopTimer() {
    if (!running.load(std::memory_order_acquire)) return false;
    running.store(false, std::memory_order_release);
    logInfo() << "PluginTimer stopped!";
    settle();
    return true;
}

}  // namespace quorel
