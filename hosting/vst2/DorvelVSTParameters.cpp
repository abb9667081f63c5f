// Programs and parameters of the hosted VST2 module: the program list, the plug-in's parameters
// as module parameters, the exchange of changes with the plug-in, text setters, value texts,
// and idle calls.

#include <cstring>
#include <sstream>

#include "base/PluginLog.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/DorvelVSTInternal.h"
#include "hosting/vst2/VSTWindows.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

namespace {

// Keeps the module's parameters in step with a plug-in that can change its own programs, names and
// values. Walks over the program list fill the choices of the preset parameter; plug-in parameters
// use their VST2 index as id, so one number addresses both sides. User edits enter through
// parameterChanged and go to the plug-in, while changes on the plug-in's side come back through
// the refresh methods and onGuiIdle. Text values that arrive before createPluginParameters has run
// wait in pendingValues. Problems found during audio processing travel as bits in deferredProblems
// until an idle call or stop reports them.
bool isHiddenName(const std::string& name) {
    static const char* const hidden[] = {"reserved", "hidden", "n/a", "unused", "unnamed", "invalid index"};
    if (name.empty()) return true;
    for (const char* text : hidden)
        if (name == text) return true;
    return false;
}

}  // namespace

std::string DorvelVST::programName() {
    // VST2 allows 24 characters for a program name, but plug-ins are known to write more. The
    // larger zeroed buffer and the forced last zero keep the conversion to a string within bounds.
    char name[128] = {};
    safeDispatch(effGetProgramName, 0, 0, name, true);
    name[sizeof(name) - 1] = 0;
    return name;
}

void DorvelVST::readProgramsAtLoad() {
    const VstInt32 programs = effect->numPrograms;
    VstIntPtr categories = safeDispatch(effGetNumProgramCategories, 0, 0, nullptr);
    if (categories == 0 && entry24) categories = 1;
    // The program active before the walk is remembered because the fallback below really switches
    // programs. With no programs it is -1, which also skips the restore at the end.
    const VstIntPtr current = programs < 1 ? -1 : safeDispatch(effGetProgram, 0, 0, nullptr);
    std::vector<std::string> names;
    auto readByIndex = [&](VstInt32 index, VstIntPtr category, std::string& name) {
        char buffer[128] = {};
        const VstIntPtr got = safeDispatch(effGetProgramNameIndexed, index, category, buffer);
        buffer[sizeof(buffer) - 1] = 0;
        // An answer of 1 means the name was read without touching the active program. Any other
        // answer falls back to selecting the program and asking for the name of the current one.
        if (got == 1) {
            name = buffer;
            return true;
        }
        try {
            safeDispatch(effSetProgram, 0, index, nullptr, true);
            name = programName();
            return true;
        } catch (const std::exception&) {
            // An exception during the switch or the name read counts as no name at this index, so
            // the load goes on with the names gathered so far.
            return false;
        }
    };
    if (categories > 0) {
        // The index runs on across categories. If category 0 stops giving names at index 4,
        // category 1 is asked for index 4 next, so a program is not listed twice. A negative
        // category count takes neither branch and leaves the list empty.
        VstInt32 index = 0;
        for (VstIntPtr category = 0; category < categories && index < programs; ++category) {
            while (index < programs) {
                std::string name;
                if (!readByIndex(index, category, name) || name.empty()) break;
                names.push_back(name);
                ++index;
            }
        }
    } else if (categories == 0) {
        for (VstInt32 index = 0; index < programs; ++index) {
            try {
                safeDispatch(effSetProgram, 0, index, nullptr, true);
                const std::string name = programName();
                // An empty name ends the list, even if the plug-in announced more programs. The
                // list therefore has no gaps, and a choice's position equals its program index.
                if (name.empty()) break;
                names.push_back(name);
            } catch (const std::exception&) {
                break;
            }
        }
    }
    Parameter* preset = getParameter(idPresetNumber);
    if (preset != nullptr) {
        preset->clearChoices();
        preset->setChoices(names);
        parameterChoicesChanged(preset);
    }
    // Puts the plug-in back on the program it had before the walk; a failure here is ignored and
    // the load continues.
    if (current != -1) {
        try {
            safeDispatch(effSetProgram, 0, current, nullptr, true);
        } catch (const std::exception&) {
        }
    }
    logInfo() << "Presets: " << names.size();
    if (preset == nullptr) return;
    if (!names.empty()) {
        preset->setListed(true);
        preset->setHostListed(true);
        // Programs count from 0, so 128 names give a highest value of 127. The branch for an empty
        // list avoids this subtraction, which would wrap around for an unsigned size of 0.
        preset->setHardMax(static_cast<double>(names.size() - 1));
        programParameterListed = true;
    } else {
        preset->setListed(false);
        preset->setHostListed(false);
    }
}

void DorvelVST::checkPrograms(bool updateChoices) {
    if (effect == nullptr) return;
    const VstInt32 programs = effect->numPrograms;
    VstIntPtr categories = safeDispatch(effGetNumProgramCategories, 0, 0, nullptr);
    if (categories == 0 && entry24) categories = 1;
    const VstIntPtr current = safeDispatch(effGetProgram, 0, 0, nullptr);
    std::vector<std::string> names;
    // Takes the index by reference so that a later category resumes where the previous one
    // stopped. Without the indexed query, or when it does not answer 1, it selects each program in
    // turn to read its name.
    auto walk = [&](VstInt32& index, VstIntPtr category, bool indexed) {
        while (index < programs) {
            char buffer[128] = {};
            std::string name;
            if (indexed && safeDispatch(effGetProgramNameIndexed, index, category, buffer) == 1) {
                buffer[sizeof(buffer) - 1] = 0;
                name = buffer;
            } else {
                try {
                    safeDispatch(effSetProgram, 0, index, nullptr, true);
                    name = programName();
                } catch (const std::exception&) {
                    buffer[sizeof(buffer) - 1] = 0;
                    // The indexed query may have filled the buffer although it did not answer 1. A
                    // name there contradicts the failed switch, and only that contradiction is
                    // reported.
                    if (buffer[0] != 0)
                        reportProblem("is saying there's no presets for that index but said there was one and also "
                                      "return a name for it.");
                    return;
                }
            }
            if (name.empty()) {
                reportProblem("is saying there's more presets but return 0 presets.");
                return;
            }
            names.push_back(name);
            ++index;
        }
    };
    VstInt32 index = 0;
    if (categories > 0)
        for (VstIntPtr category = 0; category < categories && index < programs; ++category) walk(index, category, true);
    else if (categories == 0)
        walk(index, 0, false);
    Parameter* preset = getParameter(idPresetNumber);
    if (preset == nullptr) return;
    auto giveChoices = [&] {
        preset->clearChoices();
        preset->setChoices(names);
        parameterChoicesChanged(preset);
    };
    if (!names.empty()) {
        preset->setHardMax(static_cast<double>(names.size() - 1));
        // programParameterListed holds the last listing state, so the pool is only touched when
        // the list changes between empty and filled.
        if (!programParameterListed) setPresetListed(true);
        // The plug-in may name a program beyond the names that could be read. With 10 names, 0 to
        // 9 are taken over as the value; 12 leaves the value alone and at most renews the choices.
        if (current >= 0 && current < static_cast<VstIntPtr>(names.size())) {
            preset->setValue(static_cast<int32_t>(current));
            if (updateChoices) giveChoices();
            fireParameterUpdate(preset, true);
        } else if (updateChoices) {
            giveChoices();
        }
    } else {
        if (programParameterListed) setPresetListed(false);
        if (updateChoices) giveChoices();
    }
}

void DorvelVST::setPresetListed(bool listed) {
    Parameter* preset = getParameter(idPresetNumber);
    if (preset == nullptr) return;
    preset->setListed(listed);
    preset->setHostListed(listed);
    // The pool is updated only if one exists already; this call does not create it.
    if (ParameterPool* pool = ParameterPool::existingInstance()) {
        if (listed)
            pool->addParameter(preset);
        else
            pool->removeParameter(preset);
    }
    programParameterListed = listed;
}

Parameter* DorvelVST::makePluginParameter(VstInt32 index, VstInt32 vstVersion) {
    char name[128] = {};
    safeDispatch(effGetParamName, index, 0, name);
    name[sizeof(name) - 1] = 0;
    // Asked for every parameter, but the answer counts only if the plug-in reports a VST version
    // above 0. With version 0 the name alone decides whether the parameter is listed.
    const VstIntPtr automatable = safeDispatch(effCanBeAutomated, index, 0, nullptr);
    auto* parameter = new Parameter(this, index, name, 1, true, static_cast<double>(safeGetParameter(index)), 0.0, 1.0,
                                    0.01, "", 3, Parameter::curveLinear, "");
    parameter->setHostListed(true);
    // An index already in the map keeps its first object: the new one is deleted and the existing
    // one returned, so pointers held elsewhere stay valid.
    auto inserted = parameters.emplace(index, parameter);
    if (!inserted.second) {
        delete parameter;
        return inserted.first->second;
    }
    if (isHiddenName(name) || (vstVersion > 0 && automatable != 1)) parameter->setListed(false);
    return parameter;
}

void DorvelVST::createPluginParameters() {
    const auto vstVersion = static_cast<VstInt32>(safeDispatch(effGetVstVersion, 0, 0, nullptr));
    for (VstInt32 index = 0; index < parameterCount; ++index) makePluginParameter(index, vstVersion);
    // From here on setParameter hands texts for plug-in parameters to the base class instead of
    // collecting them in pendingValues.
    parametersCreated = true;
}

void DorvelVST::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idSendNotesOff || id == -1) {
        bool on = true;
        if (Parameter* p = getParameter(idSendNotesOff)) p->getValue(on);
        sendNotesOff = on;
        if (!on) logInfo() << getName() << " explicitely won't send all notes off";
        // An id of -1 stands for the whole set: each plug-in parameter with a readable value is
        // sent to the plug-in again.
        if (id == -1 && effect != nullptr)
            for (VstInt32 index = 0; index < parameterCount; ++index) {
                double value = 0.0;
                if (Parameter* p = getParameter(index); p != nullptr && p->getValue(value))
                    safeSetParameter(index, static_cast<float>(value));
            }
        return;
    }
    if (id == idPresetNumber) {
        if (effect == nullptr || parameter == nullptr) return;
        int32_t requested = 0;
        parameter->getValue(requested);
        const VstIntPtr current = safeDispatch(effGetProgram, 0, 0, nullptr);
        if (effect->numPrograms < 1 || requested < 0 || requested >= effect->numPrograms) return;
        // Selecting the active program again would discard the user's edits to it, so it is
        // skipped unless forceProgramChange asks for it.
        if (requested == current && !forceProgramChange) return;
        // process only try-locks walkLock, so blocks stay silent while the program changes and the
        // values are read back.
        ScopedLock guard(walkLock);
        safeDispatch(effSetProgram, 0, requested, nullptr);
        VSTPluginWindow* generic = genericWindow.load(std::memory_order_acquire);
        for (VstInt32 index = 0; index < parameterCount; ++index) {
            Parameter* p = getParameter(index);
            if (p == nullptr) continue;
            // A program replaces the parameter values inside the plug-in, so each is read back and
            // announced; otherwise the module would show the values of the previous program.
            p->setValue(static_cast<double>(safeGetParameter(index)));
            fireParameterUpdate(p, false);
            if (generic != nullptr) generic->markParameterChanged(index);
        }
        return;
    }
    if (id == idMode) {
        int32_t wanted = static_cast<int32_t>(getMode());
        if (parameter != nullptr) parameter->getValue(wanted);
        // Only raises a flag: deliverEvents takes it on the audio path, where the event list is
        // built.
        if ((wanted == static_cast<int32_t>(modeMute) || wanted == static_cast<int32_t>(modeBypass)) && sendNotesOff)
            notesOffRequest.store(true);
        return;
    }
    if (id >= 0 && id < parameterCount && effect != nullptr && parameter != nullptr) {
        double value = 0.0;
        if (parameter->getValue(value)) safeSetParameter(id, static_cast<float>(value));
    }
}

void DorvelVST::refreshParameter(VstInt32 index) {
    Parameter* parameter = getParameter(index);
    if (parameter == nullptr) return;
    // The plug-in is the source here: its current value is read and passed on to the module's
    // listeners.
    setParameterValue(parameter, static_cast<double>(safeGetParameter(index)));
    fireParameterUpdate(parameter, false);
}

void DorvelVST::refreshAllParameters() {
    for (VstInt32 index = 0; index < parameterCount; ++index) refreshParameter(index);
}

bool DorvelVST::setParameter(int32_t id, const std::string& text) {
    // Negative ids are the module's own parameters and go to the base class at any time. Ids from
    // 0 up are plug-in indices, which have no Parameter object until createPluginParameters has
    // run.
    if (id < 0 || parametersCreated) {
        if (!Dorvel::setParameter(id, text)) return false;
        if (parametersCreated) markInPluginWindows(id);
        return true;
    }
    double value = 0.0;
    if (!QStringToDouble(text, value)) {
        logError() << "DorvelVST::setParameter: QStringToDouble error";
        // Text that is not a number is logged and leaves pendingValues as it was, yet counts as
        // handled.
        return true;
    }
    // A VST2 plug-in's values lie in 0..1 (the parser gives no NaN or infinity).
    if (value >= 0.0 && value <= 1.0) {
        pendingValues[id] = static_cast<float>(value);
    } else {
        // Values outside the range are moved to the nearer end and noted in heldValues: "1.5" is
        // stored as 1.0 and "-0.2" as 0.0.
        pendingValues[id] = value < 0.0 ? 0.0f : 1.0f;
        heldValues.tell(this, id, "Parameter " + std::to_string(id), 0.0, 1.0, text,
                        HeldValueLog::numberText(pendingValues[id]));
    }
    return true;
}

void DorvelVST::formatValue(Parameter* parameter, std::string& text) {
    const int32_t id = parameter != nullptr ? parameter->getId() : -1;
    if (effect != nullptr && id >= 0 && id < parameterCount) {
        char label[128] = {};
        char display[128] = {};
        // The plug-in formats its own current value for this index; the value held by the
        // Parameter object is not passed along.
        safeDispatch(effGetParamLabel, id, 0, label);
        safeDispatch(effGetParamDisplay, id, 0, display);
        label[sizeof(label) - 1] = 0;
        display[sizeof(display) - 1] = 0;
        if (display[0] != 0) {
            text = display;
            // A display of "-6.0" with the label "dB" becomes "-6.0 (dB)". A plug-in that returns
            // no display text gets the base class's formatting.
            if (label[0] != 0) text += std::string(" (") + label + ")";
            return;
        }
    }
    Dorvel::formatValue(parameter, text);
}

void DorvelVST::onGuiIdle(double) {
    reportDeferredProblems();
    if (!initialised || effect == nullptr) return;
    // The flag is cleared before the work, so a request that arrives during the refresh leads to
    // another one at the next idle call.
    const bool refresh = displayRefreshPending.exchange(false);
    if (refresh) {
        const VstIntPtr current = safeDispatch(effGetProgram, 0, 0, nullptr);
        if (Parameter* preset = getParameter(idPresetNumber)) {
            int32_t shown = 0;
            preset->getValue(shown);
            if (shown != current) {
                preset->setValue(static_cast<int32_t>(current));
                fireParameterUpdate(preset, true);
            }
        }
        idleWindows(true);
        for (VstInt32 index = 0; index < parameterCount; ++index) {
            Parameter* parameter = getParameter(index);
            if (parameter == nullptr) continue;
            char name[128] = {};
            safeDispatch(effGetParamName, index, 0, name);
            name[sizeof(name) - 1] = 0;
            // Plug-ins can rename parameters, for example when a program gives knobs new roles.
            // The name is set only if it differs.
            if (parameter->getName() != name) parameter->setName(name);
            parameter->setValue(static_cast<double>(safeGetParameter(index)));
            fireParameterUpdate(parameter, false);
        }
        return;
    }
    idleWindows(false);
}

void DorvelVST::pluginIdle() {
    reportDeferredProblems();
    if (automated != nullptr) automated->onNonGuiIdle();
    // The answer to effIdle decides whether the plug-in is called again: 0 stops the calls until
    // needsIdle is set elsewhere.
    if (effect != nullptr && needsIdle != 0) needsIdle = static_cast<int32_t>(safeDispatch(effIdle, 0, 0, nullptr));
}

void DorvelVST::noteProblem(uint32_t problem) {
    // Reporting can allocate and block, so on the audio path just the bit is set. The same problem
    // noted several times before the next report yields one message.
    if (vst2detail::onAudioPath) {
        deferredProblems.fetch_or(problem, std::memory_order_relaxed);
        return;
    }
    reportProblem(vst2detail::problemText(problem));
}

void DorvelVST::reportDeferredProblems() {
    // Reading and clearing in one atomic step means a bit set by the audio thread meanwhile is
    // kept for the next call.
    const uint32_t pending = deferredProblems.exchange(0, std::memory_order_acq_rel);
    if (pending == 0) return;
    // Shifting the top bit of the unsigned value out gives 0, which ends the loop after 32 rounds.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((pending & bit) == 0) continue;
        if (bit == vst2detail::problemBypassed) {
            // Unless the user or a layout took the module out of Bypass meanwhile.
            if (getMode() == modeBypass) setMode(modeBypass, true);
        } else if (bit == vst2detail::problemCrash) {
            // The crash message contains the exception's text, so it comes from crashText, which
            // process filled, and not from the fixed table.
            reportProblem(crashText);
            if (DorvelContext* context = getContext()) context->pushEvent(InstanceEvent::redrawRequest, nullptr);
        } else if (bit == vst2detail::problemTooManyEvents) {
            logError() << getName() << " DorvelVST too many MIDI events sent to plug!! skipping";
        } else {
            reportProblem(vst2detail::problemText(bit));
        }
        // These two bits show that the plug-in asks for time although it may not have said so,
        // which affects how it takes part in synchronisation.
        if (bit == vst2detail::problemWantsTime || bit == vst2detail::problemTempoAt) announceSyncChange();
    }
}

}  // namespace quorel
