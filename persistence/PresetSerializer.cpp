/*
 * Writes a module's presets as an XML document, plain or compressed inside a layout element, and
 * reads both forms back. The writers share savePresetsToStream, which builds the whole text in
 * memory. On the way in, the document is parsed, its root's type is compared with the module's,
 * and only then does readPresets replace the module's presets. The compressed path first tries the
 * process-wide PresetCache under type, size and checksum; on a hit applyCachedPreset repeats the
 * steps of readPresets without decoding. heldValues sees a value before the module does on both
 * routes.
 */
#include "persistence/PresetSerializer.h"

#include <tinyxml.h>

#include <algorithm>
#include <sstream>
#include <string_view>
#include <vector>

#include "base/MessageBox.h"
#include "base/OutsideXML.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/CompressedBlob.h"
#include "core/Dorvel.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"
#include "core/Singleton.h"
#include "core/StringRoutines.h"
#include "core/UnknownDorvel.h"
#include "engine/FileSystem.h"
#include "engine/HostedPluginInterface.h"
#include "persistence/LayoutFormat.h"
#include "persistence/PresetCache.h"

namespace quorel {

namespace {

// savePresetsToStream spells this name out in its own literals, so the two must change together or
// saved files are no longer recognised.
constexpr const char* rootName = "DorvelPresets";
constexpr const char* mismatchMessage = "Presets are not for this type of dorvel";
constexpr const char* notPresetsText = "it is not a preset file, or it is damaged";
constexpr const char* compressedWho = "PresetSerializer::savePresetsToStreamCompressed";
constexpr const char* decodeWho = "PresetSerializer::loadPresetsCompressed";

// What a preset file holds under a parameter that the module shows as disabled.
bool writable(const Parameter& parameter, const ParameterBasic& basic) {
    // isMutableSaveable outranks the state of isDisabled: with both present, the preset's own
    // saveable flag decides, even when isDisabled is "0".
    std::string disabled;
    if (!parameter.getAttribute("isDisabled", disabled)) return true;
    if (parameter.hasAttribute("isMutableSaveable")) return basic.saveable != 0;
    return disabled == "0";
}

bool readable(const Parameter& parameter) {
    // Wider than writable: with isDisabled "1" and isMutableSaveable present, a value is written
    // only if its saveable flag is set, but one found in a document is always accepted.
    std::string disabled;
    if (!parameter.getAttribute("isDisabled", disabled)) return true;
    return disabled == "0" || parameter.hasAttribute("isMutableSaveable");
}

bool isFilename(const Parameter& parameter) {
    return parameter.getType() == Parameter::typeText && parameter.hasAttribute("isFilename");
}

// Walks the top-level nodes instead of taking the first, because the XML declaration stands before
// the root in what savePresetsToStream writes.
const TiXmlElement* findRoot(const TiXmlDocument& document) {
    for (const TiXmlNode* node = document.FirstChild(); node; node = node->NextSibling())
        if (node->ValueStr() == rootName) return node->ToElement();
    return nullptr;
}

// A preset file parsed as every text from outside is.
bool loadPresetFile(const std::string& path, TiXmlDocument& document) {
    // The native form is for opening the file, while the log text keeps the path as given. On
    // false, document.Error() tells a parse fault from a file that was refused before parsing;
    // checkPresetFile relies on that.
    std::string native;
    toNativeString(path, native);
    std::string text;
    return readOutsideXMLFile(native, text) && parseDocumentXML(document, text, "PresetSerializer: the file " + path);
}

// A bound or factor of a Parameter element: 0 when absent, the fallback after the error lines
// when it cannot be read.
double presetNumber(const ElementNumber& number, const char* error, const char* noParameter,
                    const Parameter* parameter, double (Parameter::*fallback)() const) {
    // An absent number gives 0 silently, even if the parameter could supply a bound. A damaged
    // one, say "abc", is logged and takes the parameter's own value through the member pointer, or
    // 0 after a second log line when the module has no such parameter.
    if (!number.present) return 0.0;
    if (number.valid) return number.value;
    logError() << error;
    if (parameter) return (parameter->*fallback)();
    logError() << noParameter;
    return 0.0;
}

// A placeholder has only the parameters the layout gives it, and a preset keeps values only
// for parameters that exist when it is added: create those the presets name first.
void prepareParameters(Dorvel& module, const std::vector<int32_t>& ids) {
    auto* placeholder = dynamic_cast<UnknownDorvel*>(&module);
    if (placeholder == nullptr) return;
    // The list may repeat an id, once for each preset that names it; get-or-create makes the
    // repeats harmless. Negative ids create nothing.
    for (int32_t id : ids)
        if (id >= 0) placeholder->getOrCreateParameter(id);
}

// Collects ids ahead of the real read, duplicates included: two presets with the same three
// parameters give six entries. Elements without a valid id are passed over here and again in
// readPresets.
std::vector<int32_t> parameterIdsOf(const TiXmlElement& root) {
    std::vector<int32_t> ids;
    for (const TiXmlElement* preset = root.FirstChildElement("Preset"); preset;
         preset = preset->NextSiblingElement("Preset"))
        for (const TiXmlElement* value = preset->FirstChildElement("Parameter"); value;
             value = value->NextSiblingElement("Parameter")) {
            int32_t id = 0;
            if (readParameterElementId(*value, id)) ids.push_back(id);
        }
    return ids;
}

// Only loadPresetsCompressed asks this. For these modules a type mismatch during a layout load
// passes without a message box, whereas loadPresetsFromFile shows it for every module.
bool isExemptFromMismatchMessage(Dorvel& module) {
    return module.getTypeId() == placeholderTypeId || dynamic_cast<HostedPluginInterface*>(&module) != nullptr;
}

}  // namespace

PresetSerializer::~PresetSerializer() {
    if (!usePresetCache) return;
    if (PresetCache* cache = Singleton<PresetCache>::instance()) cache->clear();
}

// ---------------------------------------------------------------------------------------------
// Type check

bool PresetSerializer::sameTypeFamily(const std::string& moduleType, const std::string& documentType) {
    struct Family {
        std::string_view marker;
        std::string_view accepted[2];
    };
    // The first row whose marker occurs in the module type decides alone. The underscore keeps the
    // two buffer rows apart, as "BasicAudioBuffer2_" does not occur in "BasicAudioBuffer2Ex_". A
    // module "com.quorel.BasicAudioBuffer2_4" with a document for
    // "com.quorel.BasicAudioBuffer2Ex_8" stops at row one, misses its first accepted text, finds
    // the second and fits.
    static constexpr Family families[] = {
        {"com.quorel.BasicAudioBuffer2_", {"com.quorel.BasicAudioBuffer2_", "com.quorel.BasicAudioBuffer2Ex_"}},
        {"com.quorel.BasicAudioBuffer2Ex_", {"com.quorel.BasicAudioBuffer2_", "com.quorel.BasicAudioBuffer2Ex_"}},
        {"com.quorel.ValueList", {"com.quorel.ValueList", {}}},
        {"com.quorel.GraphicalTriggeredEnvelope", {"com.quorel.GraphicalTriggeredEnvelope", {}}},
        {"com.quorel.AudioFileOutput_", {"com.quorel.AudioFileOutput_", {}}},
        {"com.quorel.AudioFileInput_", {"com.quorel.AudioFileInput_", {}}},
    };
    for (const Family& family : families) {
        if (moduleType.find(family.marker) == std::string::npos) continue;
        // The empty test is needed for rows that fill one slot: searching for an empty text
        // succeeds at position 0, so such a row would accept any document.
        for (std::string_view accepted : family.accepted)
            if (!accepted.empty() && documentType.find(accepted) != std::string::npos) return true;
        return false;
    }
    return false;
}

// The mixer rule runs one way: a MonoMixer8 module takes Mixer presets, but a Mixer module refuses
// those of MonoMixer8. Types outside the family table must match exactly.
bool PresetSerializer::presetTypeFits(const std::string& moduleType, const std::string& documentType) {
    if (documentType == moduleType) return true;
    if (moduleType == "com.quorel.MonoMixer8" && documentType == "com.quorel.Mixer") return true;
    return sameTypeFamily(moduleType, documentType);
}

// The writer, the type checks and the cache lookup all go through this, so presets saved from a
// placeholder carry the type id it keeps for the unknown module, not the placeholder's own.
std::string PresetSerializer::presetTypeOf(Dorvel& module) {
    if (auto* placeholder = dynamic_cast<UnknownDorvel*>(&module)) return placeholder->getUnknownTypeId();
    return module.getTypeId();
}

// ---------------------------------------------------------------------------------------------
// Writing

void PresetSerializer::savePresetsToStream(std::ostream& out, Dorvel& module) {
    std::string text;
    text += layoutDeclaration;
    text += "\n<DorvelPresets xmlns:xsi=\"";
    text += schemaInstanceURI;
    text += "\" xsi:noNamespaceSchemaLocation='DorvelPresets.xsd' type=\"";
    // The declaration promises ISO-8859-1, so names and types must go through this escaping before
    // they join the text.
    escapeLatin1(text, presetTypeOf(module));
    text += "\">\n";

    for (const ModulePreset* preset : module.getPresets()) {
        // Every preset gets id 0; readPresets ignores the attribute and goes by document order.
        text += "\t<Preset id=\"0\" name=\"";
        escapeLatin1(text, preset->name);
        // The reader compares with "yes" exactly, and any other word loads as not read-only.
        text += preset->readonly ? "\" readonly=\"yes\">\n" : "\" readonly=\"no\">\n";

        for (const auto& [id, basic] : preset->values) {
            const Parameter* parameter = module.getParameter(id);
            // A preset can hold values for ids the module does not have; these are dropped, as are
            // disabled ones that writable refuses.
            if (parameter == nullptr || !writable(*parameter, basic)) continue;
            ParameterElement element;
            element.id = id;
            // A bound the user never set is written as the parameter's preset bound, since
            // readPresets would take an absent one as 0.
            element.userMin = basic.hasUserMin ? basic.userMin : parameter->getPresetMin();
            element.userMax = basic.hasUserMax ? basic.userMax : parameter->getPresetMax();
            element.lockedForRandom = basic.lockedForRandom;
            element.mutationFactor = basic.mutationFactor;
            parameter->getBasicValueText(basic, element.value);
            // Six digits round the bounds: 1234567.89 is written as 1.23457e+06.
            appendParameterElement(text, 2, element, BoundsText::sixDigits);
        }
        // The reader skips a CustomData element without text, so an empty attribute would be lost
        // on reload even if it were written.
        for (const auto& [key, value] : preset->attributes)
            if (!value.empty()) appendCustomDataElement(text, 2, key, value);
        text += "\t</Preset>\n";
    }
    // No newline follows the root, so in the compressed form the terminating NUL comes straight
    // after it.
    text += "</DorvelPresets>";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
}

void PresetSerializer::savePresetsToFile(Dorvel& module, const std::string& path) {
    std::string native;
    toNativeString(path, native);
    // The document is complete in memory before the target is touched. A failed write is only
    // logged; the caller gets no sign of it.
    std::ostringstream document;
    savePresetsToStream(document, module);
    std::string reason;
    if (!writeFileReplacing(native, document.str(), reason))
        logError() << "PresetSerializer::savePresetsToFile cannot write " << native << ": " << reason;
}

void PresetSerializer::savePresetsToStreamCompressed(std::ostream& out, Dorvel& module, int32_t indentDepth) {
    // A module without presets gets no Presets element at all, not an empty one.
    if (module.getPresets().empty()) return;
    // Built in memory: the text is the same as through a temporary file, with no file to fail.
    std::ostringstream document;
    savePresetsToStream(document, module);
    const std::string text = document.str();
    if (text.empty()) return;

    // The terminating NUL is part of the compressed bytes and of uSize.
    CompressedBlob blob;
    // Nothing has gone to the stream yet, so a failed encoding leaves no half-written element in
    // the layout. A text of 100 bytes is passed as 101.
    if (encodeBlob(text.c_str(), text.size() + 1, blob, compressedWho) != BlobResult::Ok) return;

    std::string line;
    // Without the clamp a negative depth would turn into a huge unsigned count, and append would
    // throw.
    line.append(static_cast<size_t>(std::max(indentDepth, 0)), '\t');
    line += "<Presets uSize=\"";
    line += std::to_string(blob.uncompressedSize);
    line += "\" checkSum=\"";
    line += std::to_string(blob.checksum);
    line += "\">";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    writeEscaped(out, blob.text);
    // 11 is the length of the closing tag with its newline and must follow any change of the
    // literal.
    out.write("</Presets>\n", 11);
    out.flush();
}

// ---------------------------------------------------------------------------------------------
// Reading

PresetSerializer::FileFit PresetSerializer::checkPresetFile(Dorvel& module, const std::string& path,
                                                            std::string& reason) {
    // Only inspects: the module's presets stay as they are. The reason is filled for both refusals
    // and left untouched when the file fits.
    TiXmlDocument document;
    if (!loadPresetFile(path, document)) {
        // No parser error means that reading the file or the checks before parsing refused it, so
        // there is no fault position to report.
        if (!document.Error())
            reason = "the file cannot be read, or it is too large or nested too deeply";
        else
            reason = std::string(notPresetsText) + " (" + xmlFaultText(document) + ")";
        return FileFit::notPresets;
    }
    const TiXmlElement* root = findRoot(document);
    if (root == nullptr) {
        reason = std::string(notPresetsText) + " (it holds no " + rootName + " document)";
        return FileFit::notPresets;
    }
    const char* type = root->Attribute("type");
    if (type == nullptr) {
        reason = std::string(notPresetsText) + " (its presets name no module type)";
        return FileFit::notPresets;
    }
    const std::string documentType = type;
    if (!presetTypeFits(presetTypeOf(module), documentType)) {
        reason = "its presets are for " + documentType;
        return FileFit::otherType;
    }
    return FileFit::fits;
}

std::string PresetSerializer::presetFileRefusal(Dorvel& module, const std::string& path) {
    // An empty result means the file fits. A wrong type gets the fixed mismatch text and drops the
    // detailed reason; only a file that holds no usable presets shows path and reason.
    std::string reason;
    switch (checkPresetFile(module, path, reason)) {
        case FileFit::fits:
            return std::string();
        case FileFit::otherType:
            return translate(mismatchMessage);
        case FileFit::notPresets:
            break;
    }
    return translate("Cannot load the presets of") + " " + path + "\n" + reason;
}

bool PresetSerializer::presetsBelongsToDorvel(Dorvel& module, const std::string& path) {
    logInfo() << "PresetSerializer::presetsBelongsToDorvel " << path;
    std::string reason;
    const bool fits = checkPresetFile(module, path, reason) == FileFit::fits;
    logInfo() << "PresetSerializer::presetsBelongsToDorvel " << path << " done!";
    return fits;
}

void PresetSerializer::loadPresetsFromFile(Dorvel& module, const std::string& path) {
    logInfo() << "PresetSerializer::loadPresetsFromFile " << path;
    // Names the source before readPresets starts passing values to hold.
    heldValues.begin("Preset file " + path);
    TiXmlDocument document;
    // A file that cannot be loaded, has no preset root or names no type ends here without a
    // message box and leaves the current presets alone. A caller that wants to show why can ask
    // presetFileRefusal.
    if (loadPresetFile(path, document)) {
        const TiXmlElement* root = findRoot(document);
        const char* type = root ? root->Attribute("type") : nullptr;
        if (type) {
            if (presetTypeFits(presetTypeOf(module), type))
                readPresets(root, module, std::string(), 0, 0);
            else
                showMessage(translate(mismatchMessage), MessageError);
        }
    }
    logInfo() << "PresetSerializer::loadPresetsFromFile " << path << " done!";
}

void PresetSerializer::readPresets(const TiXmlElement* dorvelPresets, Dorvel& module, const std::string& cacheType,
                                   uint32_t cacheSize, int64_t cacheChecksum) {
    PresetCache* cache = usePresetCache ? Singleton<PresetCache>::instance() : nullptr;
    // A set recorded already (an earlier module of another type in the same family) is read
    // again from the element in hand, so this module gets its presets too; it is not recorded twice.
    const bool record = cache && cache->find(cacheType, cacheSize, cacheChecksum) == nullptr;
    // Must come before clearPresets: a null or foreign element then costs the module nothing.
    if (dorvelPresets == nullptr || dorvelPresets->ValueStr() != rootName) return;

    PresetCacheEntry entry;
    entry.typeId = cacheType;
    entry.uncompressedSize = cacheSize;
    entry.checksum = cacheChecksum;

    // Has to precede the loop, because getParameter below would return null for a placeholder's
    // parameters not yet created.
    prepareParameters(module, parameterIdsOf(*dorvelPresets));
    // Loading replaces the presets and does not merge with them; a root without Preset elements
    // leaves the module with none.
    module.clearPresets();
    for (const TiXmlElement* presetElement = dorvelPresets->FirstChildElement("Preset"); presetElement;
         presetElement = presetElement->NextSiblingElement("Preset")) {
        CachedPreset cached;
        cached.readonly = attributeIs(presetElement, "readonly", "yes");
        // addPreset returns a count that includes the new preset, so the index is one less: the
        // third preset gives 3 and is addressed as 2.
        const size_t index = module.addPreset(cached.readonly, false) - 1;
        if (const char* name = presetElement->Attribute("name")) {
            cached.name = name;
            cached.hasName = true;
            module.renamePreset(index, cached.name);
        }

        for (const TiXmlElement* child = presetElement->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (child->ValueStr() == "Parameter") {
                const ParameterElementRead read = readParameterElement(*child);
                if (!read.hasId) {
                    const char* idText = child->Attribute("id");
                    logError() << "PresetSerializer: a preset parameter without a valid id is skipped ("
                               << (idText ? idText : "no id") << ")";
                    continue;
                }
                CachedPresetValue value;
                value.id = read.id;
                value.text = read.value;
                // May be null. The value is still handed to the module under its id, with a null
                // parameter, and skips the readable and hold steps.
                Parameter* parameter = module.getParameter(value.id);
                value.userMin = presetNumber(read.userMin, "PresetSerializer uMin can't read data", "and not param!",
                                             parameter, &Parameter::getPresetMin);
                value.userMax = presetNumber(read.userMax, "PresetSerializer uMax can't read data", "and no param!",
                                             parameter, &Parameter::getPresetMax);
                value.lockedForRandom = read.lockedForRandom;
                value.mutationFactor =
                    presetNumber(read.mutationFactor, "PresetSerializer mutationFactor can't read data",
                                 "and no param!", parameter, &Parameter::getDefaultMutationFactor);
                // File names keep the text as parsed; everything else, including values of unknown
                // parameters, goes through the conversion for older writers.
                if (parameter == nullptr || !isFilename(*parameter)) value.text = legacyText(value.text);
                // Skipping here also keeps the value out of the cached set, so a later cache hit
                // does not bring it back.
                if (parameter && !readable(*parameter)) continue;
                if (parameter != nullptr) heldValues.hold(*parameter, value.text);
                module.setPresetParameter(index, value.id, parameter, value.text, value.lockedForRandom, value.userMin,
                                          value.userMax, value.mutationFactor);
                // Moves the value away, so it has to stay the last use in this branch.
                if (record) cached.values.push_back(std::move(value));
            } else if (child->ValueStr() == "CustomData") {
                std::string key;
                std::string text;
                if (!readCustomDataElement(*child, key, text)) continue;
                module.setPresetAttribute(index, key, text);
                // A repeated key overwrites the earlier text, so the cached set keeps the last
                // one.
                if (record) cached.customData[key] = text;
            }
        }
        if (record) entry.presets.push_back(std::move(cached));
    }
    // Appended only once the whole set is read, so find never returns a half-filled entry. record
    // implies that cache is not null.
    if (record) cache->append(std::move(entry));
}

// Adds one preset and clears nothing; the caller must have cleared the module and prepared its
// parameters first.
void PresetSerializer::applyCachedPreset(const CachedPreset& cached, Dorvel& module) {
    const size_t index = module.addPreset(cached.readonly, false) - 1;
    if (cached.hasName) module.renamePreset(index, cached.name);
    for (const CachedPresetValue& value : cached.values) {
        // A type of the same family may hold the value to another range.
        Parameter* parameter = module.getParameter(value.id);
        // A copy, because the entry is shared by later modules and must not take on this module's
        // adjustments.
        std::string text = value.text;
        if (parameter != nullptr) heldValues.hold(*parameter, text);
        module.setPresetParameter(index, value.id, parameter, text, value.lockedForRandom, value.userMin,
                                  value.userMax, value.mutationFactor);
    }
    // The map yields keys in sorted order, not in document order.
    for (const auto& [key, value] : cached.customData) module.setPresetAttribute(index, key, value);
}

void PresetSerializer::loadPresetsCompressed(const TiXmlElement* presets, Dorvel& module) {
    if (presets == nullptr || presets->ValueStr() != "Presets") return;
    uint64_t size = 0;
    int64_t checksum = 0;
    const char* sizeText = presets->Attribute("uSize");
    const char* checksumText = presets->Attribute("checkSum");
    // Only a present but unreadable attribute stops the load here; an absent one leaves its value
    // at 0.
    if ((sizeText && !parseBlobSize(sizeText, size)) || (checksumText && !parseBlobChecksum(checksumText, checksum))) {
        logError() << "Presets of " << module.getUID() << " not read: uSize \"" << (sizeText ? sizeText : "")
                   << "\" or checkSum \"" << (checksumText ? checksumText : "") << "\" is not a number";
        return;
    }
    // Tested on the 64-bit value, before the narrowing below: 4294967297 would otherwise become 1
    // and pass as a tiny document or match a wrong cache key.
    if (size > maxPresetDocumentBytes) {
        logError() << "Presets of " << module.getUID() << " not read: uSize " << size << " is more than the "
                   << maxPresetDocumentBytes << " bytes a preset document may have";
        return;
    }
    const auto size32 = static_cast<uint32_t>(size);

    if (usePresetCache) {
        PresetCache* cache = Singleton<PresetCache>::instance();
        // A hit needs no type check: entries are stored under the document's type, so the module's
        // type equals it. A family member of another type misses here, decodes the blob and
        // reaches readPresets. Nothing is appended while the entry is in use, so the pointer stays
        // valid.
        if (const PresetCacheEntry* entry = cache ? cache->find(presetTypeOf(module), size32, checksum) : nullptr) {
            std::vector<int32_t> ids;
            for (const CachedPreset& cached : entry->presets)
                for (const CachedPresetValue& value : cached.values) ids.push_back(value.id);
            prepareParameters(module, ids);
            // Cleared as a decoded read clears: the result must not depend on the cache.
            module.clearPresets();
            for (const CachedPreset& cached : entry->presets) applyCachedPreset(cached, module);
            return;
        }
    }

    CompressedBlob blob;
    blob.text = elementText(*presets);
    blob.uncompressedSize = size;
    blob.checksum = checksum;
    blob.hasChecksum = true;
    std::vector<uint8_t> bytes;
    const BlobResult result = decodeBlob(blob, bytes, decodeWho, false);
    if (result == BlobResult::ChecksumMismatch) {
        logError() << "Presets checksum mismatch for " << module.getUID();
        return;
    }
    if (result != BlobResult::Ok) {
        logError() << "Presets of " << module.getUID() << " not read: " << blobResultText(result);
        return;
    }

    // The parser reads only up to the document's NUL, never past the decompressed bytes.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    std::string text(bytes.begin(), end);
    // Frees the decompressed bytes before the tree is built, so the two copies do not stay in
    // memory together with it.
    std::vector<uint8_t>().swap(bytes);
    TiXmlDocument document;
    size_t stop = 0;
    const bool parsed = parseDocumentXML(document, text, "Presets of " + module.getUID(), &stop);
    // False without a parser error means the text was refused before parsing and there is no tree
    // to use. With an error the partial tree is read on, unlike a preset file, which
    // loadPresetFile rejects whole.
    if (!parsed && !document.Error()) return;
    // A document cut short still gives what was read before the damage.
    if (parsed && stop < text.size() && text[stop] != '\n') {
        logError() << "Presets of " << module.getUID() << " not read: the document has text after its end";
        return;
    }
    const TiXmlElement* root = findRoot(document);
    const char* type = root ? root->Attribute("type") : nullptr;
    if (type == nullptr) return;
    const std::string documentType = type;
    // The set is recorded under the document's type, not the module's, so that modules of exactly
    // that type find it later.
    if (presetTypeFits(presetTypeOf(module), documentType))
        readPresets(root, module, documentType, size32, checksum);
    else if (!isExemptFromMismatchMessage(module))
        showMessage(translate(mismatchMessage), MessageError);
}

// ---------------------------------------------------------------------------------------------

void installPresetSerializer() {
    // The function-local static is built on the first call and lives until the program exits, so
    // the registered pointer stays valid. Further calls register the same object again.
    static PresetSerializer serializer;
    setPresetSerializer(&serializer);
}

}  // namespace quorel
