/*
 * Resolves a plug-in path to a shared object, loads it and runs its entry function if it exports
 * one, leaving a Bundle whose handle serves later symbol lookups.
 */
#include "platform/vst3/VST3Bundle.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/vst3/VST3Interfaces.h"

namespace quorel::vst3 {

std::string Bundle::codePath(const std::string& bundlePath) {
    struct stat info {};
    if (stat(bundlePath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return bundlePath;
    // Trailing slashes go first, otherwise the name after the last slash would be empty:
    // "/p/Gain.vst3/" ends as "/p/Gain.vst3/Contents/x86_64-linux/Gain.so".
    std::string folder = bundlePath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string name = folder.substr(folder.rfind('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
    return folder + "/Contents/x86_64-linux/" + name + ".so";
}

Bundle* Bundle::open(const std::string& path, bool& entryRefused, std::string& reason) {
    const std::string code = codePath(path);
    struct stat info {};
    if (stat(code.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "no code at " + code;
        return nullptr;
    }
    void* handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message when called, so the answer is kept and tested instead of
        // calling twice.
        const char* error = dlerror();
        reason = error != nullptr ? error : "cannot load " + code;
        return nullptr;
    }
    if (auto entry = reinterpret_cast<VST3ModuleEntryProc>(dlsym(handle, "ModuleEntry")))
        if (!entry(handle)) entryRefused = true;
    return new Bundle(path, handle);
}

void* Bundle::symbol(const char* name) const { return dlsym(handle, name); }

}  // namespace quorel::vst3
