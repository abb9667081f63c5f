// Interim bodies of the module's parameter access, preset and command operations: just enough
// for the module base to run (setters mark the window, the standard parameters "Mode" and
// "Use fades" take effect, presets are freed). Their full behaviour replaces this file.

#include "core/Dorvel.h"
#include "core/DorvelGUI.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"

namespace quorel {

namespace {

// Common path of the setters: a null parameter ends it before the setter runs, and the window is
// marked only when the setter reports success.
template <typename Setter>
bool setAndMark(GUIContainer* window, Parameter* parameter, Setter set) {
    if (parameter == nullptr || !set()) return false;
    // Without a window there is nothing to mark, but the set still counts as done.
    if (window) window->markParameterChanged(parameter->getId());
    return true;
}

}  // namespace

// ---- Parameter access ------------------------------------------------------------------------

bool Dorvel::setParameter(int32_t id, const std::string& text) {
    // The lookup by id comes first, so an unknown id gives null and returns false without reaching
    // ParameterSource.
    return setAndMark(window, getParameter(id), [&] { return ParameterSource::setParameter(id, text); });
}

bool Dorvel::setParameterValue(Parameter* parameter, float value) {
    // The ParameterSource qualifier is needed in these setters: an unqualified call would come
    // back to this overload and recurse without end.
    return setAndMark(window, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

bool Dorvel::setParameterValue(Parameter* parameter, int32_t value) {
    return setAndMark(window, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

bool Dorvel::setParameterValue(Parameter* parameter, const std::string& value) {
    // Capturing by reference is enough, because setAndMark runs the lambda before it returns.
    return setAndMark(window, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

// Text must arrive as a std::string: a bare string literal converts to bool more readily than to
// std::string, and would land here.
bool Dorvel::setParameterValue(Parameter* parameter, bool value) {
    return setAndMark(window, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

bool Dorvel::setParameterFrom(Parameter* parameter, Parameter* from) {
    return setAndMark(window, parameter, [&] { return ParameterSource::setParameterFrom(parameter, from); });
}

bool Dorvel::setParameterValue(Parameter* parameter, double value) {
    return setAndMark(window, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

bool Dorvel::setParameterIncremented(Parameter* parameter, int32_t steps, double value) {
    return setAndMark(window, parameter,
                      [&] { return ParameterSource::setParameterIncremented(parameter, steps, value); });
}

bool Dorvel::setParameterDecremented(Parameter* parameter, int32_t steps, double value) {
    return setAndMark(window, parameter,
                      [&] { return ParameterSource::setParameterDecremented(parameter, steps, value); });
}

// The base call gives no result to test, so the window is marked on each call, even if the flag
// stays the same.
void Dorvel::setParameterEditable(Parameter* parameter, bool flag) {
    if (parameter == nullptr) return;
    ParameterSource::setParameterEditable(parameter, flag);
    if (window) window->markParameterChanged(parameter->getId());
}

void Dorvel::parameterChoicesChanged(Parameter* parameter) {
    if (parameter) ParameterSource::parameterChoicesChanged(parameter);
}

void Dorvel::randomize() {}

void Dorvel::mutate() {}

void Dorvel::parameterChanged(int32_t id, Parameter* parameter) {
    // Handled before the null check, so this call may come without a parameter. The value is read
    // through the lookup instead, and true stands when the module has no such parameter.
    if (id == -1) {
        bool fades = true;
        if (Parameter* useFadesParameter = getParameter(idUseFades)) useFadesParameter->getValue(fades);
        useFades = fades;
        return;
    }
    if (parameter == nullptr) return;
    if (id == idMode) {
        int32_t value = 0;
        parameter->getValue(value);
        // The signed value is cast as it is, so -1 would reach setMode as 4294967295.
        setMode(static_cast<uint32_t>(value), false);
    } else if (id == idUseFades) {
        bool fades = true;
        parameter->getValue(fades);
        useFades = fades;
    }
}

void Dorvel::collectParameters(std::vector<Parameter*>& list) { ParameterSource::collectParameters(list); }

void Dorvel::collectParametersForHost(std::vector<Parameter*>& list) {
    ParameterSource::collectParametersForHost(list);
}

// ---- Presets ---------------------------------------------------------------------------------

void Dorvel::storeCurrentPreset() {}

void Dorvel::recallPreset(int32_t index) { (void)index; }

// Names are appended in preset order; only if the list comes in empty does a name's position equal
// its preset index.
void Dorvel::getPresetNames(std::vector<std::string>& names) {
    for (const ModulePreset* preset : presets) names.push_back(preset->name);
}

// The current preset is stored before the custom state is saved.
void Dorvel::storePresetsAndState() {
    storeCurrentPreset();
    saveCustomState();
}

void Dorvel::loadPresetsState() { loadCustomState(); }

size_t Dorvel::addPreset(bool readonly, bool initFromModule) {
    (void)readonly;
    (void)initFromModule;
    return presets.size();
}

void Dorvel::resetPreset(size_t index) { (void)index; }

void Dorvel::copyPreset(size_t from, size_t to) {
    (void)from;
    (void)to;
}

size_t Dorvel::removePreset(size_t index) {
    (void)index;
    return presets.size();
}

void Dorvel::renamePreset(size_t index, const std::string& newName) {
    (void)index;
    (void)newName;
}

void Dorvel::reorderPresets(const std::vector<size_t>& order, const std::map<size_t, bool>& readonlyFlags) {
    (void)order;
    (void)readonlyFlags;
}

// Gives out the live list, not a copy. The module owns the presets in it and deletes them in
// clearPresets, so pointers taken from it end there.
std::vector<ModulePreset*>& Dorvel::getPresets() { return presets; }

void Dorvel::setPresetParameter(size_t index, int32_t id, Parameter* parameter, const std::string& valueText,
                                bool lockedForRandom, double userMin, double userMax, double mutationFactor) {
    (void)index;
    (void)id;
    (void)parameter;
    (void)valueText;
    (void)lockedForRandom;
    (void)userMin;
    (void)userMax;
    (void)mutationFactor;
}

void Dorvel::setParameterSettingsInPresets(int32_t id, bool lockedForRandom, double userMin, double userMax,
                                           double mutationFactor) {
    (void)id;
    (void)lockedForRandom;
    (void)userMin;
    (void)userMax;
    (void)mutationFactor;
}

void Dorvel::setPresetAttribute(size_t index, const std::string& name, const std::string& value) {
    // With three presets, index 3 is ignored. A name already present is overwritten, a new one is
    // added.
    if (index < presets.size()) presets[index]->attributes[name] = value;
}

// Deletes the presets and resets what refers to them: the choices of the preset number and the
// active index.
void Dorvel::clearPresets() {
    for (ModulePreset* preset : presets) delete preset;
    presets.clear();
    // The parameter may be absent, as a module without presets need not have it.
    if (Parameter* presetNumber = getParameter(idPresetNumber)) presetNumber->clearChoices();
    // With the list empty no index is valid, and -1 stands outside the range.
    activePreset = -1;
}

// ---- Commands --------------------------------------------------------------------------------

bool Dorvel::handleCommand(const std::string& command, const std::string& argument) {
    (void)command;
    (void)argument;
    return false;
}

void Dorvel::getCommands(std::vector<std::string>& names) { (void)names; }

bool Dorvel::getCommandHelp(const std::string& name, std::string& help) {
    (void)name;
    (void)help;
    return false;
}

void Dorvel::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    (void)address;
    (void)arguments;
}

void Dorvel::sendParametersToOSC() {}

}  // namespace quorel
