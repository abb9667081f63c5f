// Module commands. Remote control arrives over OSC (executeCommand, on the OSC receive thread);
// everything that touches preset files, preset lists, windows or OSC sending is turned into an
// instance event so that handleCommand runs it on the engine instance's thread. Internal command
// names begin with "DOR_" (the module) or "UI_" (its window).

#include <array>
#include <string_view>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/DorvelGUI.h"
#include "core/InstanceEvent.h"
#include "core/ModulePreset.h"
#include "core/OSCClientInterface.h"
#include "core/Parameter.h"
#include "core/SerializerInterface.h"
#include "core/StringRoutines.h"

namespace quorel {

namespace {

// Both fields are views that own no text. The tables below fill them from string literals, which
// live for the whole program; an entry built from a temporary string would leave its view
// dangling.
struct CommandInfo {
    std::string_view name;
    std::string_view help;
};

// Listed by every module, in this order.
constexpr std::array<CommandInfo, 5> commonCommands{{
    {"monitor", "Bring the monitoring window for this dorvel."},
    {"name_set", "Rename this dorvel\n: [string]"},
    {"parameter_min_set", "Set the minimum value for a parameter (when applicable)\n paramID: [int] newMinValue: [float]"},
    {"parameter_max_set", "Set the maximum value for a parameter (when applicable)\n paramID: [int] newMaxValue: [float]"},
    {"parameters_osc_update", "Will send OSC messages for all parameters to all the OSC Servers for this dorvel."},
}};

// Listed only by modules with presets.
constexpr std::array<CommandInfo, 4> presetCommands{{
    {"presets_save", "Save current presets to file:\n[string]"},
    {"presets_load", "Load a presets file:\n[string]"},
    {"preset_add", "Add a new static preset (preset name(optional)):\n[string]"},
    {"preset_slot_add", "Add a new dynamic preset (preset name(optional)):\n[string]"},
}};

// handleCommand tests for this prefix first and strips it before passing the rest on, so
// "UI_CONTAINER_Preset_Add" reaches the window as "CONTAINER_Preset_Add".
constexpr std::string_view windowPrefix = "UI_";
constexpr std::string_view modulePrefix = "DOR_";

bool isString(const OSCArgument& argument) { return argument.type == OSCArgument::typeString; }

bool isNumber(const OSCArgument& argument) {
    return argument.type == OSCArgument::typeInt || argument.type == OSCArgument::typeFloat;
}

// Call it only after isNumber has accepted the argument: whatever is not typeInt is read from
// floatValue, a string argument included.
double numberOf(const OSCArgument& argument) {
    return argument.type == OSCArgument::typeInt ? static_cast<double>(argument.intValue)
                                                 : static_cast<double>(argument.floatValue);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The OSC side

void Dorvel::getCommands(std::vector<std::string>& names) {
    // Names are appended and the vector is not cleared, so entries the caller already holds stay
    // in front.
    for (const CommandInfo& command : commonCommands) names.emplace_back(command.name);
    if (!hasFlags(flagPresets)) return;
    for (const CommandInfo& command : presetCommands) names.emplace_back(command.name);
}

// Returns true and fills help on a match; for an unknown name it returns false and leaves help as
// the caller passed it.
bool Dorvel::getCommandHelp(const std::string& name, std::string& help) {
    // Every command with a help text answers, listed by this module or not.
    auto lookUp = [&](const auto& table) {
        for (const CommandInfo& command : table) {
            if (command.name != name) continue;
            help = command.help;
            return true;
        }
        return false;
    };
    return lookUp(commonCommands) || lookUp(presetCommands);
}

// Only the last piece of the address picks the command: "/synth/preset_add" gives "preset_add". An
// unknown command, or one with unsuitable arguments, ends without a reply or a log line; only a
// missing engine instance is logged.
void Dorvel::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    std::vector<std::string> pieces;
    splitString(address, "/", pieces);
    const std::string command = pieces.empty() ? std::string() : pieces.back();

    // Everything but the range setters and renaming runs later on the instance's thread.
    auto defer = [&](const char* internal, const std::string& text) {
        DorvelContext* instance = getContext();
        if (instance == nullptr) {
            logError() << "Dorvel::executeCommand: " << getName() << " runs in no engine instance; " << command
                       << " dropped";
            return;
        }
        // The event names the module by its uid and carries two texts, the internal command and
        // its argument, which are the two strings handleCommand takes.
        InstanceEvent event(InstanceEvent::moduleCommand, uid);
        event.setTexts(internal, text);
        instance->pushEvent(InstanceEvent::moduleCommand, &event);
    };
    const bool firstIsString = !arguments.empty() && isString(arguments.front());
    // A name counts only when it is the sole argument. With none, with a number or with two
    // strings this stays empty; the preset is still added, and handleCommand then skips the
    // renaming.
    const std::string optionalName = arguments.size() == 1 && firstIsString ? arguments.front().stringValue : "";

    if (command == "presets_save") {
        if (firstIsString) defer("DOR_presets_save", arguments.front().stringValue);
    } else if (command == "presets_load") {
        if (firstIsString) defer("DOR_presets_load", arguments.front().stringValue);
    } else if (command == "preset_add") {
        defer("DOR_preset_add", optionalName);
    } else if (command == "preset_slot_add") {
        defer("DOR_preset_slot_add", optionalName);
    } else if (command == "parameter_min_set" || command == "parameter_max_set") {
        // The size test comes first because the later tests index the arguments. The ID must
        // arrive as an int while the bound may be either number type: (3, 0.5) and (3, 1) pass,
        // (3.0, 0.5) is ignored.
        if (arguments.size() != 2 || arguments[0].type != OSCArgument::typeInt || !isNumber(arguments[1])) return;
        Parameter* parameter = getParameter(arguments[0].intValue);
        if (parameter == nullptr) return;
        const double bound = numberOf(arguments[1]);
        const bool accepted = command == "parameter_min_set" ? parameter->setUserMin(bound)
                                                             : parameter->setUserMax(bound);
        // A refused bound stops here, so listeners and the window are told only about a range that
        // was accepted.
        if (!accepted) return;
        fireParameterUpdate(parameter, true);
        markParameterInWindow(parameter->getId());
    } else if (command == "name_set") {
        if (firstIsString) setName(arguments.front().stringValue);
    } else if (command == "monitor") {
        defer("DOR_monitor", "");
    } else if (command == "parameters_osc_update") {
        defer("DOR_parameters_osc_update", "");
    }
}

// Reached from OSC through the deferred "DOR_parameters_osc_update", so the sending happens in
// handleCommand and not in executeCommand. Without a client nothing is collected or sent.
void Dorvel::sendParametersToOSC() {
    OSCClientInterface* client = ensureOSCClient();
    if (client == nullptr) return;
    std::vector<Parameter*> all;
    collectAllParameters(all);
    for (Parameter* parameter : all) client->sendParameter(parameter);
}

// ---------------------------------------------------------------------------------------------
// The internal router (engine instance thread)

bool Dorvel::handleCommand(const std::string& command, const std::string& argument) {
    const std::string_view text(command);
    if (text.size() > 2 && text.starts_with(windowPrefix))
        return window ? window->handleWindowCommand(command.substr(windowPrefix.size()), argument) : false;
    if (text.size() <= 3 || !text.starts_with(modulePrefix)) return false;
    // This is a view into command, not a copy, so it must not outlive this call or be handed to
    // deferred work.
    const std::string_view name = text.substr(modulePrefix.size());

    // Selecting a preset through its parameter recalls it, as a user's choice would.
    auto selectPreset = [this](size_t index) {
        // A module without a preset number parameter is left as it is. Otherwise the value is set
        // before the update is fired, so whoever is notified finds the new index.
        Parameter* presetNumber = getParameter(idPresetNumber);
        if (presetNumber == nullptr) return;
        setParameterValue(presetNumber, static_cast<int32_t>(index));
        fireParameterUpdate(presetNumber, true);
    };

    if (name == "presets_save") {
        PresetSerializerInterface* serializer = presetSerializer();
        if (serializer == nullptr) {
            logError() << "Dorvel::handleCommand: no preset serializer; presets of " << getName() << " not saved";
            return false;
        }
        // Must come before the save, since the serializer is handed the module itself and not a
        // separate snapshot.
        storePresetsAndState();
        serializer->savePresetsToFile(*this, argument);
    } else if (name == "presets_load") {
        PresetSerializerInterface* serializer = presetSerializer();
        if (serializer == nullptr) {
            logError() << "Dorvel::handleCommand: no preset serializer; presets of " << getName() << " not loaded";
            return false;
        }
        // Checked before anything is cleared: once clearPresets has run, the old presets could not
        // be brought back if the file turned out to be unsuitable.
        if (!serializer->presetsBelongsToDorvel(*this, argument)) {
            logError() << "Dorvel::handleCommand: " << argument << " holds no presets of " << getName()
                       << " (another type's, or not a presets file); its presets stay";
            return false;
        }
        // The order matters: the old presets go, the file's come in, their state is loaded, and
        // only then is the first one selected. The window's list and the parameter's choices
        // follow last, when the new set is complete.
        clearPresets();
        serializer->loadPresetsFromFile(*this, argument);
        loadPresetsState();
        selectPreset(0);
        if (window) window->refreshPresetList();
        if (Parameter* presetNumber = getParameter(idPresetNumber)) parameterChoicesChanged(presetNumber);
    } else if (name == "preset_add" || name == "preset_slot_add") {
        const bool readonly = name == "preset_add";
        // addPreset's result less one serves as the new preset's index: a result of 4 means
        // presets[3].
        const size_t added = addPreset(readonly, true) - 1;
        if (!argument.empty()) renamePreset(added, argument);
        // The new preset starts from the active one.
        if (activePreset >= 0) copyPreset(static_cast<size_t>(activePreset), added);
        // Comes after the renaming so that the window receives the final name. Selection follows
        // last, so the recall finds the copied contents already in place.
        if (window) window->handleWindowCommand("CONTAINER_Preset_Add", presets[added]->name);
        selectPreset(added);
    } else if (name == "monitor") {
        const auto openMonitor = moduleWindowFactory().openMonitor;
        // One audio channel in either direction is enough, but a module with MIDI only opens no
        // monitor. Nothing happens either while metering is already on or when the window factory
        // supplies no openMonitor.
        if ((numSampleIn > 0 || numSampleOut > 0) && !isMetering() && openMonitor) {
            openMonitor(*this, static_cast<int32_t>(numSampleIn), static_cast<int32_t>(numSampleOut),
                        static_cast<int32_t>(numMidiIn), static_cast<int32_t>(numMidiOut));
        }
    } else if (name == "syncable_state_change") {
        // Only a module that follows sync and sits in a group is counted; for others the command
        // has no effect.
        if (hasFlags(flagFollowsSync) && parentGroup) parentGroup->countSyncFollower();
    } else if (name == "parameters_osc_update") {
        sendParametersToOSC();
    }
    // Module commands that were carried out end here too, so false does not mean failure; true can
    // come only from the window's own handler.
    return false;
}

}  // namespace quorel
