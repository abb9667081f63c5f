#include "platform/formula/FormulaBundle.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bundle/PluginResources.h"

namespace quorel {

namespace {

bool isFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The object that holds this code; dladdr names the main program as it was started, which may
// be a relative path, so the program's own link gives the absolute one.
std::string holdingObject() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&findFormulaLibrary), &info) == 0 || info.dli_fname == nullptr) return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) != nullptr) return resolved;
    return info.dli_fname;
}

std::string runningProgram() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = '\0';
    return path;
}

}  // namespace

std::string findFormulaLibrary() {
    const std::string name = std::string("/") + formulaLibraryFileName;
    if (const std::string resources = pluginResourcesFolder(); !resources.empty() && isFile(resources + name))
        return resources + name;
    if (const std::string object = holdingObject(); !object.empty() && isFile(folderOf(object) + name))
        return folderOf(object) + name;
    if (const std::string program = runningProgram(); !program.empty() && isFile(folderOf(program) + name))
        return folderOf(program) + name;
    return {};
}

void* openFormulaLibrary(const std::string& path, std::string& problem) {
    problem.clear();
    if (path.empty()) {
        problem = "no library file";
        return nullptr;
    }
    // Local binding: its symbols must not stand in for the host's or another plug-in's.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* text = ::dlerror();
        problem = text != nullptr ? text : "cannot be loaded";
    }
    return library;
}

void* formulaEntryPoint(void* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return ::dlsym(library, name);
}

void releaseFormulaLibrary(void* library) {
    if (library != nullptr) ::dlclose(library);
}

}  // namespace quorel
