/*
 * Slider and settings changes are turned ahead of time into two offsets, one in bins and one in
 * the unit of the values, which the block code reads from relaxed atomics. Each input value then
 * gets the value offset, is limited, and lands in the rotated output bin. Because the offsets can
 * depend on the bin count, sample rate and FFT size, they are recomputed when the settings change
 * as well as when a slider moves. The two twins share this path and differ in the value offset's
 * unit and its limits.
 */
#include "modules/spectral/SpectralShifter.h"

#include "core/DSPInfo.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

Parameter* makeShift(ParameterSource* owner, int32_t id, const char* name, const char* unit) {
    return new Parameter(owner, id, translate(name), controlSlider, true, 0.0, -1.0, 1.0, 0.01, unit, 3,
                         Parameter::curveLinear, "");
}

}  // namespace

// Ports: one input and one output of the twin's kind.
// Parameters: 0 "Horizontal Shift" (-1 to 1 x of the bins), 1 "Vertical Shift" (-1 to 1).
SpectralShifter::SpectralShifter(SpectralKind kind) : SpectralTwin(kind) {
    setTwinPorts(1, 1);
    parameters.emplace(idHorizontalShift, makeShift(this, idHorizontalShift, "Horizontal Shift", "x"));
    parameters.emplace(idVerticalShift, makeShift(this, idVerticalShift, "Vertical Shift", ""));
}

MagnitudeShifter::MagnitudeShifter() : SpectralShifter(SpectralKind::magnitude) {
    typeId = "com.quorel.MagnitudeShifter";
    typeName = "Magnitude Shifter";
    NamedObject::setName(typeName);
}

FrequencyShifter::FrequencyShifter() : SpectralShifter(SpectralKind::frequency) {
    typeId = "com.quorel.FrequencyShifter";
    typeName = "Frequency Shifter";
    NamedObject::setName(typeName);
}

SpectralShifter::~SpectralShifter() = default;

// Shifts from outside the range are held inside it, so the offset stays within one rotation.
void SpectralShifter::takeHorizontal() {
    // Without settings the bin count is 0, so the offset is 0 too. The stored product keeps its
    // fraction: 1024 bins at 0.01 give 10.24, which the block code cuts to 10 bins.
    const double bins = dspInfo != nullptr ? dspInfo->numBins : 0.0;
    binOffset.store(static_cast<float>(bins * rangedDoubleOf(getParameter(idHorizontalShift), 0.0)),
                    std::memory_order_relaxed);
}

void SpectralShifter::takeVertical() {
    double offset = rangedDoubleOf(getParameter(idVerticalShift), 0.0);
    // For frequencies a full shift of 1 is the spacing of two FFT bins: 48000 Hz with an FFT of
    // 1024 gives 46.875 Hz. Magnitudes take the slider value as it is.
    if (!onMagnitudes()) offset = dspInfo != nullptr ? offset * dspInfo->sampleRate / dspInfo->fftSize : 0.0;
    verticalOffset.store(static_cast<float>(offset), std::memory_order_relaxed);
}

void SpectralShifter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idHorizontalShift || id == -1) takeHorizontal();
    if (id == idVerticalShift || id == -1) takeVertical();
}

void SpectralShifter::dspInfoChanged() {
    takeHorizontal();
    takeVertical();
}

void SpectralShifter::process() {
    if (!framesReady()) return;
    const int32_t m = static_cast<int32_t>(bins());
    const double nyquist = dspInfo->nyquist;
    const float nyquistFloat = static_cast<float>(nyquist);
    const float* const* in = twinInput(0);
    float* const* out = twinOutput(0);
    for (uint32_t i = 0; i < frames(); ++i) {
        int32_t c = static_cast<int32_t>(getBinOffset());
        if (c < -m || c > m) c = 0;  // only an offset of another bin count can lie outside
        const float v = getVerticalOffset();
        for (int32_t k = 0; k < m; ++k) {
            // With c held to -m..m, one addition or subtraction is enough to wrap. For 8 bins and
            // c = -3, bin 1 goes to -2 and then to 6. The rotation is one to one, so each output
            // bin is written exactly once and needs no clearing first.
            int32_t d = k + c;
            if (d < 0) d += m;
            if (d >= m) d -= m;
            float x = in[i][k] + v;
            if (onMagnitudes()) {
                // The negated test also catches a value that is not a number and turns it into 0.
                if (!(x >= 0.0f))
                    x = 0.0f;
                else if (x > 1.0f)
                    x = 1.0f;
            } else {
                if (x < 0.0f) x = 0.0f;
                if (static_cast<double>(x) > nyquist) x = nyquistFloat;
            }
            out[i][d] = x;
        }
    }
}

}  // namespace quorel
