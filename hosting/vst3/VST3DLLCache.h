#pragma once
// The process-wide share of loaded VST3 bundles, used by the scanner and every VST3 module.
// Bundles are never unloaded: the first user's count is never given back. Main thread only, no lock.

#include <cstdint>
#include <string>

#include "core/Singleton.h"
#include "hosting/BundleCache.h"
#include "platform/vst3/VST3Bundle.h"

namespace quorel {

class VST3DLLCache : public Singleton<VST3DLLCache>, public BundleCache<vst3::Bundle> {
public:
    VST3DLLCache() : BundleCache(LastUse::keep) {}
    virtual ~VST3DLLCache() = default;

    // The loaded bundle (the entry function runs on the first load only), null when the path
    // holds no loadable bundle. entryFailed is only ever set: callers clear it first.
    vst3::Bundle* acquire(const std::string& path, bool& entryFailed);
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<VST3DLLCache>;

}  // namespace quorel
