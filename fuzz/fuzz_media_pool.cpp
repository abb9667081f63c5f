// Arbitrary bytes loaded through the media pool as an audio, MIDI or phase-vocoder file (the
// first byte chooses), then described, looked up and unloaded: the pool stays consistent and
// every failure is a result code.

#include <cstddef>
#include <cstdint>

#include "fuzz/MediaFuzzSupport.h"
#include "media/QxAudioFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    if (size == 0) return 0;
    static const char* const names[] = {"input.wav", "input.mid", "input.pv", "input.aiff"};
    const std::string path = fuzz::writeInput(names[data[0] % 4], data + 1, size - 1);
    MediaPool& pool = *MediaPool::instance();
    if (pool.load(path) == MediaPool::loaded) {
        MediaFile* file = pool.findFile(path);
        if (file == nullptr) __builtin_trap();
        std::vector<MediaFileInfo> rows;
        file->getInfo(rows);
        if (auto* audio = dynamic_cast<QxAudioFile*>(file)) {
            volatile double sum = 0;
            for (uint32_t c = 0; c < audio->getNumChannels(); ++c)
                for (int64_t f = -2; f < static_cast<int64_t>(audio->getNumFrames()) + 39; ++f)
                    sum = sum + audio->getChannelData(c)[f];
        }
        if (!pool.unload(path)) __builtin_trap();
    }
    return 0;
}
