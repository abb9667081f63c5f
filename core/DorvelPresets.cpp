// The module's presets: named snapshots of its parameter values, user settings and attributes,
// chosen through "Preset Number". A dynamic preset follows the user's edits (the current values
// are written back into it before another preset is recalled); a static one changes only
// through the explicit preset operations. Engine instance thread only; no lock of their own.

#include <algorithm>
#include <cstdio>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGUI.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/VirtualParameter.h"

namespace quorel {

namespace {

constexpr size_t maxPresetNameLength = 30;
constexpr size_t reservedPresetCount = 16;

// Module parameters, plus "Use fades" and "Mode"; no other standard parameter enters a preset.
bool heldByPresets(int32_t id) { return id >= 0 || id == Dorvel::idUseFades || id == Dorvel::idMode; }

// Writes the current value and user settings of every parameter presets hold into the preset's
// entries (creating the missing ones), then copies the module's attributes over its own.
void captureModuleState(const std::map<int32_t, Parameter*>& parameters,
                        const std::map<std::string, std::string>& attributes, ModulePreset& preset) {
    for (const auto& [id, parameter] : parameters)
        if (heldByPresets(id) && parameter) parameter->getBasic(preset.values[id], true);
    for (const auto& [name, value] : attributes) preset.attributes[name] = value;
}

// Cut to at most maxPresetNameLength bytes without splitting a multi-byte character of a
// translated name: a broken UTF-8 sequence would corrupt the saved layout.
std::string defaultPresetName(size_t number) {
    std::string name = translate("Preset") + " " + std::to_string(number);
    if (name.size() <= maxPresetNameLength) return name;
    size_t cut = maxPresetNameLength;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

// Raises the has-user flags where the stored bounds differ from the parameter's preset range.
void raiseUserRangeFlags(ParameterBasic& basic, const Parameter* parameter) {
    if (parameter == nullptr) return;
    if (basic.userMin != parameter->getPresetMin()) basic.hasUserMin = 1;
    if (basic.userMax != parameter->getPresetMax()) basic.hasUserMax = 1;
}

// An order that names every existing index exactly once.
bool isPermutation(const std::vector<size_t>& order, size_t count) {
    if (order.size() != count) return false;
    std::vector<bool> seen(count, false);
    for (size_t index : order) {
        if (index >= count || seen[index]) return false;
        seen[index] = true;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Current state and recall

void Dorvel::storeCurrentPreset() {
    if (activePreset < 0 || static_cast<size_t>(activePreset) >= presets.size()) return;
    ModulePreset* preset = presets[static_cast<size_t>(activePreset)];
    if (preset->readonly) return;
    captureModuleState(parameters, attributes, *preset);
}

void Dorvel::recallPreset(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= presets.size()) return;
    if (!presetReorderInProgress) storeCurrentPreset();

    // A copy: the listeners told below may change this module's presets.
    const ModulePreset recalled = *presets[static_cast<size_t>(index)];
    for (const auto& [id, basic] : recalled.values) {
        if (!heldByPresets(id)) continue;
        Parameter* parameter = getParameter(id);
        if (parameter == nullptr) continue;
        parameter->setFromBasic(basic, false);
        switch (parameter->getType()) {
            case Parameter::typeDouble:
                setParameterValue(parameter, basic.doubleValue);
                break;
            case Parameter::typeText:
                setParameterValue(parameter, basic.textValue);
                break;
            case Parameter::typeBool:
                setParameterValue(parameter, static_cast<int32_t>(basic.boolValue));
                break;
            case Parameter::typeInt:
                setParameterValue(parameter, basic.intValue);
                break;
            default:
                break;
        }
        // A proxy has fired through its target already; a strict bool is a button, not a state.
        if (dynamic_cast<VirtualParameter*>(parameter) == nullptr && !parameter->isStrictBool())
            fireParameterUpdate(parameter, true);
    }
    activePreset = index;
    attributes = recalled.attributes;
}

void Dorvel::getPresetNames(std::vector<std::string>& names) {
    for (const ModulePreset* preset : presets) names.push_back(preset->name);
}

void Dorvel::storePresetsAndState() {
    storeCurrentPreset();
    saveCustomState();
}

void Dorvel::loadPresetsState() { loadCustomState(); }

// ---------------------------------------------------------------------------------------------
// The list of presets

size_t Dorvel::addPreset(bool readonly, bool initFromModule) {
    const bool first = presets.empty();
    if (first) {
        presets.reserve(reservedPresetCount);
        if (initFromModule) prepareSave();
    }

    auto* preset = new ModulePreset;
    preset->name = defaultPresetName(presets.size() + 1);
    preset->readonly = readonly;
    for (const auto& [id, parameter] : parameters)
        if (heldByPresets(id) && parameter) parameter->getBasic(preset->values[id], true);
    presets.push_back(preset);

    // Asked before "Preset Number" is listed, as the pool judges by the first listed parameter,
    // and before it is looked up: the question collects the parameters, which deletes the
    // standard ones the module lacks ("Preset Number" itself in a module without presets).
    ParameterPool* pool = presets.size() == 1 ? ParameterPool::existingInstance() : nullptr;
    const bool registered = pool && pool->isSourceRegistered(this);

    Parameter* presetNumber = getParameter(idPresetNumber);
    if (presetNumber) presetNumber->addChoice(preset->name);
    if (first && initFromModule) preset->attributes = attributes;

    if (presets.size() == 1 && presetNumber) {
        presetNumber->setListed(true);
        presetNumber->setHostListed(true);
        if (registered) pool->addParameter(presetNumber);
    }
    return presets.size();
}

void Dorvel::resetPreset(size_t index) {
    if (index >= presets.size()) return;
    ModulePreset* preset = presets[index];
    for (auto& [id, basic] : preset->values) {
        if (!heldByPresets(id)) continue;
        Parameter* parameter = getParameter(id);
        if (parameter == nullptr) continue;
        basic.userMin = parameter->getPresetMin();
        basic.userMax = parameter->getPresetMax();
        parameter->setValueToBasic(basic, parameter->getDefaultText());
        basic.mutationFactor = parameter->getDefaultMutationFactor();
        basic.lockedForRandom = 0;
    }
    preset->attributes.clear();
}

void Dorvel::copyPreset(size_t from, size_t to) {
    if (from >= presets.size() || to >= presets.size()) return;
    if (static_cast<int32_t>(from) == activePreset) storeCurrentPreset();
    const ModulePreset* source = presets[from];
    ModulePreset* destination = presets[to];
    if (source->readonly) {
        // A static source was never written back: the copy takes what the module holds now.
        captureModuleState(parameters, attributes, *destination);
        return;
    }
    if (source == destination) return;
    for (const auto& [id, basic] : source->values)
        if (heldByPresets(id)) destination->values[id] = basic;
    for (const auto& [name, value] : source->attributes) destination->attributes[name] = value;
}

size_t Dorvel::removePreset(size_t index) {
    if (index >= presets.size()) return presets.size();
    const auto removed = static_cast<int32_t>(index);
    if (removed == activePreset)
        activePreset = -1;
    else if (removed < activePreset)
        --activePreset;

    delete presets[index];
    presets.erase(presets.begin() + static_cast<std::ptrdiff_t>(index));
    Parameter* presetNumber = getParameter(idPresetNumber);
    if (presetNumber) presetNumber->removeChoiceAt(removed);

    if (presets.empty()) {
        activePreset = -1;
        if (presetNumber) {
            presetNumber->setListed(false);
            presetNumber->setHostListed(false);
            if (ParameterPool* pool = ParameterPool::existingInstance()) pool->removeParameter(presetNumber);
        }
    } else if (presetNumber) {
        if (activePreset == -1) {
            // The preset that took the removed one's place (or the new last one) becomes current.
            const size_t next = index < presets.size() ? index : index - 1;
            setParameterValue(presetNumber, static_cast<int32_t>(next));
            fireParameterUpdate(presetNumber, true);
        } else {
            // The active preset moved down by one: "Preset Number" must keep naming it, or the
            // window and the saved layout would point at its neighbour.
            setParameterValue(presetNumber, activePreset);
        }
    }
    return presets.size();
}

void Dorvel::renamePreset(size_t index, const std::string& newName) {
    if (index >= presets.size()) return;
    presets[index]->name = newName;
    if (Parameter* presetNumber = getParameter(idPresetNumber))
        presetNumber->setChoiceAt(newName, static_cast<int32_t>(index));
}

void Dorvel::reorderPresets(const std::vector<size_t>& order, const std::map<size_t, bool>& readonlyFlags) {
    // Anything but a permutation would lose presets or delete one twice.
    if (!isPermutation(order, presets.size())) {
        logError() << "Dorvel::reorderPresets: the order does not name each of the " << presets.size()
                   << " presets of " << getName() << " once; nothing changed";
        return;
    }
    storeCurrentPreset();

    std::vector<ModulePreset*> reordered;
    std::vector<std::string> names;
    reordered.reserve(order.size());
    names.reserve(order.size());
    for (size_t index : order) {
        ModulePreset* preset = presets[index];
        auto flag = readonlyFlags.find(index);
        if (flag != readonlyFlags.end()) preset->readonly = flag->second;
        reordered.push_back(preset);
        names.push_back(preset->name);
    }

    Parameter* presetNumber = getParameter(idPresetNumber);
    if (presetNumber) {
        presetNumber->clearChoices();
        presetNumber->setChoices(names);
    }
    presets.swap(reordered);
    if (window) window->refreshPresetList();
    if (presetNumber == nullptr) return;

    // Recall the preset now at the selected position without writing the current values into it.
    presetReorderInProgress = true;
    int32_t selected = 0;
    presetNumber->getValue(selected);
    setParameterValue(presetNumber, selected);
    fireParameterUpdate(presetNumber, true);
    parameterChoicesChanged(presetNumber);
    presetReorderInProgress = false;
}

std::vector<ModulePreset*>& Dorvel::getPresets() { return presets; }

// ---------------------------------------------------------------------------------------------
// Filling presets (preset files, parameter settings dialogs)

void Dorvel::setPresetParameter(size_t index, int32_t id, Parameter* parameter, const std::string& valueText,
                                bool lockedForRandom, double userMin, double userMax, double mutationFactor) {
    if (index >= presets.size()) return;
    auto entry = presets[index]->values.find(id);
    if (entry == presets[index]->values.end()) return;
    ParameterBasic& basic = entry->second;
    basic.userMin = userMin;
    basic.userMax = userMax;
    if (parameter) {
        parameter->setValueToBasic(basic, valueText);
        raiseUserRangeFlags(basic, parameter);
    }
    basic.lockedForRandom = lockedForRandom ? 1 : 0;
    basic.mutationFactor = mutationFactor;
}

void Dorvel::setParameterSettingsInPresets(int32_t id, bool lockedForRandom, double userMin, double userMax,
                                           double mutationFactor) {
    const Parameter* parameter = getParameter(id);
    for (ModulePreset* preset : presets) {
        auto entry = preset->values.find(id);
        if (entry == preset->values.end()) continue;
        ParameterBasic& basic = entry->second;
        basic.userMin = userMin;
        basic.userMax = userMax;
        raiseUserRangeFlags(basic, parameter);
        basic.lockedForRandom = lockedForRandom ? 1 : 0;
        basic.mutationFactor = mutationFactor;
    }
}

void Dorvel::setPresetAttribute(size_t index, const std::string& name, const std::string& value) {
    if (index < presets.size()) presets[index]->attributes[name] = value;
}

void Dorvel::clearPresets() {
    for (ModulePreset* preset : presets) delete preset;
    presets.clear();
    if (Parameter* presetNumber = getParameter(idPresetNumber)) presetNumber->clearChoices();
    activePreset = -1;
}

}  // namespace quorel
