#include "platform/cf/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quorel::cf {

namespace {

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string homeFromUserDatabase() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return isAbsolute(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

}  // namespace

std::string userHomeFolder() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) return home;
    return homeFromUserDatabase();
}

std::string xdgBaseFolder(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    if (isAbsolute(value)) return value;
    std::string home = userHomeFolder();
    if (home.empty()) return {};
    while (!home.empty() && home.back() == '/') home.pop_back();
    return home + "/" + belowHome;
}

}  // namespace quorel::cf
