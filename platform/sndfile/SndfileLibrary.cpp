#include "platform/sndfile/SndfileLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace quorel {

namespace {

std::mutex g_mutex;
std::string g_libraryName;
void* g_handle = nullptr;
SndfileEntryPoints g_entryPoints;

template <typename F>
bool bind(void* handle, const char* name, F& target, std::string& why) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
        why = std::string("missing entry point ") + name;
        return false;
    }
    target = reinterpret_cast<F>(symbol);
    return true;
}

}  // namespace

bool SndfileLibrary::load(std::string& why) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_handle != nullptr) return true;
    const std::string name = g_libraryName.empty() ? std::string(defaultName) : g_libraryName;
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = error ? error : ("cannot load " + name);
        return false;
    }
    SndfileEntryPoints points;
    bool bound = bind(handle, "sf_open", points.open, why) && bind(handle, "sf_close", points.close, why) &&
                 bind(handle, "sf_seek", points.seek, why) && bind(handle, "sf_readf_float", points.readfFloat, why) &&
                 bind(handle, "sf_readf_double", points.readfDouble, why) &&
                 bind(handle, "sf_writef_float", points.writefFloat, why) &&
                 bind(handle, "sf_command", points.command, why) && bind(handle, "sf_strerror", points.strerror, why) &&
                 bind(handle, "sf_format_check", points.formatCheck, why) &&
                 bind(handle, "sf_version_string", points.versionString, why);
    if (!bound) {
        ::dlclose(handle);
        return false;
    }
    g_handle = handle;
    g_entryPoints = points;
    return true;
}

bool SndfileLibrary::isLoaded() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_handle != nullptr;
}

const SndfileEntryPoints& SndfileLibrary::entryPoints() { return g_entryPoints; }

void SndfileLibrary::unload() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_entryPoints = SndfileEntryPoints();
    if (g_handle != nullptr) ::dlclose(g_handle);
    g_handle = nullptr;
}

void SndfileLibrary::setLibraryNameForTesting(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_libraryName = name;
}

}  // namespace quorel
