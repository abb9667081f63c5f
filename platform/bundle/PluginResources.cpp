/*
 * Asks the dynamic loader for the path of the object holding this code, and gives that path
 * without its extension if a folder stands there.
 */
#include "platform/bundle/PluginResources.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace quorel {

std::string pluginResourcesFolder() {
    Dl_info info{};
    // Any address inside this library names the object that holds it.
    if (::dladdr(reinterpret_cast<void*>(&pluginResourcesFolder), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string object = info.dli_fname;
    const size_t slash = object.rfind('/');
    const size_t dot = object.rfind('.');
    // The dot must come after the file name's first character: "/a.b/plug" and "/x/.so" stay
    // whole.
    std::string folder = (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
                             ? object.substr(0, dot)
                             : object;
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
    return folder;
}

}  // namespace quorel
