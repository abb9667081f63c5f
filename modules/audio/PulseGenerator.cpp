#include "modules/audio/PulseGenerator.h"

#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/SystemProbe.h"
#include "modules/shared/Ports.h"

namespace quorel {

namespace {

// The single-precision 0.0002: below it the kernel's denominator is taken as the peak.
const double peakThreshold = static_cast<double>(0.0002f);

// The shared sine table at a phase in [0, 512]; 512 reads entry 0.
inline double sineAt(double x) {
    const int32_t whole = static_cast<int32_t>(x);
    const WaveTableEntry& entry = waveTables512[waveSine][whole & 511];
    return static_cast<double>(entry.value) + (x - whole) * static_cast<double>(entry.difference);
}

// Block rule: negative values fold back to positive ones, then values above 512 wrap.
inline double wrapBlock(double x) {
    if (x < 0.0) x = std::fabs(std::fmod(x, PulseGenerator::tableLength));
    if (x > PulseGenerator::tableLength) x = std::fmod(x, PulseGenerator::tableLength);
    return x;
}

// One-sample rule: runs backwards through the table for negative values. In closed form, as
// repeated steps of 512 would take unbounded time for large values: below 0 gives [0, 512),
// above 512 gives (0, 512] (the value 512 looks up entry 0 like 0 does).
inline double wrapSample(double x) {
    if (x < 0.0) {
        x = std::fmod(x, PulseGenerator::tableLength) + PulseGenerator::tableLength;
        if (x > PulseGenerator::tableLength) x = PulseGenerator::tableLength;
    } else if (x > PulseGenerator::tableLength) {
        x = std::fmod(x, PulseGenerator::tableLength);
        if (x == 0.0) x = PulseGenerator::tableLength;
    }
    return x;
}

// The harmonic count, or 0 for none; counts beyond the integer range saturate.
inline int32_t harmonicsOf(double h) {
    if (!(h >= 1.0)) return 0;
    return h >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(h);
}

inline double pulseValue(double phase, int32_t harmonics, double amplitude, double (*wrap)(double)) {
    const double y = wrap(phase);
    const double s = sineAt(y);
    if (s < -peakThreshold || s > peakThreshold) {
        const double h = wrap((2.0 * harmonics + 1.0) * phase);
        return (sineAt(h) / s - 1.0) * (amplitude / (2.0 * harmonics));
    }
    return amplitude;
}

// A phase that stopped being a finite number (an infinite frequency) starts over at 0.
inline double finiteOrZero(double x) { return std::isfinite(x) ? x : 0.0; }

}  // namespace

PulseGenerator::PulseGenerator() {
    typeId = "com.quorel.Pulse";
    typeName = "Pulse";
    NamedObject::setName("Pulse");
    numSampleIn = 3;
    numSampleOut = 1;
    uiKind = uiNone;
    flags |= flagValueSignal;
    buildSharedTables();  // normally done at start-up; a module made without it still reads a sine
}

PulseGenerator::~PulseGenerator() = default;

void PulseGenerator::nameChannels() {
    if (inputPorts.size() < 3) return;
    const double nyquist = dspInfo != nullptr ? dspInfo->sampleRate * 0.5 : 0.0;
    inputPorts[0].name = translate("Frequency Input (Hz)") + frequencyRangeSuffix(nyquist);
    inputPorts[1].name = translate("Amplitude Input [0, 1]");
    inputPorts[2].name = translate("Number of harmonics");
}

void PulseGenerator::stop() {
    clearChannels(true, portAllKinds);
    phase = 0.0;
}

void PulseGenerator::process() {
    if (sampleInputs.size() < 3 || m_sampleOut.empty() || dspInfo == nullptr) return;
    const double* frequency = sampleInput(0);
    const double* amplitude = sampleInput(1);
    const double* harmonicInput = sampleInput(2);
    double* out = sampleOutput(0);
    const double increment = 0.5 * dspInfo->tableStep512;
    double p = phase;
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        const int32_t harmonics = harmonicsOf(harmonicInput[i]);
        if (harmonics <= 0) {
            out[i] = 0.0;
            continue;
        }
        out[i] = pulseValue(p, harmonics, amplitude[i], wrapBlock);
        p = finiteOrZero(wrapBlock(p + frequency[i] * increment));
    }
    phase = p;
}

void PulseGenerator::processDiscrete() {
    if (sampleInputValues.size() < 3 || sampleOutputValues.empty() || dspInfo == nullptr) return;
    const int32_t harmonics = harmonicsOf(sampleInputValues[2]);
    if (harmonics <= 0) {
        sampleOutputValues[0] = 0.0;
        return;
    }
    sampleOutputValues[0] = pulseValue(phase, harmonics, sampleInputValues[1], wrapSample);
    const double increment = 0.5 * static_cast<double>(dspInfo->tableStep512Float);
    phase = finiteOrZero(wrapSample(phase + sampleInputValues[0] * increment));
}

}  // namespace quorel
