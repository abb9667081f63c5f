#pragma once
// The driver an engine instance has while no plug-in device is bound to it. It schedules
// nothing: it records that it runs and for which instance, and gives each start and stop
// 250 ms to settle (the hand-over between drivers). Not for the audio thread.

#include <atomic>
#include <cstdint>

#include "core/Contextual.h"

namespace quorel {

class Timer : public virtual Contextual {
public:
    // The virtual operations below keep the order of the timer's virtual table.
    ~Timer() override = default;
    virtual bool startTimer(DorvelContext* instance) = 0;
    virtual bool stopTimer() = 0;
    virtual bool isRunning() = 0;
    // Destroys the timer.
    virtual void release() = 0;
};

class PluginTimer : public Timer {
public:
    static constexpr uint32_t settleMilliseconds = 250;

    PluginTimer();
    ~PluginTimer() override = default;
    PluginTimer(const PluginTimer&) = delete;
    PluginTimer& operator=(const PluginTimer&) = delete;

    // Remembers the instance, runs, then waits for the settle time; always true.
    bool startTimer(DorvelContext* instance) override;
    // False at once when not running; otherwise stops, waits for the settle time, true.
    bool stopTimer() override;
    bool isRunning() override { return running.load(std::memory_order_acquire); }
    void release() override { delete this; }

    // How the settle time is waited for, process-wide; null restores the real wait. Tests
    // install their own to see the waits without spending them.
    using SettleWait = void (*)(uint32_t milliseconds);
    static void setSettleWait(SettleWait wait);

private:
    static void settle();

    std::atomic<bool> running{false};
};

}  // namespace quorel
