#pragma once
// The process-wide share of the shared objects of VST2 plug-ins and module-interface bundles,
// used by their scanners and modules; a bundle is forgotten with its last use. It only hands out
// bundle objects; loading code and finding entry points is the callers' business. Main thread
// only, no lock.

#include <string>

#include "core/Singleton.h"
#include "hosting/BundleCache.h"
#include "platform/vst2/PluginBundle.h"

namespace quorel {

class VSTDLLCache : public Singleton<VSTDLLCache>, public BundleCache<PluginBundle> {
public:
    VSTDLLCache() : BundleCache(LastUse::forget) {}
    // Forgets every bundle; none is unloaded.
    virtual ~VSTDLLCache() { clear(); }

    // The bundle of the path, null when none can be made.
    PluginBundle* acquire(const std::string& path);
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<VSTDLLCache>;

}  // namespace quorel
