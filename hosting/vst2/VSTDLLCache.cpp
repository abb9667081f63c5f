#include "hosting/vst2/VSTDLLCache.h"

namespace quorel {

VSTDLLCache::~VSTDLLCache() {
    bundleMap.clear();
    countMap.clear();
}

PluginBundle* VSTDLLCache::acquire(const std::string& path) {
    auto found = bundleMap.find(path);
    if (found != bundleMap.end()) {
        ++countMap[path];
        return found->second;
    }
    PluginBundle* bundle = PluginBundle::create(path);
    if (bundle == nullptr) return nullptr;
    bundleMap.emplace(path, bundle);
    countMap[path] = 1;
    return bundle;
}

void VSTDLLCache::release(const std::string& path) {
    auto found = countMap.find(path);
    if (found == countMap.end()) return;
    if (found->second <= 1) {
        countMap.erase(found);
        bundleMap.erase(path);
    } else {
        --found->second;
    }
}

int32_t VSTDLLCache::useCount(const std::string& path) const {
    auto found = countMap.find(path);
    return found == countMap.end() ? 0 : found->second;
}

}  // namespace quorel

template class quorel::Singleton<quorel::VSTDLLCache>;
