/*
 * Follows one bin of a spectral input and publishes its value when it changes. The bin number
 * arrives on sample input 0; process, or clockTick in the terminal variant, calls watch, which
 * keeps the latest value in lastValue. Extractors post it to handOver for their value parameter.
 * Displays raise a flag instead, and onNonGuiIdle turns the value into the module's name. The four
 * classes at the end only choose kind, role, id and label.
 */
#include "modules/spectral/BinValueModules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

SpectralBinValue::SpectralBinValue(Kind valueKind, Role valueRole, int32_t variant, const char* id, const char* label)
    : kind(valueKind), role(valueRole), terminal(variant == 1), handOver(*this, {idValue}, label) {
    typeId = std::string(id) + (terminal ? ".Terminal" : "");
    typeName = std::string(label) + (terminal ? " (Terminal)" : "");
    NamedObject::setName(label);
    numSampleIn = 1;
    // The conditional below yields a reference to one of the two counters, so the assignment sets
    // the input count of the matching kind and leaves the other alone.
    const bool frequencies = kind == Kind::frequency;
    (frequencies ? numFreqIn : numMagIn) = 1;
    // The terminal variant gets no outputs, so it depends on the clock listener set up in
    // initialize to be evaluated.
    if (!terminal) {
        (frequencies ? numFreqOut : numMagOut) = 1;
        if (role == Role::extractor) numSampleOut = 1;
    }
    flags &= ~(flagModeParameters | flagRandomizeParameters | flagPresets);
    uiKind = uiNone;
    if (Parameter* modeParameter = getParameter(idMode)) modeParameter->setListed(false);
    if (role == Role::extractor) {
        const char* name = frequencies ? "Frequency Value" : "Magnitude Value";
        auto* value = new Parameter(this, idValue, name, controlSlider, true, 0.0, 0.0, 1.0, 0.01, "", 6,
                                    Parameter::curveLinear, "");
        // The raw bin value, whatever the scale: a saved one loads as it was.
        value->setAttribute(Parameter::nominalRangeKey, "1");
        parameters.emplace(idValue, value);
    }
}

SpectralBinValue::~SpectralBinValue() {
    if (terminal) clockLink.detach(this, getContext(), dspInfo);
    // Removal uses the context remembered in initialize, so it reaches the list that holds this
    // object even if getContext() answers differently by now.
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void SpectralBinValue::initialize() {
    if (terminal) clockLink.attach(this, getContext(), dspInfo);
    // The null test keeps a repeated initialize from registering the idle listener twice.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
    handOver.listen(getContext());
}

void SpectralBinValue::resetStaticDSP() {
    // Only notes whether the present settings carry a clock; the listener itself moves in
    // dspInfoChanged.
    if (terminal) clockLink.beforeChange(dspInfo);
}

void SpectralBinValue::dspInfoChanged() {
    if (terminal) clockLink.afterChange(this, getContext(), dspInfo);
}

void SpectralBinValue::nameChannels() {
    if (inputPorts.empty()) return;
    // The cast to a signed type precedes the subtraction, so 0 bins would show -1 instead of
    // wrapping round.
    const int64_t last = static_cast<int64_t>(portBins) - 1;
    inputPorts[0].name = translate("Bin Number ") + " [0, " + std::to_string(last) + "]";
}

void SpectralBinValue::applyName(const std::string& newName) { NamedObject::setName(newName); }

void SpectralBinValue::watch() {
    if (portBins == 0 || portFrames == 0 || sampleInputs.empty()) return;
    // Only the first sample of the block and, below, the first frame are read, so one call
    // publishes at most one value.
    const float chosen = static_cast<float>(sampleInput(0)[0]);
    // No number chooses bin 0; the float's range is wider than the bins'.
    const double truncated = std::isnan(chosen) ? 0.0 : std::trunc(static_cast<double>(chosen));
    // With 513 bins, 12.9 chooses bin 12, -3 chooses 0 and 9999 chooses 512. Clamping before the
    // cast matters, as converting an out-of-range double to int32_t is undefined.
    binIndex = static_cast<int32_t>(std::clamp(truncated, 0.0, static_cast<double>(portBins - 1)));
    const float* const* in = kind == Kind::frequency ? frequencyInputFrames(0) : magnitudeInputFrames(0);
    const double v = static_cast<double>(in[0][binIndex]);
    const double last = lastValue.load(std::memory_order_relaxed);
    // Skips an unchanged value, and also NaN, which is neither below nor above anything; lastValue
    // therefore never takes a NaN from the input.
    if (!(v < last || v > last)) return;
    lastValue.store(v, std::memory_order_relaxed);
    if (role == Role::extractor)
        handOver.post(0, v);
    else
        changed.store(true, std::memory_order_release);
}

void SpectralBinValue::process() {
    if (!buffersReady || portFrames == 0) return;
    if (!terminal) {
        const float* const* in = kind == Kind::frequency ? frequencyInputFrames(0) : magnitudeInputFrames(0);
        float* const* out = kind == Kind::frequency ? frequencyOutputFrames(0) : magnitudeOutputFrames(0);
        // Each frame has its own pointer, so the copy goes frame by frame; memcpy requires that
        // input and output frames do not overlap.
        for (uint32_t f = 0; f < portFrames; ++f) std::memcpy(out[f], in[f], static_cast<size_t>(portBins) * sizeof(float));
    }
    watch();
    // Runs after watch so that the block carries this evaluation's value. When watch skips a NaN,
    // the previous value goes on.
    if (!m_sampleOut.empty()) std::fill_n(sampleOutput(0), portBlockSize, lastValue.load(std::memory_order_relaxed));
}

void SpectralBinValue::clockTick(int64_t cycleId, int32_t) {
    // Port 0 is the bin number and port 1 the spectral input; without a cable on the latter there
    // is nothing to watch.
    if (!terminal || getMode() != modeProcessing || inputPorts.size() < 2 || inputPorts[1].connectionCount <= 0) return;
    processAsSink(cycleId, true);
    if (buffersReady) watch();
}

void SpectralBinValue::onNonGuiIdle() {
    // The flag is cleared before the value is read: a change arriving in between raises it again
    // and gets another run. Several changes between two runs collapse into the latest value.
    if (!changed.exchange(false, std::memory_order_acquire)) return;
    const double value = lastValue.load(std::memory_order_relaxed);
    std::string text;
    doubleToString(text, false, value);
    // Through the engine instance, which renames the module on its own thread.
    Dorvel::setName(text);
}

FrequencyValueDisplay::FrequencyValueDisplay(int32_t variant)
    : SpectralBinValue(Kind::frequency, Role::display, variant, "com.quorel.FrequencyValueDisplay",
                       "Frequency Value Display") {}

MagnitudeValueDisplay::MagnitudeValueDisplay(int32_t variant)
    : SpectralBinValue(Kind::magnitude, Role::display, variant, "com.quorel.MagnitudeValueDisplay",
                       "Magnitude Value Display") {}

FrequencyValueExtractor::FrequencyValueExtractor(int32_t variant)
    : SpectralBinValue(Kind::frequency, Role::extractor, variant, "com.quorel.FrequencyValueExtractor",
                       "Frequency Value Extractor") {}

MagnitudeValueExtractor::MagnitudeValueExtractor(int32_t variant)
    : SpectralBinValue(Kind::magnitude, Role::extractor, variant, "com.quorel.MagnitudeValueExtractor",
                       "Magnitude Value Extractor") {}

}  // namespace quorel
