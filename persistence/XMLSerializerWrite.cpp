// Layout saving: the hand-written text of a layout, element by element, in the fixed order of
// the format (one element per line, tabs for nesting, ISO-8859-1 names).

#include <exception>
#include <fstream>
#include <sstream>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/Dorvel.h"
#include "core/DorvelGUI.h"
#include "core/GroupWrapperDorvel.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/StringRoutines.h"
#include "core/SyncSource.h"
#include "core/UnknownDorvel.h"
#include "core/VirtualParameter.h"
#include "devices/MIDIDevice.h"
#include "engine/DorvelInstance.h"
#include "engine/MediaPoolInterface.h"
#include "engine/PluginDeviceModule.h"
#include "persistence/LayoutFormat.h"
#include "persistence/XMLSerializer.h"

namespace quorel {

namespace {

constexpr const char* majorErrorMessage = "Major error occurred while trying to save file";
// Parameters of the plug-in device below this id are its own pins, never linked from a layout.
constexpr int32_t firstLinkablePluginDeviceId = 64000;

std::string latin1Escaped(const std::string& text) {
    std::string escaped;
    SerializerBase::escapeLatin1(escaped, text);
    return escaped;
}

Dorvel* ownerModule(const Parameter* parameter) {
    return parameter != nullptr ? dynamic_cast<Dorvel*>(parameter->getOwner()) : nullptr;
}

std::string ownerUID(const Parameter* parameter) {
    ParameterSource* owner = parameter != nullptr ? parameter->getOwner() : nullptr;
    return owner != nullptr ? owner->getSourceUID() : std::string();
}

bool forwardsTo(const Parameter* a, const Parameter* b) {
    auto* proxy = dynamic_cast<const VirtualParameter*>(a);
    return proxy != nullptr && proxy->getTarget() == b;
}

bool isVirtualPair(const Parameter* a, const Parameter* b) { return forwardsTo(a, b) || forwardsTo(b, a); }

// A wrapper's attributes as the layout writes them, each ` name="value"` on the element's line.
class AttributeStream : public WrapperAttributeWriter {
public:
    explicit AttributeStream(std::ostream& out) : out(out) {}
    void text(const char* name, const std::string& value) override { open(name) << latin1Escaped(value) << '"'; }
    void word(const char* name, const char* value) override { open(name) << value << '"'; }
    void count(const char* name, uint64_t value) override { open(name) << value << '"'; }
    void number(const char* name, double value) override {
        writeNumber(open(name), value);
        out << '"';
    }
    void mode(const char* name, uint32_t value) override { word(name, modeWord(value)); }

private:
    std::ostream& open(const char* name) { return out << ' ' << name << "=\""; }
    std::ostream& out;
};

// The port counts of a ChannelConfig, in the order written: [direction][kind].
constexpr struct {
    const char* name;
    int32_t direction;
    int32_t kind;
} channelConfigOrder[] = {
    {"numSampleIn", 0, 0}, {"numSampleOut", 1, 0}, {"numMidiIn", 0, 1}, {"numMidiOut", 1, 1}, {"numFreqIn", 0, 3},
    {"numFreqOut", 1, 3},  {"numMagIn", 0, 2},     {"numMagOut", 1, 2}, {"numDiscIn", 0, 4},  {"numDiscOut", 1, 4},
};

}  // namespace

bool XMLSerializer::save(DorvelGroup* top, const std::string& path, DorvelContext* context, bool includeMediaPool) {
    logInfo() << "--Saving " << path;
    std::string nativePath;
    toNativeString(path, nativePath);
    std::ofstream file(nativePath, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.good()) {
        logError() << "XMLSerializer::save failed, filestream is not good: " << path;
        showMessage(majorErrorMessage, 0);
        return false;
    }
    bool result = saveToStream(file, top, context, includeMediaPool);
    file.flush();
    file.close();
    if (result && file.fail()) {
        logError() << "XMLSerializer::save failed, filestream is not good (disk full?) " << path;
        showMessage(majorErrorMessage, 0);
        result = false;
    }
    logInfo() << "--Saving " << path << " done";
    return result;
}

bool XMLSerializer::saveToStream(std::ostream& out, DorvelGroup* top, DorvelContext* context, bool includeMediaPool) {
    if (top == nullptr) {
        logError() << "XMLSerializer::save: no group to save";
        return false;
    }
    topGroup = top;
    savingContext = context;
    bool result = true;
    out << layoutDeclaration << '\n';
    out << "<BoardLayout xmlns:xsi=\"" << schemaInstanceURI << "\" xsi:noNamespaceSchemaLocation='Dorvel.xsd'";
    auto* engine = dynamic_cast<DorvelInstance*>(context);
    if (applyOffline && engine != nullptr && engine->isOffline()) out << " offline=\"true\"";
    // The editor has no scale of its own on this platform: an open editor is at scale 1.
    const double scale = engine != nullptr && engine->mainWindow != nullptr ? 1.0 : -1.0;
    out << " scaleFactor=\"";
    writeNumber(out, scale);
    out << "\">\n";
    try {
        writeContents(out, top, context, includeMediaPool);
    } catch (const std::exception& error) {
        logError() << "Major error occurred while trying to save file " << error.what();
        showMessage(majorErrorMessage, 0);
        result = false;
    }
    out << "</BoardLayout>\n";
    out.flush();
    if (!out.good()) {
        logError() << "XMLSerializer::save failed, filestream is not good (disk full?)";
        showMessage(majorErrorMessage, 0);
        result = false;
    }
    topGroup = nullptr;
    savingContext = nullptr;
    return result;
}

void XMLSerializer::writeContents(std::ostream& out, DorvelGroup* top, DorvelContext* context, bool includeMediaPool) {
    (void)context;
    if (includeMediaPool) {
        std::vector<std::string> files;
        if (MediaPoolInterface* pool = ensureMediaPool()) {
            pool->getAllFiles(files);
            pool->getOfflineEntries(files);
        }
        out << "\t<MediaPool>\n";
        for (const std::string& file : files) out << "\t\t<MediaEntry filename =\"" << latin1Escaped(file) << "\" />\n";
        out << "\t</MediaPool>\n";
    }
    saveGroup(out, *top, 1);
    out << "\t<Automation id=\"Automation\"/>\n";
    saveParameterLinks(out, *top, true);
    saveSyncLinks(out, *top);
    saveMIDIFeedback(out, *top);
    saveOSCServers(
        out,
        [](const void* scope, const std::string& uid) {
            return static_cast<const DorvelGroup*>(scope)->containsUID(uid, true);
        },
        top);
}

void XMLSerializer::writeGeometry(std::ostream& out, float x, float y, float w, float h, int32_t depth) {
    writeTabs(out, depth);
    out << "<Geometry x=\"";
    writeNumber(out, x);
    out << "\" y=\"";
    writeNumber(out, y);
    out << "\" w=\"";
    writeNumber(out, w);
    out << "\" h=\"";
    writeNumber(out, h);
    out << "\"/>\n";
}

void XMLSerializer::readGui(Dorvel& module, int32_t& kind, bool& shown, WindowPlacement& rect) {
    kind = module.getUIKind();
    if (kind == Dorvel::uiNone) return;
    DorvelGUI* panel = module.getWindowGUI();
    shown = panel != nullptr && panel->isShown() && keepGuiState;
    rect = panel != nullptr ? panel->getWindowRect() : module.getWindowPosition();
}

void XMLSerializer::writeGui(std::ostream& out, Dorvel& module, int32_t depth) {
    int32_t kind = Dorvel::uiNone;
    bool shown = false;
    WindowPlacement rect;
    readGui(module, kind, shown, rect);
    writeGui(out, kind, shown, rect, depth);
}

void XMLSerializer::writeGui(std::ostream& out, int32_t kind, bool shown, const WindowPlacement& rect, int32_t depth) {
    if (kind == Dorvel::uiNone) return;
    writeTabs(out, depth);
    out << "<Gui state=\"normal\" hidden=\"" << (shown ? "false" : "true") << "\" generic=\""
        << (kind == Dorvel::uiGeneric ? "true" : "false") << "\">\n";
    writeGeometry(out, rect.x, rect.y, rect.width, rect.height, depth + 1);
    writeTabs(out, depth);
    out << "</Gui>\n";
}

void XMLSerializer::saveGroup(std::ostream& out, DorvelGroup& group, int32_t depth) {
    writeTabs(out, depth);
    out << "<DorvelGroup id=\"" << group.getUID() << "\" displayName=\"" << latin1Escaped(group.getName())
        << "\" zoom=\"";
    writeNumber(out, group.getZoom());
    out << "\" processingMode=\"" << modeWord(group.getMode()) << "\"";
    if (!group.getTypeId().empty()) out << " type=\"" << latin1Escaped(group.getTypeId()) << "\"";
    if (!group.getAuthor().empty()) out << " author=\"" << latin1Escaped(group.getAuthor()) << "\"";
    if (!group.getDisplayPath().empty()) out << " displayPath=\"" << latin1Escaped(group.getDisplayPath()) << "\"";
    out << " version=\"" << group.getVersionMajor() << "." << group.getVersionMinor() << "\">\n";

    const WindowPlacement placement = group.getPlacement(0);
    writeGeometry(out, placement.x, placement.y, placement.width, placement.height, depth + 1);
    for (int32_t direction = 0; direction < 2; ++direction) {
        for (const ChannelInfo& port : group.getPorts(direction)) {
            writeTabs(out, depth + 1);
            out << "<Channel index=\"" << port.channelId << "\" name=\"" << latin1Escaped(port.name) << "\" direction=\""
                << (direction == 0 ? "input" : "output") << "\" type=\""
                << portKindWord(static_cast<uint32_t>(port.kind)) << "\"/>\n";
        }
    }
    writeGui(out, group, depth + 1);
    savePresetsToStreamCompressed(out, group, depth + 1);
    saveParameters(out, group, depth + 1);

    for (const auto& entry : group.getMembers()) saveDorvel(out, *entry.second, depth + 1);
    for (const LinkInfo& link : group.getLinkList()) saveLink(out, link, depth + 1);

    std::vector<Parameter*> parameters;
    group.collectAllParameters(parameters);
    for (Parameter* parameter : parameters) {
        auto* proxy = dynamic_cast<VirtualParameter*>(parameter);
        if (proxy == nullptr || proxy->getTarget() == nullptr) continue;
        Parameter* target = proxy->getTarget();
        writeTabs(out, depth + 1);
        out << "<VirtualParameter id=\"" << proxy->getId() << "\" source=\"" << ownerUID(target) << "\" param=\""
            << target->getId() << "\" displayName=\"" << latin1Escaped(proxy->getName()) << "\"";
        if (proxy->getControlKind() != target->getControlKind()) {
            if (const char* word = widgetKindWord(proxy->getControlKind())) {
                out << " GUI=\"" << word << "\"";
            } else {
                logError() << "UNSUPPORTED GUI TYPE";
            }
        }
        out << "/>\n";
    }
    writeTabs(out, depth);
    out << "</DorvelGroup>\n";
}

void XMLSerializer::saveDorvel(std::ostream& out, Dorvel& module, int32_t depth) {
    if (auto* wrapper = dynamic_cast<GroupWrapperDorvel*>(&module)) {
        saveWrapper(out, *wrapper, depth);
        return;
    }
    if (auto* group = dynamic_cast<DorvelGroup*>(&module)) {
        saveGroup(out, *group, depth);
        return;
    }
    DorvelRecord record;
    readDorvel(module, depth, record);
    writeDorvel(out, record);
}

void XMLSerializer::readDorvel(Dorvel& module, int32_t depth, DorvelRecord& record) {
    auto* placeholder = dynamic_cast<UnknownDorvel*>(&module);
    record.depth = depth;
    record.uid = module.getUID();
    record.type = placeholder != nullptr ? placeholder->getUnknownTypeId() : module.getTypeId();
    record.name = module.getName();
    record.mode = module.getMode();
    record.placements = module.getPlacements();
    for (int32_t direction = 0; direction < 2; ++direction)
        for (const ChannelInfo& port : module.getPorts(direction))
            if (port.kind >= 0 && port.kind < 5) ++record.portCounts[direction][port.kind];
    readGui(module, record.uiKind, record.windowShown, record.windowRect);
    // Without presets nothing is written, and the stream is not worth making.
    if (module.hasFlags(Dorvel::flagPresets) && !module.getPresets().empty()) {
        std::ostringstream presets;
        savePresetsToStreamCompressed(presets, module, depth + 1);
        record.presets = std::move(presets).str();
    }
    readParameters(module, record.parameters);
}

void XMLSerializer::writeDorvel(std::ostream& out, const DorvelRecord& record) {
    const int32_t depth = record.depth;
    writeTabs(out, depth);
    out << "<Dorvel id=\"" << record.uid << "\" type=\"" << latin1Escaped(record.type) << "\" displayName=\""
        << latin1Escaped(record.name) << "\" processingMode=\"" << modeWord(record.mode) << "\">\n";
    for (const WindowPlacement& placement : record.placements)
        writeGeometry(out, placement.x, placement.y, placement.width, placement.height, depth + 1);

    writeTabs(out, depth + 1);
    out << "<ChannelConfig";
    for (const auto& entry : channelConfigOrder)
        out << " " << entry.name << "=\"" << record.portCounts[entry.direction][entry.kind] << "\"";
    out << "/>\n";

    writeGui(out, record.uiKind, record.windowShown, record.windowRect, depth + 1);
    out << record.presets;
    writeParameters(out, record.parameters, depth + 1);
    writeTabs(out, depth);
    out << "</Dorvel>\n";
}

void XMLSerializer::saveWrapper(std::ostream& out, GroupWrapperDorvel& wrapper, int32_t depth) {
    const char* element = wrapper.layoutElementName();
    writeTabs(out, depth);
    out << "<" << element << " id=\"" << wrapper.getUID() << "\"";
    AttributeStream attributes(out);
    wrapper.writeLayoutAttributes(attributes);
    out << ">\n";
    if (DorvelGroup* group = wrapper.wrappedGroup()) saveGroup(out, *group, depth + 1);
    writeTabs(out, depth);
    out << "</" << element << ">\n";
}

void XMLSerializer::saveParameters(std::ostream& out, Dorvel& module, int32_t depth) {
    ParametersRecord record;
    readParameters(module, record);
    writeParameters(out, record, depth);
}

void XMLSerializer::readParameters(Dorvel& module, ParametersRecord& record) {
    std::vector<Parameter*> parameters;
    module.collectAllParameters(parameters);
    record.parameters.reserve(parameters.size());
    for (Parameter* parameter : parameters) {
        if (parameter == nullptr || !parameter->isSaveable()) continue;
        ParametersRecord::Entry& entry = record.parameters.emplace_back();
        ParameterElement& element = entry.element;
        element.id = parameter->getId();
        element.userMin = parameter->getUserMin();
        element.userMax = parameter->getUserMax();
        element.lockedForRandom = parameter->isLockedForRandom();
        element.mutationFactor = parameter->getMutationFactor();
        entry.value = StoredValueText(*parameter);
    }
    std::vector<std::string> keys;
    module.getAttributeNames(keys);
    for (std::string& key : keys) {
        std::string value = module.getAttribute(key);
        if (!value.empty()) record.customData.emplace_back(std::move(key), std::move(value));
    }
}

void XMLSerializer::writeParameters(std::ostream& out, const ParametersRecord& record, int32_t depth) {
    std::string text;
    for (const ParametersRecord::Entry& entry : record.parameters) {
        ParameterElement element = entry.element;
        entry.value.get(element.value);
        appendParameterElement(text, depth, element, BoundsText::exact);
    }
    for (const auto& [key, value] : record.customData) appendCustomDataElement(text, depth, key, value);
    out << text;
}

void XMLSerializer::saveLink(std::ostream& out, const LinkInfo& link, int32_t depth) {
    writeTabs(out, depth);
    out << "<Link producerId=\"" << link.producerId << "\" producerChannel=\"" << link.producerChannel
        << "\" listenerId=\"" << link.listenerId << "\" listenerChannel=\"" << link.listenerChannel << "\"/>\n";
}

bool XMLSerializer::countsAsPart(Dorvel* module, DorvelGroup& group, bool wholeLayout) const {
    if (module == nullptr) return false;
    if (module == &group) return true;
    const std::string uid = module->getUID();
    if (linksByRegistry) {
        // Live modules of other plug-in instances share the process's registries; their links
        // belong to their own patches, never to this one's chunk.
        if (Dorvel::findByUID(uid) != module) return false;
        return savingContext == nullptr || module->getContext() == nullptr || module->getContext() == savingContext;
    }
    if (group.containsUID(uid, true)) return true;
    if (!wholeLayout) return false;
    // Inside an adapter's group: the adapter is what the saved group contains.
    for (Dorvel* level = module; level != nullptr;) {
        auto* levelGroup = dynamic_cast<DorvelGroup*>(level);
        if (levelGroup != nullptr && levelGroup->isInsideAdapter()) {
            const std::string& adapterUID = levelGroup->getAdapterUID();
            if (adapterUID == group.getUID() || group.containsUID(adapterUID, true)) return true;
            level = Dorvel::findByUID(adapterUID);
            continue;
        }
        level = level->getParentGroup();
    }
    return false;
}

void XMLSerializer::writeParameterLink(std::ostream& out, Parameter& producer, Parameter& listener) {
    out << "\t<ParameterLink producerId=\"" << ownerUID(&producer) << "\" producerParamId=\"" << producer.getId()
        << "\" listenerId=\"" << ownerUID(&listener) << "\" listenerParamId=\"" << listener.getId() << "\"/>\n";
}

void XMLSerializer::saveParameterLinks(std::ostream& out, DorvelGroup& group, bool wholeLayout) {
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr) return;
    // Creation order: a layout read back links in file order, so it saves in the same order.
    const std::vector<ParameterLink> links = pool->getLinkList();
    for (const ParameterLink& link : links) {
        Parameter* producer = link.first;
        Parameter* listener = link.second;
        if (producer == nullptr || listener == nullptr) continue;
        if (!countsAsPart(ownerModule(producer), group, wholeLayout)) continue;
        Dorvel* listenerModule = ownerModule(listener);
        if (!countsAsPart(listenerModule, group, wholeLayout)) continue;
        if (dynamic_cast<PluginDeviceModule*>(listenerModule) != nullptr &&
            listener->getId() < firstLinkablePluginDeviceId)
            continue;
        if (isVirtualPair(producer, listener)) continue;
        writeParameterLink(out, *producer, *listener);
    }
}

void XMLSerializer::writeSyncLinkOf(std::ostream& out, Dorvel& module, bool testTop) {
    auto* source = dynamic_cast<Dorvel*>(module.getSyncSource());
    if (source == nullptr) return;
    if (testTop && topGroup != nullptr && source != topGroup && !topGroup->containsUID(source->getUID(), true)) return;
    out << "\t<SyncLink source=\"" << source->getUID() << "\" destination=\"" << module.getUID() << "\"/>\n";
}

void XMLSerializer::saveSyncLinks(std::ostream& out, DorvelGroup& group) {
    for (const auto& entry : group.getMembers()) {
        Dorvel* module = Dorvel::findByUID(entry.first);
        if (module == nullptr) module = entry.second;
        writeSyncLinkOf(out, *module, true);
        if (auto* inner = dynamic_cast<DorvelGroup*>(module)) saveSyncLinks(out, *inner);
    }
}

void XMLSerializer::writeFeedbackOf(std::ostream& out, Dorvel& module) {
    if (auto* device = dynamic_cast<MIDIDevice*>(&module)) {
        for (MIDIDevice* target : device->feedbackTargets())
            out << "\t<MIDIFeedback source=\"" << device->getUID() << "\" destination=\"" << target->getUID() << "\"/>\n";
        return;
    }
    if (dynamic_cast<UnknownDorvel*>(&module) == nullptr || !module.hasAttribute("MIDIFeedback")) return;
    std::vector<std::string> entries;
    splitFields(module.getAttribute("MIDIFeedback"), ",", entries);
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        if (Dorvel::findByUID(entries[i]) == nullptr || Dorvel::findByUID(entries[i + 1]) == nullptr) continue;
        out << "\t<MIDIFeedback source=\"" << entries[i] << "\" destination=\"" << entries[i + 1] << "\"/>\n";
    }
}

void XMLSerializer::saveMIDIFeedback(std::ostream& out, DorvelGroup& group) {
    for (const auto& entry : group.getMembers()) {
        writeFeedbackOf(out, *entry.second);
        if (auto* inner = dynamic_cast<DorvelGroup*>(entry.second)) saveMIDIFeedback(out, *inner);
    }
}

void XMLSerializer::saveDorvelParameterLinks(std::ostream& out, Dorvel& module, bool avoidDuplicates,
                                             std::vector<ParameterLink>& written) {
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr) return;
    auto alreadyWritten = [&](Parameter* producer, Parameter* listener) {
        for (const ParameterLink& done : written) {
            if (done.first->getId() == producer->getId() && done.second->getId() == listener->getId() &&
                ownerUID(done.first) == ownerUID(producer) && ownerUID(done.second) == ownerUID(listener))
                return true;
        }
        return false;
    };
    auto writeWhere = [&](bool moduleIsProducer) {
        const std::vector<ParameterLink> links = pool->getLinkList();
        for (const ParameterLink& link : links) {
            Parameter* producer = link.first;
            Parameter* listener = link.second;
            if (producer == nullptr || listener == nullptr) continue;
            if (ownerModule(moduleIsProducer ? producer : listener) != &module) continue;
            if (isVirtualPair(producer, listener)) continue;
            if (dynamic_cast<PluginDeviceModule*>(ownerModule(listener)) != nullptr) continue;
            if (avoidDuplicates && alreadyWritten(producer, listener)) continue;
            writeParameterLink(out, *producer, *listener);
            if (avoidDuplicates) written.push_back(link);
        }
    };
    writeWhere(true);
    if (avoidDuplicates) writeWhere(false);
    if (auto* group = dynamic_cast<DorvelGroup*>(&module)) {
        for (const auto& entry : group->getMembers()) saveDorvelParameterLinks(out, *entry.second, false, written);
    }
}

void XMLSerializer::saveDorvelSyncLinks(std::ostream& out, Dorvel& module) {
    writeSyncLinkOf(out, module, false);
    if (auto* group = dynamic_cast<DorvelGroup*>(&module)) {
        for (const auto& entry : group->getMembers()) saveDorvelSyncLinks(out, *entry.second);
    }
}

void XMLSerializer::saveDorvelMIDIFeedback(std::ostream& out, Dorvel& module) {
    writeFeedbackOf(out, module);
    if (auto* group = dynamic_cast<DorvelGroup*>(&module)) {
        for (const auto& entry : group->getMembers()) saveDorvelMIDIFeedback(out, *entry.second);
    }
}

}  // namespace quorel
