#pragma once
// What the media tests share: the audio-file libraries bound for each test, a temporary folder,
// files made by sox and csvmidi, and hand-built bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "media/MediaPool.h"
#include "media/Streamer.h"
#include "platform/sndfile/SndfileLibrary.h"
#include "plugin/AudioFileLibraries.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {

inline bool haveProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian appenders for hand-built chunks.
inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// A 16-bit WAV of the given samples (interleaved when there are several channels), with extra
// chunks appended after the data chunk.
inline std::vector<uint8_t> wav16(const std::vector<int16_t>& samples, const std::vector<uint8_t>& extraChunks = {},
                                  uint32_t rate = 44100, uint32_t channels = 1) {
    std::vector<uint8_t> body;
    putTag(body, "WAVE");
    putTag(body, "fmt ");
    put32(body, 16);
    put16(body, 1);
    put16(body, channels);
    put32(body, rate);
    put32(body, rate * 2 * channels);
    put16(body, 2 * channels);
    put16(body, 16);
    putTag(body, "data");
    put32(body, static_cast<uint32_t>(samples.size() * 2));
    for (int16_t s : samples) put16(body, static_cast<uint16_t>(s));
    body.insert(body.end(), extraChunks.begin(), extraChunks.end());
    std::vector<uint8_t> file;
    putTag(file, "RIFF");
    put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A format 0 Standard MIDI File at 96 ticks per quarter with one empty track; a tempo in
// microseconds per quarter note (0 for none) is set at its start.
inline std::vector<uint8_t> smfBytes(uint32_t microsPerQuarter = 0) {
    std::vector<uint8_t> track;
    if (microsPerQuarter != 0)
        track.insert(track.end(), {0, 0xFF, 0x51, 3, uint8_t(microsPerQuarter >> 16), uint8_t(microsPerQuarter >> 8),
                                   uint8_t(microsPerQuarter)});
    track.insert(track.end(), {0, 0xFF, 0x2F, 0});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                                 uint8_t(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// A phase-vocoder file of one frame of 24 bytes in the little-endian header layout.
inline std::vector<uint8_t> pvocBytes() {
    std::vector<uint8_t> bytes;
    for (uint32_t v : {517730u, 56u, 0xFFFFFFFFu, 36u, 0x472C4400u, 1u, 4u, 1u, 24u, 7u, 0u, 0u, 1u, 0u})
        put32(bytes, v);
    bytes.resize(56 + 24, 0);
    return bytes;
}

// Every test starts with the libraries bound (QRAF from `qrafFolder` when given) and an empty
// pool, and leaves nothing bound behind.
class MediaTest : public testing::Test {
protected:
    void SetUp() override { bind(""); }
    void TearDown() override {
        // The disk thread may still be writing a file through the library unloaded below.
        stopStreamer();
        clearStreamer();
        MediaPool::destroy();
        QRAF::Factory::destroy();
        SndfileLibrary::setLibraryNameForTesting("");
    }
    void bind(const std::string& qrafFolder, bool withSndfile = true) {
        MediaPool::destroy();
        QRAF::Factory::destroy();
        SndfileLibrary::setLibraryNameForTesting(withSndfile ? "" : "libsndfile-not-installed.so.1");
        loadAudioFileLibraries(qrafFolder);
        MediaPool::instance()->buildFileFilters();
    }
    QRAF::Factory& factory() { return *QRAF::Factory::instance(); }
    std::string file(const std::string& name) const { return folder.file(name); }
    // sox's synth: `effect` such as "sine 440", written with the given format options.
    std::string soxFile(const std::string& name, const std::string& options, const std::string& effect,
                        double seconds = 0.1) {
        const std::string path = file(name);
        EXPECT_TRUE(run("sox -D -n " + options + " " + quoted(path) + " synth " + std::to_string(seconds) + " " + effect));
        return path;
    }

    TempFolder folder;
};

#define SKIP_WITHOUT(program) \
    if (!::quorel::test::haveProgram(program)) GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh)"

}  // namespace quorel::test
