// Arbitrary bytes as the group factory's two caches: the first byte splits the input into a
// groupsfilelist.cache and a groups.cache, and a factory starts on them in a folder of its own.
// Neither reader may crash or hang, whatever the files hold.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "groups/GroupFactory.h"

namespace {

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    static const std::string folder = [] {
        quorel::setMessagePresenter([](const std::string&, int) { return 0; });
        char name[] = "/tmp/fuzz-groupcache-XXXXXX";
        const char* made = mkdtemp(name);
        std::string path = made != nullptr ? made : "/tmp";
        std::filesystem::create_directories(path + "/groups");
        return path;
    }();
    const size_t split = std::min<size_t>(data[0] * (size / 256 + 1), size - 1);
    writeFile(folder + "/groupsfilelist.cache", data + 1, split);
    writeFile(folder + "/groups.cache", data + 1 + split, size - 1 - split);
    quorel::GroupFactory factory(std::vector<std::string>{folder, "", ""});
    std::vector<quorel::ModuleInfo> infos;
    factory.getModuleInfos(infos);
    quorel::GroupFactory::descriptorOf(factory.getEntries().empty() ? quorel::CatalogEntry()
                                                                    : factory.getEntries().front());
    return 0;
}
