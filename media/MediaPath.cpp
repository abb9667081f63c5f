#include "media/MediaPath.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/ServiceHooks.h"
#include "engine/Preferences.h"

namespace quorel {

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string fileNameOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string userAudioFolder() {
    std::string folder;
    readConfigString(pref::applicationAudioDir.name, &folder);
    if (folder.empty() && serviceHooks().userDataFolder != nullptr) folder = serviceHooks().userDataFolder();
    return folder;
}

bool isInsideFolder(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.empty()) return false;
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    const std::filesystem::path target = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) return false;
    auto r = root.begin();
    auto t = target.begin();
    for (; r != root.end(); ++r, ++t) {
        if (r->empty()) continue;  // the trailing separator of "/a/b/"
        if (t == target.end() || *r != *t) return false;
    }
    return true;
}

}  // namespace quorel
