/*
 * Holds the server provider in an atomic pointer, released on install and acquired on use, so a
 * lookup takes no lock here.
 */
#include "core/OSCServerInterface.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<OSCServerProvider> g_provider{nullptr};
}  // namespace

void setOSCServerProvider(OSCServerProvider provider) { g_provider.store(provider, std::memory_order_release); }

OSCServerInterface* ensureOSCServer() {
    OSCServerProvider provider = g_provider.load(std::memory_order_acquire);
    return provider ? provider() : nullptr;
}

}  // namespace quorel
