// Layout loading: the BoardLayout document and the groups, modules and adapters inside it.

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>

#include "base/MessageBox.h"
#include "base/OutsideXML.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/LateParameters.h"
#include "core/ModuleRetirement.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "core/StringRoutines.h"
#include "core/UnknownDorvel.h"
#include "core/VirtualParameter.h"
#include "engine/DSPAdapter.h"
#include "engine/DeviceFactories.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "engine/EngineInstanceInterface.h"
#include "engine/FileSystem.h"
#include "persistence/LayoutFormat.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "registry/InstantiationException.h"

namespace quorel {

namespace {

// Placements outside this size range are taken as damaged and read as 0.
constexpr double minPlacementSize = 1.0;
// Both bounds are inclusive and apply to w and h of the Geometry elements read in setParams: 1 and
// 10000 are kept, 0.5 or 10001 becomes 0. The position x and y is not held to them, so negative
// coordinates pass.
constexpr double maxPlacementSize = 10000.0;

// Attribute names of the ten counts of a ChannelConfig, with the kind and direction they set.
struct PortCountName {
    // Tried first. The other name is used only when this attribute is absent, so a file that
    // carries both is read by the short one.
    const char* name;
    const char* otherName;  // the discrete counts are also read under their long names
    // 0 is input and 1 is output, as in the first index of the counts in setChannelsFromElement.
    int32_t direction;
    // The same kind numbers index the counts in setChannelsFromElement: 0 sample, 1 MIDI, 2
    // magnitude, 3 frequency, 4 discrete.
    int32_t kind;
};

// Rows are applied top to bottom by applyPortConfig. The kind numbers do not follow the row order:
// the frequency rows, kind 3, stand before the magnitude rows, kind 2.
constexpr PortCountName portCountNames[] = {
    {"numSampleIn", nullptr, 0, 0},       {"numSampleOut", nullptr, 1, 0},
    {"numMidiIn", nullptr, 0, 1},         {"numMidiOut", nullptr, 1, 1},
    {"numFreqIn", nullptr, 0, 3},         {"numFreqOut", nullptr, 1, 3},
    {"numMagIn", nullptr, 0, 2},          {"numMagOut", nullptr, 1, 2},
    {"numDiscIn", "numDiscreteIn", 0, 4}, {"numDiscOut", "numDiscreteOut", 1, 4},
};

// The comparison is exact and case-sensitive, which is why callers that accept both "GUI" and
// "Gui" test for each. The null check is needed because strcmp must not be given a null pointer.
bool isNamed(const TiXmlElement* element, const char* name) {
    const char* value = element->Value();
    return value != nullptr && std::strcmp(value, name) == 0;
}

// Matches anywhere in the text, not only at its start, so a device type is recognised whatever
// precedes the marker, such as a vendor prefix before "MidiInput_".
bool contains(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

// The first CustomData child named "DeviceName", else the fallback.
std::string deviceNameOf(const TiXmlElement* element, const std::string& fallback) {
    for (const TiXmlElement* child = element->FirstChildElement("CustomData"); child != nullptr;
         child = child->NextSiblingElement("CustomData")) {
        // Returns at the first match, so a second DeviceName entry has no effect. An entry with
        // empty text still counts as a match and does not bring in the fallback.
        if (attributeIs(child, "name", "DeviceName")) return SerializerBase::legacyText(elementText(*child));
    }
    return fallback;
}

// "com.quorel.discrete.ValueList2" is the discrete extended Value List. A module saved under it
// with the Indexed Value List's ports (one discrete input, two outputs) or, without a port count,
// its saved parameters ("Shuffled version" at id 3, nothing at id 4) was an Indexed Value List,
// made under that name, and loads as one.
std::string typeToBuild(const TiXmlElement* element, const std::string& type) {
    // Every other type passes through unchanged, so the child elements are examined for this one
    // type only.
    if (type != "com.quorel.discrete.ValueList2") return type;
    constexpr const char* indexed = "com.quorel.discrete.IndexedValueList";
    if (const TiXmlElement* config = element->FirstChildElement("ChannelConfig")) {
        auto count = [config](const char* name, const char* longName) {
            // The result is -1 when neither spelling is present, which keeps a missing count apart
            // from a saved count of 0.
            return config->Attribute(name) != nullptr ? readInt(config, name, -1) : readInt(config, longName, -1);
        };
        const int32_t ins = count("numDiscIn", "numDiscreteIn");
        const int32_t outs = count("numDiscOut", "numDiscreteOut");
        // One known count is enough to decide here, without looking at parameters. With 1 in and 2
        // out the module becomes the Indexed Value List; with 1 in and no output count, outs is -1
        // and the type stays. Only when both are missing does the parameter test below run.
        if (ins >= 0 || outs >= 0) return ins == 1 && outs == 2 ? indexed : type;
    }
    bool orderAt3 = false, orderAt4 = false;
    for (const TiXmlElement* child = element->FirstChildElement("Parameter"); child != nullptr;
         child = child->NextSiblingElement("Parameter")) {
        // Stays -1 if the element has no readable id, so a damaged Parameter matches neither 3 nor
        // 4.
        int32_t id = -1;
        readParameterElementId(*child, id);
        orderAt3 = orderAt3 || id == 3;
        orderAt4 = orderAt4 || id == 4;
    }
    // Ids 0, 1, 2, 3 give the Indexed Value List, while ids 0 to 4 keep the extended one. A module
    // with no saved parameters also keeps its type, because id 3 was not seen.
    return orderAt3 && !orderAt4 ? indexed : type;
}

}  // namespace

XMLSerializer::XMLSerializer() = default;
XMLSerializer::~XMLSerializer() = default;

// Translates a uid as written in the file into the one the module really got. Entries exist only
// for uids that had to change, so an unknown uid comes back as it is. Since takeUID and
// buildDorvel add entries while building, a reference has to be read after the module it names.
std::string XMLSerializer::mapUID(const std::string& uid) const {
    auto found = uidMap.find(uid);
    return found != uidMap.end() ? found->second : uid;
}

// Resets what belongs to one load. builtUIDs and uidMap must start empty, or references in this
// file could be resolved through uids of the previous one. The window list is kept as a pointer
// and filled during the build, so it has to outlive the load; null means that no windows are
// collected.
void XMLSerializer::beginLoad(DorvelContext* context, std::vector<Dorvel*>* list) {
    instance = context;
    windowsToOpen = list;
    builtUIDs.clear();
    uidMap.clear();
    heldValues.begin("Layout");
    // -1 stands for no open editor. It equals neither 1 nor 2, so setParams then leaves positions
    // unscaled.
    displayScaleFactor = -1.0;
    auto* engine = dynamic_cast<DorvelInstance*>(context);
    // The editor has no scale of its own on this platform: an open editor is at scale 1.
    if (engine != nullptr && engine->mainWindow != nullptr) displayScaleFactor = 1.0;
}

// Reads the file, parses it, checks the root element and hands it to build. Every failure is
// logged and gives null. A group that is returned was created with new and is kept nowhere in the
// serializer, so it passes to the caller.
DorvelGroup* XMLSerializer::load(const std::string& path, DorvelContext* context, std::vector<Dorvel*>* list) {
    logInfo() << "XMLSerializer::load in";
    logInfo() << "--Loading " << path;
    usePresetCache = true;
    beginLoad(context, list);
    heldValues.begin("Layout " + path);

    DorvelGroup* result = nullptr;
    std::string nativePath;
    toNativeString(path, nativePath);
    TiXmlDocument document;
    std::string text;
    const std::string what = "XMLSerializer::load " + path;
    // The three stages are chained so that each runs only if the one before succeeded: an
    // unreadable file is not parsed, and a document that failed to parse is not searched for its
    // root.
    if (!readOutsideXMLFile(nativePath, text)) {
        logError() << "XMLSerializer::load cannot read " << path << ": the file cannot be opened or is too large";
    } else if (!parseDocumentXML(document, text, what)) {
        // The parser's fault is added only when the document carries one; a refusal for another
        // reason leaves nothing to quote here.
        if (document.Error())
            logError() << "XMLSerializer::load cannot read " << path << ": it is not a layout file, or it is damaged ("
                       << xmlFaultText(document) << ")";
    } else {
        const TiXmlElement* root = document.FirstChildElement();
        if (root == nullptr || !isNamed(root, "BoardLayout")) {
            logError() << "XMLSerializer::load " << path << " is not a layout (no BoardLayout element)";
        } else {
            logInfo() << "XMLSerializer::build in";
            // Failed module creation is already handled inside buildDorvel. This catches the
            // remaining standard exceptions of the build, so that a layout that cannot be built
            // ends as a null result and not as an exception in the caller.
            try {
                result = build(root);
            } catch (const std::exception& error) {
                logError() << "XMLSerializer::load " << path << " failed: " << error.what();
                result = nullptr;
            }
            logInfo() << "XMLSerializer::build out";
        }
    }
    logInfo() << "XMLSerializer::load out";
    logInfo() << "--Loading " << path << " done!";
    return result;
}

// Walks the children of the root in document order. Links, feedback and OSC exports look modules
// up by uid, so they connect only to modules whose group stands earlier in the document. Returns
// null if there is no group or if the groups are nested too deeply.
DorvelGroup* XMLSerializer::build(const TiXmlElement* boardLayout) {
    // The depth is checked before anything is created, so a refused layout leaves no half-built
    // modules behind. The check walks the whole tree and is skipped if groupNestingChecked says it
    // was done already.
    if (boardLayout == nullptr || (!groupNestingChecked && !acceptsGroupNesting(boardLayout))) return nullptr;
    const bool offline = attributeIs(boardLayout, "offline", "true");
    double scale = -1.0;
    // Must be read before the groups, because setParams compares this scale with the display's
    // while it places each module.
    if (readDouble(boardLayout, "scaleFactor", scale)) {
        fileScaleFactor = scale;
        logInfo() << "read ScaleFactor " << scale;
    }

    DorvelGroup* result = nullptr;
    for (const TiXmlElement* child = boardLayout->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (isNamed(child, "DorvelGroup")) {
            DorvelGroup* group = buildDorvelGroup(child, nullptr);
            // A group that could not be built leaves the previous result in place.
            if (group != nullptr) {
                // With several top-level groups the last one is the patch; the others would leak.
                delete result;
                result = group;
            }
        } else if (isNamed(child, "MediaPool")) {
            buildMediaPool(child);
        } else if (isNamed(child, "ParameterLink")) {
            buildParameterLink(child);
        } else if (isNamed(child, "SyncLink")) {
            buildSyncLink(child);
        } else if (isNamed(child, "MIDIFeedback")) {
            buildMIDIFeedback(child);
        } else if (isNamed(child, "OSCServer")) {
            buildOSCServer(child);
        }
    }
    if (result == nullptr) logError() << "XMLSerializer::build: the layout holds no DorvelGroup";
    // Built apart from the patch that may be playing: whole from here on, before anyone puts it in.
    if (result != nullptr) admitToAudioThread(*result);
    // The offline flag was read at the start but is applied after the build. Any value other than
    // "true", or none, sets the engine to not offline. This also happens when no group was built.
    if (applyOffline) {
        if (auto* engine = dynamic_cast<DorvelInstance*>(instance)) engine->setOffline(offline);
    }
    return result;
}

// Uids are written verbatim, so one from a file must not carry markup or control characters.
static bool isPlainUID(const std::string& uid) {
    // Accepts 1 to 62 bytes, each from 0x21 to 0x7E and none of the five markup characters.
    // "osc-12" passes; "osc 12" fails for its space, and any non-ASCII byte fails too.
    if (uid.empty() || uid.size() > 62) return false;
    for (unsigned char c : uid)
        if (c <= ' ' || c >= 0x7F || c == '"' || c == '\'' || c == '&' || c == '<' || c == '>') return false;
    return true;
}

// A parent's settings win over the instance's, so nested modules run with those of the group
// around them. The result is null when neither has any.
DSPInfo* XMLSerializer::settingsFor(DorvelGroup* parent) const {
    if (parent != nullptr && parent->getDSPInfo() != nullptr) return parent->getDSPInfo();
    return instance != nullptr ? instance->getDSPInfo() : nullptr;
}

namespace {

// Maps an element name to the function that builds it. The lock guards the map, since registration
// and loads may happen on different threads. The adapter's element is present from the start and
// needs no registration.
struct WrapperElements {
    std::mutex lock;
    std::map<std::string, XMLSerializer::WrapperBuilder> builders{{DSPAdapter::layoutElement, &DSPAdapter::buildFromLayout}};
};

// One wrapper element of the load under way, as its builder reads it.
class LayoutWrapperElement : public WrapperElementReader {
public:
    // Keeps only a reference and a pointer and owns nothing, so it is valid just as long as the
    // serializer and the document. buildWrapper creates it on the stack for a single builder call;
    // a builder must not keep it.
    LayoutWrapperElement(XMLSerializer& reader, const TiXmlElement* element) : reader(reader), element(element) {}
    std::string fileId() const override { return readText(element, "id"); }
    std::string text(const char* name) const override { return readText(element, name); }
    bool is(const char* name, const char* word) const override { return attributeIs(element, name, word); }
    const char* word(const char* name) const override { return element->Attribute(name); }
    uint64_t count(const char* name) const override { return parseLeadingUnsigned(element->Attribute(name)); }
    bool number(const char* name, double& out) const override { return readDouble(element, name, out); }
    uint32_t mode(const char* name) const override { return modeFromWord(element->Attribute(name)); }
    DorvelContext* instance() const override { return reader.instance; }
    DSPInfo* settingsFor(DorvelGroup* parent) const override { return reader.settingsFor(parent); }
    // Reads the DorvelGroup inside the wrapper element, with its modules and cables. Null if the
    // element holds none.
    DorvelGroup* buildGroup() override { return reader.buildWrappedGroup(element); }
    // A uid is not reserved by this call: it counts as taken once a module carries it. The builder
    // should therefore ask once and give the result to its module before other elements are built.
    std::string takeUID() override { return reader.takeUID(readText(element, "id")); }
    // Without this call the wrapper is unknown to the Link check in buildDorvelGroup, and cables
    // that name its uid are logged and dropped.
    void built(const std::string& uid) override { reader.builtUIDs.insert(uid); }

private:
    XMLSerializer& reader;
    const TiXmlElement* element;
};

// Filled while the program starts, read by loads on any thread.
WrapperElements& wrapperElements() {
    // A static inside the function is built on first use, under the language's own locking.
    // Registration from another file's static initialiser therefore finds the map ready, whatever
    // the start-up order.
    static WrapperElements elements;
    return elements;
}

}  // namespace

// Registering a name again replaces its builder, the adapter's included.
void XMLSerializer::addWrapperElement(const std::string& name, WrapperBuilder builder) {
    WrapperElements& elements = wrapperElements();
    std::lock_guard<std::mutex> hold(elements.lock);
    elements.builders[name] = builder;
}

// Gives null for an unregistered name, which buildDorvelGroup takes as "not a wrapper". The lock
// is released on return, before the builder runs. That matters because a wrapped group comes back
// here for its own children, and locking a std::mutex twice on one thread is not allowed.
XMLSerializer::WrapperBuilder XMLSerializer::wrapperBuilder(const std::string& name) {
    WrapperElements& elements = wrapperElements();
    std::lock_guard<std::mutex> hold(elements.lock);
    const auto found = elements.builders.find(name);
    return found != elements.builders.end() ? found->second : nullptr;
}

// buildDorvelGroup drops the returned pointer and does not add it to the group, unlike what it
// does with modules and inner groups. Whatever has to be entered in the parent is therefore the
// builder's job.
Dorvel* XMLSerializer::buildWrapper(WrapperBuilder builder, const TiXmlElement* element, DorvelGroup* parent) {
    if (builder == nullptr || element == nullptr) return nullptr;
    LayoutWrapperElement read(*this, element);
    return builder(read, parent);
}

// Keeps the wanted uid if it is well formed and no living module has it, otherwise makes a new one
// and records the change. Example: the file says "A", but "A" is in use; the fresh uid "B" is
// returned, uidMap gets A to B, and a later cable from "A" reaches "B". An empty uid is not
// recorded, since nothing can refer to it.
std::string XMLSerializer::takeUID(const std::string& wanted) {
    if (isPlainUID(wanted) && Dorvel::findByUID(wanted) == nullptr) return wanted;
    std::string fresh;
    Dorvel::makeUID(fresh);
    if (!wanted.empty()) uidMap[wanted] = fresh;
    return fresh;
}

void XMLSerializer::applyModuleName(Dorvel& module, const std::string& name) {
    // The load runs on the instance's own thread, where a rename request is applied at once;
    // applying it directly keeps the name in place for the links and saves that follow.
    if (!name.empty()) module.applyName(name);
}

// Works in two passes: first the Channel elements are counted by direction and kind, then the
// ports are created in one call and named. Names have to wait, because the channel ids they are
// set by exist only after setChannels.
void XMLSerializer::setChannelsFromElement(DorvelGroup& group, const TiXmlElement* element) {
    // [direction][kind]
    uint32_t counts[2][5] = {};
    std::vector<std::string> names[2];
    for (const TiXmlElement* channel = element->FirstChildElement("Channel"); channel != nullptr;
         channel = channel->NextSiblingElement("Channel")) {
        // Any direction other than "input", including a missing one, counts as output.
        const int32_t direction = attributeIs(channel, "direction", "input") ? 0 : 1;
        const uint32_t kind = portKindFromWord(channel->Attribute("type"));
        // The test comes before both the count and the name, so an ignored Channel leaves no name
        // behind that would shift the later ones.
        if (counts[direction][kind] >= Dorvel::maxPortsPerKind) {
            logError() << "buildDorvelGroup - more than " << Dorvel::maxPortsPerKind << " " << portKindWord(kind)
                       << " ports; extra Channel ignored";
            continue;
        }
        ++counts[direction][kind];
        names[direction].push_back(legacyText(readText(channel, "name")));
    }
    // The arguments are pairs of input and output count in the order sample, MIDI, discrete,
    // frequency, magnitude, that is kinds 0, 1, 4, 3, 2. They do not follow the kind numbers.
    group.setChannels(counts[0][0], counts[1][0], counts[0][1], counts[1][1], counts[0][4], counts[1][4], counts[0][3],
                      counts[1][3], counts[0][2], counts[1][2]);
    for (int32_t direction = 0; direction < 2; ++direction) {
        const std::vector<ChannelInfo>& ports = group.getPorts(direction);
        // The nth accepted Channel of a direction names the nth port of that direction. The double
        // bound ends the loop at the shorter list if the group made fewer ports than asked.
        for (size_t i = 0; i < ports.size() && i < names[direction].size(); ++i)
            group.setPortName(direction, ports[i].channelId, names[direction][i]);
    }
}

namespace {

// Descends through every element, not just groups, so groups inside wrapper elements count as
// well. A DorvelGroup holding a wrapper that holds another DorvelGroup gives 2; siblings do not
// add up, the deepest branch counts.
size_t groupNestingOf(const TiXmlElement* element) {
    size_t deepest = 0;
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        deepest = std::max(deepest, groupNestingOf(child));
    return deepest + (isNamed(element, "DorvelGroup") ? 1 : 0);
}

}  // namespace

// A depth equal to the limit is still accepted. A null element has nothing nested and passes, so
// callers must test for null themselves.
bool XMLSerializer::acceptsGroupNesting(const TiXmlElement* element) {
    if (element == nullptr || groupNestingOf(element) <= maxGroupNesting) return true;
    logError() << "XMLSerializer: refused, its groups are nested deeper than " << maxGroupNesting << " levels";
    return false;
}

// Creates the group, gives it uid, ports and parameters, and then builds its children in document
// order, coming back here for inner groups. Presets and window follow last. The caller owns the
// result and adds it to the parent; being passed as parent here does not add it.
DorvelGroup* XMLSerializer::buildDorvelGroup(const TiXmlElement* element, DorvelGroup* parent) {
    if (element == nullptr) return nullptr;
    // Guards the depth for any way in, including groups reached through a wrapper, which start
    // again with a null parent but share this counter. With a limit of 3, the third level enters
    // at a count of 2 and the fourth is refused at 3.
    if (groupNesting >= maxGroupNesting) {
        logError() << "buildDorvelGroup - " << readText(element, "id") << " is nested deeper than " << maxGroupNesting
                   << " groups; not built";
        return nullptr;
    }
    ++groupNesting;
    // Lowers the counter when the function is left by any path, exceptions included. Without it,
    // one failed group would make later siblings look nested too deeply.
    struct Leave {
        size_t& count;
        ~Leave() { --count; }
    } leave{groupNesting};
    auto* group = new DorvelGroup(parent);
    group->init(instance, settingsFor(parent));

    const std::string uid = takeUID(readText(element, "id"));
    group->setUID(uid);
    // Registered before the children are read, so that cables inside the group can name the group
    // itself as an end.
    builtUIDs.insert(uid);

    group->setMode(modeFromWord(element->Attribute("processingMode")), false);
    applyModuleName(*group, readText(element, "displayName"));

    if (element->Attribute("zoom") != nullptr) {
        double zoom = 1.0;
        if (!readDouble(element, "zoom", zoom)) {
            logError() << "XML zoom decoding error";
            zoom = 1.0;
        }
        group->setZoom(zoom);
    }
    if (const char* type = element->Attribute("type")) group->setTypeId(legacyText(type));
    if (const char* author = element->Attribute("author")) group->setAuthor(legacyText(author));
    if (const char* path = element->Attribute("displayPath")) group->setDisplayPath(legacyText(path));
    if (const char* version = element->Attribute("version")) {
        // A version is set only if it has a dot: "3.12" gives 3 and 12, while "3" leaves the
        // group's version untouched.
        const char* dot = std::strchr(version, '.');
        if (dot != nullptr) {
            // Clamped before the cast, since a plain cast would wrap: 70000 becomes 65535 and not
            // 4464.
            auto part = [](uint64_t value) { return static_cast<uint16_t>(value > 0xFFFF ? 0xFFFF : value); };
            group->setVersion(part(parseLeadingUnsigned(version)), part(parseLeadingUnsigned(dot + 1)));
        }
    }

    // The ports must exist before the children are read, because a Link among them may end at a
    // port of this group.
    setChannelsFromElement(*group, element);
    setParams(*group, element);

    // Document order matters: a Link or VirtualParameter finds only modules that stand before it.
    // Elements of other names are passed over here; some of them, such as Parameter and Channel,
    // were read above.
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (isNamed(child, "Dorvel")) {
            // A module that could not be built is left out and the rest of the group goes on
            // loading.
            if (Dorvel* module = buildDorvel(child, group)) group->addDorvel(module);
        } else if (isNamed(child, "DorvelGroup")) {
            if (DorvelGroup* inner = buildDorvelGroup(child, group)) group->addDorvel(inner);
        } else if (WrapperBuilder builder = wrapperBuilder(child->ValueStr())) {
            // Reached only after the names Dorvel and DorvelGroup were ruled out, so a builder
            // registered under either of those would not be used.
            buildWrapper(builder, child, group);
        } else if (isNamed(child, "Link")) {
            LinkInfo link;
            buildLink(child, link);
            // Tested against the uids built by this load, not against all living modules, so a
            // cable cannot be tied to a module of another patch that is open at the same time.
            // Both ends are checked before anything is refused, so that each missing one gets its
            // own log line.
            const bool hasListener = builtUIDs.count(link.listenerId) != 0;
            const bool hasProducer = builtUIDs.count(link.producerId) != 0;
            if (!hasListener) logError() << "buildDorvelGroup - can't find link listener : " << link.listenerId;
            if (!hasProducer) logError() << "buildDorvelGroup - can't find link producer : " << link.producerId;
            if (hasListener && hasProducer) group->linkDorvels(link, true);
        } else if (isNamed(child, "VirtualParameter")) {
            buildVirtualParameter(*group, child);
        }
    }

    // Read after the children, when the group's virtual parameters already exist. The update of
    // the preset number then announces the loaded state.
    if (const TiXmlElement* presets = element->FirstChildElement("Presets")) {
        loadPresetsCompressed(presets, *group);
        if (Parameter* number = group->getParameter(Dorvel::idPresetNumber)) group->fireParameterUpdate(number, false);
    }
    const TiXmlElement* gui = element->FirstChildElement("GUI");
    if (gui == nullptr) gui = element->FirstChildElement("Gui");
    if (gui != nullptr) buildGUIForDorvel(*group, gui);
    return group;
}

// Gives the group a parameter that stands for one of a module's own. The module is looked up
// through mapUID and must already be built. A missing module and a missing parameter are reported
// alike, and the group stays as it was.
void XMLSerializer::buildVirtualParameter(DorvelGroup& group, const TiXmlElement* element) {
    const std::string source = mapUID(readText(element, "source"));
    Dorvel* owner = Dorvel::findByUID(source);
    Parameter* target = owner != nullptr ? owner->getParameter(readInt(element, "param", 0)) : nullptr;
    if (target == nullptr) {
        logError() << "buildDorvelGroup - VirtualParameter source " << source << " or its parameter not found";
        return;
    }
    const int32_t id = readInt(element, "id", 0);
    // Only an ordinary parameter blocks the id. If the id belongs to another virtual parameter,
    // the new one is still handed to the group.
    if (Parameter* existing = group.getParameter(id); existing && !dynamic_cast<VirtualParameter*>(existing)) {
        // The group's own parameter of that id stays: modules hold on to their standard parameters.
        logError() << "buildDorvelGroup - VirtualParameter id " << id << " is taken by a parameter of the group";
        return;
    }
    std::string name = readText(element, "displayName");
    // An empty name falls back to the target's, and so does the control kind below when no GUI
    // attribute is given.
    if (name.empty()) name = target->getName();
    const char* widget = element->Attribute("GUI");
    const int32_t kind = widget != nullptr ? widgetKindFromWord(widget) : target->getControlKind();
    group.insertVirtualParameter(new VirtualParameter(&group, id, target, name, kind));
}

// Creates one module and loads its state. Device types have their own creation rules and
// everything else goes through the registry. Afterwards the order is uid map, mode, name and
// parameters, then init, presets, window and ports, and last the start. Returns null when nothing
// could be created; the caller adds the module to the parent, which serves here only for its
// settings.
Dorvel* XMLSerializer::buildDorvel(const TiXmlElement* element, DorvelGroup* parent) {
    if (element == nullptr) return nullptr;
    const std::string type = typeToBuild(element, readText(element, "type"));
    const std::string fileUID = readText(element, "id");
    // An unusable uid gets a fresh one from the registry (and the map entry below).
    const std::string wantedUID = isPlainUID(fileUID) ? fileUID : std::string();
    const char* modeText = element->Attribute("processingMode");
    const std::string name = readText(element, "displayName");
    // A device's name: older writers left one beyond Latin-1 in its UTF-8 bytes.
    const std::string deviceFallback = legacyText(name);
    logInfo() << "XMLSerializer::buildDorvel of type: " << type << " with ID: " << fileUID;
    if (type.empty()) {
        logError() << "XMLSerializer::buildDorvel: module " << fileUID << " has no type; skipped";
        return nullptr;
    }

    Factory* registry = Factory::instance();
    if (registry == nullptr) {
        logError() << "XMLSerializer::buildDorvel: no module registry; " << type << " skipped";
        return nullptr;
    }
    // Null if the context is no DorvelInstance. The two reporters below then write to the log and
    // show nothing.
    auto* engine = dynamic_cast<DorvelInstance*>(instance);
    // The editor shows the notice on its status line once the load is through.
    auto noteFailure = [&] {
        if (engine != nullptr && engine->mainWindow != nullptr)
            engine->mainWindow->postStatusMessage(translate("Cannot create dorvel"));
    };
    // The message box is for named devices, where the user may have to connect something. Both box
    // and status line need an open editor; the log line is written in any case.
    auto reportFailure = [&](const std::exception& error, bool showBox) {
        logError() << "buildDorvel: cannot create dorvel " << type << " " << error.what();
        if (showBox && engine != nullptr && engine->mainWindow != nullptr)
            showMessage(translate("Cannot create dorvel") + "\n" + error.what(), 0);
        noteFailure();
    };

    Dorvel* module = nullptr;
    bool done = false;  // a module (or the decision to have none) came from the device rules
    try {
        // The marker may stand anywhere in the type. The two types excluded by the next test are
        // known as devices but skip the lookup by name and go on to the general creation further
        // down.
        const bool isDevice = contains(type, "MidiInput_") || contains(type, "MidiOutput_") ||
                              contains(type, "AudioOutput_") || contains(type, "AudioDuplex_") ||
                              contains(type, "SlaveDuplex_") || contains(type, "PluginDuplex_");
        if (isDevice && !contains(type, "SlaveDuplex_") && !contains(type, "PluginDuplex_")) {
            const std::string deviceName = deviceNameOf(element, deviceFallback);
            // The inner try keeps a missing device from ending the whole build: control goes on to
            // the placeholder or the general creation. Exceptions of other types still reach the
            // outer handler, which gives up the module.
            try {
                module = registry->newInstanceNamed(instance, deviceName, type, wantedUID);
            } catch (const InstantiationException& error) {
                reportFailure(error, true);
            }
            if (module == nullptr) {
                logError() << "buildDorvel nothing found for name: " << deviceName << " (type: " << type << ")";
                // The preference concerns MIDI inputs and outputs; the two audio types are
                // excluded by the test below. A value other than 1 leaves the module null, so that
                // the general creation gets its turn.
                int32_t neverSubstitute = readPreference(pref::midiNeverSubstituteDevice);
                if (!contains(type, "AudioOutput_") && !contains(type, "AudioDuplex_") && neverSubstitute == 1) {
                    logInfo() << "Never substitute is on, creating an unknown for: " << deviceFallback;
                    module = Factory::newUnknownInstance(instance, type, wantedUID);
                    // The placeholder waits for the device under the name the layout saved.
                    if (module != nullptr) module->setTypeName(deviceName);
                }
            }
            // False if neither the device nor a placeholder was made, which sends the type on to
            // newInstanceOrPlaceholder.
            done = module != nullptr;
        } else if (contains(type, "MidiVirtual_")) {
            const TiXmlElement* config = element->FirstChildElement("ChannelConfig");
            const std::string deviceName = deviceNameOf(element, deviceFallback);
            int32_t available = 0;
            int32_t kind = 0;
            MIDIDeviceFactory* devices = MIDIDeviceFactory::existingInstance();
            const bool found =
                config != nullptr && devices != nullptr && devices->getDeviceStatus(type, available, kind);
            const uint32_t midiOut = readUnsigned(config, "numMidiOut", 0);
            auto makePlaceholder = [&]() {
                module = Factory::newUnknownInstance(instance, type, wantedUID);
                if (module != nullptr) module->setTypeName(deviceName);
                // Set even if the placeholder itself came back null. The decision is final, and
                // the general creation must not try the same type again.
                done = true;
            };
            if (!found) {
                makePlaceholder();
            } else if (!(midiOut == 0 && kind == 1)) {
                // Skipped when the file has no MIDI output and the device is of kind 1; that case
                // goes straight to the general creation. If the attempt here fails, a saved output
                // with kind 0 also goes there, while the rest get a placeholder. For example,
                // numMidiOut 1 with kind 0 goes on, and numMidiOut 0 with kind 0 becomes a
                // placeholder.
                try {
                    module = registry->newInstanceWithValue(instance, deviceName, type, wantedUID,
                                                            static_cast<int32_t>(midiOut));
                } catch (const InstantiationException& error) {
                    reportFailure(error, false);
                }
                if (module != nullptr) {
                    done = true;
                } else if (!(midiOut != 0 && kind == 0)) {
                    makePlaceholder();
                }
            }
        }
        // Runs for ordinary types and for devices whose own rules came to no result.
        if (!done && module == nullptr) {
            bool refusedOffline = false;
            module = registry->newInstanceOrPlaceholder(instance, type, wantedUID, refusedOffline);
            if (module == nullptr) {
                logError() << "buildDorvel: cannot create dorvel " << type;
                noteFailure();
            }
        }
    } catch (const std::exception& error) {
        reportFailure(error, false);
        // Covers an exception thrown after the module was created, for instance while its type
        // name was set. Deleting null is harmless if it had not got that far.
        delete module;
        return nullptr;
    }
    if (module == nullptr) return nullptr;

    // The registry may have given another uid than the file's, because that one was taken or
    // unusable. Recording the pair lets the cables and links that follow find the module under its
    // old uid. This must come before they are read.
    if (module->getUID() != fileUID && !fileUID.empty()) uidMap[fileUID] = module->getUID();
    module->setMode(modeFromWord(modeText), false);
    applyModuleName(*module, name);
    // Done before init, so that init already sees the saved values. Parameters that do not exist
    // yet are passed on through LateParameters by modules that support it.
    setParams(*module, element);

    // Blocks may run while the module is built: it takes no tick before whoever puts it into a
    // group that may play admits it, whole.
    holdFromAudioThread(*module);
    // A module whose init fails is switched inactive but kept, so its settings and cables remain
    // part of the patch.
    if (!module->init(instance, settingsFor(parent))) {
        logError() << "ERROR!! eff->init failed!";
        module->setActive(false);
    }

    if (const TiXmlElement* presets = element->FirstChildElement("Presets")) {
        // Presets in the file are ignored for a module that does not declare support for them.
        if (module->hasFlags(Dorvel::flagPresets)) {
            std::vector<Parameter*> collected;
            module->collectParameters(collected);
            loadPresetsCompressed(presets, *module);
            if (Parameter* number = module->getParameter(Dorvel::idPresetNumber))
                module->fireParameterUpdate(number, false);
        }
    }

    auto* placeholder = dynamic_cast<UnknownDorvel*>(module);
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (isNamed(child, "GUI") || isNamed(child, "Gui")) {
            buildGUIForDorvel(*module, child);
        } else if (placeholder != nullptr && isNamed(child, "ChannelConfig")) {
            // Only a placeholder takes its ports from the file, since it has no definition of its
            // own to make them from. A real module keeps the ports it created.
            applyPortConfig(*placeholder, child);
        }
    }

    module->acquire();
    // A module loaded into a running instance has to be started here. existingInstance is used so
    // that loading a layout does not create a device manager just to ask; without one the module
    // stays stopped.
    if (dynamic_cast<EngineInstanceInterface*>(instance) != nullptr) {
        if (DeviceManager* manager = DeviceManager::existingInstance(); manager && manager->isPlaying(instance, true))
            module->start();
    }
    // Reached only by modules that were built to the end. The early returns leave the uid out, so
    // cables to a failed module are reported and dropped by the Link check.
    builtUIDs.insert(module->getUID());
    return module;
}

// Sets all ten counts in turn, then creates the ports. Does nothing for a module that is not a
// placeholder.
void XMLSerializer::applyPortConfig(Dorvel& module, const TiXmlElement* config) {
    auto* placeholder = dynamic_cast<UnknownDorvel*>(&module);
    if (placeholder == nullptr) return;
    bool accepted = true;
    for (const PortCountName& entry : portCountNames) {
        const char* name = entry.name;
        // The long name is tried only when the short one is absent. If both are absent, the count
        // read below is 0.
        if (config->Attribute(name) == nullptr && entry.otherName != nullptr) name = entry.otherName;
        const int32_t count = readInt(config, name, 0);
        if (count < 0) {
            logError() << "XMLSerializer: negative " << name << " " << count << " for " << module.getUID()
                       << "; 0 used";
        }
        // A negative count has to be replaced before the cast: -1 would otherwise become
        // 4294967295 ports.
        const uint32_t wanted = count < 0 ? 0u : static_cast<uint32_t>(count);
        // A refused count is set to 0 and the loop goes on, so one bad number costs only the ports
        // of its own kind and direction. A single summary line follows after the loop.
        if (!placeholder->setPortCount(entry.direction, entry.kind, wanted)) {
            placeholder->setPortCount(entry.direction, entry.kind, 0);
            accepted = false;
        }
    }
    if (!accepted)
        logError() << "XMLSerializer: port counts of " << module.getUID() << " refused; those ports are left out";
    // Ports are created only if the module has settings; without them the counts are just stored.
    if (module.getDSPInfo() != nullptr && !module.createChannels())
        logError() << "XMLSerializer: ports of " << module.getUID() << " could not be created";
}

// Fills all four values in the order x, y, w, h whatever the element holds. A missing attribute
// gives 0 silently, an unreadable one gives 0 with a log line. The limits on size are left to the
// caller.
void XMLSerializer::readPlacement(const TiXmlElement* element, float (&values)[4], const char* what) const {
    static const char* const names[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        double value = 0.0;
        if (element->Attribute(names[i]) != nullptr && !readDouble(element, names[i], value)) {
            logError() << what << " " << names[i] << " QStringToDouble";
            value = 0.0;
        }
        // Narrowing must not overflow into infinity.
        if (std::fabs(value) > 3.0e38) value = 0.0;
        values[i] = static_cast<float>(value);
    }
}

namespace {
// One of the three attributes is enough. Such parameters choose from the media pool, so
// locateMissingFile leaves them alone, and setParams keeps their text when the file is not
// available.
bool choosesPooledFile(const Parameter& parameter) {
    for (const char* pooled : {"isMediaPoolAudio", "isMediaPoolMIDI", "isMediaPoolPVOC"})
        if (parameter.hasAttribute(pooled)) return true;
    return false;
}
}  // namespace

// Lets the user point to a file that is gone. The path is changed only if a file was chosen;
// cancelling or any of the early returns leaves it as read, so the saved name is not lost.
void XMLSerializer::locateMissingFile(const Parameter& parameter, std::string& path) {
    std::string operation;
    // Only files that are to be loaded matter. A path without the "load" operation, such as a
    // target for writing, may well not exist yet.
    if (path.empty() || !parameter.getAttribute("fileOperation", operation) || operation != "load") return;
    if (choosesPooledFile(parameter)) return;
    std::string native;
    toNativeString(path, native);
    // The module that loads the file says that it is gone, naming itself: no second line here.
    if (pathExists(native) || !asksForGoneFiles || !editorShown()) return;
    OpenFileRequest request;
    request.title = "Locate file " + fileNameOf(path);
    request.fileName = fileNameOf(path);
    const std::string chosen = chooseFileToOpen(request);
    if (!chosen.empty()) path = chosen;
}

// Applies the Parameter, CustomData and Geometry children in document order, for groups and
// modules alike. It may run before the module has all its parameters, so everything read is also
// handed to LateParameters where the module implements it. Damaged entries are logged and skipped
// one by one.
void XMLSerializer::setParams(Dorvel& module, const TiXmlElement* element) {
    auto* late = dynamic_cast<LateParameters*>(&module);
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (isNamed(child, "Parameter")) {
            const ParameterElementRead read = readParameterElement(*child);
            if (!read.hasId) {
                logError() << "XMLSerializer: a Parameter of " << module.getUID() << " without a valid id ("
                           << readText(child, "id") << ") skipped";
                continue;
            }
            const int32_t id = read.id;
            std::string text = read.value;
            Parameter* parameter = module.getParameter(id);
            // A file name is kept in the encoding it was read in, since it has to match a path on
            // disk. All other text goes through legacyText.
            if (parameter != nullptr && parameter->getType() == Parameter::typeText &&
                parameter->hasAttribute("isFilename"))
                locateMissingFile(*parameter, text);
            else
                text = legacyText(text);
            if (parameter != nullptr) heldValues.hold(*parameter, text);
            // A refusal is expected from a module with late parameters, whose value is stored
            // further down, so it is logged only for the others.
            if (!module.setParameter(id, text)) {
                if (late == nullptr) logError() << "Failed to setParameter(" << id << ", " << text << ")";
            }
            // A file of the pool that is offline is no choice now: its name is saved as it was,
            // so the patch finds the file again once it is back.
            if (parameter != nullptr && parameter->isChoice() && choosesPooledFile(*parameter) &&
                parameter->getStringValue() != text)
                parameter->holdChoiceText(text);
            if (late != nullptr) late->addValue(id, text);
            // A placeholder makes the parameter on its first value.
            if (parameter == nullptr) parameter = module.getParameter(id);

            // A number that cannot be read counts as 0.
            auto number = [](const ElementNumber& attribute, const char* message) {
                if (attribute.present && !attribute.valid) logError() << message;
                return attribute.value;
            };
            // Presence decides whether a limit is set, not whether it could be read: a userMin
            // that is present but damaged is logged and set as 0, while a missing one leaves the
            // parameter's own limit.
            const bool hasMin = read.userMin.present;
            const bool hasMax = read.userMax.present;
            const bool hasMutation = read.mutationFactor.present;
            const double userMin = number(read.userMin, "XML QStringToDouble uMin");
            const double userMax = number(read.userMax, "XML QStringToDouble uMax");
            const double mutation = number(read.mutationFactor, "XML mutationFactor");
            const bool hasLock = read.hasLock;
            const bool locked = read.lockedForRandom;
            if (parameter != nullptr) {
                if (hasMin) parameter->setUserMin(userMin);
                if (hasMax) parameter->setUserMax(userMax);
                // The minimum again: the maximum may have moved it.
                if (hasMin) parameter->setUserMin(userMin);
                if (hasLock) parameter->setLockedForRandom(locked);
                if (hasMutation) parameter->setMutationFactor(mutation);
            }
            // Repeats the settings by id, so that they are not lost for a parameter the module
            // creates later.
            if (late != nullptr) {
                if (hasMin) late->addUserMin(id, userMin);
                if (hasMax) late->addUserMax(id, userMax);
                if (hasLock) late->addLockedForRandom(id, locked);
                if (hasMutation) late->addMutationFactor(id, mutation);
            }
        } else if (isNamed(child, "CustomData")) {
            std::string name;
            std::string value;
            if (readCustomDataElement(*child, name, value)) module.setAttribute(name, value);
        } else if (isNamed(child, "Geometry")) {
            float values[4];
            readPlacement(child, values, "XML setparams");
            // Starts at 2 to test just w and h. A size out of range becomes 0 while the position
            // is kept.
            for (int i = 2; i < 4; ++i)
                if (values[i] < minPlacementSize || values[i] > maxPlacementSize) values[i] = 0.0f;
            // Only the position is converted between the scales, not the size. A file saved at
            // scale 2 and opened in an editor at scale 1 turns x 300 into 150. Other combinations,
            // including no editor at all, change nothing.
            if (displayScaleFactor == 2.0 && fileScaleFactor == 1.0) {
                values[0] *= 2.0f;
                values[1] *= 2.0f;
            } else if (displayScaleFactor == 1.0 && fileScaleFactor == 2.0) {
                values[0] /= 2.0f;
                values[1] /= 2.0f;
            }
            // Bounds what a file can pile up on one module. The loop goes on, so parameters after
            // the surplus Geometry are still read.
            if (module.getPlacements().size() >= Dorvel::maxPlacements) {
                logError() << "XMLSerializer: more than " << Dorvel::maxPlacements << " placements for "
                           << module.getUID() << "; extra Geometry ignored";
                continue;
            }
            module.addPlacement(WindowPlacement{values[0], values[1], values[2], values[3]});
        }
    }
}

void XMLSerializer::buildGUIForDorvel(Dorvel& module, const TiXmlElement* element) {
    if (element == nullptr) return;
    // Anything but an explicit "false" counts as hidden, so a missing attribute opens no window.
    const bool hidden = !attributeIs(element, "hidden", "false");
    if (const TiXmlElement* geometry = element->FirstChildElement("Geometry")) {
        float values[4];
        readPlacement(geometry, values, "XML buildGUIForDorvel");
        module.setWindowPosition(WindowPlacement{values[0], values[1], values[2], values[3]});
    }
    // The window is not opened here, since the layout is still being built; the module is put on
    // the caller's list. Nothing is listed when the window state is not to be kept or no list was
    // given.
    if (!hidden && keepGuiState && windowsToOpen != nullptr) windowsToOpen->push_back(&module);
}

// Uses the first DorvelGroup inside the element. It is built with a null parent, so it takes the
// instance's settings, and the wrapper's builder receives it to place it.
DorvelGroup* XMLSerializer::buildWrappedGroup(const TiXmlElement* element) {
    const TiXmlElement* inner = element->FirstChildElement("DorvelGroup");
    if (inner == nullptr) {
        logError() << "XMLSerializer: " << element->Value() << " " << readText(element, "id")
                   << " wraps no DorvelGroup; nothing built";
        return nullptr;
    }
    return buildDorvelGroup(inner, nullptr);
}

}  // namespace quorel
