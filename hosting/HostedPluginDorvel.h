#pragma once
// The base of the modules that run a hosted plug-in (VST 2.4, VST3, Audio Unit, the system's own
// module interface): the plug-in's identity (type id, display name, vendor, the file it came
// from), the watch over the calls into it, init and the layout's save and load around the
// format's load and state hooks, the typed parameter setters that keep the plug-in's own windows
// in step, showing, hiding and renaming those windows, the format's commands (module commands
// and their OSC addresses), the layout's late parameters, problems logged once per text, and the
// refusal of a plug-in its cache lists but the disk no longer has. A format adds the plug-in
// itself: loading, processing, state, editor and presets.
//
// Threads: construction, init, save, load, handleCommand and destruction on the engine
// instance's thread; the window calls on the GUI thread; executeCommand on the OSC receive
// thread; the setters on any thread that sets parameters (markInPluginWindows takes no lock and
// never allocates); reportProblem off the audio thread. The base takes no lock of its own.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/HeldValueLog.h"
#include "core/LateParameters.h"
#include "core/NonGuiIdleListener.h"
#include "hosting/HostedPluginWatch.h"

namespace quorel {

class DorvelInstance;

class HostedPluginDorvel : public Dorvel, public LateParameters, public NonGuiIdleListener {
public:
    // Every typed setter also marks the parameter in the plug-in's windows once it is set.
    using Dorvel::setParameterValue;
    bool setParameter(int32_t id, const std::string& text) override;
    bool setParameterValue(Parameter* parameter, float value) override;
    bool setParameterValue(Parameter* parameter, int32_t value) override;
    bool setParameterValue(Parameter* parameter, double value) override;
    bool setParameterValue(Parameter* parameter, const std::string& value) override;
    bool setParameterValue(Parameter* parameter, bool value) override;
    bool setParameterFrom(Parameter* parameter, Parameter* from) override;
    bool setParameterIncremented(Parameter* parameter, int32_t steps, double value) override;
    bool setParameterDecremented(Parameter* parameter, int32_t steps, double value) override;

    // The watch names a process call that has not returned; then the format's pluginIdle.
    void onNonGuiIdle() final;

    // Context, engine instance and DSP settings, then loadPlugin.
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    // The plug-in's state into the layout's attributes; back from them after the module base's load.
    void preSave() override { savePluginState(); }
    void postLoad() override;

    // The plug-in's own window, where the format has one (GUI thread): openUI shows the open one
    // or has the editor made, hideUI hides it, getWindowGUI is its geometry (null while none is
    // open). A format without one keeps the module window.
    DorvelGUI* getWindowGUI() override;
    void openUI(wxWindow* parent) override;
    void hideUI() override;
    // The module's name, then the plug-in's window and the plug-in are told.
    void applyName(const std::string& newName) override;

    // The plug-in's file, or for a unit (which has none) what stands for it.
    const std::string& getBundlePath() const { return bundlePath; }
    const std::string& getVendor() const { return vendor; }

    // Logs "<prefix><display name> <text>" once per distinct text.
    void reportProblem(const std::string& text);
    const std::set<std::string>& getReportedProblems() const { return reportedProblems; }

    // A module command a format answers, with the OSC address (its last part) that posts it.
    struct PluginCommand {
        const char* oscName;
        const char* help;
        const char* moduleCommand;  // matched as a prefix
    };
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    // OSC thread: one string argument posts the entry's module command to the instance's thread.
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    // The base's commands first; an entry's module command then goes to runPluginCommand.
    bool handleCommand(const std::string& command, const std::string& argument) override;

protected:
    // typeName and the module's name become the display name.
    HostedPluginDorvel(const std::string& typeId, const std::string& displayName, const std::string& vendor,
                       const std::string& bundlePath, const char* problemPrefix);

    // Loads the plug-in and makes the ports; false leaves the module without its plug-in.
    virtual bool loadPlugin() = 0;
    virtual void savePluginState() = 0;
    virtual void restorePluginState() = 0;
    // The non-GUI idle beat (the engine instance's thread).
    virtual void pluginIdle() {}

    // The layout's values for the plug-in's parameters beyond their ranges.
    HeldValueLog heldValues;

    // After a setter set the parameter of this id: its control in the plug-in's own windows.
    virtual void markInPluginWindows(int32_t) {}
    // Whether the increment and decrement setters mark it too.
    virtual bool marksSteppedValues() const { return true; }
    // The plug-in's window (GUI thread).
    virtual bool hasPluginWindow() const { return false; }
    virtual DorvelGUI* pluginWindowGUI() { return nullptr; }
    virtual void openEditor(wxWindow*) {}
    virtual void pluginRenamed(const std::string&) {}
    // The commands of the format, in the order the module lists them; an entry without an OSC
    // name is a module command only.
    virtual std::vector<PluginCommand> pluginCommands() const { return {}; }
    virtual void runPluginCommand(const PluginCommand&, const std::string&) {}
    // To the instance's thread as a module command; without an instance it runs at once.
    void postModuleCommand(const std::string& command, const std::string& argument);

    // init's start: true, with the error message to the instance, no spectral ports, no window and
    // the ports made, when the bundle the cache named ("VST", "VST3") is gone from the disk.
    bool bundleMissing(DorvelContext* instance, const char* cacheName);

    std::string bundlePath;
    std::string vendor;
    HostedPluginWatch pluginWatch;
    DorvelInstance* engine = nullptr;  // the context, when it is an engine instance

private:
    // Returns set; a set parameter is marked in the plug-in's windows.
    bool marked(bool set, Parameter* parameter);

    const char* problemPrefix;
    std::set<std::string> reportedProblems;
};

}  // namespace quorel
