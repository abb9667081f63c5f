#include "platform/vst2/PluginBundle.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

namespace {

std::mutex& bundlesLock() {
    static std::mutex lock;
    return lock;
}

// Never freed: a plug-in's code may still be running (threads, atexit handlers) after its last
// user let go, so neither the object nor the loaded code goes before the process ends.
std::map<std::string, PluginBundle*>& bundles() {
    static auto* map = new std::map<std::string, PluginBundle*>();
    return *map;
}

}  // namespace

PluginBundle* PluginBundle::create(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    std::lock_guard<std::mutex> guard(bundlesLock());
    auto found = bundles().find(path);
    if (found != bundles().end()) return found->second;
    auto* made = new PluginBundle(path);
    bundles().emplace(path, made);
    return made;
}

bool PluginBundle::loadExecutable() {
    if (handle != nullptr) return true;
    dlerror();
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        loadError = text ? text : "dlopen failed";
        return false;
    }
    loadError.clear();
    return true;
}

void PluginBundle::unloadExecutable() {
    if (handle == nullptr) return;
    dlclose(handle);
    handle = nullptr;
}

void* PluginBundle::functionPointer(const char* name) const {
    if (handle == nullptr || name == nullptr) return nullptr;
    return dlsym(handle, name);
}
