#pragma once
// The process-wide cache of loaded VST3 bundles: one bundle per path, shared by the scanner and
// every VST3 module, with a use count per path. Bundles are never unloaded: the first user's
// count is never given back. Main thread only, no lock.

#include <cstdint>
#include <string>

#include "core/Singleton.h"
#include "hosting/BundleCache.h"
#include "platform/vst3/VST3Bundle.h"

namespace quorel {

class VST3DLLCache : public Singleton<VST3DLLCache> {
public:
    virtual ~VST3DLLCache() = default;

    // The loaded bundle (the entry function runs on the first load only), null when the path
    // holds no loadable bundle. entryFailed is only ever set: callers clear it first.
    vst3::Bundle* acquire(const std::string& path, bool& entryFailed);
    // Takes one use away, down to 1; a path not held is ignored.
    void release(const std::string& path, int32_t = 0) { bundles.release(path); }

    int32_t useCount(const std::string& path) const { return bundles.useCount(path); }

private:
    BundleCache<vst3::Bundle> bundles{BundleCache<vst3::Bundle>::LastUse::keep};
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<VST3DLLCache>;

}  // namespace quorel
