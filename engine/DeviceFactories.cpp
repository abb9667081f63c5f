/*
 * Offers MIDI devices, ReWire slots and the host's plug-in ports as module types, and makes the
 * module when a type is asked for by id or, for MIDI, by device name. The three factories share
 * one scheme: a map from ModuleInfo to a number (device id, slot or descriptor index) is filled at
 * construction, and the number found there tells the DeviceManager or the ReWire slots which
 * device is wanted. The modules themselves come from maker functions looked up at the time of the
 * request; without a maker the request is logged and gives null. The MIDI map also follows devices
 * that are added, removed or renamed, and passes those changes to the registry or holds them until
 * takePendingTypes collects them.
 */
#include "engine/DeviceFactories.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <limits>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "engine/DeviceManager.h"
#include "engine/EngineInstanceInterface.h"
#include "engine/PluginDeviceModule.h"
#include "engine/ReWireDeviceModule.h"
#include "registry/Factory.h"
#include "registry/InstantiationException.h"

namespace quorel {

namespace {

// The prefix, then the number right-aligned in width characters (as printf's "%*d" pads it).
// Made for each of a plug-in device's 1,024 parameters, so without a format parser.
std::string numberedName(const std::string& prefix, int32_t number, size_t width) {
    // An int32_t needs at most 11 characters, sign included. to_chars writes no terminator, so the
    // length comes from the end pointer it returns.
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const size_t length = static_cast<size_t>(end - digits);
    std::string name;
    name.reserve(prefix.size() + std::max(width, length));
    name = prefix;
    // Only shorter numbers are padded, longer ones are never cut: 7 in width 3 becomes two spaces
    // and "7", while 1000 in width 3 keeps its four digits.
    if (length < width) name.append(width - length, ' ');
    name.append(digits, length);
    return name;
}

// Null until setMIDIDeviceMaker is called. The release store there pairs with the acquire load in
// midiDeviceMaker, so a thread that sees the pointer also sees what was written before it was set.
std::atomic<MIDIDeviceMaker> g_midiDeviceMaker{nullptr};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Adds to what the list already holds, in the map's own order.
void appendTypes(const std::map<ModuleInfo, int32_t, ModuleInfoLess>& types, std::vector<ModuleInfo>& list) {
    list.reserve(list.size() + types.size());
    for (const auto& [info, value] : types) list.push_back(info);
}

// The map is keyed by the whole ModuleInfo, so a type id alone has to be searched for entry by
// entry. The result points at the key inside the map and is good only until that entry is erased;
// value is left untouched when nothing matches.
const ModuleInfo* findType(const std::map<ModuleInfo, int32_t, ModuleInfoLess>& types, const std::string& typeId,
                           int32_t& value) {
    for (const auto& [info, number] : types) {
        if (info.typeId == typeId) {
            value = number;
            return &info;
        }
    }
    return nullptr;
}

// Tabs separate the menu levels. Direction 1 goes under Output and every other value under Input;
// renameDeviceType reads the direction back out of this text, so the two must change together.
std::string midiMenuPath(int32_t direction, const std::string& name) {
    return std::string("MIDI Devices\t") + (direction == 1 ? "Output\t" : "Input\t") + name;
}

void eraseTypeId(std::vector<ModuleInfo>& list, const std::string& typeId) {
    std::erase_if(list, [&typeId](const ModuleInfo& info) { return info.typeId == typeId; });
}

}  // namespace

void setMIDIDeviceMaker(MIDIDeviceMaker maker) { g_midiDeviceMaker.store(maker, std::memory_order_release); }

MIDIDeviceMaker midiDeviceMaker() { return g_midiDeviceMaker.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------------------------
// MIDI devices

MIDIDeviceFactory::MIDIDeviceFactory() {
    // Without a device manager the list stays empty and the factory starts with no types. The
    // types found here go into the map only; publishAdded is for devices that turn up later.
    std::vector<MIDIDeviceEntry*> entries;
    if (DeviceManager* manager = DeviceManager::instance()) manager->getMIDIDevices(entries);
    for (const MIDIDeviceEntry* entry : entries) {
        if (!entry->usable) continue;
        const ModuleInfo info = insertType(*entry);
        logInfo() << "MIDIDeviceFactory - " << info.typeId << " - " << info.displayName;
    }
}

MIDIDeviceFactory::~MIDIDeviceFactory() = default;

// Gives the device the next number of its group and enters it in the map. The kind is tested
// before the direction, so a virtual output is numbered as MidiVirtual_ although its menu path
// lies under Output. Nothing here lowers a counter, so a device that is removed and added again
// gets a new type id.
ModuleInfo MIDIDeviceFactory::insertType(const MIDIDeviceEntry& entry) {
    // At most 30 characters, as the type ids of saved layouts are.
    char typeId[32] = {};
    if (entry.kind == "virtual")
        std::snprintf(typeId, 31, "MidiVirtual_%d", virtualCount++);
    else if (entry.direction == 1)
        std::snprintf(typeId, 31, "MidiOutput_%d", outputCount++);
    else
        std::snprintf(typeId, 31, "MidiInput_%d", inputCount++);
    ModuleInfo info(typeId, entry.name, midiMenuPath(entry.direction, entry.name), entry.displayName, false);
    types[info] = entry.id;
    // A second way to find the device, used by newInstanceNamed when no type carries the name. If
    // two devices share a displayName, the one inserted last is found.
    if (!entry.displayName.empty()) alternateNames[entry.displayName] = entry.id;
    return info;
}

// The registry hears at once when it exists; otherwise it takes the changes when it is built,
// registering the added ones first. So a type id stays on one list only, with its latest change.
void MIDIDeviceFactory::publishAdded(const ModuleInfo& info) {
    if (Factory* registry = Factory::existingInstance()) {
        registry->registerType(this, info);
        return;
    }
    // A rename before the registry exists shows why this is needed: publishRemoved puts the type
    // id on the removed list, then this takes it off again and the new info goes on the added
    // list. The registry then registers the new name and is not told to drop the same id
    // afterwards.
    eraseTypeId(pendingRemoved, info.typeId);
    pendingAdded.push_back(info);
}

void MIDIDeviceFactory::publishRemoved(const ModuleInfo& info) {
    if (Factory* registry = Factory::existingInstance()) {
        registry->unregisterType(info);
        return;
    }
    eraseTypeId(pendingAdded, info.typeId);
    pendingRemoved.push_back(info);
}

// For a device that appears after construction: enters it in the map, announces it, and returns
// the type id it was given.
std::string MIDIDeviceFactory::addDeviceType(const MIDIDeviceEntry& entry) {
    const ModuleInfo info = insertType(entry);
    publishAdded(info);
    return info.typeId;
}

void MIDIDeviceFactory::removeDeviceType(int32_t deviceId) {
    const ModuleInfo* found = findByDeviceId(deviceId);
    if (found == nullptr) return;
    // A copy, because found points at the map key that the next line destroys, and publishRemoved
    // still needs the info. An unknown device id has already returned without any effect.
    const ModuleInfo info = *found;
    types.erase(info);
    std::erase_if(alternateNames, [deviceId](const auto& item) { return item.second == deviceId; });
    publishRemoved(info);
}

// The name is part of the map key, so the entry is taken out and a new one put in. The type id and
// device id stay the same, so whatever refers to the type by id still finds it.
void MIDIDeviceFactory::renameDeviceType(int32_t deviceId, const std::string& newName, const MIDIDeviceEntry* entry) {
    const ModuleInfo* found = findByDeviceId(deviceId);
    if (found == nullptr) return;
    const ModuleInfo old = *found;
    // Without an entry the direction is recovered from the old menu path, where midiMenuPath put
    // the Output level between two tabs.
    const int32_t direction = entry != nullptr ? entry->direction : (contains(old.menuPath, "\tOutput\t") ? 1 : 0);
    const std::string extraText = entry != nullptr ? entry->displayName : old.extraText;
    types.erase(old);
    // The removal must be announced before the addition: both carry the same type id, and the
    // later call decides which pending list it ends up on.
    publishRemoved(old);
    const ModuleInfo renamed(old.typeId, newName, midiMenuPath(direction, newName), extraText, false);
    types[renamed] = deviceId;
    publishAdded(renamed);
}

// Appends the held changes to the caller's lists and then forgets them, so each change is handed
// out once.
void MIDIDeviceFactory::takePendingTypes(std::vector<ModuleInfo>& added, std::vector<ModuleInfo>& removed) {
    added.insert(added.end(), pendingAdded.begin(), pendingAdded.end());
    removed.insert(removed.end(), pendingRemoved.begin(), pendingRemoved.end());
    pendingAdded.clear();
    pendingRemoved.clear();
}

void MIDIDeviceFactory::getModuleInfos(std::vector<ModuleInfo>& list) { appendTypes(types, list); }

void MIDIDeviceFactory::clear() { types.clear(); }

const ModuleInfo* MIDIDeviceFactory::findByTypeId(const std::string& typeId, int32_t& deviceId) const {
    return findType(types, typeId, deviceId);
}

// Like findType, this returns a pointer to the key inside the map; callers that erase the entry
// copy the info first.
const ModuleInfo* MIDIDeviceFactory::findByDeviceId(int32_t deviceId) const {
    for (const auto& [info, id] : types)
        if (id == deviceId) return &info;
    return nullptr;
}

// On false, available and direction are left as the caller set them. That happens for an unknown
// type id, and for a type whose device the manager no longer returns.
bool MIDIDeviceFactory::getDeviceStatus(const std::string& typeId, int32_t& available, int32_t& direction) {
    int32_t deviceId = 0;
    if (findByTypeId(typeId, deviceId) == nullptr) return false;
    DeviceManager* manager = DeviceManager::instance();
    const MIDIDeviceEntry* entry = manager != nullptr ? manager->getMIDIDevice(deviceId) : nullptr;
    if (entry == nullptr) return false;
    available = entry->released ? 1 : 0;
    direction = entry->direction;
    return true;
}

// The step shared by the three MIDI request methods. held becomes true only when the device exists
// but is not released, so that a caller can tell "in use" from the other causes of null and choose
// how to report it.
Dorvel* MIDIDeviceFactory::makeModule(DorvelContext* instance, const ModuleInfo& info, int32_t deviceId,
                                      bool& held) {
    held = false;
    DeviceManager* manager = DeviceManager::instance();
    MIDIDeviceEntry* entry = manager != nullptr ? manager->getMIDIDevice(deviceId) : nullptr;
    if (entry == nullptr) {
        logError() << "MIDIDeviceFactory: no MIDI device " << deviceId << " for " << info.typeId;
        return nullptr;
    }
    if (!entry->released) {
        held = true;
        return nullptr;
    }
    MIDIDeviceMaker maker = midiDeviceMaker();
    if (maker == nullptr) {
        logError() << "MIDIDeviceFactory: MIDI device modules are not available for " << info.typeId;
        return nullptr;
    }
    Dorvel* module = maker(info, deviceId, entry->isInput, entry->isOutput, entry->direction);
    if (module == nullptr) return nullptr;
    module->setContext(instance);
    // The manager learns of the module only once it exists and has its context; the earlier
    // returns leave the device entry as it was.
    manager->setMIDIDeviceModule(deviceId, module);
    module->setName(info.displayName);
    return module;
}

Dorvel* MIDIDeviceFactory::newInstance(DorvelContext* instance, const std::string& typeId) {
    int32_t deviceId = 0;
    const ModuleInfo* info = findByTypeId(typeId, deviceId);
    if (info == nullptr) return nullptr;
    bool held = false;
    Dorvel* module = makeModule(instance, *info, deviceId, held);
    if (held) logError() << "device not available, already there?";
    return module;
}

Dorvel* MIDIDeviceFactory::newInstanceNamed(DorvelContext* instance, const std::string& name,
                                            const std::string& typeId) {
    const char* prefix = contains(typeId, "MidiInput_")    ? "MidiInput_"
                         : contains(typeId, "MidiOutput_") ? "MidiOutput_"
                                                            : "";
    for (const auto& [info, deviceId] : types) {
        // The first type with this name and prefix settles the request. If its device is in use
        // the answer is null, and neither a later device of the same name nor the alternate names
        // are tried.
        if (info.displayName != name || !contains(info.typeId, prefix)) continue;
        bool held = false;
        Dorvel* module = makeModule(instance, info, deviceId, held);
        if (held) logInfo() << "found MIDI Device with name: " << name << " but it is not available";
        return module;
    }
    // Reached only when no type matched by name. The alternate name gives a device id, which is
    // then traced back to its type; the prefix is not checked on this path.
    auto alternate = alternateNames.find(name);
    if (alternate != alternateNames.end()) {
        for (const auto& [info, deviceId] : types) {
            if (deviceId != alternate->second) continue;
            bool held = false;
            Dorvel* module = makeModule(instance, info, deviceId, held);
            if (held) logInfo() << "found MIDI Device with alternateName: " << name << " but it is not available";
            return module;
        }
    }
    logError() << "No MIDI device found for name: " << name << " and type: " << prefix;
    return nullptr;
}

Dorvel* MIDIDeviceFactory::newInstanceWithValue(DorvelContext* instance, const std::string& name,
                                                const std::string& typeId, int32_t wantInput) {
    const char* prefix = "";
    for (const char* candidate : {"MidiInput_", "MidiOutput_", "MidiVirtual_"}) {
        if (contains(typeId, candidate)) {
            prefix = candidate;
            break;
        }
    }
    // Turns the wish into a direction value: a nonzero wantInput gives 0, zero gives 1.
    const int32_t wanted = wantInput != 0 ? 0 : 1;
    DeviceManager* manager = DeviceManager::instance();
    if (manager == nullptr) return nullptr;
    for (const auto& [info, deviceId] : types) {
        if (info.displayName != name || !contains(info.typeId, prefix)) continue;
        const MIDIDeviceEntry* entry = manager->getMIDIDevice(deviceId);
        // 1 - wanted is the opposite direction, so a device of the same name facing the other way
        // is passed over and the search goes on. For wantInput 1, wanted is 0 and entries with
        // direction 1 are skipped.
        if (entry == nullptr || entry->direction == 1 - wanted) continue;
        // What remains is either the wanted direction or a value other than 0 and 1. The latter
        // ends the search with null, as does a device in use, without a log line.
        if (entry->direction != wanted || !entry->released) return nullptr;
        bool held = false;
        return makeModule(instance, info, deviceId, held);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// ReWire devices

ReWireDeviceFactory::ReWireDeviceFactory(const DeviceTypeTable& table) {
    for (const auto& [info, slot] : table) types[info] = slot;
}

ReWireDeviceFactory::~ReWireDeviceFactory() = default;

void ReWireDeviceFactory::getModuleInfos(std::vector<ModuleInfo>& list) { appendTypes(types, list); }

void ReWireDeviceFactory::clear() { types.clear(); }

Dorvel* ReWireDeviceFactory::newInstance(DorvelContext* instance, const std::string& typeId) {
    int32_t slot = 0;
    if (findType(types, typeId, slot) == nullptr) return nullptr;
    ReWireSlots* slots = ensureReWireSlots();
    // Checked before the maker is called, so an occupied slot costs nothing and leaves nothing to
    // undo.
    if (slots == nullptr || !slots->isSlotAvailable(slot)) return nullptr;
    ReWireDeviceMaker maker = reWireDeviceMaker();
    if (maker == nullptr) {
        logError() << "ReWireDeviceFactory: ReWire device modules are not available for " << typeId;
        return nullptr;
    }
    ReWireDeviceModule* module = maker(slot, slots->getDeviceInfo(slot));
    if (module == nullptr) return nullptr;
    module->typeId = typeId;
    module->typeName = typeId;

    const int32_t channelCount = slots->getChannelCount(slot);
    int32_t audioChannels = channelCount;
    readConfigInt(reWireDeviceKey(typeId, pref::reWireDeviceAudioChannels), &audioChannels);
    // A setting outside 1 to channelCount means all channels: with 8 channels, 0 and 9 both give
    // 8, while 2 stays 2. The max below keeps a negative count from wrapping to a huge unsigned
    // number.
    if (audioChannels < 1 || audioChannels > channelCount) audioChannels = channelCount;
    module->numSampleOut = static_cast<uint32_t>(std::max(audioChannels, 0));

    int32_t midiChannels = 2;
    readConfigInt(reWireDeviceKey(typeId, pref::reWireDeviceMIDIChannels), &midiChannels);
    // Out of range gives no MIDI at all, not the nearest limit: 256 is accepted, 300 becomes 0.
    // The one setting serves both inputs and outputs.
    if (midiChannels > 256 || midiChannels < 0) midiChannels = 0;
    module->numMidiIn = static_cast<uint32_t>(midiChannels);
    module->numMidiOut = static_cast<uint32_t>(midiChannels);

    int32_t autoLaunch = 1;
    readConfigInt(reWireDeviceKey(typeId, pref::reWireDeviceAutoLaunch), &autoLaunch);
    // Only the value 1 turns it on; any other number counts as off.
    module->autoLaunch = autoLaunch == 1;

    auto* info = new Parameter(module, 0, translate("MIDI Info"), "No ReWire info from device yet!", 5, false, "",
                               Parameter::curveLinear);
    info->setHostListed(true);
    module->parameters[0] = info;
    // A plain assignment, so flags the maker may have set are dropped, unlike in the plug-in
    // device, which keeps the others.
    module->flags = Dorvel::flagIsSyncSource | Dorvel::flagFollowsSync;

    // Context and slot come last, so both are given a module whose channel counts, parameters and
    // flags are already in place.
    module->setContext(instance);
    slots->bindModule(slot, module);
    return module;
}

// ---------------------------------------------------------------------------------------------
// The plug-in device

PluginDeviceFactory::PluginDeviceFactory(const DeviceTypeTable& table) {
    for (const auto& [info, index] : table) types[info] = index;
}

PluginDeviceFactory::~PluginDeviceFactory() = default;

void PluginDeviceFactory::getModuleInfos(std::vector<ModuleInfo>& list) { appendTypes(types, list); }

void PluginDeviceFactory::clear() { types.clear(); }

// Everything that can be refused without touching the device is checked first. After
// acquirePluginDevice succeeds the device is taken for this instance, so a failure from there on
// has to give it back.
Dorvel* PluginDeviceFactory::newInstance(DorvelContext* instance, const std::string& typeId) {
    int32_t index = 0;
    const ModuleInfo* descriptor = findType(types, typeId, index);
    if (descriptor == nullptr) return nullptr;
    auto* engine = dynamic_cast<EngineInstanceInterface*>(instance);
    if (engine == nullptr) {
        logError() << "PluginDeviceFactory: " << typeId << " needs an engine instance";
        return nullptr;
    }
    PluginDeviceMaker maker = pluginDeviceMaker();
    if (maker == nullptr) {
        logError() << "PluginDeviceFactory: plug-in device modules are not available for " << typeId;
        return nullptr;
    }
    DeviceManager* manager = DeviceManager::instance();
    if (manager == nullptr) return nullptr;
    if (!manager->acquirePluginDevice(instance, index))
        throw InstantiationException(translate("Only one plugin/audio device on the patchbay at the same time"));
    logInfo() << "PluginDeviceFactory new instance of device";

    char deviceName[128] = {};
    std::snprintf(deviceName, 127, "%s_%d", descriptor->displayName.c_str(), instanceCount++);
    PluginDeviceSetup setup;
    setup.descriptorIndex = index;
    const auto& descriptors = manager->getPluginDevices();
    // A negative index becomes a very large size_t in the cast, so one comparison covers both
    // ends; kind 2 stands in when the index is not in the list.
    setup.descriptorKind = static_cast<size_t>(index) < descriptors.size() ? descriptors[index].kind : 2;
    setup.deviceName = deviceName;
    // The variant takes latency and tail through two extra sample inputs; the other types get
    // parameters 64000 to 64002 for them instead.
    setup.latencyVariant = typeId == "PluginDuplex_1";
    setup.hostInputs = engine->getNumHostInputs();
    setup.hostOutputs = engine->getNumHostOutputs();
    setup.cpuOverloadThreshold = manager->getCPUOverloadThreshold();

    PluginDeviceModule* module = maker(setup);
    if (module == nullptr) {
        // The maker failed after the device was acquired; without this it would stay taken and
        // later requests would be refused.
        manager->pluginDeviceReleased(instance, index);
        return nullptr;
    }
    module->typeId = typeId;
    module->typeName = typeId;
    logInfo() << "PluginDevice: " << typeId << " id:" << index << " main:" << 1 << " ins:" << setup.hostInputs
              << " outs:" << setup.hostOutputs << " allocated!";

    // The device's inputs carry what goes out to the host, its outputs what comes in.
    module->numSampleIn = static_cast<uint32_t>(std::max(setup.hostOutputs, 0));
    if (setup.latencyVariant) {
        logInfo() << "add latency and tail inputs";
        // With two host outputs the device has 2 sample inputs, or 4 in this variant; the extra
        // ones come after those of the host.
        module->numSampleIn += 2;
    }
    module->numSampleOut = static_cast<uint32_t>(std::max(setup.hostInputs, 0));
    // MIDI is crossed over in the same way as the audio above, and negative counts become 0 before
    // the unsigned cast.
    module->numMidiOut = static_cast<uint32_t>(std::max(engine->getNumHostMidiInputs(), 0));
    module->numMidiIn = static_cast<uint32_t>(std::max(engine->getNumHostMidiOutputs(), 0));
    module->flags = (module->flags & ~(Dorvel::flagModeParameters | Dorvel::flagRandomizeParameters |
                                       Dorvel::flagPresets)) |
                    Dorvel::flagIsSyncSource;

    const std::string prefix = translate("Parameter ");
    for (int32_t id = 0; id < 1024; ++id) {
        // Ids 0 to 511 form the host bank and 512 to 1023 the second one, whose values are not
        // saved. Names count from 1 and are padded per bank: id 0 is shown as 1 in three
        // characters, id 511 as 512, id 512 as 513 in four, id 1023 as 1024.
        const bool hostBank = id < 512;
        auto* parameter = new Parameter(module, id, numberedName(prefix, id + 1, hostBank ? 3 : 4), hostBank ? 1 : 0, hostBank, 0.0, 0.0, 1.0, 0.01, "", 3,
                                        Parameter::curveLinear, "");
        if (!hostBank) parameter->setSaveable(false);
        module->parameters[id] = parameter;
    }
    if (!setup.latencyVariant) {
        // The parameter bounds are doubles; ending the range at the largest float means that no
        // value within it overflows when narrowed to single precision.
        const double largestFloat = static_cast<double>(std::numeric_limits<float>::max());
        // These ids lie far above 0 to 1023, so they cannot replace a parameter made in the loop.
        // The switch at 64002 says whether the latency and tail values are in samples or
        // milliseconds.
        module->parameters[64000] = new Parameter(module, 64000, translate("User-specified latency"), 4, false, 0.0,
                                                  0.0, largestFloat, 0.01, "", 0, Parameter::curveLinear, "");
        module->parameters[64001] = new Parameter(module, 64001, translate("User-specified tail time"), 4, false,
                                                  0.0, 0.0, largestFloat, 0.01, "", 0, Parameter::curveLinear, "");
        module->parameters[64002] = new Parameter(module, 64002, translate("On: in samples / Off: in ms"), false, 2,
                                                  true, Parameter::curveLinear);
    } else {
        module->uiKind = Dorvel::uiNone;
    }

    module->setContext(instance);
    // The manager receives the module last, when its ports, flags, parameters and context are all
    // set.
    manager->setPluginDevice(instance, module);
    return module;
}

// ---------------------------------------------------------------------------------------------
// Hooks

void installDeviceFactoryHooks() {
    // Fills the hook table through which these factories are reached; calling it again just sets
    // the same functions once more.
    FactoryHooks& hooks = factoryHooks();
    hooks.takeMIDIDeviceFactory = []() -> DorvelFactory* { return MIDIDeviceFactory::instance(); };
    hooks.takeMIDIPendingTypes = [](std::vector<ModuleInfo>& added, std::vector<ModuleInfo>& removed) {
        // Asks only for a factory that already exists: without one there are no pending changes,
        // and both lists stay as they are.
        if (MIDIDeviceFactory* factory = MIDIDeviceFactory::existingInstance())
            factory->takePendingTypes(added, removed);
    };
    hooks.destroyMIDIDeviceFactory = []() { MIDIDeviceFactory::destroy(); };
    hooks.listPluginDevices = [](std::vector<PluginDeviceEntry>& devices) {
        if (DeviceManager* manager = DeviceManager::instance())
            for (const PluginDeviceDescriptor& descriptor : manager->getPluginDevices())
                devices.push_back({descriptor.kind, descriptor.name});
    };
    hooks.makePluginDeviceFactory = [](const DeviceTypeTable& table) -> DorvelFactory* {
        // The hook keeps no pointer to the new factory, so it belongs to whoever called; the same
        // holds for the ReWire hook below.
        return new PluginDeviceFactory(table);
    };
    hooks.makeReWireDeviceFactory = [](const DeviceTypeTable& table) -> DorvelFactory* {
        return new ReWireDeviceFactory(table);
    };
}

}  // namespace quorel

// Instantiates the singleton's members for the MIDI factory in this translation unit, where the
// factory's constructor and destructor are defined.
template class quorel::Singleton<quorel::MIDIDeviceFactory>;
