/*
 * Copies each sample input to the output of the same index, a block at a time in process and one
 * value at a time in processDiscrete. The terminal form has no outputs, so these copies do nothing
 * there; it works through clockLink, and a clockTick in processing mode calls processAsSink. That
 * link is attached in initialize, told before and after a change of the DSP settings, and detached
 * in the destructor.
 */
#include "modules/control/AudioDummy.h"

#include <cstdio>
#include <cstring>

#include "core/DorvelContext.h"

namespace quorel {

AudioDummy::AudioDummy(unsigned int channels, bool terminal) : channelCount(channels), terminalForm(terminal) {
    const char* base = terminalForm ? "com.quorel.DummyTerminal" : "com.quorel.Dummy";
    // Widths above two become part of the type id: 2 channels give "com.quorel.Dummy", 8 give
    // "com.quorel.Dummy_8".
    if (channelCount > 2) {
        char text[64];
        std::snprintf(text, sizeof text, "%s_%u", base, channelCount);
        typeId = text;
    } else {
        typeId = base;
    }
    typeName = "Audio Dummy";
    NamedObject::setName("Audio Dummy");
    numSampleIn = channelCount;
    numSampleOut = terminalForm ? 0 : channelCount;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
    flags |= flagValueSignal;
}

AudioDummy::~AudioDummy() {
    if (terminalForm) clockLink.detach(this, getContext(), dspInfo);
}

void AudioDummy::initialize() {
    if (terminalForm) clockLink.attach(this, getContext(), dspInfo);
}

void AudioDummy::resetStaticDSP() {
    if (terminalForm) clockLink.beforeChange(dspInfo);
}

void AudioDummy::dspInfoChanged() {
    if (terminalForm) clockLink.afterChange(this, getContext(), dspInfo);
}

void AudioDummy::process() {
    // The smaller of the two counts keeps both arrays in range; a terminal gets 0 and returns.
    const size_t outputs = m_sampleOut.size() < sampleInputs.size() ? m_sampleOut.size() : sampleInputs.size();
    if (outputs == 0) return;
    const size_t bytes = static_cast<size_t>(portBlockSize) * sizeof(double);
    if (channelCount == 2) {
        for (size_t i = 0; i < outputs; ++i) std::memcpy(m_sampleOut[i], sampleInputs[i], bytes);
        return;
    }
    // Wide dummies copy only what a cable takes away.
    for (size_t i = 0; i < outputs; ++i) {
        // The port can be null, so it is tested before its connection count is read.
        const ChannelInfo* port = getPort(portOutput, static_cast<uint32_t>(i));
        if (port != nullptr && port->connectionCount > 0) std::memcpy(m_sampleOut[i], sampleInputs[i], bytes);
    }
}

void AudioDummy::processDiscrete() {
    const size_t count = sampleOutputValues.size() < sampleInputValues.size() ? sampleOutputValues.size()
                                                                              : sampleInputValues.size();
    for (size_t i = 0; i < count; ++i) sampleOutputValues[i] = sampleInputValues[i];
}

void AudioDummy::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    if (getMode() == modeProcessing) processAsSink(cycleId, true);
}

}  // namespace quorel
