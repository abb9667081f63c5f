// Scans the machine's VST2 plug-ins into the caches of the user's data folder, as the editor's
// "&Scan plugins" and "&Update plugins and groups" commands do, so that the plug-in offers them
// when a host loads it next: `dorvel-vst2scan [--update]`. Prints the palette entries and the
// scan's report.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "hosting/vst2/VSTFactory.h"
#include "plugin/UserDataFolders.h"

int main(int argc, char** argv) {
    using namespace quorel;
    const bool update = argc > 1 && std::strcmp(argv[1], "--update") == 0;
    if (argc > 2 || (argc == 2 && !update)) {
        std::fprintf(stderr, "usage: dorvel-vst2scan [--update]\n");
        return 2;
    }
    std::vector<std::string> folders(3);
    prepareUserDataFolder(folders, 0);
    if (folders[0].empty()) {
        std::fprintf(stderr, "no user data folder\n");
        return 1;
    }
    // The report goes to the terminal rather than to a message box.
    setMessagePresenter([](const std::string&, int) { return 0; });
    VSTFactory factory(folders[0]);
    for (const std::string& folder : factory.pluginFolders()) std::printf("folder: %s\n", folder.c_str());
    if (update) {
        if (!factory.internalUpdate()) std::printf("nothing new, changed or gone\n");
    } else {
        factory.rescan();
    }
    for (const VSTModuleEntry& entry : factory.getPalette()) {
        std::string menu = entry.info.menuPath;
        for (char& c : menu)
            if (c == '\t') c = '/';
        std::printf("%s\t%s\n", entry.info.typeId.c_str(), menu.c_str());
    }
    if (!factory.getLastReport().empty()) std::printf("%s\n", factory.getLastReport().c_str());
    std::printf("caches: %s\n", factory.getCaches().cachePath().c_str());
    return 0;
}
