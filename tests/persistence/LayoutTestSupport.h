#pragma once
// A small engine instance, modules and a factory for the layout reader and writer tests.

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "persistence/XMLSerializer.h"
#include "registry/DorvelFactory.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"
#include "registry/InstantiationException.h"
#include "registry/ModuleInfo.h"

namespace quorel::test::layout {

// Registrations are dropped and removals report false, so a module that waits for a callback
// through this context waits in vain. The DSP settings are the only state.
class Instance : public DorvelContext {
public:
    Instance() : settings(44100, 64, 512, 2, 0, false) {}
    Instance(int32_t rate, int32_t block, int32_t fft, int32_t overlap) : settings(rate, block, fft, overlap, 0, false) {}
    void setOffline(bool on) { settings.offline = on ? 1 : 0; }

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
    // The pointer leads into this object, so an Instance must outlive whatever was initialised
    // with its settings.
    DSPInfo* getDSPInfo() override { return &settings; }
    void pushEvent(int32_t, const InstanceEvent*) override {}
    void OnIdle() override {}
    void notifyNonGuiIdleListeners() override {}

private:
    DSPInfo settings;
};

inline constexpr const char* probeType = "com.test.layout.Probe";
inline constexpr const char* onlineOnlyType = "com.test.layout.OnlineOnly";
// Listed, but its creation throws, as a module whose library is broken does.
inline constexpr const char* refusedType = "com.test.layout.Refused";

// Two sample inputs, one sample output, one MIDI input, one discrete output; a number, a file
// name and an integer parameter.
class Probe : public Dorvel {
public:
    explicit Probe(const std::string& type, bool offlineCapable) {
        typeId = type;
        typeName = "Probe";
        NamedObject::setName("Probe");
        // Clears this one bit and leaves the other flags as the base class set them.
        if (!offlineCapable) flags &= ~flagRendersOffline;
        numSampleIn = 2;
        numSampleOut = 1;
        numMidiIn = 1;
        numDiscreteOut = 1;
        // The map key repeats the id given to the Parameter; parameterChanged relies on key 1
        // being the file name.
        parameters.emplace(
            0, new Parameter(this, 0, "Gain", 1, true, 0.5, 0.0, 1.0, 0.01, "", 2, Parameter::curveLinear, ""));
        auto* file = new Parameter(this, 1, "File", std::string(""), 4, true, "", Parameter::curveLinear);
        file->setAttribute("isFilename", "1");
        file->setAttribute("fileOperation", "load");
        parameters.emplace(1, file);
        parameters.emplace(2, new Parameter(this, 2, "Steps", 3, 1, true, "", 0, 100, Parameter::curveLinear));
    }
    void process() override {}
    // As a module that loads its file does: one line, naming the module, for a file that is gone.
    void parameterChanged(int32_t id, Parameter* parameter) override {
        Dorvel::parameterChanged(id, parameter);
        Parameter* file = getParameter(1);
        // Ids 1 and -1 both go on to the file check, while a change of Gain (0) or Steps (2) ends
        // here and logs nothing.
        if ((id != 1 && id != -1) || file == nullptr) return;
        const std::string path = file->getStringValue();
        // With an error code, exists() returns false instead of throwing, so a path that cannot be
        // examined is logged as not found too.
        std::error_code error;
        if (!path.empty() && !std::filesystem::exists(path, error))
            logError() << getName() << ": media file not found: " << path;
    }
};

class ProbeFactory : public DorvelFactory {
public:
    void getModuleInfos(std::vector<ModuleInfo>& list) override {
        list = {ModuleInfo(probeType, "Probe", "Test\tProbe", "", false),
                ModuleInfo(onlineOnlyType, "Online only", "Test\tOnline only", "", false),
                ModuleInfo(refusedType, "Refused", "Test\tRefused", "", false)};
    }
    // There are three outcomes: the refused type throws, an unknown type gives null, and the two
    // probe types give a new module that the caller takes over.
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) override {
        if (typeId == refusedType) throw InstantiationException("the test refuses it");
        if (typeId != probeType && typeId != onlineOnlyType) return nullptr;
        auto* module = new Probe(typeId, typeId == probeType);
        module->setContext(instance);
        return module;
    }
    void clear() override {}
};

// A registry with only the probe types (and the placeholder for everything else).
class RegistryScope {
public:
    RegistryScope() {
        // The old registry goes first, so types registered by an earlier test cannot answer for
        // this one.
        Factory::destroy();
        factoryHooks() = FactoryHooks();
        std::vector<ModuleInfo> infos;
        factory.getModuleInfos(infos);
        for (const ModuleInfo& info : infos) Factory::instance()->registerType(&factory, info);
    }
    ~RegistryScope() {
        // A destructor's body runs before the members are destroyed, so the registry that was
        // given the factory's address is gone before the factory is.
        Factory::destroy();
        factoryHooks() = FactoryHooks();
    }
    // A copy would reset the shared registry a second time when it ends, while the first scope is
    // still in use.
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;

private:
    ProbeFactory factory;
};

// The layout text of a group, as the writer produces it.
inline std::string layoutText(DorvelGroup& group, DorvelContext* instance = nullptr) {
    XMLSerializer writer;
    std::ostringstream out;
    writer.saveToStream(out, &group, instance, false);
    return out.str();
}

}  // namespace quorel::test::layout
