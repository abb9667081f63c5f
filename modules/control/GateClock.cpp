#include "modules/control/GateClock.h"

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/Ports.h"

namespace quorel {

// Ports: "# of samples for the gate to be active", "Reset Clock" -> "Gate Output".
// 0 "Activate"  check box, off
GateClock::GateClock() {
    typeId = "com.quorel.GateClock";
    typeName = "Gate Clock";
    NamedObject::setName("GateClock");
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idActivate, ClockActivation::makeParameter(this));
}

GateClock::~GateClock() = default;

void GateClock::nameChannels() {
    if (inputPorts.size() >= 2) {
        inputPorts[0].name = translate("# of samples for the gate to be active");
        inputPorts[1].name = translate("Reset Clock");
    }
    if (!outputPorts.empty()) outputPorts[0].name = translate("Gate Output");
}

void GateClock::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    activation.parameterChanged(id, parameter, getParameter(idActivate));
}

void GateClock::stop() {
    Dorvel::stop();
    activation.armRestart();
}

// A restart starts a gate of the current length on the restart sample itself; without a cable
// on the length input there is no gate.
double GateClock::step(double length, double reset, bool& restart) {
    if (reset == 1.0) restart = true;
    if (restart) {
        countdown = hasCable(inputPorts, 0) ? ClockActivation::countOf(length) : -1;
        restart = false;
    }
    if (countdown > 0) {
        --countdown;
        return 1.0;
    }
    countdown = -1;
    return 0.0;
}

void GateClock::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    activation.processBlock(sampleInputs[0], sampleInputs[1], m_sampleOut[0], portBlockSize,
                            [this](double x0, double x1, bool& restart) { return step(x0, x1, restart); });
}

void GateClock::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = activation.processSample(
        sampleInputValues[0], sampleInputValues[1],
        [this](double x0, double x1, bool& restart) { return step(x0, x1, restart); });
}

}  // namespace quorel
