// The module's face on its parameters: setters that keep the module window in step, the
// reaction to a changed parameter (where the standard parameters take effect), the parameter
// lists other parts of the system see, and randomize and mutate.

#include <cstdio>
#include <cstdlib>

#include "core/Dorvel.h"
#include "base/SharedRandom.h"
#include "core/DorvelContext.h"
#include "core/DorvelGUI.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/StoredValueChange.h"

namespace quorel {

namespace {

// Parameters of this control kind are left alone by randomize and mutate.
constexpr int32_t controlKindUntouchedByRandom = 8;

template <typename Setter>
bool setAndMark(Dorvel& module, Parameter* parameter, Setter set) {
    if (parameter == nullptr || !set()) return false;
    module.markParameterInWindow(parameter->getId());
    return true;
}

// A uniform draw in 0..1 from the C library generator (whose range is 0 to RAND_MAX).
double drawUnit() { return static_cast<double>(sharedRandom()) / static_cast<double>(sharedRandomMax); }

// Randomize and mutate: the value set, then marked and sent along the links only where the
// stored value changed, so that a draw that lands on the value already there is no edit. Tried on
// the parameter alone first; the module's own setter (a hosted plug-in hears of it, the window
// shows it) only for a value that changed.
void setDrawnValue(Dorvel& module, Parameter* parameter, double value) {
    if (!storedValueChanges(*parameter, [&] { parameter->setValue(value); })) return;
    module.setParameterValue(parameter, value);
    module.fireParameterUpdate(parameter, true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Setters

bool Dorvel::setParameter(int32_t id, const std::string& text) {
    return setAndMark(*this, getParameter(id), [&] { return ParameterSource::setParameter(id, text); });
}

bool Dorvel::setParameterValue(Parameter* parameter, float value) {
    return setAndMark(*this, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

bool Dorvel::setParameterValue(Parameter* parameter, int32_t value) {
    return setAndMark(*this, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

bool Dorvel::setParameterValue(Parameter* parameter, const std::string& value) {
    return setAndMark(*this, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

bool Dorvel::setParameterValue(Parameter* parameter, bool value) {
    return setAndMark(*this, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

bool Dorvel::setParameterFrom(Parameter* parameter, Parameter* from) {
    return setAndMark(*this, parameter, [&] { return ParameterSource::setParameterFrom(parameter, from); });
}

bool Dorvel::setParameterValue(Parameter* parameter, double value) {
    return setAndMark(*this, parameter, [&] { return ParameterSource::setParameterValue(parameter, value); });
}

bool Dorvel::setParameterIncremented(Parameter* parameter, int32_t steps, double value) {
    return setAndMark(*this, parameter,
                      [&] { return ParameterSource::setParameterIncremented(parameter, steps, value); });
}

bool Dorvel::setParameterDecremented(Parameter* parameter, int32_t steps, double value) {
    return setAndMark(*this, parameter,
                      [&] { return ParameterSource::setParameterDecremented(parameter, steps, value); });
}

void Dorvel::setParameterEditable(Parameter* parameter, bool flag) {
    if (parameter == nullptr) return;
    ParameterSource::setParameterEditable(parameter, flag);
    markParameterInWindow(parameter->getId());
}

void Dorvel::parameterChoicesChanged(Parameter* parameter) {
    if (parameter == nullptr) return;
    ParameterSource::parameterChoicesChanged(parameter);
    // The window rebuilds its choice control on the instance's thread.
    DorvelContext* instance = getContext();
    if (instance == nullptr) return;
    char idText[16];
    std::snprintf(idText, sizeof idText, "%d", parameter->getId());
    InstanceEvent event(InstanceEvent::moduleCommand, uid);
    event.setTexts("UI_CONTAINED_choice_reset", idText);
    instance->pushEvent(InstanceEvent::moduleCommand, &event);
}

// ---------------------------------------------------------------------------------------------
// Reaction to a changed parameter

void Dorvel::parameterChanged(int32_t id, Parameter* parameter) {
    if (id == -1) {
        // The initial call from init: only the mirror of "Use fades".
        bool fades = true;
        if (Parameter* useFadesParameter = getParameter(idUseFades)) useFadesParameter->getValue(fades);
        useFades = fades;
        return;
    }
    if (parameter == nullptr) return;

    switch (id) {
        case idMode: {
            int32_t value = 0;
            parameter->getValue(value);
            setMode(static_cast<uint32_t>(value), false);
            break;
        }
        case idRandomize:
        case idMutate: {
            bool pressed = false;
            parameter->getValue(pressed);
            if (pressed) {
                if (id == idRandomize)
                    randomize();
                else
                    mutate();
                setParameterValue(parameter, false);
            }
            break;
        }
        case idPresetNumber: {
            int32_t index = 0;
            parameter->getValue(index);
            recallPreset(index);
            break;
        }
        case idUseFades: {
            bool fades = true;
            parameter->getValue(fades);
            useFades = fades;
            break;
        }
        case idOpenUI: {
            bool open = false;
            parameter->getValue(open);
            if (DorvelContext* instance = getContext()) {
                const int32_t kind = open ? InstanceEvent::showModuleWindow : InstanceEvent::hideModuleWindow;
                InstanceEvent event(kind, uid);
                instance->pushEvent(kind, &event);
            }
            break;
        }
        default:
            break;
    }
    if (parameter->isSaveable()) postInstanceEvent(InstanceEvent::modifiedMark);
}

// ---------------------------------------------------------------------------------------------
// Parameter lists

namespace {

void dropStandardParameter(std::map<int32_t, Parameter*>& parameters, int32_t id) {
    auto found = parameters.find(id);
    if (found == parameters.end()) return;
    Parameter* parameter = found->second;
    parameters.erase(found);
    // Nobody may keep a link to a parameter that is about to be deleted.
    if (ParameterPool* pool = ParameterPool::existingInstance()) pool->removeParameter(parameter);
    delete parameter;
}

// Deletes the standard parameters the module does not have; the first call fixes the set for good.
void dropMissingStandardParameters(std::map<int32_t, Parameter*>& parameters, bool hasModeParameters,
                                   bool hasRandomizeParameters, bool hasPresets, bool hasOpenUI) {
    if (!hasModeParameters) {
        dropStandardParameter(parameters, Dorvel::idMode);
        dropStandardParameter(parameters, Dorvel::idUseFades);
    }
    if (!hasRandomizeParameters) {
        dropStandardParameter(parameters, Dorvel::idRandomize);
        dropStandardParameter(parameters, Dorvel::idMutate);
    }
    if (!hasPresets) dropStandardParameter(parameters, Dorvel::idPresetNumber);
    if (!hasOpenUI) dropStandardParameter(parameters, Dorvel::idOpenUI);
}

}  // namespace

void Dorvel::dropLackingStandardParameters() {
    dropMissingStandardParameters(parameters, hasFlags(flagModeParameters), hasFlags(flagRandomizeParameters),
                                  hasFlags(flagPresets), uiKind != uiNone || keepOpenUIParameter);
}

void Dorvel::collectParameters(std::vector<Parameter*>& list) {
    dropLackingStandardParameters();
    ParameterSource::collectParameters(list);
}

void Dorvel::collectParametersForHost(std::vector<Parameter*>& list) {
    dropLackingStandardParameters();
    ParameterSource::collectParametersForHost(list);
}

void Dorvel::collectAllParameters(std::vector<Parameter*>& list) {
    dropLackingStandardParameters();
    ParameterSource::collectAllParameters(list);
}

// ---------------------------------------------------------------------------------------------
// Randomize and mutate

namespace {

// The module parameters that randomize and mutate move, by ascending id. Ids, not pointers: a
// module's reaction to one change may add or remove parameters.
std::vector<int32_t> randomizableIds(const std::map<int32_t, Parameter*>& parameters) {
    std::vector<int32_t> ids;
    for (const auto& [id, parameter] : parameters) {
        if (id < 0 || parameter == nullptr) continue;
        if (parameter->getControlKind() == controlKindUntouchedByRandom) continue;
        if (parameter->getType() == Parameter::typeText || parameter->isLockedForRandom()) continue;
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

void Dorvel::randomize() {
    for (int32_t id : randomizableIds(parameters)) {
        Parameter* parameter = getParameter(id);
        if (parameter == nullptr) continue;
        double value = 0.0;
        if (!parameter->fromNormalized(value, drawUnit())) continue;
        setDrawnValue(*this, parameter, value);
    }
}

void Dorvel::mutate() {
    const bool overRange = mutateOverRange();
    for (int32_t id : randomizableIds(parameters)) {
        Parameter* parameter = getParameter(id);
        if (parameter == nullptr) continue;
        double current = 0.0;
        parameter->getValue(current);
        const double r = 2.0 * drawUnit() - 1.0;
        const double userMin = parameter->getUserMin();
        const double userMax = parameter->getUserMax();
        const double span = overRange ? userMax - userMin : current;
        double value = parameter->getMutationFactor() * span * r + current;
        if (value < userMin) value = userMin;
        if (value > userMax) value = userMax;
        setDrawnValue(*this, parameter, value);
    }
}

}  // namespace quorel
