#pragma once
// What the file module tests share: reading back a whole file through libsndfile, and what
// sox and soxi say of a file.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sndfile/SndfileLibrary.h"
#include "tests/media/MediaTestSupport.h"

namespace quorel::test {

// Every frame of the file, interleaved, as libsndfile reads it in floats (floats beyond
// [-1, 1] kept, which sox would clip).
inline std::vector<float> readAll(const std::string& path, int& channels) {
    SF_INFO info{};
    auto& sf = SndfileLibrary::entryPoints();
    void* handle = sf.open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(handle, nullptr) << path;
    if (handle == nullptr) return {};
    std::vector<float> data(static_cast<size_t>(info.frames * info.channels));
    sf.readfFloat(handle, data.data(), info.frames);
    sf.close(handle);
    channels = info.channels;
    return data;
}

inline std::string capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

inline std::string soxi(const std::string& option, const std::string& path) {
    return capture("soxi " + option + " " + quoted(path) + " 2>/dev/null");
}

// The interleaved samples of the file as sox reads them in floats.
inline std::vector<float> samplesOf(const std::string& path) {
    const std::string raw = capture("sox " + quoted(path) + " -t f32 - 2>/dev/null");
    std::vector<float> out(raw.size() / sizeof(float));
    std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
    return out;
}

}  // namespace quorel::test
