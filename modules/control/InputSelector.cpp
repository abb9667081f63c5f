/*
 * Routes one input, or one Left/Right pair, to the output according to a control signal on the
 * last input port. The constructor derives the port layout from the input count and the stereo
 * form, and the naming and both processing methods rely on that same layout. For each sample,
 * gains splits the control into a whole input number and a fraction, and the two neighbouring
 * inputs are then mixed by that fraction. The block and single-sample paths share this calculation
 * and its cached sine and cosine.
 */
#include "modules/control/InputSelector.h"

#include <cmath>
#include <cstdio>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

const char* const modeLabels[] = {"Pan", "Linear"};

}  // namespace

// n inputs (or n Left/Right pairs), then "Input to use [1,n]" -> one output (or a pair).
// 0 "Interpolation"  "Pan" or "Linear"
InputSelector::InputSelector(unsigned n, bool stereoForm) : inputCount(n > 0 ? n : 8), stereo(stereoForm) {
    // The id depends on the form: 8 mono inputs have no suffix, 4 mono inputs end in "_4", and
    // stereo always carries its count, as in "InputSelectorS_8". A count of 0 has already become 8
    // here.
    char id[64];
    if (stereo)
        std::snprintf(id, sizeof id, "com.quorel.InputSelectorS_%u", inputCount);
    else if (inputCount == 8)
        std::snprintf(id, sizeof id, "com.quorel.InputSelector");
    else
        std::snprintf(id, sizeof id, "com.quorel.InputSelector_%u", inputCount);
    typeId = id;
    typeName = "Input Selector";
    NamedObject::setName("Input Selector");
    // The extra port is the control and comes after all the signals: 4 stereo pairs give 9 inputs,
    // with the control at index 8.
    numSampleIn = inputCount * (stereo ? 2 : 1) + 1;
    numSampleOut = stereo ? 2 : 1;
    flags |= flagValueSignal;
    parameters.emplace(idInterpolation, makeChoice(this, idInterpolation, "Interpolation", modeLabels, 0.0));
}

InputSelector::~InputSelector() = default;

void InputSelector::nameChannels() {
    const uint32_t channels = stereo ? 2 : 1;
    char label[64];
    for (ChannelInfo& port : inputPorts) {
        if (port.kind != portSample) continue;
        const uint32_t i = port.indexInKind;
        if (i == inputCount * channels) {
            std::snprintf(label, 31, "%s [1,%u]", translate("Input to use").c_str(), inputCount);
        } else if (stereo) {
            // Pairs are interleaved, so port 5 is "Right" of input 3 (5 / 2 + 1). The limit of 31
            // cuts a longer translated label to 30 characters plus the terminator.
            std::snprintf(label, 31, "%s%u %s", translate("Input ").c_str(), i / 2 + 1,
                          translate(i % 2 == 0 ? "Left" : "Right").c_str());
        } else {
            std::snprintf(label, 31, "%s%u", translate("Input ").c_str(), i + 1);
        }
        port.name = label;
    }
}

void InputSelector::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Relaxed order is enough, since the mode is a single number and no other data is published
    // through it.
    if (id == idInterpolation || id == -1) mode.store(intOf(getParameter(idInterpolation), 0), std::memory_order_relaxed);
}

void InputSelector::gains(double x, int32_t& k, double& cur, double& next) {
    // The range test comes before the cast, which is undefined for values that do not fit. NaN
    // fails it and gives k = -1, which matches no input.
    k = x > -2147483649.0 && x < 2147483648.0 ? static_cast<int32_t>(x) : -1;
    const double f = x - k;
    // Whole numbers need no blend and skip the sine and cosine. NaN, the one value unequal to
    // itself, also ends here; with k = -1 it yields silence.
    if (f == 0.0 || !(f == f)) {
        cur = 1.0;
        next = 0.0;
        return;
    }
    if (mode.load(std::memory_order_relaxed) == 1) {
        cur = 1.0 - f;  // cur + (next - cur) * f, as gains
        next = f;
        return;
    }
    // A quarter circle spans one step between inputs, so the squares of both gains add up to 1. A
    // control of 2.25 gives input 2 about 0.924 and input 3 about 0.383; Linear mode gives 0.75
    // and 0.25.
    const double angle = f * M_PI / 2.0;
    // A resting control reuses the cached pair. The starting lastAngle is the largest double,
    // which no fraction's angle reaches, so the first blend always computes it.
    if (angle != lastAngle) {
        lastAngle = angle;
        cachedSin = std::sin(angle);
        cachedCos = std::cos(angle);
    }
    cur = cachedCos;
    next = cachedSin;
}

namespace {

// cur + (next - cur) * f in Linear mode keeps its own rounding: applied here from the gains'
// source values rather than as a weighted sum.
inline double blend(bool linear, double f, double gainCur, double gainNext, double cur, double next) {
    // If both neighbours carry the same value, the difference is 0 and that value comes out
    // exactly.
    if (linear) return cur + (next - cur) * f;
    return gainCur * cur + gainNext * next;
}

}  // namespace

void InputSelector::process() {
    const uint32_t channels = stereo ? 2 : 1;
    const uint32_t controlPort = inputCount * channels;
    // Checking the control's index covers all signal ports too, as they lie before it.
    if (sampleInputs.size() <= controlPort || m_sampleOut.size() < channels) return;
    const double* control = sampleInputs[controlPort];
    const bool linear = mode.load(std::memory_order_relaxed) == 1;
    for (uint32_t s = 0; s < portBlockSize; ++s) {
        const double x = control[s];
        int32_t k = 0;
        double gainCur = 0.0;
        double gainNext = 0.0;
        gains(x, k, gainCur, gainNext);
        const double f = x - k;
        for (uint32_t c = 0; c < channels; ++c) {
            // Inputs count from 1 but ports from 0: in stereo with k = 2, the right channel reads
            // ports 3 and 5. A control of 0.5 fades input 1 against silence. At k = inputCount the
            // next neighbour is silence as well; without that test, its first channel would read
            // the control port as a signal.
            const double cur = k >= 1 && static_cast<uint32_t>(k) <= inputCount ? sampleInputs[(k - 1) * channels + c][s] : 0.0;
            const double next = k >= 0 && static_cast<uint32_t>(k) < inputCount ? sampleInputs[k * channels + c][s] : 0.0;
            // For a NaN control the blend is bypassed, since multiplying by f would make the
            // output NaN even with silent neighbours.
            m_sampleOut[c][s] = f == 0.0 || !(f == f) ? cur : blend(linear, f, gainCur, gainNext, cur, next);
        }
    }
}

void InputSelector::processDiscrete() {
    const uint32_t channels = stereo ? 2 : 1;
    const uint32_t controlPort = inputCount * channels;
    if (sampleInputValues.size() <= controlPort || sampleOutputValues.size() < channels) return;
    const double x = sampleInputValues[controlPort];
    int32_t k = 0;
    double gainCur = 0.0;
    double gainNext = 0.0;
    // Uses the same cache as process, so a control that rests across single-sample steps costs no
    // new sine or cosine.
    gains(x, k, gainCur, gainNext);
    const double f = x - k;
    const bool linear = mode.load(std::memory_order_relaxed) == 1;
    for (uint32_t c = 0; c < channels; ++c) {
        const double cur = k >= 1 && static_cast<uint32_t>(k) <= inputCount ? sampleInputValues[(k - 1) * channels + c] : 0.0;
        const double next = k >= 0 && static_cast<uint32_t>(k) < inputCount ? sampleInputValues[k * channels + c] : 0.0;
        sampleOutputValues[c] = f == 0.0 || !(f == f) ? cur : blend(linear, f, gainCur, gainNext, cur, next);
    }
}

}  // namespace quorel
