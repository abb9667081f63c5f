#pragma once
// The process-wide share of the shared objects of VST2 plug-ins and module-interface bundles,
// used by their scanners and modules. It only hands out bundle objects; loading code and finding
// entry points is the callers' business. Main thread only, no lock.

#include <cstdint>
#include <string>

#include "core/Singleton.h"
#include "hosting/BundleCache.h"
#include "platform/vst2/PluginBundle.h"

namespace quorel {

class VSTDLLCache : public Singleton<VSTDLLCache> {
public:
    // Empties the maps; no bundle is unloaded.
    virtual ~VSTDLLCache();

    // The bundle of the path (compared as bytes), null when none can be made; every non-null
    // answer needs one release of the same text.
    PluginBundle* acquire(const std::string& path);
    // A path that is not held is ignored.
    void release(const std::string& path) { bundles.release(path); }

    // Uses of the path, 0 when absent.
    int32_t useCount(const std::string& path) const { return bundles.useCount(path); }
    size_t size() const { return bundles.size(); }

private:
    BundleCache<PluginBundle> bundles{BundleCache<PluginBundle>::LastUse::forget};
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<VSTDLLCache>;

}  // namespace quorel
