// The speaker-arrangement negotiation with the host and the host requests the engine makes
// through quorel::PluginHostInterface (automation, idle, latency and tail).

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/PluginLog.h"
#include "core/Preferences.h"
#include "engine/DorvelInstance.h"
#include "platform/ui/EditorRuntime.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/PluginDeviceInterface.h"
#include "plugin/wxDelayEditor.h"

namespace {

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// The negated test sends NaN to 0 along with zero and negative values. The upper bound is tested
// before the cast because converting an out-of-range double to an integer is undefined, so
// infinity becomes the int32_t maximum. Fractions are dropped: 512.9 gives 512.
int32_t DorvelVSTPlugin::toWholeSamples(double samples) {
    if (!(samples > 0.0)) return 0;
    if (samples >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(samples);
}

// The host is identified first by product, then by vendor, with m_hostString reused for both. The
// two refusal flags are only ever set here, so a refusal also holds for later calls.
bool DorvelVSTPlugin::setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) {
    std::memset(m_hostString, 0, sizeof(m_hostString));
    getHostProductString(m_hostString);
    // Forces a terminator even if the host fills the whole buffer, since the prefix tests and the
    // key below read it as a C string.
    m_hostString[sizeof(m_hostString) - 1] = 0;
    if (startsWith(m_hostString, "Cakewalk") || startsWith(m_hostString, "Vienna Ensemble Pro") ||
        startsWith(m_hostString, "SONAR")) {
        m_ignoreArrangement = true;
    } else {
        const std::string key = quorel::vstHostKey(m_hostString, quorel::pref::vstHostDisableSetSpeakerArrangement);
        // Starts at 0 so that a read which leaves it untouched counts as not disabled.
        int32_t disabled = 0;
        quorel::readConfigInt(key, &disabled);
        quorel::logInfo() << key << ": " << disabled;
        if (disabled != 0) {
            m_arrangementDisabled = true;
            quorel::logInfo() << "not listening to setSpeakerArrangement";
        }
    }

    std::memset(m_hostString, 0, sizeof(m_hostString));
    getHostVendorString(m_hostString);
    m_hostString[sizeof(m_hostString) - 1] = 0;
    if (startsWith(m_hostString, "FX-MAX") || startsWith(m_hostString, "Vienna Symphonic Library"))
        m_ignoreArrangement = true;

    if (m_ignoreArrangement || m_arrangementDisabled) {
        quorel::logInfo() << "Don't believe the speaker arrangement hype!";
        return false;
    }
    if (input == nullptr || output == nullptr) return false;

    quorel::logInfo() << "setSpeakerArrangement called" << " pluginInput->type: " << input->type
                      << " pluginInput->numChannels: " << input->numChannels << " pluginOutput->type: " << output->type
                      << " pluginOutput->numChannels: " << output->numChannels;

    bool taken = true;
    const int32_t limit = m_identity.channels;
    if (input->numChannels >= 0 && input->numChannels <= limit) {
        // The channel count changes only once the arrangement has been stored. The scratch buffers
        // keep their old size until resume() sees that the counts differ from m_scratchIns and
        // m_scratchOuts and rebuilds them.
        if (matchArrangement(&m_inArrangement, input)) m_numIns = input->numChannels;
    } else {
        taken = false;
    }
    if (output->numChannels >= 0 && output->numChannels <= limit) {
        if (matchArrangement(&m_outArrangement, output)) m_numOuts = output->numChannels;
    } else {
        taken = false;
    }
    return taken;
}

// Hands out the plug-in's own arrangement pointers, not copies. One of them may be null, as the
// call fails only when both are.
bool DorvelVSTPlugin::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
    quorel::logInfo() << "getSpeakerArrangement called";
    if (m_inArrangement == nullptr && m_outArrangement == nullptr) return false;
    if (input) *input = m_inArrangement;
    if (output) *output = m_outArrangement;
    return true;
}

// The begin and end calls bracket the value so that the host can record it as one complete
// gesture; automate() sends the value alone.
void DorvelVSTPlugin::automateWithGesture(int32_t index, float value) {
    if (audioMaster == nullptr) return;
    beginEdit(index);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
    endEdit(index);
}

void DorvelVSTPlugin::automate(int32_t index, float value) {
    if (audioMaster) callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void DorvelVSTPlugin::hostIdle() { masterIdle(); }

void DorvelVSTPlugin::patchEdited() {
    if (audioMaster) callHost(audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
}

// Outside direct mode the adapter delays the output by one engine block, which is added to the
// patch's own latency. At 48000 Hz with a block of 512, 10 ms gives 480 samples in direct mode and
// 992 through the adapter.
int32_t DorvelVSTPlugin::latencySamples(double milliseconds) const {
    if (m_instance == nullptr) return 0;
    const double samples = milliseconds * 0.001 * static_cast<double>(m_instance->sampleRate);
    return toWholeSamples(m_direct ? samples : samples + static_cast<double>(m_instance->blockSize));
}

void DorvelVSTPlugin::setLatencyMs(double milliseconds) {
    if (audioMaster == nullptr || m_instance == nullptr || !m_useInitialDelay || milliseconds == m_lastLatencyMs) return;
    // Remembered only after the guards pass, so a value refused for lack of an instance is still
    // reported when it comes again.
    m_lastLatencyMs = milliseconds;
    setInitialDelay(latencySamples(milliseconds));
    ioChanged();
}

// Skips the comparison with m_lastLatencyMs: when processBlock() leaves direct mode the
// milliseconds may be unchanged while the sample count grows by an engine block.
void DorvelVSTPlugin::reportLatencyToHost() {
    if (audioMaster == nullptr || m_instance == nullptr || !m_useInitialDelay) return;
    quorel::PluginDeviceInterface* target = device();
    const int32_t latency = latencySamples(target ? target->getLatencyMs() : 0.0);
    quorel::logInfo() << static_cast<const void*>(m_instance) << " reporting latency " << latency << " to the host";
    setInitialDelay(latency);
    ioChanged();
}

void DorvelVSTPlugin::setTailMs(double milliseconds) {
    if (audioMaster == nullptr || m_instance == nullptr || milliseconds == m_lastTailMs) return;
    m_lastTailMs = milliseconds;
    // No tail value is passed along; getGetTailSize() works it out from the device when the host
    // asks.
    ioChanged();
}

bool DorvelVSTPlugin::sizeWindow(VstInt32 width, VstInt32 height) {
    if (width <= 0 || height <= 0) return false;
    auto* view = dynamic_cast<wxDelayEditor*>(getEditor());
    // The editor gets the unscaled size, the host the scaled one: 800 by 600 at a scale of 2 asks
    // the host for 1600 by 1200.
    if (view != nullptr) view->setSize(width, height);
    // The host sizes its window in physical pixels, as the editor's rectangle reports them.
    quorel::ui::EditorRuntime* runtime = quorel::ui::editorRuntime();
    const double scale = runtime != nullptr ? runtime->contentScale() : 1.0;
    return AudioEffectX::sizeWindow(static_cast<VstInt32>(std::lround(width * scale)),
                                    static_cast<VstInt32>(std::lround(height * scale)));
}

// Unlike the latency, the tail has no engine block added: 2000 ms at 44100 Hz gives 88200 samples,
// and an endless tail saturates at the int32_t maximum.
VstInt32 DorvelVSTPlugin::getGetTailSize() {
    quorel::PluginDeviceInterface* target = device();
    if (m_instance == nullptr || target == nullptr) return 0;
    return toWholeSamples(target->getTailMs() * 0.001 * static_cast<double>(m_instance->sampleRate));
}
