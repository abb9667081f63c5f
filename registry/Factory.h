#pragma once
// The process-wide registry of module types. It owns every module factory, knows which one
// serves each type id, lists every registered descriptor in palette order, maps type ids of
// old layouts to the ids that serve them now, and stands the placeholder module in for a
// type id that nobody knows, so that a layout naming a missing plug-in loads and saves back.
//
// Created on first use (the application's start-up); the exit handler destroys it with
// Singleton<Factory>::destroy(). Threads: no lock; one caller at a time (the engine
// instance's or the editor's thread), never the audio thread. Listeners are told
// synchronously inside the operation that changed the types.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "registry/DorvelFactory.h"
#include "registry/FactoryListener.h"
#include "registry/InstantiationException.h"
#include "registry/ModuleInfo.h"

namespace quorel {

class BasicDorvelsFactory;
class Dorvel;
class DorvelContext;

// What the registry made a factory for; the rescans and the teardown go by it.
enum class FactoryKind {
    builtIn,
    vst2,
    audioUnit,
    vst3,
    midiDevice,
    reWireDevice,
    pluginDevice,
    group,
    modulePlugin,
    other,  // added by addFactory alone
};

class Factory : public Singleton<Factory> {
public:
    ~Factory() override;
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // ---- Creation (the new module belongs to the caller) --------------------------------------
    // uid: the uid to give the module, empty to keep the constructor's; a uid that a live
    // module holds is replaced by a fresh one. An unknown type id gives the placeholder.
    // Throws InstantiationException when the instance renders offline and the module may not
    // be created offline, and passes on whatever a factory throws.
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId, const std::string& uid);
    // The layout reader's creation: as newInstance, but a module refused in offline mode comes
    // back as a placeholder for its type id (one error line) and refusedOffline is set, so the
    // layout keeps the module's data and the next save writes it back.
    Dorvel* newInstanceOrPlaceholder(DorvelContext* instance, const std::string& typeId, const std::string& uid,
                                     bool& refusedOffline);
    // Device modules by the device name a layout saved: the first type whose display name, or
    // else whose extra text, is the name. Null when no factory creates one.
    Dorvel* newInstanceNamed(DorvelContext* instance, const std::string& name, const std::string& typeId,
                             const std::string& uid);
    Dorvel* newInstanceWithValue(DorvelContext* instance, const std::string& name, const std::string& typeId,
                                 const std::string& uid, int32_t value);
    // The placeholder for a type id; needs no registry.
    static Dorvel* newUnknownInstance(DorvelContext* instance, const std::string& typeId, const std::string& uid);

    // ---- Types ----------------------------------------------------------------------------
    // The descriptor that serves the type id, if any.
    std::optional<ModuleInfo> findModuleInfo(const std::string& typeId) const;
    // Appends every registered descriptor in palette order (type id + menu path).
    void getTypeIds(std::vector<ModuleInfo>& list) const;
    // The latest registration of a type id wins. Listeners hear typesAdded.
    void registerType(DorvelFactory* factory, const ModuleInfo& info);
    // Listeners hear typesRemoved, also when the type was not registered.
    void unregisterType(const ModuleInfo& info);
    // The same for the descriptor that serves the type id (nothing when there is none).
    void unregisterType(const std::string& typeId);
    // Inserts the factory's types where absent: the first registration of a type id wins.
    void addFactory(DorvelFactory* factory);
    // From a factory's old list to its new one: one notification per changed descriptor.
    void addFactoryTypes(DorvelFactory* factory, const std::vector<ModuleInfo>& oldTypes,
                         const std::vector<ModuleInfo>& newTypes);
    // Around a factory's rebuildList (preference panes): one notification each.
    void removeFactoryTypes(DorvelFactory* factory);
    void readdFactoryTypes(DorvelFactory* factory);

    // ---- Rescans ---------------------------------------------------------------------------
    void rescanPluginFactories();
    void rescanGroupFactories();
    void updateFactories();

    // ---- Listeners (not owned; each at most once) -------------------------------------------
    void addListener(FactoryListener* listener);
    void removeListener(FactoryListener* listener);

    // ---- Inspection ---------------------------------------------------------------------------
    const std::vector<DorvelFactory*>& getFactories() const { return factories; }
    // The factories the registry made for one kind, in creation order.
    void getFactories(FactoryKind kind, std::vector<DorvelFactory*>& list) const;
    FactoryKind getFactoryKind(const DorvelFactory* factory) const;
    BasicDorvelsFactory* getBuiltInFactory() const { return builtIn; }
    const LegacyTable& getLegacyTable() const { return legacyTable; }
    size_t getTypeCount() const { return typeMap.size(); }

private:
    friend class Singleton<Factory>;
    Factory();

    enum class OfflineRefusal { throwException, placeholder };

    Dorvel* create(DorvelContext* instance, const std::string& typeId, const std::string& uid,
                   OfflineRefusal refusal, bool& refusedOffline);
    Dorvel* createNamed(DorvelContext* instance, const std::string& name, const std::string& typeId,
                        const std::string& uid, const int32_t* value);
    Dorvel* callNamed(DorvelFactory* factory, DorvelContext* instance, const std::string& name,
                      const std::string& typeId, const int32_t* value);
    DorvelFactory* factoryOf(const ModuleInfo& info) const;
    // Appends the factory to the list and records what it is.
    void append(DorvelFactory* factory, FactoryKind kind);
    void copyLegacyIds(const LegacyTable& table);
    void reloadLegacyIds(DorvelFactory* factory, FactoryKind kind);
    void notifyAdded(const std::vector<ModuleInfo>& types) const;
    void notifyRemoved(const std::vector<ModuleInfo>& types) const;
    void notifyCreated(const std::string& typeId) const;

    void createBuiltInFactory();
    void createPluginHostFactories();
    // Makes one hosting factory through its hook (none when the hook or the factory is missing)
    // and takes it into the lists.
    void installHostFactory(DorvelFactory* (*make)(), FactoryKind kind, bool reloadLegacy);
    void createMIDIDeviceFactory();
    void createReWireDeviceFactory();
    void createPluginDeviceFactory();
    void createGroupFactory();
    void createModulePluginFactory();
    void applyPendingMIDITypes();

    std::map<ModuleInfo, DorvelFactory*, ModuleInfoLess> descriptorMap;
    std::map<std::string, ModuleInfo> typeMap;
    LegacyTable legacyTable;
    std::vector<DorvelFactory*> factories;  // owned, in creation order
    std::vector<FactoryKind> kinds;          // kinds[i] is what factories[i] is
    std::vector<FactoryListener*> listeners;
    BasicDorvelsFactory* builtIn = nullptr;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<Factory>;

}  // namespace quorel
