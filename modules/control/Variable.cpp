/*
 * Holds a user-set number in atomics and puts it out as a constant signal or as value events.
 * parameterChanged copies the parameter into the atomics and process reads them on the audio side,
 * comparing with what it last put out so that an unchanged value costs no fill and no event. The
 * discrete forms keep that memory in lastEmitted and lastEmittedInt, which stop and a new output
 * connection reset through forgetEmitted.
 */
#include "modules/control/Variable.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/DiscreteEvent.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

constexpr double floatRange = 3.4028234663852886e38;  // the single-precision range

}  // namespace

Variable::Variable(bool intFlag, int discrete) : intForm(intFlag), discreteFlag(discrete) {
    if (discreteFlag == 0) {
        typeId = intForm ? "com.quorel.VariableInt" : "com.quorel.Variable";
        numSampleOut = 1;
        flags |= flagValueSignal;
    } else {
        typeId = intForm ? "com.quorel.discrete.VariableInt" : "com.quorel.discrete.Variable";
        numDiscreteOut = 1;
    }
    typeName = intForm ? "Int Variable" : "Variable";
    NamedObject::setName(typeName);

    Parameter* value = nullptr;
    if (intForm) {
        // The lower limit is one above the smallest 32-bit integer, which keeps the range
        // symmetric. The user range starts at 0 to 100.
        value = new Parameter(this, idValue, translate("Value"), 0, controlSlider, true, "", -2147483647, 2147483647,
                              Parameter::curveIntegerSteps);
        value->setUserMin(0.0);
        value->setUserMax(100.0);
        value->setPresetRange(0.0, 100.0);
    } else {
        // Limits are those of single precision although the value is a double; the user range
        // starts at 0 to 1.
        value = new Parameter(this, idValue, translate("Value"), controlSlider, true, 0.0, -floatRange, floatRange, 0.01,
                              "", 5, Parameter::curveLinear, "");
        value->setUserMin(0.0);
        value->setUserMax(1.0);
        value->setPresetRange(0.0, 1.0);
    }
    parameters.emplace(idValue, value);
}

Variable::~Variable() = default;

void Variable::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idValue && id != -1) return;
    // Looks the parameter up instead of using the argument, so an id of -1 takes the same path.
    Parameter* value = getParameter(idValue);
    if (value == nullptr) return;
    if (intForm) {
        int32_t whole = 0;
        value->getValue(whole);
        currentInt.store(whole, std::memory_order_relaxed);
        // A double holds any 32-bit integer exactly, so the sample output and getCurrentValue lose
        // nothing.
        currentValue.store(static_cast<double>(whole), std::memory_order_relaxed);
    } else {
        double v = 0.0;
        value->getValue(v);
        currentValue.store(v, std::memory_order_relaxed);
    }
}

void Variable::process() {
    const double v = currentValue.load(std::memory_order_relaxed);
    if (discreteFlag == 0) {
        if (m_sampleOut.empty() || portBlockSize == 0) return;
        double* out = sampleOutput(0);
        // The buffer keeps the last fill; only a new value (or a cleared buffer) needs one.
        if (out[0] != v && !std::isnan(out[0]) && !std::isnan(v)) std::fill(out, out + portBlockSize, v);
        return;
    }
    // Leaves before anything is marked as emitted, so the value is still due once an output
    // exists.
    if (discreteOutputs.empty()) return;
    if (intForm) {
        const int32_t whole = currentInt.load(std::memory_order_relaxed);
        // Several changes between two blocks yield one event with the latest value; going 3, 5, 3
        // yields none.
        if (whole == lastEmittedInt) return;
        discreteOutputs[0].push_back(DiscreteEvent::makeValue(0, static_cast<double>(whole)));
        lastEmittedInt = whole;
    } else {
        if (v == lastEmitted || std::isnan(v) || std::isnan(lastEmitted)) return;
        discreteOutputs[0].push_back(DiscreteEvent::makeValue(0, v));
        lastEmitted = v;
    }
}

void Variable::processDiscrete() {
    if (!sampleOutputValues.empty()) sampleOutputValues[0] = currentValue.load(std::memory_order_relaxed);
}

void Variable::forgetEmitted() {
    // Lies far outside the parameter's range of about 3.4e38, so no value within that range
    // compares equal and the next block emits.
    lastEmitted = 1.7976931348623157e308;
    lastEmittedInt = 2147483647;
}

void Variable::stop() {
    // The base class stops first; the reset then makes the next block emit even if the value has
    // not changed.
    Dorvel::stop();
    forgetEmitted();
}

// A destination connected later must receive the current value in its first block.
void Variable::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    Dorvel::channelConnectionChanged(direction, channelId, change);
    if (direction == 1 && change == 1) forgetEmitted();
}

}  // namespace quorel
