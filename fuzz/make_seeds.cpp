// Writes the seed corpus of the fuzz targets: real layouts made by the layout writer (small
// patches with placeholders, a sub-group with pins, cables, names that need escaping) into
// <folder>/layout, and the same layouts packed as state chunks into <folder>/chunk.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "core/DorvelGroup.h"
#include "core/LinkInfo.h"
#include "core/UnknownDorvel.h"
#include "fuzz/FuzzSupport.h"
#include "persistence/Selection.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"

namespace {

using namespace quorel;

UnknownDorvel* addModule(DorvelGroup& group, DorvelInstance& instance, const std::string& type, uint32_t in,
                         uint32_t out) {
    auto* module = new UnknownDorvel(type);
    module->setPortCount(portInput, portSample, in);
    module->setPortCount(portOutput, portSample, out);
    module->setPortCount(portInput, portMIDI, 1);
    module->init(&instance, instance.getDSPInfo());
    module->createChannels();
    module->getOrCreateParameter(0);
    module->setParameter(0, "0.25");
    module->setAttribute("CustomData", "a < b & \"c\"");
    group.addDorvel(module);
    return module;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "layout");
    std::filesystem::create_directories(folder / "chunk");
    DorvelInstance& instance = fuzz::sharedInstance();

    for (int size = 0; size < 4; ++size) {
        DorvelGroup root(nullptr);
        root.init(&instance, instance.getDSPInfo());
        root.setName("Seed & <patch> " + std::to_string(size));
        Dorvel* previous = nullptr;
        for (int i = 0; i < size * 3; ++i) {
            Dorvel* module = addModule(root, instance, "com.example.Seed" + std::to_string(i % 3), 1, 1);
            if (previous) root.linkDorvels(LinkInfo{previous->getUID(), 0, module->getUID(), 0}, true);
            previous = module;
        }
        if (size >= 2) {
            auto* group = new DorvelGroup(&root);
            group->init(&instance, instance.getDSPInfo());
            root.addDorvel(group);
            group->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
            Dorvel* inner = addModule(*group, instance, "com.example.Inner", 1, 1);
            group->linkDorvels(LinkInfo{group->getUID(), 0, inner->getUID(), 0}, true);
            group->linkDorvels(LinkInfo{inner->getUID(), 0, group->getUID(), 0}, true);
        }
        std::ostringstream text;
        XMLSerializer serializer;
        serializer.saveToStream(text, &root, &instance, true);
        const std::string layout = text.str();
        write(folder / "layout" / ("patch" + std::to_string(size) + ".dorvel"), layout);

        std::unique_ptr<uint8_t[]> chunk;
        uint64_t chunkSize = 0;
        if (packStateChunk(reinterpret_cast<const uint8_t*>(layout.data()), layout.size(), chunk, chunkSize, nullptr))
            write(folder / "chunk" / ("patch" + std::to_string(size) + ".chunk"),
                  std::string(reinterpret_cast<const char*>(chunk.get()), chunkSize));

        if (previous != nullptr) {
            std::ostringstream selection;
            SelectionSerializer().saveSingleSelection(*previous, selection);
            write(folder / "layout" / ("selection" + std::to_string(size) + ".xml"), selection.str());
        }
    }
    return 0;
}
