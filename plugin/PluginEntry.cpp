#include "plugin/PluginEntry.h"

#include <exception>
#include <new>

#include "base/PluginLog.h"
#include "plugin/DorvelVSTPlugin.h"

AEffect* createDorvelEffect(audioMasterCallback audioMaster, const BuildIdentity& identity) {
    if (audioMaster == nullptr) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    try {
        auto* plugin = new (std::nothrow) DorvelVSTPlugin(audioMaster, identity);
        return plugin ? plugin->getAeffect() : nullptr;
    } catch (const std::exception& error) {
        quorel::logError() << "Plug-in object could not be made: " << error.what();
    } catch (...) {
        quorel::logError() << "Plug-in object could not be made";
    }
    return nullptr;
}
