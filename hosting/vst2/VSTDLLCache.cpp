#include "hosting/vst2/VSTDLLCache.h"

namespace quorel {

VSTDLLCache::~VSTDLLCache() { bundles.clear(); }

PluginBundle* VSTDLLCache::acquire(const std::string& path) {
    return bundles.acquire(path, [&] { return PluginBundle::create(path); });
}

}  // namespace quorel

template class quorel::Singleton<quorel::VSTDLLCache>;
