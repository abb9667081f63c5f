/*
 * Delays one signal by a whole or fractional number of samples. process try-locks the ring, picks
 * the interpolation kind once per block and lets runBlock handle triggers and call stepSample for
 * each sample. Whatever the audio thread must not do itself, it posts through clearPending and
 * growRequest, and doDeferredWork answers on the idle side. In one-sample use, processDiscrete has
 * to run between beginCycle and endCycle, which hold the lock for it. start makes the ring and
 * stop frees it.
 */
#include "modules/audio/DelayLine.h"

#include <algorithm>
#include <cstring>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/audio/shared/Interpolation.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

// Out-of-range and non-numeric delays land inside [0, longestDelay].
double boundedDelay(double delay) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(delay > 0.0)) return 0.0;
    return delay < DelayLine::longestDelay ? delay : DelayLine::longestDelay;
}

}  // namespace

DelayLine::DelayLine(int variantNumber) : variant(variantNumber == 1 ? 1 : 0) {
    typeId = variant == 0 ? "com.quorel.DelayLine" : "com.quorel.DelayLine2";
    typeName = variant == 0 ? "Delay Line" : "Delay Line 2";
    NamedObject::setName("Delay Line");
    numSampleIn = variant == 0 ? 3 : 2;
    numSampleOut = 1;
    flags |= flagValueSignal;

    parameters.emplace(idInterpolation, interpolation::makeParameter(this, idInterpolation, interpolation::truncation));
    if (variant == 1) {
        auto* time = new Parameter(this, idDelayTime, translate("Delay time in ms"), controlSlider, true, 10.0, 0.0,
                                   10000.0, 0.01, "ms", 5, Parameter::curveLinear, "");
        time->setHostListed(true);
        parameters.emplace(idDelayTime, time);
    }
    auto* immediate = makeCheckBox(this, idImmediateClear, "Immediate buffer clearing", false);
    immediate->setHostListed(true);
    parameters.emplace(idImmediateClear, immediate);
}

DelayLine::~DelayLine() {
    // Without this the context would keep a pointer to a destroyed listener and call into it at
    // the next idle pass.
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void DelayLine::nameChannels() {
    static const char* const names0[] = {"Audio Input", "Delay Length (in samples) [0, 4194304]",
                                         "Clear Contents Trigger"};
    static const char* const names1[] = {"Audio Input", "Clear Contents Trigger"};
    const char* const* names = variant == 0 ? names0 : names1;
    for (size_t i = 0; i < inputPorts.size() && i < numSampleIn; ++i) inputPorts[i].name = translate(names[i]);
}

bool DelayLine::createRing() {
    // An existing ring is kept with its contents, so initialize and start may both call this in
    // either order. After a failure the ring stays absent, process outputs silence, and the next
    // start tries again.
    if (ring.data) return true;
    if (ring.allocate(initialSize)) return true;
    logError() << "DelayLine: no memory for the delay ring of " << getName();
    return false;
}

void DelayLine::initialize() {
    createRing();
    // The null check makes repeated calls register the listener once, and the stored pointer lets
    // the destructor unregister from that same context.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void DelayLine::start() {
    lockPolling(mutex);
    createRing();
    mutex.unlock();
}

void DelayLine::stop() {
    Dorvel::stop();
    lockPolling(mutex);
    ring.release();
    // A request left standing would keep runBlock halted after the next start until the worker had
    // answered it.
    growRequest.store(0, std::memory_order_relaxed);
    mutex.unlock();
}

void DelayLine::readDelayTime() {
    if (variant != 1 || dspInfo == nullptr) return;
    Parameter* time = getParameter(idDelayTime);
    double ms = 0.0;
    if (time != nullptr) time->getValue(ms);
    // At 48000 Hz, 10 ms becomes 480 samples. The result depends on the sample rate, which is why
    // dspInfoChanged repeats the conversion.
    delaySamples.store(boundedDelay(ms * 0.001 * dspInfo->sampleRate), std::memory_order_relaxed);
}

void DelayLine::dspInfoChanged() { readDelayTime(); }

void DelayLine::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idInterpolation || id == -1) {
        int32_t kind = intOf(getParameter(idInterpolation));
        interpolation.store(std::clamp(kind, 0, interpolation::kindCount - 1), std::memory_order_relaxed);
    }
    if (id == idDelayTime || id == -1) readDelayTime();
    if (id == idImmediateClear || id == -1) {
        bool on = boolOf(getParameter(idImmediateClear));
        immediateClear.store(on, std::memory_order_relaxed);
    }
}

// Keeps the tap at least one sample back for spline4 and hermite and two for spline6, leaving
// newer samples for the interpolation points on that side. A delay of 0.3 becomes 1 or 2 for these
// and stays 0.3 for the other kinds.
template <int32_t K>
double DelayLine::raisedDelay(double delay) {
    if constexpr (K == interpolation::spline4 || K == interpolation::hermite) return std::max(delay, 1.0);
    if constexpr (K == interpolation::spline6) return std::max(delay, 2.0);
    return delay;
}

// Audio thread, ring present and locked. A delay whose farthest neighbour lies outside the ring
// (a delay of exactly the ring size would read the sample just written) asks for a longer ring
// and writes nothing.
template <int32_t K>
inline bool DelayLine::stepSample(double input, double delay, double& out) {
    // Splits the delay into whole samples and a fraction: 100.25 gives n = 100 and x = 0.25. The
    // cast relies on the caller having bounded the delay.
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(delay));
    const double x = delay - n;
    const uint64_t farthest = static_cast<uint64_t>(n) + interpolation::reach(K);
    if (farthest >= ring.size) {
        const uint32_t refused = growthRefused.load(std::memory_order_relaxed);
        // After a failed allocation, only sizes below the refused one are asked for again. A
        // longer delay falls through and wraps: 200000 samples in a ring of 131072 reads 68928
        // samples back.
        if (refused == 0 || powerOfTwoAbove(farthest) < refused) {
            requestGrowth(farthest);
            return false;
        }
    }
    // The input is written before the tap is read, so a delay of 0 returns the current sample.
    // Positions rise with age, hence w + n.
    const uint32_t w = ring.write(input);
    out = interpolation::readRing<K>(ring.data.get(), ring.mask, (w + n) & ring.mask, x);
    return true;
}

// The one-sample form raises the delay to the kind's bound in both variants.
template <int32_t K>
inline void DelayLine::raisedStep(double input, double delay, double& out) {
    stepSample<K>(input, raisedDelay<K>(delay), out);
}

void DelayLine::requestGrowth(uint64_t farthest) {
    const uint64_t size = powerOfTwoAbove(farthest);
    // The release store pairs with the acquire load in doDeferredWork. Any value other than 0 also
    // tells the audio thread to stay silent.
    growRequest.store(static_cast<uint32_t>(size), std::memory_order_release);
}

template <int32_t K>
void DelayLine::runBlock(double* out, uint32_t length) {
    const double* audio = sampleInput(0);
    const double* delayIn = variant == 0 ? sampleInput(1) : nullptr;
    const double* clear = sampleInput(variant == 0 ? 2 : 1);
    const double fixedDelay = delaySamples.load(std::memory_order_relaxed);
    const bool immediate = immediateClear.load(std::memory_order_relaxed);
    // Work already pending silences the block from its first sample. Once set, halted stays set to
    // the end of the block, so nothing is written to a ring about to be cleared or replaced.
    bool halted = clearPending.load(std::memory_order_relaxed) || growRequest.load(std::memory_order_relaxed) != 0;
    for (uint32_t j = 0; j < length; ++j) {
        // Triggers are examined before the halt check, so one that arrives while growth is pending
        // still counts. The value must be exactly 1.0, and an input held there clears again on
        // each sample.
        if (clear[j] == 1.0) {
            if (immediate) {
                ring.clear();
            } else {
                clearPending.store(true, std::memory_order_relaxed);
                halted = true;
            }
        }
        if (halted) {
            out[j] = 0.0;
            continue;
        }
        const double d = delayIn != nullptr ? raisedDelay<K>(boundedDelay(delayIn[j])) : fixedDelay;
        if (!stepSample<K>(audio[j], d, out[j])) {
            out[j] = 0.0;
            halted = true;
        }
    }
}

void DelayLine::process() {
    if (m_sampleOut.empty() || sampleInputs.size() < numSampleIn) return;
    double* out = sampleOutput(0);
    const uint32_t length = portBlockSize;
    // The audio thread must not wait for the worker, so a busy lock costs one silent block.
    if (!mutex.tryLock()) {
        std::memset(out, 0, length * sizeof(double));
        return;
    }
    if (!ring.data) {
        std::memset(out, 0, length * sizeof(double));
    } else {
        switch (interpolation.load(std::memory_order_relaxed)) {
            case interpolation::truncation:
            case interpolation::rounding: runBlock<interpolation::truncation>(out, length); break;
            case interpolation::linear: runBlock<interpolation::linear>(out, length); break;
            case interpolation::spline4: runBlock<interpolation::spline4>(out, length); break;
            case interpolation::hermite: runBlock<interpolation::hermite>(out, length); break;
            case interpolation::spline6: runBlock<interpolation::spline6>(out, length); break;
            default: break;
        }
    }
    mutex.unlock();
}

// The outcome is remembered because endCycle may unlock only what was locked here, and
// processDiscrete needs it to know whether the ring may be touched.
void DelayLine::beginCycle() { cycleLocked = mutex.tryLock(); }

void DelayLine::endCycle() {
    if (cycleLocked) mutex.unlock();
    cycleLocked = false;
}

void DelayLine::runSample(double audio, double delay, double& out) {
    // stepSample leaves out alone when it asks for a longer ring, so silence is put there first.
    out = 0.0;
    switch (interpolation.load(std::memory_order_relaxed)) {
        case interpolation::truncation:
        case interpolation::rounding: stepSample<interpolation::truncation>(audio, delay, out); break;
        case interpolation::linear: stepSample<interpolation::linear>(audio, delay, out); break;
        case interpolation::spline4: raisedStep<interpolation::spline4>(audio, delay, out); break;
        case interpolation::hermite: raisedStep<interpolation::hermite>(audio, delay, out); break;
        case interpolation::spline6: raisedStep<interpolation::spline6>(audio, delay, out); break;
        default: break;
    }
}

// The one-sample form clears at once on a trigger, whatever the clearing mode; the ring is
// held from beginCycle to endCycle.
void DelayLine::processDiscrete() {
    if (sampleOutputValues.empty() || sampleInputValues.size() < numSampleIn) return;
    double& out = sampleOutputValues[0];
    out = 0.0;
    if (!cycleLocked || !ring.data) return;
    const double audio = sampleInputValues[0];
    const double delay = variant == 0 ? sampleInputValues[1] : delaySamples.load(std::memory_order_relaxed);
    // The clear precedes the growth check, so a trigger takes effect even while a longer ring is
    // awaited.
    if (sampleInputValues[variant == 0 ? 2 : 1] == 1.0) ring.clear();
    if (growRequest.load(std::memory_order_relaxed) != 0) return;
    runSample(audio, boundedDelay(delay), out);
}

void DelayLine::onNonGuiIdle() { doDeferredWork(); }

void DelayLine::doDeferredWork() {
    if (clearPending.load(std::memory_order_acquire)) {
        lockPolling(mutex);
        ring.clear();
        // The flag falls only after the ring is empty and while the lock is still held, so
        // runBlock cannot resume on old contents.
        clearPending.store(false, std::memory_order_relaxed);
        mutex.unlock();
    }
    const uint32_t wanted = growRequest.load(std::memory_order_acquire);
    if (wanted == 0) return;
    // Allocated and zeroed before the lock, so the audio thread misses as few blocks as possible.
    std::unique_ptr<double[]> fresh(new (std::nothrow) double[wanted]());
    if (fresh == nullptr) {
        logError() << "DelayLine: no memory to grow the ring of " << getName() << " to " << wanted << " samples";
        // Remembering the size keeps stepSample from posting the same hopeless request again, and
        // dropping the request ends the silence.
        growthRefused.store(wanted, std::memory_order_relaxed);
        growRequest.store(0, std::memory_order_release);
        return;
    }
    lockPolling(mutex);
    // stop may have released the ring since the request was read, in which case the new memory is
    // not installed. Whatever fresh holds afterwards is freed on return, after the unlock, so the
    // audio thread does not wait for it.
    if (ring.data && wanted > ring.size) fresh = ring.adopt(std::move(fresh), wanted);
    growRequest.store(0, std::memory_order_release);
    mutex.unlock();
}

}  // namespace quorel
