#pragma once
// The factories that turn devices into module types: one type per MIDI endpoint, per ReWire
// device and per plug-in device descriptor (the module that stands for the host's pins).
// The registry asks them for their types and asks the one that owns a type id to create a
// module of it. They build the module objects; the device modules themselves come from their
// subsystems through makers (MIDI here, ReWire and plug-in device in their module headers).
//
// Threads: the thread that edits the patch or loads a layout; no lock of their own. The device
// manager changes the MIDI factory's types on the main thread when devices come and go.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "registry/DorvelFactory.h"
#include "registry/FactoryHooks.h"
#include "registry/ModuleInfo.h"

namespace quorel {

class Dorvel;
class DorvelContext;
struct MIDIDeviceEntry;

// Creates the MIDI device module for an endpoint (direction 0 input, 1 output); installed by
// the MIDI device subsystem.
using MIDIDeviceMaker = Dorvel* (*)(const ModuleInfo& info, int32_t deviceId, int32_t isInput, int32_t isOutput,
                                    int32_t direction);
void setMIDIDeviceMaker(MIDIDeviceMaker maker);
MIDIDeviceMaker midiDeviceMaker();

class MIDIDeviceFactory : public DorvelFactory, public Singleton<MIDIDeviceFactory> {
public:
    // Frees all lists.
    ~MIDIDeviceFactory() override;

    void getModuleInfos(std::vector<ModuleInfo>& list) override;
    // Null when the type id is not listed or its device is held by another module.
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) override;
    // A layout's device by its name: by display name first, then by the name with its suffix.
    Dorvel* newInstanceNamed(DorvelContext* instance, const std::string& name, const std::string& typeId) override;
    // The same, for a device of the wanted direction only (wantInput non-zero: an input).
    Dorvel* newInstanceWithValue(DorvelContext* instance, const std::string& name, const std::string& typeId,
                                 int32_t wantInput) override;
    // Empties the types; the alternate names and the counters stay.
    void clear() override;

    // For the layout loader: true when the type is listed, with its device's released flag
    // (1: no module holds the device) and direction.
    bool getDeviceStatus(const std::string& typeId, int32_t& available, int32_t& direction);

    // ---- The device manager's changes (main thread) -------------------------------------------
    // A type for the device, published to the registry (or kept pending); returns its type id.
    std::string addDeviceType(const MIDIDeviceEntry& entry);
    void removeDeviceType(int32_t deviceId);
    // entry: the device before its rename, or null when the manager has none.
    void renameDeviceType(int32_t deviceId, const std::string& newName, const MIDIDeviceEntry* entry);
    // Hands the changes made while no registry existed to the registry and empties both lists.
    void takePendingTypes(std::vector<ModuleInfo>& added, std::vector<ModuleInfo>& removed);

    const std::map<ModuleInfo, int32_t, ModuleInfoLess>& getTypes() const { return types; }
    const std::map<std::string, int32_t>& getAlternateNames() const { return alternateNames; }
    const std::vector<ModuleInfo>& getPendingAdded() const { return pendingAdded; }
    const std::vector<ModuleInfo>& getPendingRemoved() const { return pendingRemoved; }

private:
    friend class Singleton<MIDIDeviceFactory>;
    // One type per usable entry of the device manager, in id order.
    MIDIDeviceFactory();

    ModuleInfo insertType(const MIDIDeviceEntry& entry);
    void publishAdded(const ModuleInfo& info);
    void publishRemoved(const ModuleInfo& info);
    const ModuleInfo* findByTypeId(const std::string& typeId, int32_t& deviceId) const;
    const ModuleInfo* findByDeviceId(int32_t deviceId) const;
    // Null with held set when a module holds the device already.
    Dorvel* makeModule(DorvelContext* instance, const ModuleInfo& info, int32_t deviceId, bool& held);

    std::map<ModuleInfo, int32_t, ModuleInfoLess> types;  // descriptor -> device id
    std::map<std::string, int32_t> alternateNames;        // display name with suffix -> device id
    int32_t inputCount = 0;
    int32_t outputCount = 0;
    int32_t virtualCount = 0;
    std::vector<ModuleInfo> pendingAdded;
    std::vector<ModuleInfo> pendingRemoved;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<MIDIDeviceFactory>;

class ReWireDeviceFactory : public DorvelFactory {
public:
    // types: descriptor -> slot index in the ReWire manager's device table.
    explicit ReWireDeviceFactory(const DeviceTypeTable& types);
    ~ReWireDeviceFactory() override;

    void getModuleInfos(std::vector<ModuleInfo>& list) override;
    // Null, silently, when the slot's device is in use.
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) override;
    void clear() override;

private:
    std::map<ModuleInfo, int32_t, ModuleInfoLess> types;
};

class PluginDeviceFactory : public DorvelFactory {
public:
    // types: descriptor -> index of the device manager's plug-in device descriptor.
    explicit PluginDeviceFactory(const DeviceTypeTable& types);
    ~PluginDeviceFactory() override;

    void getModuleInfos(std::vector<ModuleInfo>& list) override;
    // Throws InstantiationException when the instance has its plug-in device already.
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) override;
    void clear() override;

private:
    std::map<ModuleInfo, int32_t, ModuleInfoLess> types;
    int32_t instanceCount = 0;  // numbers the device modules created
};

// Fills the registry's hooks for the MIDI, ReWire and plug-in device factories. Start-up calls
// it before the registry's first access.
void installDeviceFactoryHooks();

}  // namespace quorel
