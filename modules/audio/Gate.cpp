/*
 * Puts a switch's state out as a constant signal: parameterChanged turns the check box into 1.0 or
 * 0.0 in one atomic, which process and processDiscrete read.
 */
#include "modules/audio/Gate.h"

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

Gate::Gate() {
    typeId = "com.quorel.Gate";
    typeName = "Gate";
    NamedObject::setName("Gate");
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idGate, makeCheckBox(this, idGate, "Gate", false));
}

Gate::~Gate() = default;

void Gate::nameChannels() {
    if (!outputPorts.empty()) outputPorts[0].name = translate("Gate Output");
}

void Gate::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idGate && id != -1) return;
    Parameter* gate = getParameter(idGate);
    if (gate == nullptr) return;
    bool on = false;
    gate->getValue(on);
    // Relaxed order is enough, as this number is all that is handed over and no other data depends
    // on it.
    level.store(on ? 1.0 : 0.0, std::memory_order_relaxed);
}

void Gate::process() {
    if (m_sampleOut.empty()) return;
    // Read once, so a block holds one value throughout and a switch change shows from the next
    // block.
    const double v = level.load(std::memory_order_relaxed);
    double* out = sampleOutput(0);
    for (uint32_t k = 0; k < portBlockSize; ++k) out[k] = v;
}

void Gate::processDiscrete() {
    if (!sampleOutputValues.empty()) sampleOutputValues[0] = level.load(std::memory_order_relaxed);
}

}  // namespace quorel
