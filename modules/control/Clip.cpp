/*
 * Clamps samples or value events between two bounds that the user sets as parameters.
 * parameterChanged copies the parameters into atomic fields, and the processing methods read only
 * those fields. The constructor's argument decides the ports: process either fills a sample block
 * or passes on to processEvents, and processDiscrete handles one value of the audio form. All
 * paths share the same static clamp, so they treat crossed bounds and NaN alike.
 */
#include "modules/control/Clip.h"

#include <vector>

#include "base/Translation.h"
#include "core/DiscreteEvent.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

// Ports keep the base's names.
// 0 "Lower Bound"   text box, default -1
// 1 "Higher Bound"  text box, default 1
constexpr double largestFloat = 3.4028234663852886e38;
constexpr double editRange = 10000.0;

// A bound accepts the whole range of a float, while the user and preset ranges are set to the
// narrower -10000 to 10000.
Parameter* makeBound(ParameterSource* owner, int32_t id, const char* name, double value) {
    auto* bound = new Parameter(owner, id, translate(name), controlTextBox, true, value, -largestFloat, largestFloat,
                                0.01, "", 3, Parameter::curveLinear, "");
    bound->setUserMin(-editRange);
    bound->setUserMax(editRange);
    bound->setPresetRange(-editRange, editRange);
    return bound;
}

}  // namespace

Clip::Clip(int discrete) : discreteFlag(discrete) {
    if (discreteFlag == 0) {
        typeId = "com.quorel.Clip";
        numSampleIn = 1;
        numSampleOut = 1;
        flags |= flagValueSignal;
    } else {
        typeId = "com.quorel.discrete.Clip";
        numDiscreteIn = 1;
        numDiscreteOut = 1;
    }
    typeName = "Clip";
    NamedObject::setName("Clip");
    flags &= ~flagRandomizeParameters;

    parameters.emplace(idLowerBound, makeBound(this, idLowerBound, "Lower Bound", -1.0));
    parameters.emplace(idHigherBound, makeBound(this, idHigherBound, "Higher Bound", 1.0));
}

Clip::~Clip() = default;

void Clip::process() {
    if (discreteFlag != 0) {
        processEvents();
        return;
    }
    if (sampleInputs.empty() || m_sampleOut.empty()) return;
    // The bounds are loaded once, so all samples of the block are clamped to the same pair.
    const double lower = getLowerBound();
    const double higher = getHigherBound();
    // An unconnected input is the shared block of zeros, giving the clamp of 0.
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    // With bounds -1 and 1, the inputs -3, 0.4 and 1.7 become -1, 0.4 and 1.
    for (uint32_t i = 0; i < n; ++i) out[i] = clamp(in[i], lower, higher);
}

void Clip::processDiscrete() {
    if (discreteFlag != 0 || sampleInputValues.empty() || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = clamp(sampleInputValues[0], getLowerBound(), getHigherBound());
}

// Value events are copied whole with the clamped value; every other kind is dropped.
void Clip::processEvents() {
    if (discreteInputs.empty() || discreteOutputs.empty()) return;
    const double lower = getLowerBound();
    const double higher = getHigherBound();
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    for (const DiscreteEvent& event : discreteInputs[0]) {
        if (event.kind != DiscreteEvent::valueKind) continue;
        // Copying the event first keeps its offset and its other fields; only the value is
        // replaced.
        DiscreteEvent copy = event;
        copy.value = clamp(event.value, lower, higher);
        out.push_back(copy);
    }
}

void Clip::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    auto take = [](Parameter* bound, std::atomic<double>& field) {
        double value = 0.0;
        // A missing parameter or a failed read leaves the stored bound as it was.
        if (bound != nullptr && bound->getValue(value)) field.store(value, std::memory_order_relaxed);
    };
    // The id -1 covers both bounds, so each parameter is looked up here instead of using the
    // argument.
    if (id == -1) {
        take(getParameter(idLowerBound), lowerBound);
        take(getParameter(idHigherBound), higherBound);
    } else if (id == idLowerBound) {
        take(parameter, lowerBound);
    } else if (id == idHigherBound) {
        take(parameter, higherBound);
    }
}

}  // namespace quorel
