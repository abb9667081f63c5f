#pragma once
// Module presets as XML: the "DorvelPresets" document of preset files (".dprs") and the same
// document compressed into the "Presets" element of a module inside a layout. Reading checks
// that the document's type fits the module, and a layout load shares decoded preset sets
// between modules through the PresetCache. Runs on the caller's thread; takes no lock.

#include <cstdint>
#include <ostream>
#include <string>

#include "core/HeldValueLog.h"
#include "core/SerializerInterface.h"
#include "persistence/SerializerBase.h"

class TiXmlElement;

namespace quorel {

class Dorvel;
struct CachedPreset;

class PresetSerializer : public SerializerBase, public PresetSerializerInterface {
public:
    // A damaged or hostile layout could otherwise make a load allocate gigabytes.
    static constexpr uint64_t maxPresetDocumentBytes = 256u * 1024u * 1024u;

    PresetSerializer() = default;
    // With usePresetCache set, empties the PresetCache: the load it served is over.
    ~PresetSerializer() override;

    // Writes the DorvelPresets document of the module's presets and flushes.
    void savePresetsToStream(std::ostream& out, Dorvel& module);
    // Written to a fresh file beside the target and renamed over it, so a failed write never
    // leaves a partly overwritten preset file. A failure is logged and writes nothing.
    void savePresetsToFile(Dorvel& module, const std::string& path) override;
    // True when the file holds a DorvelPresets document whose type fits the module.
    bool presetsBelongsToDorvel(Dorvel& module, const std::string& path) override;
    enum class FileFit { fits, notPresets, otherType };
    // The same test, saying why a file does not pass it: it cannot be read, is no preset file
    // or a damaged one (not XML, no DorvelPresets document, no type), or is for another type.
    static FileFit checkPresetFile(Dorvel& module, const std::string& path, std::string& reason);
    // What the user is told when the file's presets cannot be loaded into the module; empty when
    // they can.
    static std::string presetFileRefusal(Dorvel& module, const std::string& path);
    // Replaces the module's presets with the file's; a type that does not fit shows a message.
    void loadPresetsFromFile(Dorvel& module, const std::string& path) override;

    // The layout's Presets line at indentDepth tabs; nothing when the module has no presets.
    void savePresetsToStreamCompressed(std::ostream& out, Dorvel& module, int32_t indentDepth);
    // Reads the module's presets from a layout's Presets element. A checksum, size or zlib
    // failure is logged and leaves the module's presets as they were.
    void loadPresetsCompressed(const TiXmlElement* presets, Dorvel& module);
    // Replaces the module's presets with those of a DorvelPresets element. With usePresetCache
    // set the set read is recorded under the key (document type, size, checksum).
    void readPresets(const TiXmlElement* dorvelPresets, Dorvel& module, const std::string& cacheType,
                     uint32_t cacheSize, int64_t cacheChecksum);

    // Legacy families whose variants share presets.
    static bool sameTypeFamily(const std::string& moduleType, const std::string& documentType);
    // Equal types, a legacy mixer document for the eight-channel mono mixer, or one family.
    static bool presetTypeFits(const std::string& moduleType, const std::string& documentType);
    // The type a module's presets are written and checked under: a placeholder's is the type
    // it stands for, so its presets survive until the module can be created again.
    static std::string presetTypeOf(Dorvel& module);

    // Set by the layout load only.
    bool usePresetCache = false;
    // What the file being read names beyond its parameters' ranges.
    HeldValueLog heldValues;

private:
    void applyCachedPreset(const CachedPreset& cached, Dorvel& module);
};

// Installs one process-wide serializer for the module core's preset commands. Start-up, once.
void installPresetSerializer();

}  // namespace quorel
