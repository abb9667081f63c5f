/*
 * Finds a ReWire library on disk, loads it and fills a table with its functions by symbol name.
 * The path from the search goes to the open call, whose handle then serves the version read and
 * the binding. Bound entries point into the loaded object, so none may be called once it is
 * released.
 */
#include "platform/rewire/ReWireLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <vector>

namespace quorel {

namespace {

std::string g_testFolder;

// The local domain's application-support folder; the network domain has none here.
std::vector<std::string> reWireFolders() {
    if (!g_testFolder.empty()) return {g_testFolder};
    return {"/usr/local/share/Propellerhead Software/ReWire"};
}

// F is deduced from the table field, so each symbol takes that field's own type. A missing symbol
// sets the entry to null.
template <class F>
bool bind(void* bundle, const char* name, F& entry) {
    entry = reinterpret_cast<F>(::dlsym(bundle, name));
    return entry != nullptr;
}

}  // namespace

void setReWireFolderForTests(const std::string& folder) { g_testFolder = folder; }

std::string findReWireFolder(const std::string& libraryName) {
    if (libraryName.empty() || libraryName.find('/') != std::string::npos) return {};
    for (const std::string& folder : reWireFolders()) {
        const std::string path = folder + "/" + libraryName;
        struct stat info;
        // stat follows links, so a link to a regular file counts, while a directory of that name
        // does not.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
    }
    return {};
}

void* openReWireBundle(const std::string& path) {
    // Always a full path: never a search by bare name, nor in the working folder.
    if (path.empty() || path[0] != '/') return nullptr;
    // RTLD_NOW makes a library with unresolved functions fail here, not at its first call.
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void releaseReWireBundle(void* bundle) {
    if (bundle != nullptr) ::dlclose(bundle);
}

uint32_t reWireBundleVersion(void* bundle) {
    // The symbol is a variable, so dlsym yields its address and the version is read through it.
    const auto* version = static_cast<const uint32_t*>(::dlsym(bundle, "ReWireBundleVersion"));
    return version != nullptr ? *version : 0;
}

bool bindReWireEntryPoints(void* bundle, ReWireEntryPoints& e) {
    // &= does not short-circuit: after one missing symbol the later ones are still bound, and the
    // result stays false.
    bool all = true;
    all &= bind(bundle, "RWM2OpenImp", e.open);
    all &= bind(bundle, "RWM2IsCloseOKImp", e.isCloseOK);
    all &= bind(bundle, "RWM2CloseImp", e.close);
    all &= bind(bundle, "RWM2GetDeviceCountImp", e.getDeviceCount);
    all &= bind(bundle, "RWM2GetDeviceInfoImp", e.getDeviceInfo);
    all &= bind(bundle, "RWM2GetDeviceInfoByHandleImp", e.getDeviceInfoByHandle);
    all &= bind(bundle, "RWM2OpenDeviceImp", e.openDevice);
    all &= bind(bundle, "RWM2IsCloseDeviceOKImp", e.isCloseDeviceOK);
    all &= bind(bundle, "RWM2CloseDeviceImp", e.closeDevice);
    all &= bind(bundle, "RWM2DriveAudioImp", e.driveAudio);
    bind(bundle, "RWM2IdleImp", e.idle);  // optional
    all &= bind(bundle, "RWM2LaunchPanelAppImp", e.launchPanelApp);
    all &= bind(bundle, "RWM2IsPanelAppLaunchedImp", e.isPanelAppLaunched);
    all &= bind(bundle, "RWM2QuitPanelAppImp", e.quitPanelApp);
    all &= bind(bundle, "RWM2GetEventInfoImp", e.getEventInfo);
    all &= bind(bundle, "RWM2GetEventBusInfoImp", e.getEventBusInfo);
    all &= bind(bundle, "RWM2GetEventChannelInfoImp", e.getEventChannelInfo);
    all &= bind(bundle, "RWM2GetControllerInfoImp", e.getControllerInfo);
    all &= bind(bundle, "RWM2GetNoteInfoImp", e.getNoteInfo);
    all &= bind(bundle, "RWM2SetAudioInfoImp", e.setAudioInfo);
    return all;
}

}  // namespace quorel
