/*
 * Forms the type id from the checked size and names the ports of the stereo form as left and right
 * halves of numbered pairs. Routing and fading are left to the base class.
 */
#include "modules/audio/AudioMatrix2.h"

#include <cstdio>

#include "base/Translation.h"

namespace quorel {

namespace {

// Only the sizes the catalogue offers; anything else becomes the smallest.
uint32_t checkedSize(int n) { return n == 16 || n == 32 || n == 64 ? static_cast<uint32_t>(n) : 8u; }

}  // namespace

AudioMatrix2::AudioMatrix2(int n, bool stereoForm) : AudioMatrixBase(checkedSize(n), stereoForm, true) {
    char text[64];
    // Takes the size after checking, not n: a request for 20 gives an id ending in _8.
    std::snprintf(text, sizeof text, stereoForm ? "com.quorel.AudioMatrix2S_%d" : "com.quorel.AudioMatrix2_%d",
                  static_cast<int>(size));
    typeId = text;
    typeName = "Audio Matrix";
}

AudioMatrix2::~AudioMatrix2() = default;

void AudioMatrix2::nameChannels() {
    if (!stereo) {
        Matrix2::nameChannels();
        return;
    }
    auto label = [](std::vector<ChannelInfo>& ports, const char* word) {
        for (ChannelInfo& port : ports) {
            if (port.kind != portSample) continue;
            char text[96];
            // Two ports share a number: index 5 gives 5 / 2 + 1 = 3 and is odd, so it reads "Input
            // 3 Right" when untranslated.
            std::snprintf(text, sizeof text, "%s%u %s", translate(word).c_str(), port.indexInKind / 2 + 1,
                          translate(port.indexInKind % 2 == 0 ? "Left" : "Right").c_str());
            port.name = text;
        }
    };
    label(inputPorts, "Input ");
    label(outputPorts, "Output ");
}

}  // namespace quorel
