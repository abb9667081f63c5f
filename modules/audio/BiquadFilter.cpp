#include "modules/audio/BiquadFilter.h"

#include <cmath>
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/Angles.h"
#include "modules/shared/Ports.h"
#include "platform/vdsp/LaneKernels.h"

namespace quorel {

namespace {

// Port and parameter texts, in port order.
const char* const signalName = "Sample Input";
const char* const frequencyName = "Frequency Input (Hz)";
const char* const bandwidthName = "Q/Bandwidth Input [0, 10]";
const char* const gainName = "Gain Input (dB)";
const char* const filterTypeName = "Filter Type";
const char* const typeTexts[Filter::typeCount] = {"Low pass", "High pass",    "Band pass",  "Notch",
                                                  "Peaking band", "Low shelf", "High shelf", "Allpass"};

constexpr double halfLn2 = 0.34657359027997264;
constexpr double lowestFrequency = 0.25;
constexpr double narrowestBandwidth = 0.001;

}  // namespace

Filter::Filter() {
    typeId = "com.quorel.BiquadFilter";
    typeName = "Biquad Filter";
    NamedObject::setName("Biquad Filter");
    numSampleIn = 4;
    numSampleOut = 1;
    flags |= flagValueSignal;
    // Every path of process writes the whole block and none reads it back.
    outputsRewritten = true;
    laneKernel = &Filter::processLanes;

    parameters.emplace(idFilterType, makeChoice(this, idFilterType, filterTypeName, typeTexts));
}

Filter::~Filter() = default;

void Filter::nameChannels() {
    if (inputPorts.size() < 4) return;
    inputPorts[0].name = translate(signalName);
    inputPorts[1].name = frequencyPortName(frequencyName, dspInfo);
    inputPorts[2].name = translate(bandwidthName);
    inputPorts[3].name = translate(gainName);
}

void Filter::initialize() { resetControls(); }

void Filter::dspInfoChanged() { resetControls(); }

void Filter::resetControls() {
    clearHistory();
    lastFrequency = 440.0;
    lastGain = 0.0;
    lastBandwidth = 1.0;
    designValid = false;  // the sample period may have changed
}

void Filter::clearHistory() { section.x1 = section.x2 = section.y1 = section.y2 = 0.0; }

void Filter::start() { clearHistory(); }

void Filter::stop() {
    Dorvel::stop();
    clearHistory();
}

// A return to Processing from Mute or Bypass starts from a clean history; the audio thread
// clears it, since this may run while a block is being computed.
void Filter::setMode(uint32_t newMode, bool notify) {
    const uint32_t before = getMode();
    Dorvel::setMode(newMode, notify);
    if (newMode == modeProcessing && (before == modeMute || before == modeBypass))
        clearRequested.store(true, std::memory_order_release);
}

void Filter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idFilterType && id != -1) return;
    Parameter* kind = id == idFilterType && parameter != nullptr ? parameter : getParameter(idFilterType);
    if (kind == nullptr) return;
    int32_t value = 0;
    kind->getValue(value);
    if (value < 0 || value >= typeCount) value = 0;
    requestedType.store(id == -1 ? (value | adoptWithoutClear) : value, std::memory_order_release);
}

void Filter::adoptRequests() {
    const int32_t request = requestedType.load(std::memory_order_acquire);
    const int32_t wanted = request & typeMask;
    if (wanted != type) {
        type = wanted;
        if ((request & adoptWithoutClear) == 0) clearHistory();
    }
    if (clearRequested.load(std::memory_order_relaxed) && clearRequested.exchange(false, std::memory_order_acquire))
        clearHistory();
}

Filter::Coefficients Filter::design(int32_t type, double frequency, double bandwidth, double gain,
                                    double samplePeriod) {
    const double w0 = math::twoPi * frequency * samplePeriod;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    const double alpha = s * std::sinh(halfLn2 * bandwidth * w0 / s);
    const double A = std::pow(10.0, 0.025 * gain);
    const double beta = std::sqrt(A + A) * s;
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
        case 0: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case 1: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case 2: b0 = alpha; b1 = 0; b2 = -alpha; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case 3: b0 = 1; b1 = -2 * c; b2 = 1; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case 4:
            b0 = 1 + alpha * A; b1 = -2 * c; b2 = 1 - alpha * A;
            a0 = 1 + alpha / A; a1 = -2 * c; a2 = 1 - alpha / A;
            break;
        case 5:
            b0 = A * ((A + 1) - (A - 1) * c + beta); b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - beta);
            a0 = (A + 1) + (A - 1) * c + beta; a1 = -2 * ((A - 1) + (A + 1) * c); a2 = (A + 1) + (A - 1) * c - beta;
            break;
        case 6:
            b0 = A * ((A + 1) + (A - 1) * c + beta); b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - beta);
            a0 = (A + 1) - (A - 1) * c + beta; a1 = 2 * ((A - 1) - (A + 1) * c); a2 = (A + 1) - (A - 1) * c - beta;
            break;
        case 7: b0 = 1 - alpha; b1 = -2 * c; b2 = 1 + alpha; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        default: break;
    }
    const double inverse = 1.0 / a0;
    return Coefficients{b0 * inverse, b1 * inverse, b2 * inverse, a1 * inverse, a2 * inverse};
}

Filter::Controls Filter::clamp(double frequency, double bandwidth, double gain) {
    // A control that is not a number is taken as its lowest value, so it cannot poison the history.
    if (!(frequency >= lowestFrequency)) frequency = lowestFrequency;
    if (!(bandwidth > 0.0)) bandwidth = narrowestBandwidth;
    if (std::isnan(gain)) gain = 0.0;
    return Controls{frequency, bandwidth, gain};
}

// Only the first sample of each control counts in a block.
Filter::Controls Filter::blockControls() const {
    return clamp(sampleInput(1)[0], bandwidthCabled ? sampleInput(2)[0] : 1.0, gainCabled ? sampleInput(3)[0] : 0.0);
}

// The design is a pure function of its inputs: steady controls reuse the last one.
bool Filter::designCurrent(const Controls& c) const {
    return designValid && designedType == type && c.frequency == lastFrequency && c.bandwidth == lastBandwidth &&
           c.gain == lastGain;
}

void Filter::useControls(const Controls& c) {
    if (designCurrent(c)) return;
    lastFrequency = c.frequency;
    lastBandwidth = c.bandwidth;
    lastGain = c.gain;
    designedType = type;
    designValid = true;
    // At whole multiples of the Nyquist frequency sin w0 is 0 and the bandwidth term overflows; an
    // extreme gain overflows the shelves. Such a design would fill the history with NaN for good,
    // so the filter keeps the last coefficients that were numbers.
    const Coefficients fresh = design(type, c.frequency, c.bandwidth, c.gain, dspInfo->samplePeriod);
    if (std::isfinite(fresh.b0) && std::isfinite(fresh.b1) && std::isfinite(fresh.b2) && std::isfinite(fresh.a1) &&
        std::isfinite(fresh.a2))
        section.coefficients = fresh;
}

// Which controls have cables changes only with the wiring, which the epoch counts: the port
// table, apart from the module's own state, is looked through once a change, not every block.
void Filter::noteControlCables() {
    const uint64_t epoch = currentWiringEpoch();
    if (epoch == cablesEpoch) return;
    bandwidthCabled = hasCable(inputPorts, 2);
    gainCabled = hasCable(inputPorts, 3);
    cablesEpoch = epoch;
}

void Filter::process() {
    if (sampleInputs.size() < 4 || m_sampleOut.empty() || dspInfo == nullptr) return;
    adoptRequests();
    noteControlCables();
    useControls(blockControls());

    // The filter state lives in locals for the loop: five multiplies and four adds per sample.
    const Coefficients k = section.coefficients;
    double h1 = section.x1, h2 = section.x2, o1 = section.y1, o2 = section.y2;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    for (uint32_t i = 0; i < n; ++i) {
        const double x = in[i];
        const double y = k.b1 * h1 + k.b0 * x + k.b2 * h2 - k.a1 * o1 - k.a2 * o2;
        h2 = h1;
        h1 = x;
        o2 = o1;
        o1 = y;
        out[i] = y;
    }
    section.x1 = h1;
    section.x2 = h2;
    section.y1 = o1;
    section.y2 = o2;
}

// What process does before its loop, where it changes nothing: no type or clear to adopt and the
// design current. The cables are noted as process notes them.
bool Filter::steadyBlock() {
    if (sampleInputs.size() < 4 || m_sampleOut.empty() || dspInfo == nullptr) return false;
    if ((requestedType.load(std::memory_order_acquire) & typeMask) != type ||
        clearRequested.load(std::memory_order_relaxed))
        return false;
    noteControlCables();
    return designCurrent(blockControls());
}

// The members that are steady go through the lanes a batch at a time, which read each one's
// section in place and leave its history there; the others run their own process.
void Filter::processLanes(Dorvel* const* members, size_t count) {
    constexpr size_t batch = 32;
    vdsp::BiquadBlock blocks[batch];
    size_t filled = 0;
    uint32_t n = 0;
    const auto run = [&] {
        vdsp::runBiquads(blocks, filled, n);
        filled = 0;
    };
    for (size_t i = 0; i < count; ++i) {
        auto* filter = static_cast<Filter*>(members[i]);
        if (!filter->steadyBlock()) {
            filter->process();
            continue;
        }
        if (filled != 0 && filter->portBlockSize != n) run();
        n = filter->portBlockSize;
        blocks[filled] = {filter->sampleInput(0), filter->sampleOutput(0), &filter->section};
        if (++filled == batch) run();
    }
    if (filled != 0) run();
}

void Filter::processDiscrete() {
    if (sampleInputValues.size() < 4 || sampleOutputValues.empty() || dspInfo == nullptr) return;
    adoptRequests();
    noteControlCables();
    useControls(clamp(sampleInputValues[1], bandwidthCabled ? sampleInputValues[2] : 1.0,
                      gainCabled ? sampleInputValues[3] : 0.0));
    vdsp::BiquadSection& s = section;
    const Coefficients& k = s.coefficients;
    const double x = sampleInputValues[0];
    const double y = k.b1 * s.x1 + k.b0 * x + k.b2 * s.x2 - k.a1 * s.y1 - k.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    sampleOutputValues[0] = y;
}

}  // namespace quorel
