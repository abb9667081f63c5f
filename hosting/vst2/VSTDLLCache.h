#pragma once
// The process-wide cache of plug-in bundles: one bundle object per path text, shared by the
// scanner and every hosting module, with a use count per path. It only hands out bundle objects;
// loading code and finding entry points is the callers' business. Main thread only, no lock.

#include <cstdint>
#include <map>
#include <string>

#include "core/Singleton.h"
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
    void release(const std::string& path);

    // Uses of the path, 0 when absent.
    int32_t useCount(const std::string& path) const;
    size_t size() const { return bundleMap.size(); }

private:
    std::map<std::string, PluginBundle*> bundleMap;
    std::map<std::string, int32_t> countMap;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<VSTDLLCache>;

}  // namespace quorel
