/*
 * Wires the disk streamer and the media pool into the start-up and exit hooks, filling only those
 * hooks that are still null.
 */
#include "media/MediaServices.h"

#include "base/ServiceHooks.h"
#include "media/MediaPool.h"
#include "media/Streamer.h"

namespace quorel {

void installMediaServices() {
    installMediaPoolProvider();
    ServiceHooks& hooks = serviceHooks();
    // A place already taken (a test's own service) is left alone.
    if (hooks.createStreamer == nullptr) hooks.createStreamer = startStreamer;
    if (hooks.stopStreamerThread == nullptr) hooks.stopStreamerThread = stopStreamer;
    if (hooks.clearStreamerSlot == nullptr) hooks.clearStreamerSlot = clearStreamer;
    if (hooks.createMediaPool == nullptr)
        hooks.createMediaPool = [] {
            // The file filters are built as part of creating the pool; a null instance skips them
            // and the hook returns normally.
            if (MediaPool* pool = MediaPool::instance()) pool->buildFileFilters();
        };
    if (hooks.closeMediaPool == nullptr) hooks.closeMediaPool = [] { MediaPool::destroy(); };
}

}  // namespace quorel
