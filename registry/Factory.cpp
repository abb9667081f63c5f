/*
 * Joins the module factories into one registry: the constructor obtains them, and their
 * descriptors fill typeMap (type id to descriptor) and descriptorMap (descriptor to factory).
 * Creation by type id goes through both maps to a factory, else through legacyTable, and ends in
 * an UnknownDorvel placeholder when nothing serves the id. Rescans compare a factory's descriptors
 * before and after, apply the difference to the maps and tell the listeners. The two maps must
 * change together, since a descriptor missing from the second leaves its type id without a
 * factory. Nothing here takes a lock, so calls must not overlap.
 */
#include "registry/Factory.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/UnknownDorvel.h"
#include "registry/BasicDorvelsFactory.h"
#include "registry/FactoryHooks.h"

namespace quorel {

namespace {

// The instance's offline flag; its current DSP settings always carry a copy of it.
bool rendersOffline(DorvelContext* instance) {
    if (instance == nullptr) return false;
    DSPInfo* settings = instance->getDSPInfo();
    // A missing instance or missing settings count as not offline. Relaxed order is enough because
    // the flag is read alone and no other data depends on it.
    return settings != nullptr && settings->offline.load(std::memory_order_relaxed) != 0;
}

// A requested uid that a live module holds already is replaced by a fresh one.
std::string freeUID(const std::string& uid) {
    // An empty uid passes through unchanged and later makes giveUID do nothing, so the module
    // keeps whatever uid it has.
    if (uid.empty() || Dorvel::findByUID(uid) == nullptr) return uid;
    std::string fresh;
    Dorvel::makeUID(fresh);
    return fresh;
}

Dorvel* placeholderFor(DorvelContext* instance, const std::string& typeId) {
    // The placeholder remembers the type id it stands for, and the caller owns it as it would a
    // real module.
    auto* module = new UnknownDorvel(typeId);
    module->setContext(instance);
    return module;
}

void giveUID(Dorvel* module, const std::string& uid) {
    if (!uid.empty()) module->setUID(uid);
}

// Matches anywhere in the text, not just at its start.
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

Factory::Factory() {
    logInfo() << "Factory init";
    // The built-in factory comes first on purpose: addFactory keeps the first entry for a type id,
    // so a later factory that lists the same id cannot displace a built-in type.
    createBuiltInFactory();
    createPluginHostFactories();
    createMIDIDeviceFactory();
    createReWireDeviceFactory();
    createPluginDeviceFactory();
    createGroupFactory();
    createModulePluginFactory();
    // Has to follow createMIDIDeviceFactory, because it looks the MIDI factory up among the
    // appended ones.
    applyPendingMIDITypes();
    logInfo() << "contents size: " << typeMap.size();
    logInfo() << "Factory init out";
}

void Factory::append(DorvelFactory* factory, FactoryKind kind) {
    // factories and kinds are parallel: kinds[i] describes factories[i]. They grow only here, so a
    // factory added to one list alone would shift the kinds of those after it.
    factories.push_back(factory);
    kinds.push_back(kind);
}

void Factory::copyLegacyIds(const LegacyTable& table) {
    // A later table overwrites an id that is already present, whereas addFactory lets the earlier
    // type win.
    for (const auto& [legacyId, target] : table) legacyTable[legacyId] = target;
}

void Factory::createBuiltInFactory() {
    builtIn = new BasicDorvelsFactory();
    append(builtIn, FactoryKind::builtIn);
    addFactory(builtIn);
    copyLegacyIds(builtIn->mapLegacyType());
}

void Factory::installHostFactory(DorvelFactory* (*make)(), FactoryKind kind, bool reloadLegacy) {
    // An unset hook or a maker that returns null means this kind of factory is left out; the
    // registry works without it.
    if (make == nullptr) return;
    DorvelFactory* factory = make();
    if (factory == nullptr) return;
    append(factory, kind);
    addFactory(factory);
    if (reloadLegacy) reloadLegacyIds(factory, kind);
}

void Factory::createPluginHostFactories() {
    const FactoryHooks& hooks = factoryHooks();
    logInfo() << "Factory init VSTFactory";
    installHostFactory(hooks.makeVSTFactory, FactoryKind::vst2, true);
    logInfo() << "Factory init AUFactory";
    installHostFactory(hooks.makeAUFactory, FactoryKind::audioUnit, true);
    logInfo() << "Factory init VST3Factory";
    installHostFactory(hooks.makeVST3Factory, FactoryKind::vst3, false);
}

void Factory::createMIDIDeviceFactory() {
    logInfo() << "Factory init MIDIDeviceFactory";
    // This factory is taken, not made: it is a singleton that the destructor hands back through
    // its own hook, which is why it is recorded under its own kind.
    if (factoryHooks().takeMIDIDeviceFactory == nullptr) return;
    if (DorvelFactory* midi = factoryHooks().takeMIDIDeviceFactory()) {
        append(midi, FactoryKind::midiDevice);
        addFactory(midi);
    }
}

void Factory::createReWireDeviceFactory() {
    const FactoryHooks& hooks = factoryHooks();
    logInfo() << "Factory init RewireDeviceFactory";
    if (hooks.reWireAllowed == nullptr || !hooks.reWireAllowed() || hooks.makeReWireDeviceFactory == nullptr) return;
    std::vector<ReWireDeviceEntry> devices;
    if (hooks.listReWireDevices != nullptr) hooks.listReWireDevices(devices);
    DeviceTypeTable types;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (!devices[i].usable) continue;
        const std::string& name = devices[i].name;
        types.emplace_back(ModuleInfo(name, name, "ReWire Devices\t" + name, std::string(), false),
                           static_cast<int32_t>(i));
    }
    if (DorvelFactory* reWire = hooks.makeReWireDeviceFactory(types)) {
        append(reWire, FactoryKind::reWireDevice);
        addFactory(reWire);
    }
}

void Factory::createPluginDeviceFactory() {
    const FactoryHooks& hooks = factoryHooks();
    logInfo() << "Factory init PluginDeviceFactory";
    if (hooks.makePluginDeviceFactory == nullptr) return;
    std::vector<PluginDeviceEntry> devices;
    if (hooks.listPluginDevices != nullptr) hooks.listPluginDevices(devices);
    DeviceTypeTable types;
    int32_t duplexCount = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].kind != 2) continue;
        char typeId[32] = {};
        // The id counts only the devices that pass the filter, while the number stored with it
        // below is the position in the full list. Kinds {1, 2, 2} give PluginDuplex_0 with 1 and
        // PluginDuplex_1 with 2. The longest id, 13 characters and 10 digits, fits the buffer.
        std::snprintf(typeId, sizeof typeId, "PluginDuplex_%d", duplexCount++);
        const std::string& name = devices[i].name;
        types.emplace_back(ModuleInfo(typeId, name, "Plugin Device\t" + name, std::string(), false),
                           static_cast<int32_t>(i));
    }
    DorvelFactory* device = hooks.makePluginDeviceFactory(types);
    if (device == nullptr) return;
    append(device, FactoryKind::pluginDevice);
    addFactory(device);
    // Both old ids are entered however many devices were listed. When the device factory returns
    // null for the new id, create falls back to a placeholder.
    legacyTable["SlaveDuplex_0"] = {"PluginDuplex_0", device};
    legacyTable["SlaveDuplex_1"] = {"PluginDuplex_1", device};
}

void Factory::createGroupFactory() {
    logInfo() << "Factory init GroupFactory1";
    DorvelFactory* group = factoryHooks().takeGroupFactory ? factoryHooks().takeGroupFactory() : nullptr;
    // Recorded under its own kind so that the destructor releases it through the singleton hook
    // and rescanGroupFactories can find it.
    if (group != nullptr) append(group, FactoryKind::group);
    logInfo() << "Factory init GroupFactory2";
    if (group != nullptr) addFactory(group);
}

void Factory::createModulePluginFactory() {
    logInfo() << "Factory init PluginFactory";
    if (factoryHooks().makePluginFactory == nullptr) return;
    if (DorvelFactory* plugins = factoryHooks().makePluginFactory()) {
        append(plugins, FactoryKind::modulePlugin);
        addFactory(plugins);
    }
}

// Device changes seen before the registry existed.
void Factory::applyPendingMIDITypes() {
    if (factoryHooks().takeMIDIPendingTypes == nullptr) return;
    std::vector<DorvelFactory*> midi;
    getFactories(FactoryKind::midiDevice, midi);
    // Leaves before the pending lists are taken, so without a MIDI factory they are not requested
    // at all.
    if (midi.empty()) return;
    std::vector<ModuleInfo> added;
    std::vector<ModuleInfo> removed;
    factoryHooks().takeMIDIPendingTypes(added, removed);
    // Additions go first, so a type that stands in both lists ends up removed.
    for (const ModuleInfo& info : added) registerType(midi.front(), info);
    for (const ModuleInfo& info : removed) unregisterType(info);
}

Factory::~Factory() {
    // The tables hold raw factory pointers, so they are emptied before any factory is destroyed.
    // Listeners are not told about types that vanish this way.
    typeMap.clear();
    legacyTable.clear();
    descriptorMap.clear();
    const FactoryHooks& hooks = factoryHooks();
    for (size_t i = 0; i < factories.size(); ++i) {
        DorvelFactory* factory = factories[i];
        // The singleton factories are destroyed through their singletons; without a way to do
        // that they are at least emptied, never deleted behind their singleton's back.
        if (kinds[i] == FactoryKind::group) {
            if (hooks.destroyGroupFactory != nullptr)
                hooks.destroyGroupFactory();
            else
                factory->clear();
        } else if (kinds[i] == FactoryKind::midiDevice) {
            if (hooks.destroyMIDIDeviceFactory != nullptr)
                hooks.destroyMIDIDeviceFactory();
            else
                factory->clear();
        } else {
            factory->clear();
            // The registry owns the factories of the remaining kinds, the built-in one included,
            // and deletes them in the order they were appended.
            delete factory;
        }
    }
    factories.clear();
    kinds.clear();
    listeners.clear();
}

// ---------------------------------------------------------------------------------------------
// Creation

Dorvel* Factory::newInstance(DorvelContext* instance, const std::string& typeId, const std::string& uid) {
    bool refusedOffline = false;
    // The flag only satisfies create's signature: in this mode an offline refusal leaves as an
    // exception and never sets it.
    return create(instance, typeId, uid, OfflineRefusal::throwException, refusedOffline);
}

Dorvel* Factory::newInstanceOrPlaceholder(DorvelContext* instance, const std::string& typeId,
                                          const std::string& uid, bool& refusedOffline) {
    refusedOffline = false;
    return create(instance, typeId, uid, OfflineRefusal::placeholder, refusedOffline);
}

// Shared path of both public variants, which differ only in what happens when a module cannot
// render offline. The uid is settled before anything is created and is given to whichever module
// or placeholder results.
Dorvel* Factory::create(DorvelContext* instance, const std::string& typeId, const std::string& uid,
                        OfflineRefusal refusal, bool& refusedOffline) {
    const std::string moduleUID = freeUID(uid);

    auto registered = typeMap.find(typeId);
    if (registered != typeMap.end()) {
        Dorvel* module = nullptr;
        if (DorvelFactory* factory = factoryOf(registered->second)) {
            module = factory->newInstance(instance, typeId);
            // A factory that is known but creates nothing yields null, not a placeholder; callers
            // must handle both results.
            if (module == nullptr) return nullptr;
        } else {
            logError() << "2-newInstance nothing found for type: " << typeId << " returning unknown";
            module = placeholderFor(instance, typeId);
        }
        // The check needs a finished module, because the flag is asked of the object and not of
        // its descriptor. A refused module is deleted first, as the caller never receives it and
        // the exception would otherwise leak it.
        if (rendersOffline(instance) && !module->hasFlags(Dorvel::flagRendersOffline)) {
            delete module;
            if (refusal == OfflineRefusal::throwException)
                throw InstantiationException(translate("This dorvel cannot be used in offline mode"));
            logError() << "newInstance: " << typeId << " cannot be used in offline mode, kept as a placeholder";
            refusedOffline = true;
            module = placeholderFor(instance, typeId);
            giveUID(module, moduleUID);
            return module;
        }
        // Listeners hear the id the module reports, not the one requested, and they hear it before
        // the requested uid is set.
        notifyCreated(module->getTypeId());
        giveUID(module, moduleUID);
        return module;
    }

    // Old audio device ids are all served by the first plug-in device. The recursion goes one
    // level deep, since "PluginDuplex_0" contains neither part. Registered ids were tried above,
    // so a type that really bears such an id is not redirected.
    if (contains(typeId, "AudioOutput_") || contains(typeId, "AudioDuplex_"))
        return create(instance, "PluginDuplex_0", moduleUID, refusal, refusedOffline);

    auto legacy = legacyTable.find(typeId);
    if (legacy != legacyTable.end()) {
        const auto& [currentId, factory] = legacy->second;
        // The factory is asked for the current id, but a placeholder carries the requested one.
        // For "SlaveDuplex_1" the device factory gets "PluginDuplex_1", and on null the
        // placeholder stands for "SlaveDuplex_1".
        Dorvel* module = factory != nullptr ? factory->newInstance(instance, currentId) : nullptr;
        if (module == nullptr) module = placeholderFor(instance, typeId);
        giveUID(module, moduleUID);
        return module;
    }

    logError() << "1-newInstance nothing found for type: " << typeId << " returning unknown";
    Dorvel* module = placeholderFor(instance, typeId);
    giveUID(module, moduleUID);
    return module;
}

Dorvel* Factory::newInstanceNamed(DorvelContext* instance, const std::string& name, const std::string& typeId,
                                  const std::string& uid) {
    return createNamed(instance, name, typeId, uid, nullptr);
}

Dorvel* Factory::newInstanceWithValue(DorvelContext* instance, const std::string& name,
                                      const std::string& typeId, const std::string& uid, int32_t value) {
    // The address of the parameter is valid for the whole call; a pointer lets callNamed tell a
    // value of 0 from no value.
    return createNamed(instance, name, typeId, uid, &value);
}

Dorvel* Factory::callNamed(DorvelFactory* factory, DorvelContext* instance, const std::string& name,
                           const std::string& typeId, const int32_t* value) {
    if (factory == nullptr) return nullptr;
    return value != nullptr ? factory->newInstanceWithValue(instance, name, typeId, *value)
                            : factory->newInstanceNamed(instance, name, typeId);
}

// Searches by display name first and by extraText second. The type id takes no part in the search
// and is only passed on to the factory. Unlike create, it returns null instead of a placeholder
// when nothing comes of it.
Dorvel* Factory::createNamed(DorvelContext* instance, const std::string& name, const std::string& typeId,
                             const std::string& uid, const int32_t* value) {
    const std::string moduleUID = freeUID(uid);

    Dorvel* module = nullptr;
    for (const auto& [id, info] : typeMap) {
        if (info.displayName == name) {
            module = callNamed(factoryOf(info), instance, name, typeId, value);
            // Only the first match in map order is tried, even when its factory returns null.
            break;
        }
    }
    // Also reached when a display name matched but its factory created nothing, so one request may
    // ask two factories.
    if (module == nullptr) {
        for (const auto& [id, info] : typeMap) {
            if (info.extraText == name) {
                module = callNamed(factoryOf(info), instance, name, typeId, value);
                break;
            }
        }
    }
    if (module == nullptr) return nullptr;
    notifyCreated(module->getTypeId());
    giveUID(module, moduleUID);
    return module;
}

Dorvel* Factory::newUnknownInstance(DorvelContext* instance, const std::string& typeId, const std::string& uid) {
    const std::string moduleUID = freeUID(uid);
    Dorvel* module = placeholderFor(instance, typeId);
    giveUID(module, moduleUID);
    return module;
}

// ---------------------------------------------------------------------------------------------
// Types

DorvelFactory* Factory::factoryOf(const ModuleInfo& info) const {
    auto found = descriptorMap.find(info);
    return found == descriptorMap.end() ? nullptr : found->second;
}

std::optional<ModuleInfo> Factory::findModuleInfo(const std::string& typeId) const {
    auto found = typeMap.find(typeId);
    if (found == typeMap.end()) return std::nullopt;
    return found->second;
}

// Appends to the list without clearing it, in the order of descriptorMap.
void Factory::getTypeIds(std::vector<ModuleInfo>& list) const {
    list.reserve(list.size() + descriptorMap.size());
    for (const auto& [info, factory] : descriptorMap) list.push_back(info);
}

void Factory::registerType(DorvelFactory* factory, const ModuleInfo& info) {
    typeMap[info.typeId] = info;
    // An equivalent key keeps its stored descriptor; only the factory changes.
    descriptorMap[info] = factory;
    // One notice per type, sent once both maps are up to date, so a listener can already look the
    // type up.
    notifyAdded({info});
}

void Factory::unregisterType(const ModuleInfo& info) {
    // The descriptor is erased only if its type id is registered, but the notice goes out either
    // way. info must not refer into typeMap, as the erase would destroy it before its later uses.
    auto registered = typeMap.find(info.typeId);
    if (registered != typeMap.end()) {
        typeMap.erase(registered);
        descriptorMap.erase(info);
    }
    notifyRemoved({info});
}

void Factory::unregisterType(const std::string& typeId) {
    auto registered = typeMap.find(typeId);
    if (registered == typeMap.end()) return;
    // The copy is needed: the call below erases the map entry and still uses the descriptor
    // afterwards.
    const ModuleInfo info = registered->second;
    unregisterType(info);
}

void Factory::addFactory(DorvelFactory* factory) {
    if (factory == nullptr) return;
    std::vector<ModuleInfo> types;
    factory->getModuleInfos(types);
    for (const ModuleInfo& info : types) {
        // Entries already present stay, so the factory added first keeps a disputed id. No notice
        // is sent, unlike in registerType.
        typeMap.try_emplace(info.typeId, info);
        descriptorMap.try_emplace(info, factory);
    }
}

void Factory::addFactoryTypes(DorvelFactory* factory, const std::vector<ModuleInfo>& oldTypes,
                              const std::vector<ModuleInfo>& newTypes) {
    // Works on the difference alone: with old types {A, B} and new types {B, C}, A is removed, C
    // is added and B causes no notice. Sets also collapse duplicate descriptors.
    const std::set<ModuleInfo, ModuleInfoLess> oldSet(oldTypes.begin(), oldTypes.end());
    const std::set<ModuleInfo, ModuleInfoLess> newSet(newTypes.begin(), newTypes.end());
    // Removal must come first. A changed descriptor may keep its type id, and unregistering the
    // old one afterwards would erase the new entry in typeMap.
    for (const ModuleInfo& info : oldSet)
        if (newSet.count(info) == 0) unregisterType(info);
    for (const ModuleInfo& info : newSet)
        if (oldSet.count(info) == 0) registerType(factory, info);
}

void Factory::removeFactoryTypes(DorvelFactory* factory) {
    std::vector<ModuleInfo> types;
    // The factory must still report its types at this point, since its list decides what is erased
    // and what the single notice contains.
    factory->getModuleInfos(types);
    for (const ModuleInfo& info : types) {
        typeMap.erase(info.typeId);
        descriptorMap.erase(info);
    }
    notifyRemoved(types);
}

void Factory::readdFactoryTypes(DorvelFactory* factory) {
    std::vector<ModuleInfo> types;
    factory->getModuleInfos(types);
    for (const ModuleInfo& info : types) {
        // Assigns where addFactory only fills gaps, so these types take their ids over from any
        // entry made meanwhile. The listeners get the whole list in one notice.
        typeMap[info.typeId] = info;
        descriptorMap[info] = factory;
    }
    notifyAdded(types);
}

// ---------------------------------------------------------------------------------------------
// Rescans

void Factory::reloadLegacyIds(DorvelFactory* factory, FactoryKind kind) {
    const FactoryHooks& hooks = factoryHooks();
    auto build = kind == FactoryKind::vst2        ? hooks.vstLegacyIds
                 : kind == FactoryKind::audioUnit ? hooks.auLegacyIds
                                                  : nullptr;
    if (build == nullptr) return;
    // Drops this factory's old entries before the rebuild, so ids it no longer serves do not
    // linger. Entries of other factories stay unless the new table names the same id.
    std::erase_if(legacyTable, [factory](const auto& entry) { return entry.second.second == factory; });
    LegacyTable table;
    build(*factory, table);
    copyLegacyIds(table);
}

void Factory::rescanPluginFactories() {
    for (size_t i = 0; i < factories.size(); ++i) {
        const FactoryKind kind = kinds[i];
        if (kind != FactoryKind::vst2 && kind != FactoryKind::audioUnit && kind != FactoryKind::modulePlugin &&
            kind != FactoryKind::vst3)
            continue;
        DorvelFactory* factory = factories[i];
        std::vector<ModuleInfo> oldTypes;
        // The list has to be taken before the rescan, as the factory afterwards reports only its
        // new state and the difference would be lost.
        factory->getModuleInfos(oldTypes);
        factory->rescan();
        std::vector<ModuleInfo> newTypes;
        factory->getModuleInfos(newTypes);
        // Rebuilt before the types are announced, so listeners that create modules from a notice
        // meet the new legacy ids. Kinds without a builder return at once.
        reloadLegacyIds(factory, kind);
        addFactoryTypes(factory, oldTypes, newTypes);
    }
}

void Factory::rescanGroupFactories() {
    for (size_t i = 0; i < factories.size(); ++i) {
        if (kinds[i] != FactoryKind::group) continue;
        DorvelFactory* factory = factories[i];
        std::vector<ModuleInfo> oldTypes;
        factory->getModuleInfos(oldTypes);
        factory->rescan();
        std::vector<ModuleInfo> newTypes;
        factory->getModuleInfos(newTypes);
        addFactoryTypes(factory, oldTypes, newTypes);
    }
}

void Factory::updateFactories() {
    for (size_t i = 0; i < factories.size(); ++i) {
        const FactoryKind kind = kinds[i];
        if (kind != FactoryKind::group && kind != FactoryKind::vst2 && kind != FactoryKind::audioUnit &&
            kind != FactoryKind::vst3 && kind != FactoryKind::modulePlugin)
            continue;
        DorvelFactory* factory = factories[i];
        std::vector<ModuleInfo> oldTypes;
        factory->getModuleInfos(oldTypes);
        (void)factory->internalUpdate();
        std::vector<ModuleInfo> newTypes;
        factory->getModuleInfos(newTypes);
        addFactoryTypes(factory, oldTypes, newTypes);
    }
}

// ---------------------------------------------------------------------------------------------
// Listeners

void Factory::addListener(FactoryListener* listener) {
    if (listener == nullptr) return;
    // A listener is held once, so adding it twice still gives one call per notice. The pointer is
    // not owned: a listener must be removed before it is destroyed.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
}

void Factory::removeListener(FactoryListener* listener) {
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
}

// A listener may leave (or another join) while the listeners are told: tell the ones that
// were registered before and still are.
template <class Call>
static void tellListeners(const std::vector<FactoryListener*>& live, Call call) {
    // The copy keeps the loop valid while callbacks change the live list. With A, B and C
    // registered, if A removes B and adds D, then B is skipped, C is told and D waits for the next
    // notice.
    const std::vector<FactoryListener*> current = live;
    for (FactoryListener* listener : current)
        if (std::find(live.begin(), live.end(), listener) != live.end()) call(listener);
}

void Factory::notifyAdded(const std::vector<ModuleInfo>& types) const {
    tellListeners(listeners, [&types](FactoryListener* listener) { listener->typesAdded(types); });
}

void Factory::notifyRemoved(const std::vector<ModuleInfo>& types) const {
    tellListeners(listeners, [&types](FactoryListener* listener) { listener->typesRemoved(types); });
}

void Factory::notifyCreated(const std::string& typeId) const {
    tellListeners(listeners, [&typeId](FactoryListener* listener) { listener->dorvelCreated(typeId); });
}

// ---------------------------------------------------------------------------------------------
// Inspection

void Factory::getFactories(FactoryKind kind, std::vector<DorvelFactory*>& list) const {
    // Appends in creation order without clearing the list, so front() is the earliest factory of
    // the kind only if the caller passes an empty one.
    for (size_t i = 0; i < factories.size(); ++i)
        if (kinds[i] == kind) list.push_back(factories[i]);
}

FactoryKind Factory::getFactoryKind(const DorvelFactory* factory) const {
    for (size_t i = 0; i < factories.size(); ++i)
        if (factories[i] == factory) return kinds[i];
    // Null and factories the registry does not hold also end here.
    return FactoryKind::other;
}

}  // namespace quorel

// Instantiates the singleton template for Factory at this point, so its members are emitted with
// this object file.
template class quorel::Singleton<quorel::Factory>;
