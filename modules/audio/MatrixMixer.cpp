/*
 * Mixes all inputs into all outputs, with a separate gain ramp for each crosspoint.
 * parameterChanged stores the wanted gain and raises flags, which takeRequests turns into ramps at
 * the start of the next block or single step. mixBlock then adds the scaled input without touching
 * the ramp state, and advance moves that state on once per crosspoint. Parameter id and array
 * index are the same number, input * size + output.
 */
#include "modules/audio/MatrixMixer.h"

#include <cstdio>
#include <cstring>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/audio/shared/RoutingRamps.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

constexpr double plusTenDecibels = 3.1622776601683795;

// Any size but 8 and 16 becomes 4, so the arrays and ports must be sized from the result and not
// from n.
uint32_t checkedSize(unsigned int n) { return n == 8 || n == 16 ? n : 4u; }

}  // namespace

// The array initialisers use size, and members are initialised in the order of their declaration,
// so size must stay declared before them.
MatrixMixer::MatrixMixer(unsigned int n, bool stereoForm)
    : size(checkedSize(n)),
      stereo(stereoForm),
      requestedGain(new std::atomic<double>[size * size]),
      gainChanged(new std::atomic<uint8_t>[size * size]),
      currentGain(size * size, 0.0),
      targetGain(size * size, 0.0),
      gainStep(size * size, 0.0),
      ramping(size * size, 0),
      rampLeft(size * size, 0) {
    char text[64];
    std::snprintf(text, sizeof text, "com.quorel.MatrixMixer%s_%u", stereo ? "S" : "", size);
    typeId = text;
    typeName = "Matrix Mixer";
    NamedObject::setName("Matrix Mixer");
    numSampleIn = stereo ? 2 * size : size;
    numSampleOut = numSampleIn;
    flags |= flagValueSignal;
    for (uint32_t i = 0; i < size * size; ++i) {
        requestedGain[i].store(0.0, std::memory_order_relaxed);
        gainChanged[i].store(0, std::memory_order_relaxed);
    }
    for (uint32_t in = 1; in <= size; ++in)
        for (uint32_t out = 1; out <= size; ++out) {
            const int32_t id = static_cast<int32_t>((in - 1) * size + (out - 1));
            std::snprintf(text, sizeof text, " In %u Out %u", in, out);
            parameters.emplace(id, new Parameter(this, id, text, controlKnob, true, 0.0, 0.0, plusTenDecibels, 0.01,
                                                 "dB", 3, Parameter::curveCubicGain, ""));
        }
}

MatrixMixer::~MatrixMixer() = default;

void MatrixMixer::initialize() { rampLength = routing::gainRampLength(dspInfo->sampleRate); }

// Ramps under way keep their step and count.
void MatrixMixer::dspInfoChanged() { rampLength = routing::gainRampLength(dspInfo->sampleRate); }

// Id -1 rereads all crosspoints and asks for a common fade-in; a single id asks for a ramp of that
// crosspoint alone. Other ids end with the base class call.
void MatrixMixer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    const int32_t count = static_cast<int32_t>(size * size);
    if (id == -1) {
        for (int32_t i = 0; i < count; ++i) {
            double v = doubleOf(getParameter(i), 0.0);
            requestedGain[i].store(v, std::memory_order_relaxed);
        }
        // The module starts, or a patch is loaded: every crosspoint rises from silence.
        rampAllFromSilence.store(true, std::memory_order_release);
    } else if (id >= 0 && id < count && parameter != nullptr) {
        double v = 0.0;
        parameter->getValue(v);
        // The order is value, then the crosspoint's mark, then the common flag; takeRequests reads
        // them the other way round, so a mark it sees comes with its gain.
        requestedGain[id].store(v, std::memory_order_relaxed);
        gainChanged[id].store(1, std::memory_order_release);
        requestsPending.store(true, std::memory_order_release);
    }
}

void MatrixMixer::takeRequests() {
    const uint32_t count = size * size;
    const double length = rampLength;
    // This reads every requested gain, so the single marks are dropped: they would only start the
    // same ramps again.
    if (rampAllFromSilence.exchange(false, std::memory_order_acquire)) {
        for (uint32_t i = 0; i < count; ++i) {
            gainChanged[i].store(0, std::memory_order_relaxed);
            targetGain[i] = requestedGain[i].load(std::memory_order_relaxed);
            currentGain[i] = 0.0;
            gainStep[i] = targetGain[i] / length;
            ramping[i] = 1;
            rampLeft[i] = static_cast<int32_t>(rampLength);
        }
    }
    // The flag is cleared before the marks are scanned. A request arriving during the scan raises
    // it again, so it is taken now or in the next block, but not lost.
    if (!requestsPending.exchange(false, std::memory_order_acquire)) return;
    for (uint32_t i = 0; i < count; ++i) {
        if (gainChanged[i].exchange(0, std::memory_order_acquire) == 0) continue;
        // A new ramp of full length from the gain reached so far.
        targetGain[i] = requestedGain[i].load(std::memory_order_relaxed);
        ramping[i] = 1;
        // From 0.5 to 1.0 over 100 samples the step is 0.005; a change halfway, at 0.75, starts
        // from there and does not jump.
        gainStep[i] = (targetGain[i] - currentGain[i]) / length;
        rampLeft[i] = static_cast<int32_t>(rampLength);
    }
}

// One channel of one crosspoint for a block, from the ramp state before advance; answers the
// gain reached after the ramped samples.
double MatrixMixer::mixBlock(uint32_t index, const double* in, double* out, uint32_t h) const {
    double g = currentGain[index];
    if (ramping[index] == 0) {
        routing::addScaled(out, in, g, h);
        return g;
    }
    const uint32_t left = rampLeft[index] > 0 ? static_cast<uint32_t>(rampLeft[index]) : 0u;
    const uint32_t m = left < h ? left : h;
    const double step = gainStep[index];
    for (uint32_t s = 0; s < m; ++s) {
        out[s] += g * in[s];
        g += step;
    }
    // A ramp that outlasts the block ends here. With left equal to h the loop below has no
    // samples, and advance sets the target.
    if (left > h) return g;
    const double target = targetGain[index];
    for (uint32_t s = m; s < h; ++s) out[s] += target * in[s];
    return g;
}

// The ramp state after h samples; reached is what mixBlock answered.
void MatrixMixer::advance(uint32_t index, uint32_t h, double reached) {
    if (ramping[index] == 0) return;
    const uint32_t left = rampLeft[index] > 0 ? static_cast<uint32_t>(rampLeft[index]) : 0u;
    // The gain is set to the target itself, so rounding errors summed up over the steps do not
    // remain.
    if (left <= h) {
        ramping[index] = 0;
        gainStep[index] = 0.0;
        currentGain[index] = targetGain[index];
        rampLeft[index] = 0;
        return;
    }
    currentGain[index] = reached;
    rampLeft[index] = static_cast<int32_t>(left - h);
}

// Outputs without a cable are cleared too: they would otherwise add up block after block and
// hand a stale sum to the first cable plugged into them.
void MatrixMixer::process() {
    if (m_sampleOut.size() != numSampleOut || sampleInputs.size() != numSampleIn) return;
    takeRequests();
    const uint32_t h = portBlockSize;
    // One call clears all outputs, which relies on their buffers lying back to back from the first
    // one on, h samples each.
    std::memset(m_sampleOut[0], 0, m_sampleOut.size() * static_cast<size_t>(h) * sizeof(double));
    const uint32_t channels = stereo ? 2 : 1;
    for (uint32_t i = 0; i < size; ++i)
        for (uint32_t j = 0; j < size; ++j) {
            const uint32_t index = i * size + j;
            double reached = 0.0;
            // In the stereo form pair 1 uses ports 2 and 3. Both channels answer the same gain, so
            // it does not matter which one advance receives.
            for (uint32_t ch = 0; ch < channels; ++ch)
                reached = mixBlock(index, sampleInput(i * channels + ch), sampleOutput(j * channels + ch), h);
            advance(index, h, reached);
        }
}

void MatrixMixer::processDiscrete() {
    if (sampleOutputValues.size() != numSampleOut || sampleInputValues.size() != numSampleIn) return;
    takeRequests();
    for (double& value : sampleOutputValues) value = 0.0;
    const uint32_t channels = stereo ? 2 : 1;
    for (uint32_t i = 0; i < size; ++i)
        for (uint32_t j = 0; j < size; ++j) {
            const uint32_t index = i * size + j;
            // The gain is used before it is stepped, as in mixBlock: a ramp from 0 to 1 over 4
            // samples plays 0, 0.25, 0.5, 0.75 and then 1.
            const double g = currentGain[index];
            for (uint32_t ch = 0; ch < channels; ++ch)
                sampleOutputValues[j * channels + ch] += g * sampleInputValues[i * channels + ch];
            if (ramping[index] == 0) continue;
            currentGain[index] = g + gainStep[index];
            if (--rampLeft[index] <= 0) {
                ramping[index] = 0;
                gainStep[index] = 0.0;
                currentGain[index] = targetGain[index];
                rampLeft[index] = 0;
            }
        }
}

}  // namespace quorel
