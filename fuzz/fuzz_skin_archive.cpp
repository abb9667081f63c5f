// Arbitrary bytes as a skin archive: the check and the extraction must take any input without a
// crash or a hang, and whatever they write must stay inside the "Skins" folder they were given.

#include <wx/init.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/prefs/SkinArchive.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
    fs::path root;
    fs::path skins;
    fs::path archive;
};

const Folders& folders() {
    static const Folders made = [] {
        static wxInitializer toolkit;
        std::string pattern = (fs::temp_directory_path() / "dorvel-fuzz-skin-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        Folders f{pattern, fs::path(pattern) / "data" / "Skins", fs::path(pattern) / "archive.zip"};
        fs::create_directories(f.skins);
        return f;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folders().root, ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Folders& f = folders();
    {
        std::ofstream out(f.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string name = quorel::findSkinInArchive(f.archive.string());
    std::string reason;
    // The extraction is tried with the name found, or a fixed one when none was: it must refuse
    // what the check refused, and never write outside the Skins folder either way.
    const bool installed = quorel::extractSkin(f.archive.string(), f.skins.string(), name.empty() ? "Fuzz" : name, reason);
    if (installed && name.empty()) std::abort();
    for (const auto& entry : fs::recursive_directory_iterator(f.root)) {
        const fs::path path = entry.path();
        if (path == f.archive || path == f.skins || path == f.skins.parent_path()) continue;
        const std::string relative = fs::relative(path, f.skins).string();
        if (relative.rfind("..", 0) == 0 || entry.is_symlink()) std::abort();
    }
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(f.skins)) fs::remove_all(entry.path(), ignored);
    return 0;
}
