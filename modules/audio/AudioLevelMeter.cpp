/*
 * Copies each input block to the output of the same index and measures it into that channel's
 * meter record. The record count set by initialize is also the channel count that process works
 * with.
 */
#include "modules/audio/AudioLevelMeter.h"

#include <cstring>

namespace quorel {

AudioLevelMeter::AudioLevelMeter() {
    typeId = "com.quorel.AudioLevelMeter";
    typeName = "Level Meter";
    NamedObject::setName("Level Meter");
    numSampleIn = 2;
    numSampleOut = 2;
    flags &= ~(flagMIDILearn | flagRandomizeParameters | flagPresets);
}

AudioLevelMeter::~AudioLevelMeter() = default;

void AudioLevelMeter::initialize() { meters.assign(numSampleIn, MeterRecord{}); }

void AudioLevelMeter::process() {
    const size_t channels = meters.size();
    // Before initialize there are no records, so this test passes, the loop does nothing and the
    // outputs stay unwritten.
    if (sampleInputs.size() < channels || m_sampleOut.size() < channels) return;
    for (size_t c = 0; c < channels; ++c) {
        const double* in = sampleInputs[c];
        std::memcpy(m_sampleOut[c], in, static_cast<size_t>(portBlockSize) * sizeof(double));
        meterBlock(meters[c], in, portBlockSize, meterDecay, meterBlockTime);
    }
}

}  // namespace quorel
