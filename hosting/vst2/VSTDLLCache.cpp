/*
 * Passes acquire on to BundleCache with PluginBundle::create as the maker, and instantiates the
 * singleton.
 */
#include "hosting/vst2/VSTDLLCache.h"

namespace quorel {

PluginBundle* VSTDLLCache::acquire(const std::string& path) {
    return BundleCache::acquire(path, [&] { return PluginBundle::create(path); });
}

}  // namespace quorel

template class quorel::Singleton<quorel::VSTDLLCache>;
