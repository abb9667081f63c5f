#pragma once
// The media fuzz targets: the audio-file libraries bound once, and the input written to a file
// of a private folder (the readers take paths).

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/MessageBox.h"
#include "media/MediaPool.h"
#include "plugin/AudioFileLibraries.h"

namespace quorel::fuzz {

inline const std::string& mediaFolder() {
    static const std::string folder = [] {
        setMessagePresenter([](const std::string&, int) { return 0; });
        loadAudioFileLibraries("");
        MediaPool::instance()->buildFileFilters();
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-media-fuzz-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

inline std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = mediaFolder() + "/" + name;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size != 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

}  // namespace quorel::fuzz
