// Module parameters of the VST3 module on their way to the plug-in (staged for the processor's
// next block and for the controller's next GUI tick), the "Preset Number" selection, and the
// controller's callbacks (edits, restarts, dirty marks, unit news).

#include <cmath>

#include "base/PluginLog.h"
#include "core/DorvelContext.h"
#include "core/DorvelGUI.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "hosting/vst3/DorvelVST3.h"
#include "hosting/vst3/VST3Windows.h"
#include "platform/vst3/VST3Text.h"

namespace quorel {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The point goes in at offset 0, so several changes of one parameter before the next block
// collapse into the last value. Both the staged list and the controller map are written under
// m_handOver, because other threads empty them.
void DorvelVST3::stageChange(uint32_t id, double value, bool toController) {
    m_stateTouched = true;
    ScopedLock guard(m_handOver);
    int32 index = 0;
    if (IParamValueQueue* queue = m_stagedChanges.addParameterData(id, index)) queue->addPoint(0, value, index);
    if (toController) m_pendingControllerValues[id] = value;
}

std::map<uint32_t, double> DorvelVST3::pendingControllerValues() {
    ScopedLock guard(m_handOver);
    // Values still waiting in the array from the audio side are folded in first, so the copy is
    // complete. Nothing is taken away from the controller by asking.
    collectHandedValues();
    return m_pendingControllerValues;
}

std::vector<DorvelVST3::StagedPoint> DorvelVST3::stagedChanges() {
    // The points are copied under the lock and stay staged for the processor.
    ScopedLock guard(m_handOver);
    std::vector<StagedPoint> points;
    for (int32 q = 0; q < m_stagedChanges.getParameterCount(); ++q) {
        IParamValueQueue* queue = m_stagedChanges.getParameterData(q);
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
            StagedPoint point{queue->getParameterId(), 0, 0.0};
            queue->getPoint(p, point.offset, point.value);
            points.push_back(point);
        }
    }
    return points;
}

// Ids from zero up are parameters of the plug-in and are staged for it; negative ids belong to the
// module itself. Of those, only the preset number leads to anything in the plug-in.
void DorvelVST3::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (!loaded || parameter == nullptr) return;
    if (VST3EditorWindow* editor = m_editorWindow.load(std::memory_order_acquire); editor != nullptr && id < 0)
        editor->markParameterChanged(id);
    if (id == idPresetNumber) {
        int32_t slot = 0;
        parameter->getValue(slot);
        auto program = m_presetPrograms.find(slot);
        // A slot without a program entry is ignored.
        if (program == m_presetPrograms.end()) return;
        // The value -1 marks a slot that is loaded from a path instead of selected as a program.
        // The load is pushed as an event with the path as its text, not carried out inside this
        // call.
        if (program->second == -1) {
            auto path = m_presetPaths.find(slot);
            if (path == m_presetPaths.end()) return;
            if (DorvelContext* context = getContext()) {
                InstanceEvent event(InstanceEvent::moduleCommand, getUID());
                event.setTexts(loadPresetCommand, path->second);
                context->pushEvent(InstanceEvent::moduleCommand, &event);
            }
            return;
        }
        if (m_programChangeParameter == nullptr) return;
        // The program index is scaled to the 0..1 range of VST 3 parameters: program 3 with 4
        // steps gives 0.75. A step count of zero would divide by zero, so it gives 0.
        const double value =
            m_programChangeSteps == 0 ? 0.0 : static_cast<double>(program->second) / static_cast<double>(m_programChangeSteps);
        stageChange(static_cast<uint32_t>(m_programChangeParameter->getId()), value, true);
        return;
    }
    // The module's other parameters end here, as the plug-in has no parameter with a negative id.
    if (id < 0) return;
    double value = 0.0;
    parameter->getValue(value);
    stageChange(static_cast<uint32_t>(id), value, true);
}

// For the plug-in's own parameters the text is left as the caller passed it in.
void DorvelVST3::formatValue(Parameter* parameter, std::string& text) {
    if (parameter != nullptr && parameter->getId() < 0) Dorvel::formatValue(parameter, text);
}

// The parameter must not be null: it is read without a test, unlike in parameterChanged.
void DorvelVST3::markChanged(Parameter* parameter) {
    markParameterInWindow(parameter->getId());
    // The editor window shows standard parameters only.
    if (VST3EditorWindow* editor = m_editorWindow.load(std::memory_order_acquire); editor != nullptr && parameter->getId() < 0)
        editor->markParameterChanged(parameter->getId());
}

// ---- Callbacks of the controller ------------------------------------------------------------------

tresult DorvelVST3::performEdit(ParamID id, ParamValue value) {
    m_stateTouched = true;
    {
        // Only the processor needs the value, since the edit came from the controller; it is
        // therefore not put in the map of pending controller values. The inner scope ends the lock
        // before listeners are called, so they may stage changes themselves.
        ScopedLock guard(m_handOver);
        int32 index = 0;
        if (IParamValueQueue* queue = m_stagedChanges.addParameterData(id, index)) queue->addPoint(0, value, index);
    }
    if (Parameter* parameter = getParameter(static_cast<int32_t>(id))) {
        // The learn listener hears of the touch before the parameter takes its new value.
        if (m_learnListener != nullptr) m_learnListener->parameterTouched(parameter);
        parameter->setValue(static_cast<double>(value));
        markChanged(parameter);
        fireParameterUpdate(parameter, false);
    }
    return kResultOk;
}

// The flags are a bit mask, so one call can go through several of these branches. The answer is
// kResultOk whatever was set.
tresult DorvelVST3::restartComponent(int32 flags) {
    if (flags & kMidiCCAssignmentChanged) logError() << "kMidiCCAssignmentChanged";
    if (flags & kReloadComponent) logError() << "kReloadComponent";
    if (flags & kIoChanged) logError() << "kIoChanged";
    if ((flags & kParamValuesChanged) && m_controller != nullptr) {
        m_stateTouched = true;
        // The controller does not say which values changed, so each plug-in parameter is compared
        // and only those that differ are set and reported.
        for (auto& [id, parameter] : parameters) {
            if (id < 0 || parameter == nullptr) continue;
            const double wanted = m_controller->getParamNormalized(static_cast<ParamID>(id));
            double current = 0.0;
            parameter->getValue(current);
            // NaN is unequal to everything, itself included, so without this test it would pass as
            // a change.
            if (std::isnan(wanted) || std::isnan(current) || wanted == current) continue;
            parameter->setValue(wanted);
            markChanged(parameter);
            fireParameterUpdate(parameter, false);
        }
    }
    if ((flags & kLatencyChanged) && m_processor != nullptr) {
        m_latencySamples = m_processor->getLatencySamples();
        // This atomic is the copy process() reads for the latency output; m_latencySamples is what
        // bringUp() compares with.
        m_latencyValue.store(static_cast<double>(m_latencySamples), std::memory_order_relaxed);
        logInfo() << getName() << " kLatencyChanged to " << m_latencySamples;
    }
    if ((flags & kParamTitlesChanged) && m_controller != nullptr) {
        std::map<int32_t, int32_t> parents;
        std::map<int32_t, std::string> names;
        // The unit tree is read once and then used for all the titles, because a parameter's name
        // is built from its unit's path as well as its own title.
        readUnits(parents, names);
        const int32 count = m_controller->getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            ParameterInfo info{};
            if (m_controller->getParameterInfo(i, info) != kResultOk) continue;
            // An id the module has no parameter for is passed over; no parameter is created here.
            if (Parameter* parameter = getParameter(static_cast<int32_t>(info.id)))
                parameter->setName(unitPath(info.unitId, vst3::toLatin1(info.title), parents, names));
        }
    }
    if (flags & kNoteExpressionChanged) logError() << "kNoteExpressionChanged";
    if (flags & kIoTitlesChanged) logError() << "kIoTitlesChanged";
    return kResultOk;
}

tresult DorvelVST3::setDirty(TBool state) {
    // Only a set mark is posted; a cleared one changes nothing in the module.
    if (state) postInstanceEvent(InstanceEvent::modifiedMark);
    return kResultOk;
}

// The callbacks object holds no state for these three calls and passes them straight to its
// module.
tresult DorvelVST3Callbacks::performEdit(ParamID id, ParamValue value) { return module.performEdit(id, value); }
tresult DorvelVST3Callbacks::restartComponent(int32 flags) { return module.restartComponent(flags); }
tresult DorvelVST3Callbacks::setDirty(TBool state) { return module.setDirty(state); }

tresult DorvelVST3Callbacks::requestOpenEditor(FIDString) {
    logInfo() << "requestOpenEditor";
    return kResultOk;
}

IContextMenu* DorvelVST3Callbacks::createContextMenu(IPlugView*, const ParamID*) {
    logInfo() << "createContextMenu";
    // Null tells the plug-in that the host offers no context menu.
    return nullptr;
}

tresult DorvelVST3Callbacks::notifyProgramListChange(ProgramListID, int32) {
    logInfo() << "notifyProgramListChange";
    return kResultOk;
}

}  // namespace quorel
