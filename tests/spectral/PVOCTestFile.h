#pragma once
// Phase-vocoder files for the spectral tests, written and parsed here by the header layout alone
// (56 bytes of native-order fields, then frames of frame size / 2 + 1 magnitude and frequency
// pairs), independent of the media reader and of the module that writes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "media/MediaPool.h"
#include "tests/support/LogCapture.h"

namespace quorel::test::spectral {

struct PVOCHeaderFields {
    int32_t magic = 0, headerSize = 0, dataSize = 0, dataFormat = 0;
    float sampleRate = 0.0f;
    int32_t channels = 0, frameSize = 0, frameIncrement = 0, bytesPerFrame = 0, frameFormat = 0;
    float lowest = 0.0f, highest = 0.0f;
    int32_t frequencyFormat = 0;
    uint8_t information[4] = {};
};
static_assert(sizeof(PVOCHeaderFields) == 56);

struct ParsedPVOC {
    PVOCHeaderFields header;
    std::vector<std::vector<std::pair<float, float>>> frames;  // (magnitude, frequency) per pair
};

// pair(i, k): magnitude and frequency of pair k of frame i.
inline void writePVOC(const std::string& path, float rate, int32_t frameSize, int32_t frames,
                      const std::function<std::pair<float, float>(int32_t, int32_t)>& pair) {
    const int32_t pairs = frameSize / 2 + 1;
    PVOCHeaderFields h;
    h.magic = 517730;
    h.headerSize = 56;
    h.dataSize = frames * pairs * 8;
    h.dataFormat = 36;
    h.sampleRate = rate;
    h.channels = 1;
    h.frameSize = frameSize;
    h.frameIncrement = frameSize / 4;
    h.bytesPerFrame = pairs * 8;
    h.frameFormat = 7;
    h.highest = rate / 2.0f;
    h.frequencyFormat = 1;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t k = 0; k < pairs; ++k) {
            const auto [m, f] = pair(i, k);
            out.write(reinterpret_cast<const char*>(&m), 4);
            out.write(reinterpret_cast<const char*>(&f), 4);
        }
}

// False when the file is shorter than its header says.
inline bool parsePVOC(const std::string& path, ParsedPVOC& out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(PVOCHeaderFields)) return false;
    std::memcpy(&out.header, bytes.data(), sizeof out.header);
    const size_t pairs = static_cast<size_t>(out.header.frameSize / 2 + 1);
    const size_t frameBytes = pairs * 8;
    if (out.header.dataSize < 0 || bytes.size() != 56 + static_cast<size_t>(out.header.dataSize) ||
        out.header.dataSize % frameBytes != 0)
        return false;
    out.frames.clear();
    for (size_t at = 56; at < bytes.size(); at += frameBytes) {
        std::vector<std::pair<float, float>> frame(pairs);
        for (size_t k = 0; k < pairs; ++k) {
            std::memcpy(&frame[k].first, bytes.data() + at + 8 * k, 4);
            std::memcpy(&frame[k].second, bytes.data() + at + 8 * k + 4, 4);
        }
        out.frames.push_back(std::move(frame));
    }
    return true;
}

// Files in the media pool for one test; every phase-vocoder file leaves the pool at the end.
class PooledPVOCTest : public testing::Test {
protected:
    void SetUp() override { MediaPool::instance()->buildFileFilters(); }
    void TearDown() override { unloadAll(); }
    void unloadAll() {
        MediaPool* pool = MediaPool::instance();
        for (const std::string& path : pool->getPaths(MediaKind::PVOC)) pool->unload(path);
    }
    // Pair k of frame i reads back as magnitude (i + 1) * 1000 + k and frequency k.
    std::string pooled(const std::string& name, int32_t frameSize, int32_t frames) {
        const std::string path = folder.file(name);
        writePVOC(path, 44100.0f, frameSize, frames, [&](int32_t i, int32_t k) {
            return std::pair{static_cast<float>((i + 1) * 1000 + k) * static_cast<float>(frameSize),
                             static_cast<float>(k)};
        });
        EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::loaded);
        return MediaPool::instance()->getUniqueName(path);
    }
    TempFolder folder;
};

}  // namespace quorel::test::spectral
