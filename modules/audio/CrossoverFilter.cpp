/*
 * Splits one signal into a low and a high output, using a filter type that process and
 * processDiscrete read from an atomic. Both forms work on the same histories, so either can
 * continue where the other stopped. The first-order branch recomputes its single coefficient as it
 * runs and keeps its state, while the fifth-order branch goes through followFifthOrder first,
 * which redesigns only on a changed frequency and then starts from silence.
 */
#include "modules/audio/CrossoverFilter.h"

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
const char* const frequencyName = "Crossover Frequency Input (Hz)";
const char* const lowName = "LP Output";
const char* const highName = "HP Output";
const char* const kindName = "Crossover Type";
const char* const typeTexts[] = {"1-Pole, 1-Zero", "5th Order"};

constexpr uint32_t updateInterval = 8;  // samples between first-order coefficient updates
// At 0 Hz the tangent would be 0 and the third-order coefficients -3, 3 and -1, which puts all
// three poles on the unit circle. The floor keeps them inside it.
constexpr double lowestFifthOrderFrequency = 0.25;
constexpr double sqrt5Plus1 = 3.23606797749979;

}  // namespace

CrossoverFilter::CrossoverFilter() {
    typeId = "com.quorel.CrossoverFilter";
    typeName = "Crossover Filter";
    NamedObject::setName("Crossover Filter");
    numSampleIn = 2;
    numSampleOut = 2;
    flags |= flagValueSignal;
    parameters.emplace(idType, makeChoice(this, idType, kindName, typeTexts));
}

CrossoverFilter::~CrossoverFilter() = default;

void CrossoverFilter::nameChannels() {
    if (inputPorts.size() < 2 || outputPorts.size() < 2) return;
    inputPorts[0].name = translate(signalName);
    inputPorts[1].name = frequencyPortName(frequencyName, dspInfo);
    outputPorts[0].name = translate(lowName);
    outputPorts[1].name = translate(highName);
}

void CrossoverFilter::initialize() { resetState(); }

void CrossoverFilter::dspInfoChanged() { resetState(); }

void CrossoverFilter::resetState() {
    if (dspInfo == nullptr) return;
    const double start = dspInfo->nyquist <= 0.5 ? dspInfo->nyquist - 1.0 : 0.5;
    a1 = firstOrderCoefficient(start, dspInfo->samplePeriod, dspInfo->nyquist);
    v = u1 = 0.0;
    clearFifthOrder();
    // Zero can never equal a limited frequency, which is at least 0.25, so the next
    // followFifthOrder is certain to redesign.
    lastFrequency = 0.0;
}

void CrossoverFilter::clearFifthOrder() { un1 = un2 = un3 = ya1 = ya2 = ya3 = yb1 = yb2 = 0.0; }

void CrossoverFilter::stop() {
    Dorvel::stop();
    v = u1 = 0.0;
    lastFrequency = 0.0;
    clearFifthOrder();
}

void CrossoverFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idType && id != -1) return;
    // The parameter passed in is used only when the id names the type; for -1, which refreshes
    // everything, it is looked up instead.
    Parameter* kind = id == idType && parameter != nullptr ? parameter : getParameter(idType);
    if (kind == nullptr) return;
    int32_t value = 0;
    kind->getValue(value);
    type.store(value, std::memory_order_relaxed);
}

// A fifth-order series of tan(pi x / 2) around the middle of the band stands in for the tangent.
double CrossoverFilter::firstOrderCoefficient(double frequency, double samplePeriod, double nyquist) {
    if (frequency >= nyquist) frequency = nyquist - 1.0;
    double w = 2.0 * frequency * samplePeriod;
    // The negated comparison also catches a NaN frequency, which then counts as 0 Hz. With w held
    // in 0..1 the result stays within about -0.987 to 0.987, so the allpass remains stable; a
    // quarter of the sample rate gives w = 0.5 and a coefficient of 0.
    if (!(w >= 0.0)) w = 0.0;
    if (w > 1.0) w = 1.0;
    const double x = w - 0.5;
    const double x2 = x * x;
    return x * (1.570796327 + x2 * (1.291928198 + x2 * 1.275082032));
}

void CrossoverFilter::followFifthOrder(double frequency) {
    // Limiting comes before the comparison, so an input that wanders below 0.25 Hz or turns NaN
    // counts as one unchanged frequency and does not clear the histories on each call.
    if (!(frequency >= lowestFifthOrderFrequency)) frequency = lowestFifthOrderFrequency;
    if (frequency == lastFrequency) return;
    lastFrequency = frequency;
    const double nyquist = dspInfo->nyquist;
    const double f = frequency >= nyquist ? nyquist - 1.0 : frequency;
    const double t = std::tan(math::pi * f * dspInfo->samplePeriod);
    const double K = sqrt5Plus1;
    const double t2 = t * t, t3 = t2 * t;
    // Halved, this is (t + 1)(t² + 0.618t + 1), and d2 halved is t² + 1.618t + 1: together the
    // five Butterworth poles, shared out between the two branches. At a quarter of the sample rate
    // t is 1, so c0, c2 and c3 become 0.
    const double d3 = 2 * t3 + K * t2 + K * t + 2;
    c0 = (6 * t3 + K * t2 - K * t - 6) / d3;
    c1 = (6 * t3 - K * t2 - K * t + 6) / d3;
    c2 = (2 * t3 - K * t2 + K * t - 2) / d3;
    const double d2 = 2 * t2 + K * t + 2;
    c3 = (4 * t2 - 4) / d2;
    c4 = (2 * t2 - K * t + 2) / d2;
    clearFifthOrder();
    v = u1 = 0.0;
}

// Both branches pass a constant input unchanged, so with u = x / 2 the low output settles at x and
// the high output at 0. The input history is common to both branches and is shifted oldest first,
// since the reverse order would overwrite values still needed.
void CrossoverFilter::fifthOrderStep(double x, double& low, double& high) {
    const double u = 0.5 * x;
    const double ya = c0 * (un2 - ya1) + un3 + c1 * (un1 - ya2) + c2 * (u - ya3);
    const double yb = c3 * (un1 - yb1) + un2 + c4 * (u - yb2);
    un3 = un2;
    un2 = un1;
    un1 = u;
    ya3 = ya2;
    ya2 = ya1;
    ya1 = ya;
    yb2 = yb1;
    yb1 = yb;
    low = ya + yb;
    high = ya - yb;
}

void CrossoverFilter::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.size() < 2 || dspInfo == nullptr) return;
    const double* in = sampleInput(0);
    const double* frequency = sampleInput(1);
    double* low = sampleOutput(0);
    double* high = sampleOutput(1);
    const uint32_t n = portBlockSize;
    switch (type.load(std::memory_order_relaxed)) {
        case typeFirstOrder:
            for (uint32_t i = 0; i < n; ++i) {
                // The count restarts with the block, so the first sample always gets a coefficient
                // from the current frequency input.
                if (i % updateInterval == 0)
                    a1 = firstOrderCoefficient(frequency[i], dspInfo->samplePeriod, dspInfo->nyquist);
                firstOrderStep(in[i], low[i], high[i]);
            }
            break;
        case typeFifthOrder:
            // Only the first frequency value of the block counts here, because a redesign clears
            // the histories.
            followFifthOrder(frequency[0]);
            for (uint32_t i = 0; i < n; ++i) fifthOrderStep(in[i], low[i], high[i]);
            break;
        default: break;
    }
}

void CrossoverFilter::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.size() < 2 || dspInfo == nullptr) return;
    const double x = sampleInputValues[0];
    const double frequency = sampleInputValues[1];
    switch (type.load(std::memory_order_relaxed)) {
        case typeFirstOrder:
            a1 = firstOrderCoefficient(frequency, dspInfo->samplePeriod, dspInfo->nyquist);
            firstOrderStep(x, sampleOutputValues[0], sampleOutputValues[1]);
            break;
        case typeFifthOrder:
            followFifthOrder(frequency);
            fifthOrderStep(x, sampleOutputValues[0], sampleOutputValues[1]);
            break;
        default: break;
    }
}

}  // namespace quorel
