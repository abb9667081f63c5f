/*
 * Sets up the base switcher for a checked number of outputs and labels the sample ports of the
 * stereo form as left and right.
 */
#include "modules/audio/AudioSwitcher2.h"

#include <cstdio>

#include "base/Translation.h"

namespace quorel {

namespace {

// Lies just past the mode ids of the largest form, 1 to 128.
constexpr int32_t useFadesParameterId = 129;

// Only the sizes the catalogue offers; anything else becomes the smallest.
uint32_t checkedCount(int n) { return n == 32 || n == 64 || n == 128 ? static_cast<uint32_t>(n) : 16u; }

}  // namespace

AudioSwitcher2::AudioSwitcher2(int n, bool stereoForm)
    : AudioSwitcherBase(checkedCount(n), stereoForm, useFadesParameterId, false) {
    char text[64];
    // The id uses outputCount, not n: a size of 20 gives an id ending in 16.
    std::snprintf(text, sizeof text, stereoForm ? "com.quorel.AudioSwitcher2S_%d" : "com.quorel.AudioSwitcher2_%d",
                  static_cast<int>(outputCount));
    typeId = text;
    typeName = "Audio Switcher";
}

AudioSwitcher2::~AudioSwitcher2() = default;

void AudioSwitcher2::nameChannels() {
    if (!stereo) return;
    for (ChannelInfo& port : inputPorts)
        if (port.kind == portSample) port.name = translate(port.indexInKind == 0 ? "Left Input" : "Right Input");
    for (ChannelInfo& port : outputPorts) {
        if (port.kind != portSample) continue;
        char text[96];
        // Sample ports 6 and 7 both give 4 here, so they become left and right of output 4.
        std::snprintf(text, sizeof text, "%s %u %s", translate("Output ").c_str(), port.indexInKind / 2 + 1,
                      translate(port.indexInKind % 2 == 0 ? "Left" : "Right").c_str());
        port.name = text;
    }
}

}  // namespace quorel
