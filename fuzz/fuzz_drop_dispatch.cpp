// Arbitrary drops on the canvas, as other programs may send them: the first byte chooses a text
// drop (the rest is taken as a module type id: a known type, or the factory's placeholder) or a
// file drop (the rest split at newlines into names; each name's kind decides what the file
// becomes, and the bytes are written to a file of that kind and read back the way the canvas
// reads a dropped layout or group). Nothing may crash; every module made is deleted again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "fuzz/FuzzSupport.h"
#include "gui/canvas/DropDispatch.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    if (size < 1) return 0;
    DorvelInstance& instance = fuzz::sharedInstance();
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        Dorvel* module = nullptr;
        try {
            module = Factory::instance()->newInstance(&instance, rest, "");
        } catch (const std::exception&) {
            module = nullptr;
        }
        delete module;
        return 0;
    }
    static const std::string folder = [] {
        const std::filesystem::path made = std::filesystem::temp_directory_path() / "dorvel-fuzz-drops";
        std::filesystem::create_directories(made);
        return made.string();
    }();
    size_t start = 0;
    int index = 0;
    while (start <= rest.size() && index < 8) {
        const size_t end = std::min(rest.find('\n', start), rest.size());
        const std::string name = rest.substr(start, end - start);
        start = end + 1;
        const DroppedFileKind kind = droppedFileKind(name);
        if (kind == DroppedFileKind::media) {
            ++index;
            continue;
        }
        // The remaining bytes are the dropped file's contents.
        const std::string path = folder + "/drop" + std::to_string(index++) + (kind == DroppedFileKind::group ? ".dgrp" : ".dorvel");
        std::ofstream(path, std::ios::binary) << rest.substr(std::min(start, rest.size()));
        XMLSerializer reader;
        std::vector<Dorvel*> windows;
        DorvelGroup* loaded = reader.load(path, &instance, &windows);
        if (loaded != nullptr) {
            loaded->applyStoredBodyColour();
            for (const auto& entry : loaded->getMembers()) entry.second->applyStoredBodyColour();
        }
        delete loaded;
    }
    return 0;
}
