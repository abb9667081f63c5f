#include "media/MediaServices.h"

#include "base/ServiceHooks.h"
#include "media/MediaPool.h"

namespace quorel {

void installMediaServices() {
    installMediaPoolProvider();
    ServiceHooks& hooks = serviceHooks();
    // A place already taken (a test's own service) is left alone.
    if (hooks.createMediaPool == nullptr)
        hooks.createMediaPool = [] {
            if (MediaPool* pool = MediaPool::instance()) pool->buildFileFilters();
        };
    if (hooks.closeMediaPool == nullptr) hooks.closeMediaPool = [] { MediaPool::destroy(); };
}

}  // namespace quorel
