#include "plugin/PluginEntry.h"

#include <exception>
#include <new>
#include <string>

#include "base/PluginLog.h"
#include "plugin/BridgeStandIn.h"
#include "plugin/DorvelVSTPlugin.h"

namespace {

// The loader decides where this library's thread-local storage lives at the first touch of it by
// any thread, and decides under the lock that a library's relocation holds all along (the
// editor's toolkit, a GL driver: tens of milliseconds). Touched on the thread that makes the
// effect, it is decided before any host thread calls in: a host audio thread's first touch then
// takes only a block of its own. This is the build's own storage; a library loaded with it or
// later decides at its own first touch.
thread_local volatile int t_storageTouched = 0;

}  // namespace

AEffect* createDorvelEffect(audioMasterCallback audioMaster, const BuildIdentity& identity) {
    t_storageTouched = 1;
    if (audioMaster == nullptr) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    // Where the host's process shuts the editor's toolkit out, the plug-in runs in a process of
    // its own behind a stand-in; if that cannot start, it runs here as it always could.
    std::string reason, note, failure;
    if (quorel::bridge::bridgeThisProcess(reason, note)) {
        if (AEffect* bridged = quorel::bridge::createBridgedEffect(audioMaster, identity, reason, note, failure))
            return bridged;
        note.clear();  // said already
    }
    try {
        auto* plugin = new (std::nothrow) DorvelVSTPlugin(audioMaster, identity);
        if (!note.empty()) quorel::logError() << note;
        if (!failure.empty()) quorel::logError() << failure;
        return plugin ? plugin->getAeffect() : nullptr;
    } catch (const std::exception& error) {
        quorel::logError() << "Plug-in object could not be made: " << error.what();
    } catch (...) {
        quorel::logError() << "Plug-in object could not be made";
    }
    return nullptr;
}
