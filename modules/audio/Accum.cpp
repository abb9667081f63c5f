#include "modules/audio/Accum.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"

namespace quorel {

namespace {

constexpr double divisorDeadZone = 5e-10;

}  // namespace

Accum::Accum() {
    typeId = "com.quorel.Accum";
    typeName = "Accum";
    NamedObject::setName(typeName);
    numSampleIn = 5;
    numSampleOut = 2;
    flags |= flagValueSignal;
    auto* type = new Parameter(this, idType, translate("Accumulation Type"), controlChoice, true, 0.0, 0.0, 3.0,
                               1.0, "", 0, Parameter::curveLinear, "");
    type->setChoices({"+=", "-=", "*=", "/="});
    parameters.emplace(idType, type);
    parameters.emplace(idLoop, makeCheckBox(this, idLoop, "Loop values between Low/High", false));
}

void Accum::nameChannels() {
    const char* const inputs[] = {"Value to Accum", "Start Value", "Reset to start", "Inclusive Lower Bound",
                                  "Exclusive Higher Bound"};
    const char* const outputs[] = {"Accum Value", "Wrap Around"};
    for (size_t i = 0; i < inputPorts.size() && i < 5; ++i) inputPorts[i].name = translate(inputs[i]);
    for (size_t i = 0; i < outputPorts.size() && i < 2; ++i) outputPorts[i].name = translate(outputs[i]);
}

void Accum::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idType || id == -1) operation.store(intOf(id == -1 ? getParameter(idType) : parameter), std::memory_order_relaxed);
    if (id == idLoop || id == -1) loop.store(boolOf(id == -1 ? getParameter(idLoop) : parameter), std::memory_order_relaxed);
}

// Whole multiples of the width are taken in one step, so the cost never depends on how far
// the value lies outside. A value that is no longer finite cannot be wrapped by any multiple:
// it restarts at the lower bound, as a wrap. Bounds that are no numbers leave it alone.
bool Accum::wrap(double& value, double bound1, double bound2) {
    if (std::isnan(bound1) || std::isnan(bound2)) return false;
    const double low = bound1 < bound2 ? bound1 : bound2;
    const double high = bound1 < bound2 ? bound2 : bound1;
    if (low <= value && value < high) return false;
    if (low == high) {
        value = low;
        return false;
    }
    if (!std::isfinite(value)) {
        value = low;
        return true;
    }
    const double width = high - low;
    const double before = value;
    if (value >= high) value -= (std::floor((value - high) / width) + 1.0) * width;
    if (value < low) value += std::ceil((low - value) / width) * width;
    // Rounding of huge multiples can land just outside; the range still holds.
    if (!(low <= value && value < high)) value = low;
    return value != before;
}

// The accumulated value never leaves the finite range: a reset to a start value that is no
// finite number, an operation whose result is not finite (an overflow, a value that is no number)
// or a wrap between infinite bounds leaves it at its last finite value. One infinite value would
// otherwise stay on the output for good and poison everything behind it.
double Accum::step(double value, double start, double reset, double lower, double upper, int32_t op, bool looping) {
    if (reset == 1.0 && std::isfinite(start)) accumulated = start;
    double next = accumulated;
    switch (op) {
        case add:
            next += value;
            break;
        case subtract:
            next -= value;
            break;
        case multiply:
            next *= value;
            break;
        case divide:
            if (value < -divisorDeadZone || value > divisorDeadZone) next /= value;
            break;
        default:
            break;
    }
    if (std::isfinite(next)) accumulated = next;
    if (!looping) return 0.0;
    double wrapped = accumulated;
    const bool moved = wrap(wrapped, lower, upper);
    if (!std::isfinite(wrapped)) return 0.0;
    accumulated = wrapped;
    return moved ? 1.0 : 0.0;
}

void Accum::process() {
    if (sampleInputs.size() < 5 || m_sampleOut.size() < 2 || portBlockSize == 0) return;
    const int32_t op = operation.load(std::memory_order_relaxed);
    const bool looping = loop.load(std::memory_order_relaxed);
    const double* value = sampleInput(0);
    const double* start = sampleInput(1);
    const double* reset = sampleInput(2);
    const double* lower = sampleInput(3);
    const double* upper = sampleInput(4);
    double* out = sampleOutput(0);
    double* wrapped = sampleOutput(1);
    if (firstBlock) {
        if (std::isfinite(start[0])) accumulated = start[0];
        firstBlock = false;
    }
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        wrapped[i] = step(value[i], start[i], reset[i], lower[i], upper[i], op, looping);
        out[i] = accumulated;
    }
}

void Accum::processDiscrete() {
    if (sampleInputValues.size() < 5 || sampleOutputValues.size() < 2) return;
    const double* in = sampleInputValues.data();
    sampleOutputValues[1] = step(in[0], in[1], in[2], in[3], in[4], operation.load(std::memory_order_relaxed), loop.load(std::memory_order_relaxed));
    sampleOutputValues[0] = accumulated;
}

}  // namespace quorel
