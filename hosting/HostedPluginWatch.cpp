/*
 * Stamps process calls with distinct start times on the audio thread and compares them with the
 * clock on the idle side, so that a call running too long is logged.
 */
#include "hosting/HostedPluginWatch.h"

#include <utility>

#include "base/PluginLog.h"
#include "core/NamedObject.h"

namespace quorel {

HostedPluginWatch::HostedPluginWatch(const NamedObject& owner, std::string pluginPath)
    : module(owner), path(std::move(pluginPath)) {}

uint64_t HostedPluginWatch::nextStart() noexcept {
    // Against a limit of seconds the clock's last tick is close enough, and the audio thread
    // reads it every block.
    const uint64_t now = coarseHostTimeNanos();
    // Two calls within a tick of 1000 get the starts 1000 and 1001.
    lastStart = now > lastStart ? now : lastStart + 1;
    return lastStart;
}

void HostedPluginWatch::entering(const char* call) const {
    logInfo() << "Entering plug-in \"" << module.getName() << "\" (" << path << "): " << call;
}

void HostedPluginWatch::checkProcess() { checkProcessAt(hostTimeNanos()); }

void HostedPluginWatch::checkProcessAt(uint64_t nowNanos) {
    const uint64_t start = processStart.load(std::memory_order_acquire);
    // A start can lie ahead of nowNanos; the unsigned difference would then wrap to a huge time
    // and report a call that has just begun.
    if (start == 0 || nowNanos < start) return;
    const auto limit = static_cast<uint64_t>(stuckProcessSeconds * 1e9);
    if (nowNanos - start < limit) return;
    // The exchange records this start and tells whether it was already there, in which case the
    // line has been written.
    if (reportedStart.exchange(start, std::memory_order_acq_rel) == start) return;
    logError() << "Plug-in \"" << module.getName() << "\" has not returned from process for "
               << static_cast<int64_t>(stuckProcessSeconds) << " s";
}

}  // namespace quorel
