/*
 * Reaches the ReWire mixer through one atomic function pointer, which is loaded once per call and
 * then tested and called from the local copy.
 */
#include "engine/ReWireMixerInterface.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<ReWireMixerProvider> g_provider{nullptr};
}

void setReWireMixerProvider(ReWireMixerProvider provider) { g_provider.store(provider, std::memory_order_release); }

ReWireMixerInterface* ensureReWireMixer() {
    ReWireMixerProvider provider = g_provider.load(std::memory_order_acquire);
    return provider ? provider() : nullptr;
}

}  // namespace quorel
