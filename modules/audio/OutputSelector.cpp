/*
 * Sends each input sample to the output its selection value names, with a share for the next
 * output when the value has a fraction. route turns a selection into an index and two gains;
 * process and processDiscrete apply them to one or two channels. The written flags, one per port,
 * tell the next call which outputs still hold old signal and must be zeroed before new samples go
 * in. After a mode change those flags do not tell the whole story, so every port is flagged.
 */
#include "modules/audio/OutputSelector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/Angles.h"

namespace quorel {

OutputSelector::OutputSelector(unsigned int count, bool stereoForm) : stereo(stereoForm) {
    outputs = std::clamp(count, 1u, maxOutputs);
    lastOutput = outputs - 1;
    // "S_8" and " Stereo (8)", "_16" and " (16)"; the mono form with 8 outputs has neither.
    char idSuffix[32] = "";
    char nameSuffix[32] = "";
    if (stereo) {
        std::snprintf(idSuffix, sizeof idSuffix, "S_%u", outputs);
        std::snprintf(nameSuffix, sizeof nameSuffix, " Stereo (%u)", outputs);
    } else if (outputs != 8) {
        std::snprintf(idSuffix, sizeof idSuffix, "_%u", outputs);
        std::snprintf(nameSuffix, sizeof nameSuffix, " (%u)", outputs);
    }
    typeId = std::string("com.quorel.OutputSelector") + idSuffix;
    typeName = std::string("Output Selector") + nameSuffix;
    NamedObject::setName("Output Selector");
    numSampleIn = stereo ? 3 : 2;
    // Stereo pairs are interleaved: pair p, counted from 0, has its left channel at port 2p and
    // its right at 2p + 1.
    numSampleOut = stereo ? 2 * outputs : outputs;
    flags |= flagValueSignal;
    written.assign(numSampleOut, 0);

    static const char* const interpolationTexts[] = {"Pan", "Linear"};
    parameters.emplace(idInterpolation, makeChoice(this, idInterpolation, "Interpolation", interpolationTexts));
}

OutputSelector::~OutputSelector() = default;

void OutputSelector::nameChannels() {
    char text[256];
    std::snprintf(text, sizeof text, "Output to use [1,%u]", outputs);
    if (!stereo) {
        if (inputPorts.size() < 2) return;
        inputPorts[0].name = translate("Audio Input");
        inputPorts[1].name = text;
        return;
    }
    if (inputPorts.size() < 3 || outputPorts.size() < 2 * outputs) return;
    inputPorts[0].name = translate("Left Input");
    inputPorts[1].name = translate("Right Input");
    inputPorts[2].name = text;
    const std::string output = translate("Output ");
    const std::string left = translate("Left");
    const std::string right = translate("Right");
    for (uint32_t k = 1; k <= outputs; ++k) {
        std::snprintf(text, sizeof text, "%s %u %s", output.c_str(), k, left.c_str());
        outputPorts[2 * k - 2].name = text;
        std::snprintf(text, sizeof text, "%s %u %s", output.c_str(), k, right.c_str());
        outputPorts[2 * k - 1].name = text;
    }
}

void OutputSelector::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idInterpolation && id != -1) return;
    int32_t law = intOf(getParameter(idInterpolation), interpolation.load(std::memory_order_relaxed));
    interpolation.store(law, std::memory_order_relaxed);
}

void OutputSelector::setMode(uint32_t newMode, bool notify) {
    Dorvel::setMode(newMode, notify);
    // processDiscrete compares this count with the last one it saw, so a change and a change back
    // between two samples are noticed too.
    modeChanges.fetch_add(1, std::memory_order_relaxed);
}

void OutputSelector::markAllWritten() { std::fill(written.begin(), written.end(), uint8_t{1}); }

bool OutputSelector::hasCable(uint32_t port) const {
    return port < outputPorts.size() && outputPorts[port].connectionCount > 0;
}

// Selections below 1, from N + 1 on, or not a number route nothing.
bool OutputSelector::route(double selection, bool linear, uint32_t& target, double& targetGain, double& nextGain,
                           bool& hasNext) const {
    if (!(selection >= 1.0 && selection < outputs + 1.0)) return false;
    // Truncation gives the output counted from 1: with 8 outputs, 3.25 gives k = 3, target 2 and
    // fraction 0.25, hence gains of 0.75 and 0.25 (linear) or about 0.92 and 0.38 (equal power).
    const uint32_t k = static_cast<uint32_t>(selection);
    const double fraction = selection - k;
    target = k - 1;
    hasNext = false;
    targetGain = 1.0;
    nextGain = 0.0;
    if (fraction > 0.0) {
        // Past the last output there is no neighbour: with 8 outputs, 8.5 gives the eighth about
        // 0.71 under the equal-power law, and the other share is dropped.
        hasNext = k <= lastOutput;
        if (linear) {
            targetGain = 1.0 - fraction;
            nextGain = fraction;
        } else {
            targetGain = std::cos(fraction * math::halfPi);
            nextGain = std::sin(fraction * math::halfPi);
        }
    }
    return true;
}

void OutputSelector::process() {
    const uint32_t ports = numSampleOut;
    if (m_sampleOut.size() < ports || sampleInputs.size() < numSampleIn || written.size() < ports) return;
    const uint32_t n = portBlockSize;
    // The base shapes a fade block after this call, and the first block after a bypass finds
    // the inputs' copies in the outputs: in such a block and the one after it, every output
    // is cleared.
    const bool plain = (getMode() | getPreviousMode()) == modeProcessing;
    // lastBlockPlain still describes the previous block here, so it must be updated after this
    // test.
    if (!plain || !lastBlockPlain) markAllWritten();
    lastBlockPlain = plain;
    for (uint32_t port = 0; port < ports; ++port) {
        // A port without a cable keeps its flag, so its old samples are cleared in the first block
        // after it gets one.
        if (written[port] != 0 && hasCable(port)) {
            std::fill(m_sampleOut[port], m_sampleOut[port] + n, 0.0);
            written[port] = 0;
        }
    }
    const double* selection = sampleInput(stereo ? 2 : 1);
    const uint32_t width = stereo ? 2 : 1;
    const bool linear = interpolation.load(std::memory_order_relaxed) == interpolationLinear;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t target = 0;
        double gain = 1.0, nextGain = 0.0;
        bool hasNext = false;
        // A sample that routes nowhere keeps the zeros of the clearing above.
        if (!route(selection[i], linear, target, gain, nextGain, hasNext)) continue;
        for (uint32_t c = 0; c < width; ++c) {
            const double in = sampleInput(c)[i];
            // In stereo, target 2 writes ports 4 and 5 and its neighbour 6 and 7. hasNext keeps
            // port + width inside the outputs.
            const uint32_t port = width * target + c;
            m_sampleOut[port][i] = gain * in;
            written[port] = 1;
            if (hasNext) {
                m_sampleOut[port + width][i] = nextGain * in;
                written[port + width] = 1;
            }
        }
    }
}

void OutputSelector::processDiscrete() {
    const uint32_t ports = numSampleOut;
    if (sampleOutputValues.size() < ports || sampleInputValues.size() < numSampleIn || written.size() < ports) return;
    // A bypass of the one-sample form copies the inputs into the first outputs.
    const uint32_t changes = modeChanges.load(std::memory_order_relaxed);
    // Tested for inequality, so the count may wrap. Several changes between two samples call for
    // one round of clearing.
    if (changes != modeChangesSeen) {
        modeChangesSeen = changes;
        markAllWritten();
    }
    for (uint32_t port = 0; port < ports; ++port) {
        // The ports written by the previous step are zeroed before routing; otherwise an output
        // the selection has left would go on repeating its last value.
        if (written[port] != 0 && hasCable(port)) {
            sampleOutputValues[port] = 0.0;
            written[port] = 0;
        }
    }
    uint32_t target = 0;
    double gain = 1.0, nextGain = 0.0;
    bool hasNext = false;
    const bool linear = interpolation.load(std::memory_order_relaxed) == interpolationLinear;
    // Returning here is enough for a selection that names no output, because the clearing is
    // already done.
    if (!route(sampleInputValues[stereo ? 2 : 1], linear, target, gain, nextGain, hasNext)) return;
    const uint32_t width = stereo ? 2 : 1;
    for (uint32_t c = 0; c < width; ++c) {
        const double in = sampleInputValues[c];
        const uint32_t port = width * target + c;
        sampleOutputValues[port] = gain * in;
        written[port] = 1;
        if (hasNext) {
            sampleOutputValues[port + width] = nextGain * in;
            written[port + width] = 1;
        }
    }
}

}  // namespace quorel
