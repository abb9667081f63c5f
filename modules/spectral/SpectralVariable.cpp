#include "modules/spectral/SpectralVariable.h"

#include <algorithm>

#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

constexpr double floatRange = 3.4028234663852886e38;  // the single-precision range

}  // namespace

// Port: one output of the twin's kind. Parameter 0 "Value", over the single-precision range,
// its slider spanning 0 to userMax.
SpectralVariable::SpectralVariable(SpectralKind kind, double userMax) : SpectralTwin(kind) {
    setTwinPorts(0, 1);
    auto* v = new Parameter(this, idValue, translate("Value"), controlSlider, true, 0.0, -floatRange, floatRange, 0.01,
                            "", 5, Parameter::curveLinear, "");
    v->setUserMin(0.0);
    v->setUserMax(userMax);
    v->setPresetRange(0.0, userMax);
    parameters.emplace(idValue, v);
}

MagnitudeVariable::MagnitudeVariable() : SpectralVariable(SpectralKind::magnitude, 1.0) {
    typeId = "com.quorel.MagnitudeVariable";
    typeName = "Magnitude Variable";
    NamedObject::setName(typeName);
}

FrequencyVariable::FrequencyVariable() : SpectralVariable(SpectralKind::frequency, 10000.0) {
    typeId = "com.quorel.FrequencyVariable";
    typeName = "Frequency Variable";
    NamedObject::setName(typeName);
}

SpectralVariable::~SpectralVariable() = default;

void SpectralVariable::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idValue || id == -1) value.store(doubleOf(getParameter(idValue), 0.0), std::memory_order_relaxed);
}

void SpectralVariable::process() {
    if (!framesReady()) return;
    const double v = value.load(std::memory_order_relaxed);
    float* const* out = twinOutput(0);
    // The output keeps its last fill; a value that is no number never compares equal, so the
    // frames then carry it every block.
    if (static_cast<double>(out[0][0]) == v) return;
    const float fill = static_cast<float>(v);
    for (uint32_t i = 0; i < frames(); ++i) std::fill(out[i], out[i] + bins(), fill);
}

}  // namespace quorel
