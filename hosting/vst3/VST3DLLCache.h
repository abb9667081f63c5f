#pragma once
// The process-wide share of loaded VST3 bundles, used by the scanner and every VST3 module.
// Bundles are never unloaded: the first user's count is never given back. Main thread only, no lock.

#include <cstdint>
#include <string>

#include "core/Singleton.h"
#include "hosting/BundleCache.h"
#include "platform/vst3/VST3Bundle.h"
#include "platform/vst3/VST3Interfaces.h"

namespace quorel {

class VST3DLLCache : public Singleton<VST3DLLCache>, public BundleCache<vst3::Bundle> {
public:
    VST3DLLCache() : BundleCache(LastUse::keep) {}
    virtual ~VST3DLLCache() = default;

    // The loaded bundle (the entry function runs on the first load only), null when the path
    // holds no loadable bundle. entryFailed is only ever set: callers clear it first.
    vst3::Bundle* acquire(const std::string& path, bool& entryFailed);
    // acquire for a caller that opens the bundle's plug-in: null (logged, the bundle given back
    // when its entry function failed) unless it loaded cleanly. The loader's exceptions pass.
    vst3::Bundle* acquireLoaded(const std::string& path);
    // The loaded bundle's plug-in factory (the plug-in's own code runs here): null (logged, the
    // bundle given back) when it exports none or makes none.
    Steinberg::IPluginFactory* openFactory(const std::string& path, vst3::Bundle& bundle);
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<VST3DLLCache>;

}  // namespace quorel
