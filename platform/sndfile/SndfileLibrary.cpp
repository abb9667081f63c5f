/*
 * Loads the sound library with dlopen and turns each name of the header's table into an address
 * with dlsym, all in one process-wide state guarded by a mutex. A load fills the untyped array in
 * table order, then copies some of its slots into typed function pointers. The handle and the
 * completeness flag together tell three states apart: not loaded, loaded but lacking an entry, and
 * ready.
 */
#include "platform/sndfile/SndfileLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace quorel {

namespace {

std::mutex g_mutex;
std::string g_libraryName;
void* g_handle = nullptr;
bool g_complete = false;
SndfileEntryPoints g_entryPoints;

int indexOf(const char* name) {
    for (size_t i = 0; i < sndfileEntryPointNames.size(); ++i)
        if (std::string(sndfileEntryPointNames[i]) == name) return static_cast<int>(i);
    return -1;
}

// F is deduced from the member, so the cast follows its declared signature. The name must be in
// sndfileEntryPointNames, since -1 is no valid index.
template <typename F>
void take(SndfileEntryPoints& points, const char* name, F& target) {
    target = reinterpret_cast<F>(points.all[static_cast<size_t>(indexOf(name))]);
}

void typeEntryPoints(SndfileEntryPoints& points) {
    take(points, "sf_open", points.open);
    take(points, "sf_close", points.close);
    take(points, "sf_seek", points.seek);
    take(points, "sf_readf_short", points.readfShort);
    take(points, "sf_readf_float", points.readfFloat);
    take(points, "sf_readf_double", points.readfDouble);
    take(points, "sf_writef_float", points.writefFloat);
    take(points, "sf_writef_double", points.writefDouble);
    take(points, "sf_write_float", points.writeFloat);
    take(points, "sf_command", points.command);
    take(points, "sf_strerror", points.strerror);
    take(points, "sf_perror", points.perror);
    take(points, "sf_error_str", points.errorStr);
    take(points, "sf_format_check", points.formatCheck);
}

}  // namespace

bool SndfileLibrary::load(std::string& why, std::string* missing) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_handle != nullptr && g_complete) return true;
    // An incomplete library keeps its handle, so later loads end here until unload() clears it.
    if (g_handle != nullptr) {
        why = "the library lacks an entry point";
        return false;
    }
    const std::string name = g_libraryName.empty() ? std::string(defaultName) : g_libraryName;
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols out of the global scope.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = error ? error : ("cannot load " + name);
        return false;
    }
    g_handle = handle;
    SndfileEntryPoints points;
    g_complete = true;
    for (size_t i = 0; i < sndfileEntryPointNames.size(); ++i) {
        points.all[i] = ::dlsym(handle, sndfileEntryPointNames[i]);
        if (points.all[i] == nullptr) {
            why = std::string("missing entry point ") + sndfileEntryPointNames[i];
            if (missing != nullptr) *missing = sndfileEntryPointNames[i];
            g_complete = false;
            break;
        }
    }
    // Runs after a failed binding too: slots from the missing name on are null, and so are the
    // typed pointers taken from them.
    typeEntryPoints(points);
    g_entryPoints = points;
    return g_complete;
}

bool SndfileLibrary::isLoaded() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_handle != nullptr && g_complete;
}

const SndfileEntryPoints& SndfileLibrary::entryPoints() { return g_entryPoints; }

void SndfileLibrary::unload() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_entryPoints = SndfileEntryPoints();
    if (g_handle != nullptr) ::dlclose(g_handle);
    g_handle = nullptr;
    g_complete = false;
}

// Takes effect at the next load that finds no library held; one already loaded stays.
void SndfileLibrary::setLibraryNameForTesting(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_libraryName = name;
}

}  // namespace quorel
