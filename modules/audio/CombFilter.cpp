/*
 * Runs a signal through a circular buffer whose used length, the loop length, sets the delay.
 * initialize sizes the buffer from the sample rate; until then process and processDiscrete return
 * without output. Both first adopt the published parameters, then let followDelay set the loop
 * length, and only then call step, which relies on both.
 */
#include "modules/audio/CombFilter.h"

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"

namespace quorel {

namespace {

const char* const delayName = "delay time (ms) [0, 1000]";
const char* const feedbackName = "Feedback";
const char* const dampeningName = "Dampening";

// A change at the delay input can therefore take effect up to seven samples late.
constexpr uint32_t checkInterval = 8;  // samples between looks at the delay input

}  // namespace

CombFilter::CombFilter() {
    typeId = "com.quorel.CombFilter";
    typeName = "Comb Filter";
    NamedObject::setName("Comb Filter");
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idFeedback, new Parameter(this, idFeedback, translate(feedbackName), 1, true, 0.5, 0.0, 1.0,
                                                 0.01, "%", 3, Parameter::curveLinear, ""));
    parameters.emplace(idDampening, new Parameter(this, idDampening, translate(dampeningName), 1, true, 0.5, 0.0,
                                                  1.0, 0.01, "%", 3, Parameter::curveLinear, ""));
}

CombFilter::~CombFilter() = default;

void CombFilter::nameChannels() {
    if (inputPorts.size() >= 2) inputPorts[1].name = translate(delayName);
}

// About one second of samples; 11025 Hz keeps the length its older tables had.
void CombFilter::initialize() {
    if (dspInfo == nullptr) return;
    const uint32_t length = dspInfo->sampleRateInt == 11025 ? 11028 : dspInfo->sampleRateInt;
    buffer.assign(length, 0.0);
    samplesPerMs = dspInfo->sampleRate * 0.001;
    damped = 0.0;
    position = 0;
    loopLength = 2;  // until the first delay value is seen
    // Forces the next delay value to be converted afresh, since samplesPerMs may have changed. An
    // input of exactly -1 would be skipped, but it maps to the 2 set above anyway.
    lastDelay = -1.0;
}

void CombFilter::dspInfoChanged() {
    // Cleared first because initialize returns early without dspInfo; the empty buffer then keeps
    // process from running on the old length.
    buffer.clear();
    initialize();
}

void CombFilter::start() { std::fill(buffer.begin(), buffer.end(), 0.0); }

void CombFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    double value = 0.0;
    if (id == idFeedback || id == -1) {
        // If the parameter is missing or cannot be read, the last published value stays in force.
        if (Parameter* p = getParameter(idFeedback); p != nullptr && p->getValue(value))
            feedbackValue.store(value, std::memory_order_relaxed);
    }
    if (id == idDampening || id == -1) {
        if (Parameter* p = getParameter(idDampening); p != nullptr && p->getValue(value))
            dampingValue.store(value, std::memory_order_relaxed);
    }
}

void CombFilter::adoptParameters() {
    feedback = feedbackValue.load(std::memory_order_relaxed);
    damping = dampingValue.load(std::memory_order_relaxed);
    undamped = 1.0 - damping;
}

// The loop is at least one sample and at most the buffer less one; a delay that is no number
// counts as none.
void CombFilter::followDelay(double delay) {
    if (delay == lastDelay) return;
    const int32_t length = static_cast<int32_t>(buffer.size());
    const double samples = delay * samplesPerMs;
    // At 44100 Hz a delay of 1.5 ms is 66.15 samples and gives a loop of 66; a second or more
    // stops at 44099.
    if (samples >= static_cast<double>(length))
        loopLength = length - 1;
    else if (!(samples >= 1.0))
        loopLength = 2;
    else
        loopLength = static_cast<int32_t>(samples);
    // A shortened loop can leave the position beyond its new end. The samples out there are kept
    // and are heard again if the loop grows.
    if (position >= loopLength) position = 0;
    lastDelay = delay;
}

void CombFilter::process() {
    // Three entries are the least that hold the fallback loop of 2 within the limit of length - 1.
    if (sampleInputs.size() < 2 || m_sampleOut.empty() || buffer.size() < 3) return;
    adoptParameters();
    const double* in = sampleInput(0);
    const double* delay = sampleInput(1);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    if (n < checkInterval) {
        followDelay(delay[0]);
        for (uint32_t i = 0; i < n; ++i) out[i] = step(in[i]);
        return;
    }
    // A block of 20 samples reads the delay at 0, 8 and 16, and the last group runs only to 19.
    for (uint32_t group = 0; group < n; group += checkInterval) {
        followDelay(delay[group]);
        const uint32_t end = group + checkInterval < n ? group + checkInterval : n;
        for (uint32_t i = group; i < end; ++i) out[i] = step(in[i]);
    }
}

void CombFilter::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty() || buffer.size() < 3) return;
    adoptParameters();
    // Looks at the delay on every sample here; an unchanged value costs one comparison.
    followDelay(sampleInputValues[1]);
    sampleOutputValues[0] = step(sampleInputValues[0]);
}

}  // namespace quorel
