/*
 * Multiplies each input by its strip's gain and writes it to the output of the same number, with
 * no summing. A gain change becomes a linear ramp that may span several blocks: process writes the
 * ramped samples first, then the rest of the block at constant gain, then updates the meters.
 */
#include "modules/audio/MixerStraightOut.h"

namespace quorel {

MixerStraightOut::MixerStraightOut(unsigned strips) : Mixer(strips, 1, false, false, false) {
    numSampleOut = stripCount;
    identify("MultiGain", "Multi Gain");
}

MixerStraightOut::~MixerStraightOut() = default;

// Only strips with an entry in stripNames are touched; other ports keep the names they have.
void MixerStraightOut::nameChannels() {
    for (const auto& [strip, name] : stripNames) {
        if (strip < 0) continue;
        const size_t s = static_cast<size_t>(strip);
        if (s < inputPorts.size()) inputPorts[s].name = name;
        if (s < outputPorts.size()) outputPorts[s].name = name;
    }
}

void MixerStraightOut::setStripName(int32_t strip, const std::string& name) {
    Mixer::setStripName(strip, name);
    if (strip >= 0 && static_cast<uint32_t>(strip) < stripCount && static_cast<size_t>(strip) < outputPorts.size())
        outputPorts[static_cast<size_t>(strip)].name = name;
}

void MixerStraightOut::process() {
    if (m_sampleOut.size() < stripCount || sampleInputs.size() < stripCount) return;
    const uint32_t length = portBlockSize;
    uint32_t constantFrom = 0;
    if (rampWanted()) {
        // The flag is cleared before the targets are read, so a change arriving later sets it
        // again and restarts the ramp at the next block.
        if (gainsChanged.exchange(false, std::memory_order_acq_rel)) {
            rampActive.store(true, std::memory_order_relaxed);
            rampRemaining = rampLength;
            // The step starts from the gain reached so far, so a change in mid-ramp causes no
            // jump: at gain 0.5, with a new target of 0 and length 100, the step is -0.005.
            for (uint32_t s = 0; s < stripCount; ++s)
                gainStep[s] = (targetGain(s, false) - gainCurrent[s]) / static_cast<double>(rampLength);
        }
        // With 100 samples left and blocks of 64, the first block ramps 64 and the second 36,
        // leaving 28 at constant gain.
        const uint32_t m = length < rampRemaining ? length : rampRemaining;
        for (uint32_t s = 0; s < stripCount; ++s) {
            const double* in = sampleInputs[s];
            double* out = m_sampleOut[s];
            double gain = gainCurrent[s];
            for (uint32_t j = 0; j < m; ++j) {
                out[j] = gain * in[j];
                gain += gainStep[s];
            }
            gainCurrent[s] = gain;
        }
        rampRemaining -= m;
        constantFrom = m;
        if (rampRemaining == 0) {
            rampActive.store(false, std::memory_order_relaxed);
            for (uint32_t s = 0; s < stripCount; ++s) gainCurrent[s] = targetGain(s, false);
        } else {
            constantFrom = length;
        }
    }
    for (uint32_t s = 0; s < stripCount; ++s) {
        const double* in = sampleInputs[s];
        double* out = m_sampleOut[s];
        const double gain = gainCurrent[s];
        for (uint32_t j = constantFrom; j < length; ++j) out[j] = gain * in[j];
    }
    updateMeters();
}

}  // namespace quorel
