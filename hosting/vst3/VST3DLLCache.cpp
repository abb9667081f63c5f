#include "hosting/vst3/VST3DLLCache.h"

#include "base/PluginLog.h"

namespace quorel {

vst3::Bundle* VST3DLLCache::acquire(const std::string& path, bool& entryFailed) {
    return BundleCache::acquire(path, [&]() -> vst3::Bundle* {
        std::string reason;
        vst3::Bundle* bundle = vst3::Bundle::open(path, entryFailed, reason);
        if (bundle == nullptr) logError() << "VST3 bundle " << path << ": " << reason;
        return bundle;
    });
}

}  // namespace quorel

template class quorel::Singleton<quorel::VST3DLLCache>;
