#pragma once
// A VST2 plug-in placed where a build looks for plug-ins and scanned into the build's cache.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "hosting/vst2/VSTFactory.h"

namespace quorel::test {

// Links `plugin` into `folder` as `name` and scans that folder, with VST_PATH set to it for the
// scan only, into the build's cache under `home`; the plug-in's type id, empty when the scan did
// not find it.
inline std::string scanIntoCache(const std::filesystem::path& home, const std::filesystem::path& folder,
                                 const std::filesystem::path& plugin, const std::string& name) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    if (!fs::exists(folder / name)) fs::create_symlink(plugin, folder / name);
    std::optional<std::string> previous;
    if (const char* value = std::getenv("VST_PATH")) previous = value;
    ::setenv("VST_PATH", folder.c_str(), 1);
    const fs::path caches = home / ".local/share/Quorel/Dorvel";
    fs::create_directories(caches);
    std::string type;
    {
        VSTFactory scanner(caches.string());
        scanner.rescan();
        for (const VSTModuleEntry& entry : scanner.getPalette())
            if (fs::path(entry.path).filename() == name && type.empty()) type = entry.info.typeId;
    }
    if (previous)
        ::setenv("VST_PATH", previous->c_str(), 1);
    else
        ::unsetenv("VST_PATH");
    return type;
}

}  // namespace quorel::test
