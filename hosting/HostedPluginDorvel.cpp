/*
 * Gives hosted plug-in modules their common behaviour: the Dorvel version of an operation does the
 * general work, and virtual hooks let the plug-in format add its part. init stores the context,
 * engine and settings before loadPlugin runs, so the format can rely on them. Setters pass their
 * result through marked, which updates the plug-in's windows after a successful set. Commands
 * arriving by OSC are matched against pluginCommands and posted as events, and handleCommand
 * carries them out through runPluginCommand.
 */
#include "hosting/HostedPluginDorvel.h"

#include "base/PluginLog.h"
#include "core/DorvelContext.h"
#include "core/DorvelGUI.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "engine/DorvelInstance.h"
#include "engine/FileSystem.h"
#include "modules/shared/CommandTable.h"

namespace quorel {

// The prefix is kept as a pointer, so its text has to outlive the module.
HostedPluginDorvel::HostedPluginDorvel(const std::string& type, const std::string& displayName,
                                       const std::string& vendorName, const std::string& path, const char* prefix)
    : bundlePath(path), vendor(vendorName), pluginWatch(*this, path), problemPrefix(prefix) {
    typeId = type;
    typeName = displayName;
    NamedObject::setName(displayName);
}

bool HostedPluginDorvel::init(DorvelContext* instance, DSPInfo* settings) {
    setContext(instance);
    // This is null when the context is of another type, so code that uses engine has to allow for
    // that.
    engine = dynamic_cast<DorvelInstance*>(instance);
    dspInfo = settings;
    return loadPlugin();
}

void HostedPluginDorvel::onNonGuiIdle() {
    // The check comes first, so a stuck process call is still logged when pluginIdle itself
    // blocks.
    pluginWatch.checkProcess();
    pluginIdle();
}

void HostedPluginDorvel::postLoad() {
    Dorvel::postLoad();
    restorePluginState();
}

// A true result means there is nothing to load. A null instance only loses the error message; the
// ports are made all the same.
bool HostedPluginDorvel::bundleMissing(DorvelContext* instance, const char* cacheName) {
    if (pathExists(bundlePath)) return false;
    if (instance != nullptr) {
        InstanceEvent event(InstanceEvent::errorMessage, getUID());
        event.setText(std::string("Plugin found in ") + cacheName +
                      " cache but not on disk!\nPlease rescan your plugins and retry!");
        instance->pushEvent(InstanceEvent::errorMessage, &event);
    }
    numMagIn = numMagOut = numFreqIn = numFreqOut = 0;
    uiKind = uiNone;
    createChannels();
    return true;
}

void HostedPluginDorvel::reportProblem(const std::string& text) {
    // insert reports false for a text already in the set. Texts are compared whole, so one that
    // carries a changing number is logged again whenever the number differs.
    if (!reportedProblems.insert(text).second) return;
    logInfo() << problemPrefix << typeName << " " << text;
}

// ---------------------------------------------------------------------------------------------
// Setters

bool HostedPluginDorvel::marked(bool set, Parameter* parameter) {
    // A refused set or a null parameter leaves the windows alone, and the setter's result is
    // passed on unchanged.
    if (set && parameter != nullptr) markInPluginWindows(parameter->getId());
    return set;
}

bool HostedPluginDorvel::setParameter(int32_t id, const std::string& text) {
    return marked(Dorvel::setParameter(id, text), getParameter(id));
}
bool HostedPluginDorvel::setParameterValue(Parameter* parameter, float value) {
    return marked(Dorvel::setParameterValue(parameter, value), parameter);
}
bool HostedPluginDorvel::setParameterValue(Parameter* parameter, int32_t value) {
    return marked(Dorvel::setParameterValue(parameter, value), parameter);
}
bool HostedPluginDorvel::setParameterValue(Parameter* parameter, double value) {
    return marked(Dorvel::setParameterValue(parameter, value), parameter);
}
bool HostedPluginDorvel::setParameterValue(Parameter* parameter, const std::string& value) {
    return marked(Dorvel::setParameterValue(parameter, value), parameter);
}
bool HostedPluginDorvel::setParameterValue(Parameter* parameter, bool value) {
    return marked(Dorvel::setParameterValue(parameter, value), parameter);
}
bool HostedPluginDorvel::setParameterFrom(Parameter* parameter, Parameter* from) {
    return marked(Dorvel::setParameterFrom(parameter, from), parameter);
}
bool HostedPluginDorvel::setParameterIncremented(Parameter* parameter, int32_t steps, double value) {
    // The step is attempted in either case; marksSteppedValues only decides whether the windows
    // hear of it.
    const bool set = Dorvel::setParameterIncremented(parameter, steps, value);
    return marksSteppedValues() ? marked(set, parameter) : set;
}
bool HostedPluginDorvel::setParameterDecremented(Parameter* parameter, int32_t steps, double value) {
    const bool set = Dorvel::setParameterDecremented(parameter, steps, value);
    return marksSteppedValues() ? marked(set, parameter) : set;
}

// ---------------------------------------------------------------------------------------------
// The plug-in's window

DorvelGUI* HostedPluginDorvel::getWindowGUI() {
    return hasPluginWindow() ? pluginWindowGUI() : Dorvel::getWindowGUI();
}

void HostedPluginDorvel::openUI(wxWindow* parent) {
    if (!hasPluginWindow()) return Dorvel::openUI(parent);
    // The editor is made only while pluginWindowGUI gives no window; one that hideUI has hidden
    // but that still exists is shown again.
    if (DorvelGUI* shown = pluginWindowGUI())
        shown->showWindow(true);
    else
        openEditor(parent);
}

void HostedPluginDorvel::hideUI() {
    if (!hasPluginWindow()) return Dorvel::hideUI();
    if (DorvelGUI* shown = pluginWindowGUI()) shown->showWindow(false);
}

void HostedPluginDorvel::applyName(const std::string& newName) {
    Dorvel::applyName(newName);
    pluginRenamed(newName);
}

// ---------------------------------------------------------------------------------------------
// Commands

void HostedPluginDorvel::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    for (const PluginCommand& command : pluginCommands())
        if (command.oscName != nullptr) names.emplace_back(command.oscName);
}

bool HostedPluginDorvel::getCommandHelp(const std::string& name, std::string& help) {
    // When the base and an entry share a name, the base's help wins.
    if (Dorvel::getCommandHelp(name, help)) return true;
    for (const PluginCommand& command : pluginCommands())
        if (command.oscName != nullptr && name == command.oscName) {
            help = command.help;
            return true;
        }
    return false;
}

void HostedPluginDorvel::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string name = commands::commandOf(address);
    for (const PluginCommand& command : pluginCommands()) {
        // Entries are tried before the base. A matching name ends the search even if the arguments
        // do not fit: anything but a single string is dropped and does not reach
        // Dorvel::executeCommand.
        if (command.oscName == nullptr || name != command.oscName) continue;
        if (arguments.size() == 1 && arguments[0].type == OSCArgument::typeString)
            postModuleCommand(command.moduleCommand, arguments[0].stringValue);
        return;
    }
    Dorvel::executeCommand(address, arguments);
}

bool HostedPluginDorvel::handleCommand(const std::string& command, const std::string& argument) {
    // The base sees the command first, but its answer counts only if no entry matches. Entries
    // match by prefix and the first hit wins, so "load" listed before "loadBank" would take both
    // commands; the longer one has to come first.
    const bool handled = Dorvel::handleCommand(command, argument);
    for (const PluginCommand& entry : pluginCommands())
        if (command.rfind(entry.moduleCommand, 0) == 0) {
            runPluginCommand(entry, argument);
            return true;
        }
    return handled;
}

void HostedPluginDorvel::postModuleCommand(const std::string& command, const std::string& argument) {
    DorvelContext* context = getContext();
    // Without a context there is nowhere to post the event, so the command runs on the calling
    // thread.
    if (context == nullptr) {
        handleCommand(command, argument);
        return;
    }
    InstanceEvent event(InstanceEvent::moduleCommand, getUID());
    event.setTexts(command, argument);
    context->pushEvent(InstanceEvent::moduleCommand, &event);
}

}  // namespace quorel
