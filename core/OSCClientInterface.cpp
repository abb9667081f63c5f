#include "core/OSCClientInterface.h"

#include <atomic>

namespace quorel {

namespace {
// A plain atomic: parameter updates may come from a host's automation thread, which must not lock.
std::atomic<OSCClientProvider> g_provider{nullptr};
}  // namespace

void setOSCClientProvider(OSCClientProvider provider) { g_provider.store(provider, std::memory_order_release); }

OSCClientInterface* ensureOSCClient() {
    OSCClientProvider provider = g_provider.load(std::memory_order_acquire);
    return provider ? provider() : nullptr;
}

}  // namespace quorel
