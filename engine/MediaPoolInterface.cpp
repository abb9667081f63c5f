/*
 * Holds one atomic provider pointer; each request loads it once and calls that copy, so a removal
 * in between cannot make it null.
 */
#include "engine/MediaPoolInterface.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<MediaPoolProvider> g_provider{nullptr};
}

void setMediaPoolProvider(MediaPoolProvider provider) { g_provider.store(provider, std::memory_order_release); }

MediaPoolInterface* ensureMediaPool() {
    MediaPoolProvider provider = g_provider.load(std::memory_order_acquire);
    return provider ? provider() : nullptr;
}

}  // namespace quorel
