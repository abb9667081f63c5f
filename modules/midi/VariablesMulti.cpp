/*
 * Mirrors each parameter into an atomic so that processing never touches the parameter objects.
 * parameterChanged writes the atomics; process and processDiscrete read them, directly in the
 * plain form and through pick in the indexed one. Parameter ids 0 to count - 1 double as array
 * indices, and the code relies on that match throughout.
 */
#include "modules/midi/VariablesMulti.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Plain: N sample outputs; indexed: sample in "Index of value to use [0,N - 1]", sample out 1.
// 0 .. N - 1 "Value %3d"  float range, user and preset range 0 .. 1, step 0.01, precision 5, 0

namespace {

// Sizes outside the list fall back to 8, so a request for 10 or 33 gives 8 values.
uint32_t bankSize(unsigned n) { return n == 16 || n == 32 || n == 64 || n == 96 ? n : 8u; }

}  // namespace

// count is declared before values in the class and so is initialised first; the array size depends
// on that order.
VariablesMulti::VariablesMulti(unsigned n, bool indexedForm)
    : count(bankSize(n)), indexed(indexedForm), values(new std::atomic<double>[count]) {
    char text[64];
    // Built from the corrected count, not from n: a plain bank asked for 10 values ends in _8.
    std::snprintf(text, sizeof text, "%s_%u", indexed ? "com.quorel.VariablesMulti2" : "com.quorel.VariablesMulti", count);
    typeId = text;
    typeName = "Variables Multi";
    NamedObject::setName("Variables Multi");
    if (indexed) {
        numSampleIn = 1;
        numSampleOut = 1;
    } else {
        numSampleOut = count;
    }
    flags |= flagValueSignal;
    const std::string label = translate("Value ");
    for (uint32_t k = 0; k < count; ++k) {
        values[k].store(0.0, std::memory_order_relaxed);
        char number[8];
        // Padding to three places keeps the labels aligned: 7 becomes two spaces and a 7.
        std::snprintf(number, sizeof number, "%3d", static_cast<int>(k));
        auto* parameter = new Parameter(this, static_cast<int32_t>(k), label + number, controlSlider, true, 0.0,
                                        -FLT_MAX, FLT_MAX, 0.01, "", 5, Parameter::curveLinear, "");
        parameter->setUserMin(0.0);
        parameter->setUserMax(1.0);
        parameter->setPresetRange(0.0, 1.0);
        parameters.emplace(static_cast<int32_t>(k), parameter);
    }
}

VariablesMulti::~VariablesMulti() = default;

void VariablesMulti::nameChannels() {
    if (!indexed) return;
    midi::namePort(inputPorts, portSample, 0,
                   translate("Index of value to use [0,") + std::to_string(count - 1) + "]");
}

void VariablesMulti::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        for (uint32_t k = 0; k < count; ++k)
            values[k].store(doubleOf(getParameter(static_cast<int32_t>(k)), 0.0), std::memory_order_relaxed);
    } else if (id >= 0 && static_cast<uint32_t>(id) < count) {
        // The range test above keeps ids that do not belong to the bank from writing outside the
        // array.
        values[id].store(doubleOf(getParameter(id), 0.0), std::memory_order_relaxed);
    }
}

double VariablesMulti::pick(double index) const {
    // Truncated toward zero; out of range and not a number give 0.
    const double k = std::trunc(index);
    // The range is checked while k is still a double, so infinite or huge inputs never reach the
    // integer cast. With 8 values, 7.9 picks number 7, -0.5 picks number 0, and 8.0 or -1.0 give
    // 0.
    return k >= 0.0 && k < static_cast<double>(count) ? valueAt(static_cast<uint32_t>(k)) : 0.0;
}

void VariablesMulti::process() {
    if (indexed) {
        if (sampleInputs.empty() || m_sampleOut.empty()) return;
        const double* in = sampleInputs[0];
        double* out = m_sampleOut[0];
        for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = pick(in[i]);
        return;
    }
    // Bounded by both the bank and the buffers present. Each number is read once per block, so an
    // output stays constant within it.
    for (uint32_t k = 0; k < count && k < m_sampleOut.size(); ++k)
        std::fill(m_sampleOut[k], m_sampleOut[k] + portBlockSize, valueAt(k));
}

void VariablesMulti::processDiscrete() {
    if (indexed) {
        if (!sampleInputValues.empty() && !sampleOutputValues.empty()) sampleOutputValues[0] = pick(sampleInputValues[0]);
        return;
    }
    for (uint32_t k = 0; k < count && k < sampleOutputValues.size(); ++k) sampleOutputValues[k] = valueAt(k);
}

}  // namespace quorel
