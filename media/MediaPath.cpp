/*
 * Splits path strings and checks where a path lies on disk. The splitting functions work on text
 * alone, through views that drop trailing slashes, while isRegularFile and isInsideFolder ask the
 * file system.
 */
#include "media/MediaPath.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/ServiceHooks.h"
#include "core/Preferences.h"

namespace quorel {

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string fileNameOfPath(const std::string& path) {
    // Unlike the three-argument version, this one does not trim trailing slashes: "/a/b/" gives an
    // empty string.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The path without its trailing slashes; the root stays "/".
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string_view lastComponent(std::string_view path) {
    path = withoutTrailingSlashes(path);
    if (path == "/") return path;
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void fileNameOfPath(const std::string& path, std::string& result, bool withoutExtension) {
    if (path.empty()) return;
    std::string_view name = lastComponent(path);
    if (withoutExtension) {
        const size_t dot = name.rfind('.');
        // Only the last dot counts, so "a.tar.gz" becomes "a.tar"; a dot at position 0 is kept, so
        // ".profile" stays whole.
        if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    }
    // The view points into path, so the name is copied to a new string before the assignment; path
    // and result may be the same string.
    result = name.empty() ? path : std::string(name);
}

void parentOfPath(const std::string& path, std::string& result) {
    if (path.empty()) return;
    const std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") {
        result.assign(1, '/');
        return;
    }
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return;
    // Trimming again handles doubled slashes: "/x//y" is cut to "/x/" and then to "/x". A slash at
    // position 0 means the parent is the root.
    const std::string_view parent = slash == 0 ? std::string_view("/") : withoutTrailingSlashes(trimmed.substr(0, slash));
    if (!parent.empty()) result = std::string(parent);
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
    // Whole components are compared, not characters, so "/a/bc" is not inside "/a/b". The folder
    // itself counts as inside, since the loop ends with the folder's components.
    for (; r != root.end(); ++r, ++t) {
        if (r->empty()) continue;  // the trailing separator of "/a/b/"
        if (t == target.end() || *r != *t) return false;
    }
    return true;
}

}  // namespace quorel
