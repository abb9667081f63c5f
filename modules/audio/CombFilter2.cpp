#include "modules/audio/CombFilter2.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/audio/shared/Interpolation.h"
#include "modules/shared/Ports.h"

namespace quorel {

namespace {

const char* const delayName = "Delay Length (in samples) [0, 65535]";
const char* const frequencyName = "Filter Frequency Input (Hz)";
const char* const feedbackName = "Feedback";

// Negative values and values that are no number count as 0; huge ones stop at the largest delay.
double heldDelay(double delay) {
    if (!(delay >= 0.0)) return 0.0;
    return delay > CombFilter2::maxDelay ? CombFilter2::maxDelay : delay;
}

}  // namespace

CombFilter2::CombFilter2() {
    typeId = "com.quorel.CombFilter2";
    typeName = "Comb Filter 2";
    NamedObject::setName("Comb Filter 2");
    numSampleIn = 3;
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idFeedback, new Parameter(this, idFeedback, translate(feedbackName), 1, true, 0.5, 0.0, 1.0,
                                                 0.01, "x", 3, Parameter::curveLinear, ""));
}

CombFilter2::~CombFilter2() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    dropHandOvers();
}

bool CombFilter2::init(DorvelContext* instance, DSPInfo* settings) {
    const bool ok = Dorvel::init(instance, settings);
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
    return ok;
}

void CombFilter2::nameChannels() {
    if (inputPorts.size() < 3) return;
    inputPorts[1].name = translate(delayName);
    inputPorts[2].name = frequencyPortName(frequencyName, dspInfo);
}

void CombFilter2::createInitialRing() {
    if (ring != nullptr) return;
    ring = std::make_unique<Ring>(initialRingSize);
    sizeInUse.store(initialRingSize, std::memory_order_release);
}

void CombFilter2::initialize() { createInitialRing(); }

// Every start after a stop begins from silence with the initial ring: a grown ring, and any ring
// still being handed over, go; the initial one is zeroed in place.
void CombFilter2::start() {
    if (stopped.load(std::memory_order_relaxed)) {
        dropHandOvers();
        requestedLength.store(0, std::memory_order_relaxed);
        if (ring != nullptr && ring->mask + 1 == initialRingSize) {
            std::fill(ring->samples.begin(), ring->samples.end(), 0.0);
            ring->write = ring->mask;
        } else {
            ring.reset();
        }
    }
    createInitialRing();
    damped = 0.0;
    stopped.store(false, std::memory_order_relaxed);
}

// The engine stops its modules even when the audio driver did not confirm that its callback
// ended, so stop only silences the filter: freeing the ring here could pull it from under a
// block still running. start clears it.
void CombFilter2::stop() {
    stopped.store(true, std::memory_order_relaxed);
    Dorvel::stop();
}

void CombFilter2::dropHandOvers() {
    delete prepared.exchange(nullptr, std::memory_order_acq_rel);
    delete retired.exchange(nullptr, std::memory_order_acq_rel);
}

void CombFilter2::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idFeedback && id != -1) return;
    double value = 0.0;
    if (Parameter* p = getParameter(idFeedback); p != nullptr && p->getValue(value))
        feedbackValue.store(value, std::memory_order_relaxed);
}

void CombFilter2::onNonGuiIdle() {
    delete retired.exchange(nullptr, std::memory_order_acq_rel);
    const uint32_t length = requestedLength.load(std::memory_order_acquire);
    const uint32_t current = sizeInUse.load(std::memory_order_acquire);
    if (length == 0 || current == 0 || length <= current || prepared.load(std::memory_order_acquire) != nullptr)
        return;
    // The smallest power of two above the length asked for.
    const uint32_t size = std::bit_ceil(length + 1);
    if (size > maxRingSize) return;
    prepared.store(new Ring(size), std::memory_order_release);
}

void CombFilter2::adoptPreparedRing() {
    if (prepared.load(std::memory_order_relaxed) == nullptr) return;
    // The ring let go of last time must be freed first: one hand-over at a time.
    if (retired.load(std::memory_order_acquire) != nullptr) return;
    Ring* fresh = prepared.exchange(nullptr, std::memory_order_acq_rel);
    if (fresh == nullptr) return;
    // A ring the worker finished after a stop answers a request nobody makes any more: it goes
    // back to the worker unused.
    if (ring == nullptr || requestedLength.load(std::memory_order_relaxed) <= ring->mask + 1) {
        retired.store(fresh, std::memory_order_release);
        return;
    }
    retired.store(ring.release(), std::memory_order_release);
    ring.reset(fresh);
    sizeInUse.store(fresh->mask + 1, std::memory_order_release);
    if (requestedLength.load(std::memory_order_relaxed) < fresh->mask + 1)
        requestedLength.store(0, std::memory_order_relaxed);
}

void CombFilter2::askForLength(uint32_t length) {
    const uint32_t size = ring->mask + 1;
    if (length <= size || size > lastGrowableSize) return;
    if (length > requestedLength.load(std::memory_order_relaxed))
        requestedLength.store(length, std::memory_order_release);
}

double CombFilter2::step(double x, double delay, double frequency) {
    Ring& r = *ring;
    const uint32_t mask = r.mask;
    double* samples = r.samples.data();

    const double u = heldDelay(delay);
    const uint32_t g = static_cast<uint32_t>(u);
    const uint32_t q = (r.write + g) & mask;
    askForLength(g);
    const double t = feedback * samples[q] + x;

    // A frequency of 0, or no number, means no damping. The pole k = (1 - 2 fc T)^2 stays inside
    // [0, 1] only for fc in [0, Fs]; beyond either end it exceeds 1 and the loop grows without
    // bound, so there it is held at 1, its value at both ends: the damping state then holds.
    const double fc = frequency == 0.0 || std::isnan(frequency) ? dspInfo->nyquist : frequency;
    const double shaped = 1.0 - 2.0 * fc * dspInfo->samplePeriod;
    const double k = std::min(shaped * shaped, 1.0);
    damped = (1.0 - k) * t + k * damped;

    const double e = u < 1.0 ? 1.0 : u;
    const uint32_t v = static_cast<uint32_t>(e);
    const double frac = e - static_cast<double>(v);
    const uint32_t tap = (r.write + v) & mask;
    askForLength(v + 2);

    samples[r.write] = damped;
    r.write = (r.write - 1) & mask;

    const double am1 = samples[(tap - 1) & mask];
    const double a0 = samples[tap];
    const double a1 = samples[(tap + 1) & mask];
    const double a2 = samples[(tap + 2) & mask];
    return interpolation::fourPointHermite(frac, am1, a0, a1, a2);
}

void CombFilter2::process() {
    if (sampleInputs.size() < 3 || m_sampleOut.empty() || dspInfo == nullptr) return;
    double* out = sampleOutput(0);
    const bool silent = stopped.load(std::memory_order_relaxed);
    if (!silent) adoptPreparedRing();
    if (silent || ring == nullptr) {
        for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = 0.0;
        return;
    }
    feedback = feedbackValue.load(std::memory_order_relaxed);
    const double* in = sampleInput(0);
    const double* delay = sampleInput(1);
    const double* frequency = sampleInput(2);
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(in[i], delay[i], frequency[i]);
}

void CombFilter2::processDiscrete() {
    if (sampleInputValues.size() < 3 || sampleOutputValues.empty() || dspInfo == nullptr) return;
    const bool silent = stopped.load(std::memory_order_relaxed);
    if (!silent) adoptPreparedRing();
    if (silent || ring == nullptr) {
        sampleOutputValues[0] = 0.0;
        return;
    }
    feedback = feedbackValue.load(std::memory_order_relaxed);
    sampleOutputValues[0] = step(sampleInputValues[0], sampleInputValues[1], sampleInputValues[2]);
}

}  // namespace quorel
