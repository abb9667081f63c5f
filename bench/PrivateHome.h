#pragma once
// For benchmarks that load a real plug-in build: the plug-in writes its log, preferences and caches
// under a private home made for the run, not the user's.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quorel::bench {

struct PrivateHome {
    std::string folder;
    PrivateHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder + "/.cache").c_str(), 1);
        std::error_code ignored;
        std::filesystem::create_directories(folder + "/.local/share", ignored);
        std::filesystem::create_directories(folder + "/.config", ignored);
    }
    ~PrivateHome() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace quorel::bench
