#include "engine/HostGUITimerInterface.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<HostGUITimerProvider> g_provider{nullptr};
}

void setHostGUITimerProvider(HostGUITimerProvider provider) { g_provider.store(provider, std::memory_order_release); }

HostGUITimerInterface* ensureHostGUITimer() {
    HostGUITimerProvider provider = g_provider.load(std::memory_order_acquire);
    return provider ? provider() : nullptr;
}

}  // namespace quorel
