#include "hosting/vst3/VST3DLLCache.h"

#include "base/PluginLog.h"

namespace quorel {

vst3::Bundle* VST3DLLCache::acquire(const std::string& path, bool& entryFailed) {
    auto found = bundles.find(path);
    if (found != bundles.end()) {
        ++counts[path];
        return found->second;
    }
    std::string reason;
    vst3::Bundle* bundle = vst3::Bundle::open(path, entryFailed, reason);
    if (bundle == nullptr) {
        logError() << "VST3 bundle " << path << ": " << reason;
        return nullptr;
    }
    bundles.emplace(path, bundle);
    counts[path] = 1;
    return bundle;
}

void VST3DLLCache::release(const std::string& path, int32_t) {
    auto found = counts.find(path);
    if (found == counts.end() || found->second == 1) return;
    --found->second;
}

int32_t VST3DLLCache::useCount(const std::string& path) const {
    auto found = counts.find(path);
    return found == counts.end() ? 0 : found->second;
}

}  // namespace quorel

template class quorel::Singleton<quorel::VST3DLLCache>;
