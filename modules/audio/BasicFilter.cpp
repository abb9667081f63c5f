/*
 * Runs one of six first-order filters over the input, deriving the coefficients from the frequency
 * input as it goes. A Type change only leaves a request, which adoptRequests takes over at the
 * head of both processing forms. The one-zero low pass has its own path in both forms, and the
 * bilinear high pass has a block loop that caches its coefficient; the other types go through
 * step. All of them share x1 and y1, whose meaning depends on the type.
 */
#include "modules/audio/BasicFilter.h"

#include <cmath>
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/Angles.h"
#include "modules/shared/Ports.h"

namespace quorel {

namespace {

const char* const signalName = "Sample Input";
const char* const frequencyName = "Frequency Input (Hz)";
const char* const kindName = "Type";
const char* const typeTexts[BasicFilter::typeCount] = {"One-Pole HP", "One-Pole LP", "One-Zero HP",
                                                       "One-Zero LP", "One-Pole, One-Zero HP",
                                                       "One-Pole, One-Zero LP"};

// These values are the numbers the Type parameter delivers and follow the order of typeTexts, so
// the two lists must change together.
enum : int32_t { onePoleHP, onePoleLP, oneZeroHP, oneZeroLP, bilinearHP, bilinearLP };

}  // namespace

BasicFilter::BasicFilter() {
    typeId = "com.quorel.BasicFilter";
    typeName = "Basic Filter";
    NamedObject::setName("Basic Filter");
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;

    parameters.emplace(idType, makeChoice(this, idType, kindName, typeTexts));
}

BasicFilter::~BasicFilter() = default;

void BasicFilter::nameChannels() {
    if (inputPorts.size() < 2) return;
    inputPorts[0].name = translate(signalName);
    inputPorts[1].name = frequencyPortName(frequencyName, dspInfo);
}

void BasicFilter::start() { x1 = y1 = 0.0; }

void BasicFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idType && id != -1) return;
    Parameter* kind = id == idType && parameter != nullptr ? parameter : getParameter(idType);
    if (kind == nullptr) return;
    int32_t value = 0;
    kind->getValue(value);
    requestedType.store(value, std::memory_order_relaxed);
    // The count goes up after the type is stored, and its release pairs with the acquire in
    // adoptRequests: whoever sees the new count also sees that type or a later one.
    resetCount.fetch_add(1, std::memory_order_release);
}

void BasicFilter::adoptRequests() {
    const uint32_t resets = resetCount.load(std::memory_order_acquire);
    // Several changes between two blocks collapse into one: a count going from 3 to 5 adopts the
    // latest type and clears once.
    if (resets == resetsSeen) return;
    resetsSeen = resets;
    type = requestedType.load(std::memory_order_relaxed);
    // y1 is the low-passed signal for the one-pole types but the last output for the bilinear
    // ones, so old history would mislead a new type.
    x1 = y1 = 0.0;
}

double BasicFilter::oneZeroLowPass(double x, double angle) {
    const double m = 1.0 - 2.0 * std::cos(angle);
    // The root needs m to be at least 1, so callers keep the angle between pi/2 and pi, where the
    // cosine is negative. An angle of 2 pi/3 gives m = 2, u = 0.268 and weights of 0.789 on x and
    // 0.211 on x1; they sum to 1, so a constant passes unchanged.
    const double u = m - std::sqrt(m * m - 1.0);
    const double y = (u / (u + 1.0)) * x1 + x / (u + 1.0);
    x1 = x;
    return y;
}

double BasicFilter::step(int32_t kind, double x, double frequency) {
    const double period = dspInfo->samplePeriod;
    switch (kind) {
        case onePoleHP:
        case onePoleLP: {
            const double g = std::exp(-math::twoPi * frequency * period);
            y1 = (1.0 - g) * x + g * y1;
            // The high pass is what the low pass leaves over, so both keep the low-passed signal
            // in y1.
            return kind == onePoleHP ? x - y1 : y1;
        }
        case oneZeroHP: {
            // A one-zero high pass reaches half power only up to a quarter of the rate.
            const double quarter = dspInfo->sampleRate * 0.25;
            double f = frequency < 0.0 ? 0.0 : frequency;
            if (f > quarter) f = quarter - 0.001;
            // With f held to a quarter of the rate, m does not fall below 1 and the root stays
            // real; f = 0 gives m = 3 and o = 0.172.
            const double m = 2.0 * std::cos(math::twoPi * f * period) + 1.0;
            const double o = m - std::sqrt(m * m - 1.0);
            const double y = x / (1.0 + o) - (o / (1.0 + o)) * x1;
            x1 = x;
            return y;
        }
        case bilinearHP:
        case bilinearLP: {
            const double t = std::tan(math::pi * frequency * period);
            // At a quarter of the rate t is 1 and a is 0, so the high pass reduces to (x - x1) /
            // 2.
            const double a = (1.0 - t) / (1.0 + t);
            const double y = kind == bilinearHP ? (x - x1) * 0.5 * (1.0 + a) + a * y1 : (x + x1) * 0.5 * (1.0 - a) + a * y1;
            x1 = x;
            y1 = y;
            return y;
        }
        default: return x;
    }
}

void BasicFilter::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty() || dspInfo == nullptr) return;
    adoptRequests();
    const double* in = sampleInput(0);
    const double* frequency = sampleInput(1);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    // parameterChanged stores the value unchecked, so a type out of range is caught here and the
    // output is left unwritten.
    if (type < 0 || type >= typeCount) return;
    if (type == oneZeroLP) {
        // A one-zero low pass reaches half power only from a quarter to a half of the rate.
        const double quarter = dspInfo->sampleRate * 0.25;
        for (uint32_t i = 0; i < n; ++i) {
            double f = frequency[i];
            if (f <= quarter) f = quarter + 0.001;
            double angle = math::twoPi * f * dspInfo->samplePeriod;
            if (angle >= math::pi) angle = math::pi - 0.001;
            out[i] = oneZeroLowPass(in[i], angle);
        }
        return;
    }
    if (type == bilinearHP) {
        // The tangent only when the frequency moves.
        double used = frequency[0];
        double t = std::tan(math::pi * used * dspInfo->samplePeriod);
        double a = (1.0 - t) / (1.0 + t);
        for (uint32_t i = 0; i < n; ++i) {
            if (frequency[i] != used) {
                used = frequency[i];
                t = std::tan(math::pi * used * dspInfo->samplePeriod);
                a = (1.0 - t) / (1.0 + t);
            }
            // The same formula as bilinearHP in step; change both together, or the block and
            // one-sample forms will differ.
            const double y = (in[i] - x1) * 0.5 * (1.0 + a) + a * y1;
            x1 = in[i];
            y1 = y;
            out[i] = y;
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i) out[i] = step(type, in[i], frequency[i]);
}

void BasicFilter::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty() || dspInfo == nullptr) return;
    adoptRequests();
    if (type < 0 || type >= typeCount) return;
    const double x = sampleInputValues[0];
    const double frequency = sampleInputValues[1];
    if (type == oneZeroLP) {
        double angle = math::twoPi * frequency * dspInfo->samplePeriod;
        // This limit lies 0.001 radians past the quarter, not 0.001 Hz as in process: at 48 kHz,
        // 1000 Hz becomes about 12007.6 Hz here and 12000.001 Hz there.
        if (angle <= math::halfPi) angle = math::halfPi + 0.001;
        if (angle >= math::pi) angle = math::pi - 0.001;
        sampleOutputValues[0] = oneZeroLowPass(x, angle);
        return;
    }
    sampleOutputValues[0] = step(type, x, frequency);
}

}  // namespace quorel
