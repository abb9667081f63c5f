// Layout loading: what refers to modules by uid (cables, parameter links, sync links, MIDI
// feedback, OSC exports) and the media pool's files.

#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "core/StringRoutines.h"
#include "core/SyncSource.h"
#include "core/UnknownDorvel.h"
#include "devices/MIDIDevice.h"
#include "engine/FileSystem.h"
#include "engine/MediaPoolInterface.h"
#include "engine/PluginDeviceModule.h"
#include "osc/OSCClient.h"
#include "persistence/LayoutFormat.h"
#include "persistence/XMLSerializer.h"

namespace quorel {

namespace {

constexpr const char* feedbackAttribute = "MIDIFeedback";
constexpr int64_t widestBuildChannels = 64;

// The saved pin count of the plug-in device, when it is one a build's device can have: its pins
// besides the host's channels, plus up to the channels of the widest build (layouts move between
// builds, and their cables past the audio pins move with them). Any other text (damage) stands for
// the current count, so that no cable moves for it.
int64_t savedPinCount(PluginDeviceModule& device, int32_t direction, const char* key) {
    const int64_t current = static_cast<int64_t>(device.getPorts(direction).size());
    const std::string text = device.getAttribute(key);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    const bool digits = first != std::string::npos &&
                        text.find_first_not_of("0123456789", first) > last;
    const int64_t saved = digits ? parseLeadingInteger(text.c_str()) : -1;
    const int64_t created = device.getPortCount(direction, portSample) + device.getPortCount(direction, portMIDI);
    const int64_t channels = direction == portOutput ? device.getHostInputs() : device.getHostOutputs();
    const int64_t fixed = created - std::max<int64_t>(channels, 0);
    if (saved >= fixed && saved <= fixed + widestBuildChannels) return saved;
    logError() << key << " \"" << text << "\" is not this build's (" << current << "): using " << current;
    // Said once per load: the next cable of the device reads the count taken.
    device.setAttribute(key, std::to_string(current));
    return current;
}

// The port index a saved cable meant, once the plug-in device has a different number of pins:
// audio pins come first, so indices past the saved audio count move with the current one.
uint32_t remapDevicePin(PluginDeviceModule& device, int32_t direction, uint32_t channel) {
    const char* countKey = direction == 1 ? "numOutputs" : "numInputs";
    const char* audioKey = direction == 1 ? "numAudioOutsToUse" : "numAudioInsToUse";
    if (!device.hasAttribute(countKey)) return channel;
    const int64_t savedCount = savedPinCount(device, direction, countKey);
    if (savedCount == static_cast<int64_t>(device.getPorts(direction).size())) return channel;
    const int64_t savedAudio =
        device.hasAttribute(audioKey) ? parseLeadingInteger(device.getAttribute(audioKey).c_str()) : 0;
    const int64_t currentAudio = device.getPortCount(direction, portSample);
    if (static_cast<int64_t>(channel) < savedAudio) return channel;
    const int64_t moved = static_cast<int64_t>(channel) - savedAudio + currentAudio;
    return moved < 0 ? 0u : static_cast<uint32_t>(moved);
}

uint32_t readChannel(const TiXmlElement* element, const char* name) {
    // Signed in the file; a negative index names no port.
    const int32_t value = readInt(element, name, 0);
    return value < 0 ? static_cast<uint32_t>(-1) : static_cast<uint32_t>(value);
}

bool pairListed(const std::string& list, const std::string& source, const std::string& destination) {
    std::vector<std::string> entries;
    splitFields(list, ",", entries);
    for (size_t i = 0; i + 1 < entries.size(); i += 2)
        if (entries[i] == source && entries[i + 1] == destination) return true;
    return false;
}

// The folder and the path from the layout joined, or empty when the result would leave the folder.
std::string insideFolder(const std::string& folder, const std::string& relative) {
    namespace fs = std::filesystem;
    if (folder.empty()) return {};
    const fs::path base = fs::path(folder).lexically_normal();
    fs::path tail = fs::path(relative).relative_path();
    const fs::path joined = (base / tail).lexically_normal();
    auto within = [](const fs::path& root, const fs::path& candidate) {
        auto rootEnd = root.end();
        // A trailing separator shows up as an empty last element.
        if (!root.empty() && root.filename().empty()) --rootEnd;
        auto mismatch = std::mismatch(root.begin(), rootEnd, candidate.begin(), candidate.end());
        return mismatch.first == rootEnd && mismatch.second != candidate.end();
    };
    if (!within(base, joined)) return {};
    // Symbolic links inside the folder must not lead out of it either.
    std::error_code error;
    const fs::path realBase = fs::weakly_canonical(base, error);
    if (error) return {};
    const fs::path realJoined = fs::weakly_canonical(joined, error);
    if (error || !within(realBase, realJoined)) return {};
    return joined.string();
}

}  // namespace

void XMLSerializer::buildLink(const TiXmlElement* element, LinkInfo& out) {
    out.producerId = mapUID(readText(element, "producerId"));
    out.listenerId = mapUID(readText(element, "listenerId"));
    out.producerChannel = readChannel(element, "producerChannel");
    out.listenerChannel = readChannel(element, "listenerChannel");
    if (auto* producer = dynamic_cast<PluginDeviceModule*>(Dorvel::findByUID(out.producerId)))
        out.producerChannel = remapDevicePin(*producer, 1, out.producerChannel);
    if (auto* listener = dynamic_cast<PluginDeviceModule*>(Dorvel::findByUID(out.listenerId)))
        out.listenerChannel = remapDevicePin(*listener, 0, out.listenerChannel);
}

void XMLSerializer::buildParameterLink(const TiXmlElement* element) {
    Dorvel* producer = Dorvel::findByUID(mapUID(readText(element, "producerId")));
    Dorvel* listener = Dorvel::findByUID(mapUID(readText(element, "listenerId")));
    if (producer == nullptr || listener == nullptr) {
        logError() << "Cannot find either the producer or the listener of this paramlink";
        return;
    }
    auto parameterOf = [](Dorvel* module, int32_t id) -> Parameter* {
        Parameter* parameter = module->getParameter(id);
        if (parameter == nullptr)
            if (auto* placeholder = dynamic_cast<UnknownDorvel*>(module))
                parameter = placeholder->getOrCreateParameter(id);
        return parameter;
    };
    Parameter* from = parameterOf(producer, readInt(element, "producerParamId", 0));
    Parameter* to = parameterOf(listener, readInt(element, "listenerParamId", 0));
    if (from == nullptr || to == nullptr) return;
    if (ParameterPool* pool = ParameterPool::instance()) pool->linkParameters(from, to, nullptr, true);
}

void XMLSerializer::buildSyncLink(const TiXmlElement* element) {
    Dorvel* source = Dorvel::findByUID(mapUID(readText(element, "source")));
    Dorvel* destination = Dorvel::findByUID(mapUID(readText(element, "destination")));
    if (source == nullptr || destination == nullptr) return;
    if (source == destination) {
        logError() << "buildSyncLink, " << source->getUID() << " cannot follow itself";
        return;
    }
    auto* sourceGroup = dynamic_cast<DorvelGroup*>(source);
    const bool containsDestination = sourceGroup != nullptr && sourceGroup->containsUID(destination->getUID(), true);
    auto* syncSource = dynamic_cast<SyncSource*>(source);
    if (!source->isActive()) {
        logError() << "buildSyncLink, source is malfunctioning!";
    } else if (syncSource == nullptr) {
        logError() << "buildSyncLink, source is NOT a SyncSource!";
    } else if (!source->hasFlags(Dorvel::flagIsSyncSource) && !containsDestination) {
        logError() << "buildSyncLink, source is NOT in a state to be SyncSource!";
    } else if (!destination->isActive()) {
        logError() << "buildSyncLink, destination is malfunctioning!";
    } else if (dynamic_cast<DorvelGroup*>(destination) == nullptr && !destination->hasFlags(Dorvel::flagFollowsSync)) {
        logError() << "buildSyncLink, destination is NOT a synclistener!";
    } else {
        destination->setSyncSource(syncSource);
        syncSource->addListener(destination);
    }
}

void XMLSerializer::rememberFeedbackOnPlaceholder(Dorvel& module, const std::string& source,
                                                  const std::string& destination) {
    // The attribute comes back from CustomData before these elements are read, with the uids
    // of the file: its entries are mapped like every other reference of this load, and a pair it
    // holds already is not added again (it would double with every save and load).
    std::vector<std::string> entries;
    if (module.hasAttribute(feedbackAttribute)) splitFields(module.getAttribute(feedbackAttribute), ",", entries);
    std::string list;
    for (const std::string& entry : entries) {
        if (!list.empty()) list += ',';
        list += mapUID(entry);
    }
    if (!pairListed(list, source, destination)) {
        if (!list.empty()) list += ',';
        list += source + "," + destination;
    }
    module.setAttribute(feedbackAttribute, list);
}

void XMLSerializer::buildMIDIFeedback(const TiXmlElement* element) {
    Dorvel* source = Dorvel::findByUID(mapUID(readText(element, "source")));
    Dorvel* destination = Dorvel::findByUID(mapUID(readText(element, "destination")));
    if (source == nullptr || destination == nullptr) return;
    auto* from = dynamic_cast<MIDIDevice*>(source);
    auto* to = dynamic_cast<MIDIDevice*>(destination);
    if (from != nullptr && to != nullptr) {
        from->addMIDIFeedback(to);
        std::vector<MIDIDevice*>& mirrored = to->feedbackSources();
        if (std::find(mirrored.begin(), mirrored.end(), from) == mirrored.end()) mirrored.push_back(from);
        return;
    }
    // A device that is not there loads as a placeholder, which keeps the pair for the next save.
    if (dynamic_cast<UnknownDorvel*>(source) != nullptr)
        rememberFeedbackOnPlaceholder(*source, source->getUID(), destination->getUID());
}

void XMLSerializer::buildOSCServer(const TiXmlElement* element) {
    OSCClient* client = OSCClient::instance();
    if (client == nullptr) return;
    std::string name = legacyText(readText(element, "name"));
    std::string address = readText(element, "ipAddress");
    int32_t port = int32_t(readUnsigned(element, "portNumber", 0));
    int32_t serverId = -1;
    for (int32_t id : client->getServerIds()) {
        std::string known, knownAddress;
        int32_t knownPort = 0;
        if (client->getServerInfo(id, known, knownAddress, knownPort) && known == name) serverId = id;
    }
    // A server the user has not listed is used for this session only: a file never adds
    // peers to the user's stored list.
    if (serverId == -1 && !client->addSessionServer(name, address, port, serverId)) {
        logError() << "XMLSerializer: OSC server " << name << " (" << address << ":" << port
                   << ") could not be opened; its exports are skipped";
        return;
    }
    for (const TiXmlElement* exported = element->FirstChildElement("OSCExport"); exported != nullptr;
         exported = exported->NextSiblingElement("OSCExport")) {
        if (exported->Attribute("dorvelID") == nullptr) continue;
        client->addExport(mapUID(readText(exported, "dorvelID")), serverId);
    }
}

void XMLSerializer::saveOSCServers(std::ostream& out, bool (*contains)(const void* scope, const std::string& uid),
                                   const void* scope) {
    OSCClient* client = OSCClient::existingInstance();
    if (client == nullptr) return;
    for (int32_t id : client->getServerIds()) {
        std::vector<std::string> inside;
        for (const std::string& uid : client->getExports(id))
            if (contains(scope, uid)) inside.push_back(uid);
        std::string name, address;
        int32_t port = 0;
        if (inside.empty() || !client->getServerInfo(id, name, address, port)) continue;
        std::string escaped;
        escapeLatin1(escaped, name);
        out << "\t<OSCServer name=\"" << escaped << "\" ipAddress=\"" << address << "\" portNumber=\""
            << uint32_t(port) << "\">\n";
        for (const std::string& uid : inside) out << "\t\t<OSCExport dorvelID=\"" << uid << "\" />\n";
        out << "\t</OSCServer>\n";
    }
}

bool XMLSerializer::editorShown() const { return instance != nullptr && instance->showsEditor(); }

std::string XMLSerializer::fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void XMLSerializer::buildMediaPool(const TiXmlElement* element) {
    MediaPoolInterface* pool = ensureMediaPool();
    if (pool == nullptr) {
        logError() << "XMLSerializer: no media pool; MediaPool entries skipped";
        return;
    }
    // Asked once per load, and only while the editor shows: a host opening its project in the
    // background gets no dialog from a plug-in.
    bool ask = editorShown();
    bool browse = true;
    for (const TiXmlElement* entry = element->FirstChildElement("MediaEntry"); entry != nullptr;
         entry = entry->NextSiblingElement("MediaEntry")) {
        const char* attribute = entry->Attribute("filename");
        if (attribute == nullptr) continue;
        const std::string path = attribute;
        std::string native;
        toNativeString(path, native);
        // What cannot be loaded stays an entry as it was read, to be saved again.
        auto loadOrKeep = [&](const std::string& file) {
            if (pool->load(file)) return;
            showMessage("Unable to load: " + path, 0);
            pool->keepOffline(path);
        };
        if (pathExists(native)) {
            loadOrKeep(native);
            continue;
        }
        if (!browse) {
            pool->keepOffline(path);
            continue;
        }
        const std::string fileName = fileNameOf(path);
        std::string mediaFolder;
        readConfigString(pref::applicationMediaDir.name, &mediaFolder);
        std::string baseFolder;
        readConfigString(pref::applicationBaseDir.name, &baseFolder);
        std::string candidate = insideFolder(mediaFolder, fileName);
        if (candidate.empty() || !pathExists(candidate)) candidate = insideFolder(baseFolder, path);
        if (!candidate.empty() && pathExists(candidate)) {
            loadOrKeep(candidate);
            continue;
        }
        logError() << "XMLSerializer: media file not found: " << path;
        if (!editorShown()) {
            pool->keepOffline(path);
            continue;
        }
        if (ask) {
            ask = false;
            if (!askYesNo(translate("Quorel Dorvel"), "Cannot find some Mediapool files. Browse for them?")) {
                browse = false;
                pool->keepOffline(path);
                continue;
            }
        }
        OpenFileRequest request;
        request.title = "Locate media file: " + fileName;
        if (!mediaFolder.empty() && pathExists(mediaFolder)) request.folder = mediaFolder;
        request.fileName = fileName;
        const std::string chosen = chooseFileToOpen(request);
        if (chosen.empty()) {
            pool->keepOffline(path);
            continue;
        }
        const size_t slash = chosen.find_last_of('/');
        if (slash != std::string::npos) writeConfigString(pref::applicationMediaDir.name, chosen.substr(0, slash));
        loadOrKeep(chosen);
    }
}

}  // namespace quorel
