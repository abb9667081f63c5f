#include "hosting/vst3/VST3RunLoop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

using namespace Steinberg;
using namespace Steinberg::Linux;

namespace quorel {

tresult VST3RunLoop::queryInterface(const TUID iid, void** obj) {
    if (sameId(iid, FUnknown::iid) || sameId(iid, IRunLoop::iid)) {
        *obj = static_cast<IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult VST3RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    if (!handlerRegistered(handler, fd)) handlers.push_back({handler, fd});
    return kResultOk;
}

tresult VST3RunLoop::unregisterEventHandler(IEventHandler* handler) {
    const auto before = handlers.size();
    std::erase_if(handlers, [handler](const Handler& entry) { return entry.handler == handler; });
    return handlers.size() != before ? kResultOk : kResultFalse;
}

tresult VST3RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
    if (handler == nullptr) return kInvalidArgument;
    unregisterTimer(handler);
    // A zero interval would run at every tick anyway; the tick is the loop's resolution.
    const auto interval = static_cast<double>(std::max<TimerInterval>(1, milliseconds));
    timers.push_back({handler, interval, lastTick + interval});
    return kResultOk;
}

tresult VST3RunLoop::unregisterTimer(ITimerHandler* handler) {
    const auto before = timers.size();
    std::erase_if(timers, [handler](const Timer& entry) { return entry.handler == handler; });
    return timers.size() != before ? kResultOk : kResultFalse;
}

bool VST3RunLoop::timerRegistered(ITimerHandler* handler) const {
    return std::any_of(timers.begin(), timers.end(), [handler](const Timer& entry) { return entry.handler == handler; });
}

bool VST3RunLoop::handlerRegistered(IEventHandler* handler, int fd) const {
    return std::any_of(handlers.begin(), handlers.end(),
                       [&](const Handler& entry) { return entry.handler == handler && entry.fd == fd; });
}

void VST3RunLoop::tick() {
    using namespace std::chrono;
    tick(duration<double, std::milli>(steady_clock::now().time_since_epoch()).count());
}

void VST3RunLoop::tick(double now) {
    // Timers registered before the first tick count from it.
    if (lastTick == 0.0)
        for (Timer& timer : timers) timer.due = now + timer.interval;
    lastTick = now;

    readyHandlers.clear();
    if (!handlers.empty()) {
        std::vector<pollfd> polled;
        polled.reserve(handlers.size());
        for (const Handler& entry : handlers) polled.push_back({entry.fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), 0) > 0)
            for (size_t i = 0; i < polled.size(); ++i)
                if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readyHandlers.push_back(handlers[i]);
    }
    for (const Handler& entry : readyHandlers)
        if (handlerRegistered(entry.handler, entry.fd)) entry.handler->onFDIsSet(entry.fd);

    dueTimers.clear();
    for (Timer& timer : timers)
        if (timer.due <= now) {
            dueTimers.push_back(timer);
            timer.due = now + timer.interval;
        }
    for (const Timer& timer : dueTimers)
        if (timerRegistered(timer.handler)) timer.handler->onTimer();
}

}  // namespace quorel
