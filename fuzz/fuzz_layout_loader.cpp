// Arbitrary bytes as layout text: built into a patch by the layout reader (as a file's
// BoardLayout, as a selection pasted into a group and as one replacing a module) and as a
// packed state chunk restored by the document. The patch is deleted again after each input.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/OutsideXML.h"
#include "core/DorvelGroup.h"
#include "fuzz/FuzzSupport.h"
#include "persistence/Selection.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    DorvelInstance& instance = fuzz::sharedInstance();
    const std::string text(reinterpret_cast<const char*>(data), size);

    {
        TiXmlDocument document;
        parseOutsideXML(document, text, "fuzz layout");
        const TiXmlElement* root = document.FirstChildElement("BoardLayout");
        if (root != nullptr) {
            XMLSerializer serializer;
            serializer.applyOffline = false;
            serializer.beginLoad(&instance, nullptr);
            delete serializer.build(root);
        }
    }
    {
        DorvelGroup target(nullptr);
        target.init(&instance, instance.getDSPInfo());
        SelectionSerializer serializer;
        serializer.loadSelection(text, target, &instance, nullptr, false, nullptr, false);
    }
    {
        // As "Replace with Paste" reads the clipboard: the first module alone.
        DorvelGroup target(nullptr);
        target.init(&instance, instance.getDSPInfo());
        std::vector<Dorvel*> windows;
        Dorvel* first = nullptr;
        SelectionSerializer().loadSelection(text, target, &instance, &windows, false, &first, true);
    }
    {
        // The whole restore path of the document, on the text packed as a chunk.
        std::unique_ptr<uint8_t[]> chunk;
        uint64_t chunkSize = 0;
        if (packStateChunk(data, size, chunk, chunkSize, nullptr))
            static_cast<DorvelDocument*>(instance.document)->openDocumentChunk(chunk.get(), chunkSize);
    }
    return 0;
}
