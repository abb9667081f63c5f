#pragma once
// How the registry reaches the factories that other subsystems own (plug-in hosting, device
// factories, groups). Each subsystem fills in its hooks at start-up, before the registry's
// first access; the registry creates no factory of a kind whose hooks are missing.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "registry/DorvelFactory.h"
#include "registry/ModuleInfo.h"

namespace quorel {

// One device of the ReWire manager's list; the program's own device is not usable.
struct ReWireDeviceEntry {
    std::string name;
    bool usable = false;
};

// One entry of the device manager's device list; kind 2 is a duplex device.
struct PluginDeviceEntry {
    int32_t kind = 0;
    std::string name;
};

// Descriptor -> device number, in the order the registry made them.
using DeviceTypeTable = std::vector<std::pair<ModuleInfo, int32_t>>;

struct FactoryHooks {
    // VST2 hosting: a new factory (it reads its caches and builds its list) and its legacy ids.
    DorvelFactory* (*makeVSTFactory)() = nullptr;
    void (*vstLegacyIds)(DorvelFactory& factory, LegacyTable& table) = nullptr;
    // Audio Unit hosting, likewise.
    DorvelFactory* (*makeAUFactory)() = nullptr;
    void (*auLegacyIds)(DorvelFactory& factory, LegacyTable& table) = nullptr;
    // VST3 hosting.
    DorvelFactory* (*makeVST3Factory)() = nullptr;

    // The MIDI device factory is a singleton of its own: take it (creating it on first use),
    // hand over its pending added and removed types (emptying its lists), destroy it.
    DorvelFactory* (*takeMIDIDeviceFactory)() = nullptr;
    void (*takeMIDIPendingTypes)(std::vector<ModuleInfo>& added, std::vector<ModuleInfo>& removed) = nullptr;
    void (*destroyMIDIDeviceFactory)() = nullptr;

    // ReWire inside the plug-in: the application's switch, the ReWire manager's devices (the
    // manager made on first use) and a factory for the table the registry builds from them.
    bool (*reWireAllowed)() = nullptr;
    void (*listReWireDevices)(std::vector<ReWireDeviceEntry>& devices) = nullptr;
    DorvelFactory* (*makeReWireDeviceFactory)(const DeviceTypeTable& types) = nullptr;

    // The plug-in device: the device manager's list (the manager made on first use) and a
    // factory for the table the registry builds from it.
    void (*listPluginDevices)(std::vector<PluginDeviceEntry>& devices) = nullptr;
    DorvelFactory* (*makePluginDeviceFactory)(const DeviceTypeTable& types) = nullptr;

    // The group factory, a singleton of its own: take it (creating it), destroy it.
    DorvelFactory* (*takeGroupFactory)() = nullptr;
    void (*destroyGroupFactory)() = nullptr;

    // Plug-ins on the module interface: a new factory with its bundles loaded.
    DorvelFactory* (*makePluginFactory)() = nullptr;
};

// The process-wide hooks; start-up code assigns the fields it provides.
FactoryHooks& factoryHooks();

}  // namespace quorel
