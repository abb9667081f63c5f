// The scan of module-interface bundles and the creation of their modules.

#include "hosting/module/PluginFactory.h"

#include <sys/stat.h>

#include <cstring>
#include <set>

#include "base/PluginLog.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "engine/FileSystem.h"
#include "hosting/module/DorvelPlug.h"
#include "hosting/module/DorvelSdk.h"
#include "platform/bundle/PluginResources.h"
#include "platform/vst2/PluginBundle.h"
#include "registry/FactoryHooks.h"

namespace quorel {

namespace {

constexpr const char* bundleExtension = ".so";

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool endsWith(const std::string& text, const char* tail) {
    const size_t length = std::strlen(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// The program folder of the preferences: "Application.baseDir", else the resource folder beside
// the plug-in's shared object (never the file-system root when both are empty).
std::string programFolder() {
    std::string baseDir;
    readConfigString(pref::applicationBaseDir.name, &baseDir);
    return baseDir.empty() ? pluginResourcesFolder() : baseDir;
}

std::string infoField(const char* record, size_t offset) {
    const char* field = record + offset;
    return std::string(field, strnlen(field, DORVEL_SDK_INFO_FIELD));
}

}  // namespace

PluginFactory::PluginFactory() : PluginFactory(programFolder()) {}

PluginFactory::PluginFactory(const std::string& programFolder)
    : folder(programFolder.empty() ? std::string() : programFolder + "/plugins") {
    loadPlugins();
}

PluginFactory::~PluginFactory() { clear(); }

Dorvel* PluginFactory::create(const PaletteEntry& entry) {
    return new DorvelPlug(entry.info.typeId, entry.info.displayName, entry.path);
}

void PluginFactory::rescan() {
    clearPalette();
    loadPlugins();
}

bool PluginFactory::internalUpdate() {
    rescan();
    return true;
}

// Every bundle is loaded (its initialisers run) to be asked for its types: that is how the
// module interface declares them. The code is unloaded again; modules load it through the
// bundle cache.
void PluginFactory::loadPlugins() {
    if (!isDirectory(folder)) return;
    std::set<std::string> paths;
    findFilesInDirectory(folder, std::string("*") + bundleExtension, paths, false);
    for (const std::string& path : paths) {
        if (!endsWith(path, bundleExtension)) continue;
        logInfo() << "attempting to load: " << path;
        PluginBundle* bundle = PluginBundle::create(path);
        // Code that modules run stays loaded: the bundle object is shared with them.
        const bool loadedBefore = bundle != nullptr && bundle->isLoaded();
        if (bundle == nullptr || !bundle->loadExecutable()) {
            logError() << path << " is not a Dorvel plugin1! ";
            continue;
        }
        auto count = reinterpret_cast<DorvelSdkGetNumDorvels>(bundle->functionPointer("getNumDorvels"));
        auto fill = reinterpret_cast<DorvelSdkFillDorvelInfo>(bundle->functionPointer("fillDorvelInfo"));
        if (count == nullptr || fill == nullptr) {
            logError() << path << " is not a Dorvel plugin2! ";
        } else {
            logInfo() << "before queriying numDorvels";
            const uint32_t number = count();
            logInfo() << number << " dorvels";
            char record[DORVEL_SDK_INFO_SIZE];
            for (uint32_t i = 0; i < number; ++i) {
                std::memset(record, 0, sizeof(record));
                logInfo() << "before filling info: " << i;
                if (fill(i, record) != 0) {
                    logError() << "fillDorvelInfo failed";
                    continue;
                }
                logInfo() << "back from filling info: " << i;
                ModuleInfo info(infoField(record, 0), infoField(record, DORVEL_SDK_INFO_FIELD),
                                infoField(record, 2 * DORVEL_SDK_INFO_FIELD), "", false);
                addSorted(info, path).path = path;
            }
        }
        if (!loadedBefore) bundle->unloadExecutable();
    }
}

void installModulePluginHooks() {
    factoryHooks().makePluginFactory = []() -> DorvelFactory* { return new PluginFactory(); };
}

}  // namespace quorel
