/*
 * Opens VST3 bundles through a shared cache keyed by path and obtains plug-in factories from them.
 * acquireLoaded builds on acquire and turns a failed entry function into null. openFactory expects
 * a hold on the same path, because it gives that hold back when no factory results.
 */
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

vst3::Bundle* VST3DLLCache::acquireLoaded(const std::string& path) {
    bool entryFailed = false;
    vst3::Bundle* bundle = acquire(path, entryFailed);
    if (bundle == nullptr) {
        logError() << "loading failed for " << path;
        return nullptr;
    }
    if (entryFailed) {
        logError() << "loading error for " << path;
        release(path);
        return nullptr;
    }
    return bundle;
}

Steinberg::IPluginFactory* VST3DLLCache::openFactory(const std::string& path, vst3::Bundle& bundle) {
    auto getFactory = reinterpret_cast<VST3GetFactoryProc>(bundle.symbol("GetPluginFactory"));
    Steinberg::IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (getFactory == nullptr) logError() << "no plugin factory!";
    // Covers both a missing export and a null factory; the caller must not release the path again.
    if (factory == nullptr) release(path);
    return factory;
}

}  // namespace quorel

template class quorel::Singleton<quorel::VST3DLLCache>;
