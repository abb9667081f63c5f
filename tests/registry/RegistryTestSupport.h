#pragma once
// Small modules, factories, listeners and an engine instance for the registry tests.

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "registry/DorvelFactory.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"
#include "registry/FactoryListener.h"

namespace quorel::test {

// An engine instance that records the events modules push and has DSP settings whose
// offline flag the tests switch.
class FakeInstance : public DorvelContext {
public:
    FakeInstance() : settings(44100, 64, 512, 2, 0, false) {}

    void setOffline(bool on) { settings.offline = on ? 1 : 0; }

    // The names that modules asked to take, in order.
    std::vector<std::string> renames() const {
        std::vector<std::string> names;
        for (const InstanceEvent& event : events)
            if (event.kind == InstanceEvent::renameModule) names.push_back(event.payload.text);
        return names;
    }

    void addGuiIdleListener(GuiIdleListener*) override {}
    void addNonGuiIdleListener(NonGuiIdleListener*) override {}
    void addFFTSyncListener(FFTSyncListener*) override {}
    void addPreClockListener(ClockListener*) override {}
    void addPostClockListener(ClockListener*) override {}
    bool removeGuiIdleListener(GuiIdleListener*) override { return false; }
    bool removeNonGuiIdleListener(NonGuiIdleListener*) override { return false; }
    bool removeFFTSyncListener(FFTSyncListener*) override { return false; }
    bool removePreClockListener(ClockListener*) override { return false; }
    bool removePostClockListener(ClockListener*) override { return false; }
    SyncSourceManager* getSyncSourceManager() override { return nullptr; }
    DSPInfo* getDSPInfo() override { return &settings; }
    void pushEvent(int32_t kind, const InstanceEvent* record) override {
        if (record != nullptr) events.push_back(*record);
        else events.emplace_back(kind, "");
    }
    void OnIdle() override {}
    void notifyNonGuiIdleListeners() override {}

    std::vector<InstanceEvent> events;

private:
    DSPInfo settings;
};

// Counts the probe modules alive, so tests can tell that a refused module was deleted.
inline int& liveProbes() {
    static int count = 0;
    return count;
}

// A module whose type id, names and capabilities the test chooses.
class ProbeModule : public Dorvel {
public:
    explicit ProbeModule(const std::string& id = "com.quorel.Probe", const std::string& defaultName = "Probe",
                         bool offlineCapable = true) {
        typeId = id;
        typeName = defaultName;
        NamedObject::setName(defaultName);
        if (!offlineCapable) flags &= ~flagRendersOffline;
        ++liveProbes();
    }
    ~ProbeModule() override { --liveProbes(); }
    void process() override {}
};

// What the fake factories went through, in order ("clear vst", "delete vst", ...).
inline std::vector<std::string>& factoryJournal() {
    static std::vector<std::string> journal;
    return journal;
}

// A factory that publishes the descriptors it is given and makes ProbeModules for them.
class FakeFactory : public DorvelFactory {
public:
    explicit FakeFactory(std::vector<ModuleInfo> initial = {}, std::string name = "fake")
        : types(std::move(initial)), label(std::move(name)) {}
    ~FakeFactory() override { factoryJournal().push_back("delete " + label); }

    void getModuleInfos(std::vector<ModuleInfo>& list) override { list = types; }
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) override {
        requested.push_back(typeId);
        if (make) return make(typeId);
        for (const ModuleInfo& info : types)
            if (info.typeId == typeId) {
                auto* module = new ProbeModule(typeId, info.displayName, offlineCapable);
                module->setContext(instance);
                return module;
            }
        return nullptr;
    }
    Dorvel* newInstanceNamed(DorvelContext* instance, const std::string& name, const std::string& typeId) override {
        namedCalls.push_back(name + "|" + typeId);
        return namedResult ? namedResult(instance, name, typeId, nullptr) : nullptr;
    }
    Dorvel* newInstanceWithValue(DorvelContext* instance, const std::string& name, const std::string& typeId,
                                 int32_t value) override {
        namedCalls.push_back(name + "|" + typeId + "|" + std::to_string(value));
        return namedResult ? namedResult(instance, name, typeId, &value) : nullptr;
    }
    void rescan() override {
        ++rescans;
        if (!nextTypes.empty()) types = nextTypes;
    }
    void clear() override {
        ++clears;
        factoryJournal().push_back("clear " + label);
    }
    void rebuildList() override { ++rebuilds; }
    bool internalUpdate() override {
        ++updates;
        if (!nextTypes.empty()) types = nextTypes;
        return false;
    }

    std::vector<ModuleInfo> types;
    std::string label;
    std::vector<ModuleInfo> nextTypes;  // what a rescan or update finds
    std::function<Dorvel*(const std::string& typeId)> make;
    std::function<Dorvel*(DorvelContext*, const std::string&, const std::string&, const int32_t*)> namedResult;
    bool offlineCapable = true;
    std::vector<std::string> requested;
    std::vector<std::string> namedCalls;
    int rescans = 0, clears = 0, rebuilds = 0, updates = 0;
};

// Records every notification as one text line.
class RecordingListener : public FactoryListener {
public:
    void typesAdded(const std::vector<ModuleInfo>& types) override { record("added", types); }
    void typesRemoved(const std::vector<ModuleInfo>& types) override { record("removed", types); }
    void dorvelCreated(const std::string& typeId) override { calls.push_back("created " + typeId); }

    std::vector<std::string> calls;

private:
    void record(const std::string& what, const std::vector<ModuleInfo>& types) {
        std::string line = what;
        for (const ModuleInfo& info : types) line += " " + info.typeId;
        calls.push_back(line);
    }
};

inline ModuleInfo info(const std::string& typeId, const std::string& name = "", const std::string& menu = "",
                       const std::string& extra = "") {
    return ModuleInfo(typeId, name.empty() ? typeId : name, menu.empty() ? "Test\t" + typeId : menu, extra, false);
}

// Installs hooks for one test and leaves no registry and no hooks behind.
class RegistryScope {
public:
    RegistryScope() {
        Factory::destroy();
        factoryHooks() = FactoryHooks();
    }
    ~RegistryScope() {
        Factory::destroy();
        factoryHooks() = FactoryHooks();
    }
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;

    FactoryHooks& hooks() { return factoryHooks(); }
    Factory& registry() { return *Factory::instance(); }
};

}  // namespace quorel::test
