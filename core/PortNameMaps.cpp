/*
 * Keeps the installed provider in one atomic pointer; every lookup calls the provider again and
 * caches nothing here.
 */
#include "core/PortNameMaps.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<PortNameMapsProvider> g_provider{nullptr};
}

void setPortNameMapsProvider(PortNameMapsProvider provider) { g_provider.store(provider, std::memory_order_release); }

PortNameMaps* ensurePortNameMaps() {
    // Loaded once, so a concurrent removal cannot null it between test and call.
    PortNameMapsProvider provider = g_provider.load(std::memory_order_acquire);
    return provider ? provider() : nullptr;
}

}  // namespace quorel
