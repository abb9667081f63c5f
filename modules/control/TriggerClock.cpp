#include "modules/control/TriggerClock.h"

#include "base/Translation.h"
#include "core/Parameter.h"

namespace quorel {

// Ports: "# of samples between triggers", "Reset Clock" -> "Trigger Output".
// 0 "Activate"  check box, off
TriggerClock::TriggerClock() {
    typeId = "com.quorel.TriggerClock";
    typeName = "Trigger Clock";
    NamedObject::setName("TriggerClock");
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idActivate, ClockActivation::makeParameter(this));
}

TriggerClock::~TriggerClock() = default;

void TriggerClock::nameChannels() {
    if (inputPorts.size() >= 2) {
        inputPorts[0].name = translate("# of samples between triggers");
        inputPorts[1].name = translate("Reset Clock");
    }
    if (!outputPorts.empty()) outputPorts[0].name = translate("Trigger Output");
}

void TriggerClock::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    activation.parameterChanged(id, parameter, getParameter(idActivate));
}

void TriggerClock::stop() {
    Dorvel::stop();
    activation.armRestart();
}

// Each trigger falls on the last sample of an n-sample period counted from the restart; the
// period is read only at a restart and when a trigger fires.
double TriggerClock::step(double period, double reset, bool& restart) {
    if (reset == 1.0) restart = true;
    if (restart) {
        countdown = ClockActivation::countOf(period);
        restart = false;
    }
    if (countdown > 1) {
        --countdown;
        return 0.0;
    }
    countdown = ClockActivation::countOf(period);
    return 1.0;
}

void TriggerClock::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    activation.processBlock(sampleInputs[0], sampleInputs[1], m_sampleOut[0], portBlockSize,
                            [this](double x0, double x1, bool& restart) { return step(x0, x1, restart); });
}

void TriggerClock::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = activation.processSample(
        sampleInputValues[0], sampleInputValues[1],
        [this](double x0, double x1, bool& restart) { return step(x0, x1, restart); });
}

}  // namespace quorel
