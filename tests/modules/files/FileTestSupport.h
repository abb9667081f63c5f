#pragma once
// What the file module tests share: reading back a whole file through libsndfile.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "platform/sndfile/SndfileLibrary.h"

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

}  // namespace quorel::test
