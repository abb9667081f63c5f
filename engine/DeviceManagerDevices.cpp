// The device manager's MIDI device table and plug-in device descriptors (main thread).

#include <cstdio>
#include <string>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/PreferenceKeys.h"
#include "engine/DeviceFactories.h"
#include "engine/DeviceManager.h"
#include "platform/midi/MIDIDriver.h"

namespace quorel {

namespace {

// Logged after "ASSERT failed", so the log tells the null-instance checks of acquire and release
// apart.
constexpr int32_t checkAcquireMIDIDevice = 780;
constexpr int32_t checkReleaseMIDIDevice = 786;

// The parentheses matter: with braces the two values would become a two-character string instead
// of 79 dashes.
const std::string separatorLine(79, '-');

}  // namespace

// Runs the client setup once per process: the static flag turns later calls into no-ops, so both
// enumerateDevices and addMIDIDevice can call it first. The hook is in place before setupClient
// runs and reads the preference anew at each call.
void DeviceManager::ensureMIDIClient() {
    if (MIDIDriver::clientReady) return;
    MIDIDriver::useDisplayNames = [] { return readPreference(pref::midiUseDisplayName) != 0; };
    MIDIDriver::setupClient();
    MIDIDriver::clientReady = true;
}

// Inserts the name it returns, so the caller must erase that name when the device goes or is
// renamed. With "Keys" and "Keys_1" taken, a third "Keys" becomes "Keys_2". The number is always
// appended to the base, never to the last candidate, and a number freed earlier is given out
// again.
std::string DeviceManager::claimUniqueName(std::set<std::string>& names, const std::string& base) {
    std::string candidate = base;
    for (int32_t n = 1; names.count(candidate) != 0; ++n) {
        char text[512];
        std::snprintf(text, sizeof text, "%s_%d", base.c_str(), n);
        candidate = text;
    }
    names.insert(candidate);
    return candidate;
}

// The set that holds the entry's unique name: the inputs for an input (also when it is an
// output too), the outputs for a pure output, none for a device that is neither. A device of
// neither kind holds no name, so it must never take one out of a set when it goes.
std::set<std::string>* DeviceManager::nameSetOf(const MIDIDeviceEntry& entry) {
    if (entry.isInput != 0) return &inputDeviceNames;
    if (entry.isOutput != 0) return &outputDeviceNames;
    return nullptr;
}

// Tests the input flag first, as nameSetOf does, so that suffix and name set agree.
const std::string& DeviceManager::suffixOf(const MIDIDeviceEntry& entry) const {
    return entry.isInput != 0 ? inSuffix : outSuffix;
}

// Builds the table entry for an endpoint and claims its name. The entry starts released and
// without a module; acquireMIDIDevice and setMIDIDeviceModule fill that in later.
MIDIDeviceEntry* DeviceManager::makeMIDIDeviceEntry(int32_t id, const MIDIEndpointInfo& endpoint) {
    auto entry = std::make_unique<MIDIDeviceEntry>();
    entry->kind = endpoint.interfaceName;
    const std::string& base = endpoint.name;
    const bool input = endpoint.isInput >= 1;
    const bool output = endpoint.isOutput >= 1;
    if (input)
        entry->uniqueName = claimUniqueName(inputDeviceNames, base);
    else if (output)
        entry->uniqueName = claimUniqueName(outputDeviceNames, base);
    else
        entry->uniqueName = base;
    if (input) {
        entry->name = entry->uniqueName;
        entry->displayName = entry->uniqueName + inSuffix;
        entry->isInput = 1;
    }
    if (output) {
        entry->name = entry->uniqueName;
        entry->displayName = entry->uniqueName + outSuffix;
        entry->isOutput = 1;
    }
    // A device that is both input and output gets direction 1; one that is neither gets 0.
    entry->direction = output ? 1 : 0;
    entry->released = true;
    entry->usable = endpoint.working;
    entry->id = id;
    // Taken before the move, which leaves the unique_ptr null.
    MIDIDeviceEntry* made = entry.get();
    // Both callers make sure the id is absent. Overwriting an entry would destroy it while its
    // name stayed claimed in the set.
    midiDevices[id] = std::move(entry);
    return made;
}

// May run again: known MIDI devices keep their entries, and the descriptor list is rebuilt from
// scratch.
void DeviceManager::enumerateDevices() {
    logInfo() << "Now enumerating MIDI Devices...";
    ensureMIDIClient();
    for (const auto& [id, endpoint] : MIDIDriver::endpoints()) {
        if (midiDevices.count(id) != 0) continue;  // enumerated already
        makeMIDIDeviceEntry(id, endpoint);
    }
    // Counts log lines in id order; it is not the device id.
    int32_t n = 0;
    for (const auto& [id, entry] : midiDevices) {
        char line[1024];
        if (entry->isInput == 0 && entry->isOutput == 0) {
            entry->direction = 0;
            std::snprintf(line, sizeof line, "MIDI_%d interf:*%s* %s device is VERY strange", n, entry->kind.c_str(),
                          entry->name.c_str());
        } else {
            entry->direction = entry->isOutput != 0 ? 1 : 0;
            std::snprintf(line, sizeof line, "MIDI_%d interf:*%s* %s %s", n, entry->kind.c_str(),
                          entry->name.c_str(), entry->isOutput != 0 ? "output" : "input");
        }
        logInfo() << line;
        ++n;
    }
    logInfo() << separatorLine;

    logInfo() << "Now enumerating Plugin Devices...";
    pluginDevices.clear();
    // The position in this list is the descriptor's index, so the order of the two matters to
    // whoever selects by index.
    pluginDevices.push_back({2, "Dorvel Plugin", 2, 2});
    pluginDevices.push_back({2, "Dorvel Plugin (with latency and tail time inputs)", 4, 2});
    for (size_t index = 0; index < pluginDevices.size(); ++index)
        logInfo() << "Plugin_" << index << " " << pluginDevices[index].name;
    logInfo() << separatorLine;
    pluginDeviceCount = static_cast<uint32_t>(pluginDevices.size());
}

// The endpoint table must list the id already; otherwise an error is logged and nothing changes.
void DeviceManager::addMIDIDevice(int32_t id) {
    logInfo() << "addMIDIDevice : " << id;
    ensureMIDIClient();
    auto endpoint = MIDIDriver::endpoints().find(id);
    if (endpoint == MIDIDriver::endpoints().end()) {
        logError() << "addMIDIDevice new device info for : " << id;
        return;
    }
    if (midiDevices.count(id) != 0) {
        // A repeated notification: the device keeps its entry, its name and its module.
        logInfo() << "addMIDIDevice : " << id << " is known already";
        return;
    }
    MIDIDeviceEntry* entry = makeMIDIDeviceEntry(id, endpoint->second);

    MIDIDeviceFactory* factory = MIDIDeviceFactory::existingInstance();
    // The entry stays in the table even when no module type is made for it, and a waiting
    // placeholder goes on waiting.
    if (factory == nullptr || !entry->usable) return;
    const std::string typeId = factory->addDeviceType(*entry);
    replaceWaitingModule(*entry, typeId);
}

// A placeholder saved for a device of this name is replaced by a module of the new type.
void DeviceManager::replaceWaitingModule(const MIDIDeviceEntry& entry, const std::string& typeId) {
    const bool input = entry.direction == 0;
    const std::map<std::string, std::string>& waiting = input ? inputPortNames : outputPortNames;
    std::string uid;
    // Compares the unique name, so a placeholder waiting for "Keys_1" is not served by a device
    // that got "Keys".
    for (const auto& [waitingUID, deviceName] : waiting)
        if (deviceName == entry.name) uid = waitingUID;  // the last in uid order wins
    if (uid.empty()) return;
    // The placeholder may be gone by now or belong to no instance. Its port name is forgotten all
    // the same, so a later device does not match it again.
    if (Dorvel* module = Dorvel::findByUID(uid)) {
        if (DorvelContext* instance = module->getContext()) {
            InstanceEvent event(InstanceEvent::replaceModule, uid);
            event.setText(typeId);
            instance->pushEvent(InstanceEvent::replaceModule, &event);
        }
    }
    if (input)
        forgetInputPortName(uid);
    else
        forgetOutputPortName(uid);
}

// The module is switched off while the entry still exists, then the module type goes, then the
// name and the entry. The factory is told even when the table doesn't know the id.
void DeviceManager::removeMIDIDevice(int32_t id) {
    logInfo() << "removeMIDIDevice : " << id;
    auto found = midiDevices.find(id);
    MIDIDeviceEntry* entry = found != midiDevices.end() ? found->second.get() : nullptr;
    if (entry != nullptr && !entry->released && entry->usable && entry->module != nullptr) {
        entry->module->setActive(false);
        if (DorvelContext* instance = entry->module->getContext())
            instance->pushEvent(InstanceEvent::redrawRequest, nullptr);
    }
    if (MIDIDeviceFactory* factory = MIDIDeviceFactory::existingInstance()) factory->removeDeviceType(id);
    if (entry == nullptr) return;
    // Must come before the erase below, which destroys the entry and the name read here. Pointers
    // handed out by getMIDIDevice end there too.
    if (std::set<std::string>* names = nameSetOf(*entry)) names->erase(entry->uniqueName);
    midiDevices.erase(found);
}

void DeviceManager::renameMIDIDevice(int32_t id, const std::string& newName) {
    auto found = midiDevices.find(id);
    MIDIDeviceEntry* entry = found != midiDevices.end() ? found->second.get() : nullptr;
    if (entry != nullptr && !entry->released && entry->usable && entry->module != nullptr)
        entry->module->setName(newName);
    // Runs while the entry still carries its old name; entry is null for an id not in the table.
    if (MIDIDeviceFactory* factory = MIDIDeviceFactory::existingInstance())
        factory->renameDeviceType(id, newName, entry);
    if (entry == nullptr) return;
    if (std::set<std::string>* names = nameSetOf(*entry)) {
        // Gives up the old name first. Otherwise renaming "Pads" to "Pads" would collide with
        // itself and yield "Pads_1".
        names->erase(entry->uniqueName);
        entry->uniqueName = claimUniqueName(*names, newName);
        entry->name = entry->uniqueName;
        entry->displayName = entry->uniqueName + suffixOf(*entry);
    } else {
        entry->uniqueName = newName;
    }
}

MIDIDeviceEntry* DeviceManager::getMIDIDevice(int32_t id) {
    auto found = midiDevices.find(id);
    return found != midiDevices.end() ? found->second.get() : nullptr;
}

// The table keeps ownership; each pointer holds until removeMIDIDevice erases that entry.
void DeviceManager::getMIDIDevices(std::vector<MIDIDeviceEntry*>& out) {
    out.reserve(out.size() + midiDevices.size());
    for (const auto& [id, entry] : midiDevices) out.push_back(entry.get());
}

void DeviceManager::setMIDIDeviceModule(int32_t id, Dorvel* module) {
    if (MIDIDeviceEntry* entry = getMIDIDevice(id)) {
        entry->module = module;
        return;
    }
    logError() << "DeviceManager::setMIDIDeviceModule: no MIDI device " << id;
}

// Only marks the device as held; the module pointer comes through setMIDIDeviceModule. Removal and
// rename touch the module only when both are set.
void DeviceManager::acquireMIDIDevice(DorvelContext* instance, int32_t id) {
    if (instance == nullptr) {
        logError() << "DeviceManager ASSERT failed " << checkAcquireMIDIDevice;
        return;
    }
    if (MIDIDeviceEntry* entry = getMIDIDevice(id)) {
        entry->released = false;
        return;
    }
    logError() << "DeviceManager::acquireMIDIDevice: no MIDI device " << id;
}

void DeviceManager::releaseMIDIDevice(DorvelContext* instance, int32_t id) {
    if (instance == nullptr) {
        logError() << "DeviceManager ASSERT failed " << checkReleaseMIDIDevice;
        return;
    }
    MIDIDeviceEntry* entry = getMIDIDevice(id);
    // Not an error: removeMIDIDevice may have erased the entry while a module still held the
    // device.
    if (entry == nullptr) return;
    logInfo() << "DeviceManager: " << entry->name << " was deallocated";
    entry->released = true;
    // Cleared so that a later removal or rename can't reach a module that has let go.
    entry->module = nullptr;
}

void DeviceManager::postMIDIDeviceEvent(int32_t kind, int32_t id, const std::string& name) {
    DorvelContext* first = nullptr;
    {
        ScopedLock guard(instancesLock);
        // The map is sorted by pointer, so "first" means the lowest address, not the oldest
        // instance.
        if (!instances.empty()) first = instances.begin()->first;
    }
    if (first == nullptr) return;
    InstanceEvent event;
    event.kind = kind;
    event.payload.device.deviceId = id;
    InstanceEvent::copyText(event.payload.device.deviceName, 256, name);
    first->pushEvent(kind, &event);
}

// ---------------------------------------------------------------------------------------------
// Port-name maps

void DeviceManager::rememberInputPortName(const std::string& uid, const std::string& deviceName) {
    // A uid waits for one device name at a time; a second call replaces the first.
    inputPortNames[uid] = deviceName;
}

void DeviceManager::rememberOutputPortName(const std::string& uid, const std::string& deviceName) {
    outputPortNames[uid] = deviceName;
}

// Forgetting an unknown uid does nothing.
void DeviceManager::forgetInputPortName(const std::string& uid) { inputPortNames.erase(uid); }

void DeviceManager::forgetOutputPortName(const std::string& uid) { outputPortNames.erase(uid); }

}  // namespace quorel
