#pragma once
// The run loop a Linux VST3 editor asks its frame for: timers and file-descriptor handlers that
// the module drives from its GUI tick, so the plug-in's editor runs on the GUI thread without a
// loop of its own. It counts no references: it lives as long as its module. GUI thread only.

#include <cstdint>
#include <vector>

#include "platform/vst3/VST3Interfaces.h"

namespace quorel {

class VST3RunLoop : public Steinberg::Linux::IRunLoop {
public:
    VST3RunLoop() = default;
    virtual ~VST3RunLoop() = default;
    VST3RunLoop(const VST3RunLoop&) = delete;
    VST3RunLoop& operator=(const VST3RunLoop&) = delete;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return 1; }
    Steinberg::uint32 release() override { return 1; }
    Steinberg::tresult registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                            Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                     Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // One GUI tick at the given time (milliseconds on a steady clock): handlers whose descriptor
    // is readable, then timers that are due. A handler may unregister itself or others meanwhile.
    void tick(double nowMilliseconds);
    // The same at the steady clock's time now.
    void tick();

    size_t timerCount() const { return timers.size(); }
    size_t handlerCount() const { return handlers.size(); }

private:
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        double interval;
        double due;
    };
    struct Handler {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    bool timerRegistered(Steinberg::Linux::ITimerHandler* handler) const;
    bool handlerRegistered(Steinberg::Linux::IEventHandler* handler, int fd) const;

    std::vector<Timer> timers;
    std::vector<Handler> handlers;
    double lastTick = 0.0;
    std::vector<Timer> dueTimers;        // reused by every tick
    std::vector<Handler> readyHandlers;  // reused by every tick
};

}  // namespace quorel
