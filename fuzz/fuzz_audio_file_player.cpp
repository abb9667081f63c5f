// Arbitrary bytes opened as an audio file through the Audio File Player's open path (the first
// byte chooses the extension and the speed), then played in offline blocks with and without
// Loop Mode and seeks: every failure is an error message and a silent module, and no read
// leaves the section buffers.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MediaFuzzSupport.h"
#include "modules/files/AudioFileStreamer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    if (size == 0) return 0;
    static const char* const names[] = {"input.wav", "input.aiff", "input.flac", "input.w64"};
    const std::string path = fuzz::writeInput(names[data[0] % 4], data + 1, size - 1);
    DorvelInstance& instance = fuzz::sharedInstance();
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    settings.offline.store(1);
    auto player = std::make_unique<AudioFileStreamer>(2);
    player->setContext(&instance);
    if (!player->init(&instance, &settings)) return 0;
    Parameter* file = player->getParameter(AudioFileStreamer::idAudioFile);
    player->setParameterValue(file, path);
    player->handleCommand("AFS_setAudioFile", "");
    if (player->getFile() == nullptr) return 0;
    player->setParameterValue(player->getParameter(AudioFileStreamer::idSpeed), (data[0] >> 2) / 32.0);
    player->parameterChanged(AudioFileStreamer::idSpeed, player->getParameter(AudioFileStreamer::idSpeed));
    for (int pass = 0; pass < 2; ++pass) {
        Parameter* loop = player->getParameter(AudioFileStreamer::idLoopMode);
        player->setParameterValue(loop, pass == 1);
        player->parameterChanged(AudioFileStreamer::idLoopMode, loop);
        Parameter* play = player->getParameter(AudioFileStreamer::idPlay);
        player->setParameterValue(play, true);
        player->parameterChanged(AudioFileStreamer::idPlay, play);
        for (int block = 0; block < 200 && player->isPlaying(); ++block) {
            if (block == 50) player->seek(static_cast<uint64_t>(data[0]) * 977);
            player->process();
        }
    }
    return 0;
}
