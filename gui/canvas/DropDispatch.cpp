#include "gui/canvas/DropDispatch.h"

#include <filesystem>

namespace quorel {

DroppedFileKind droppedFileKind(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == ".dorvel") return DroppedFileKind::layout;
    if (extension == ".dgrp") return DroppedFileKind::group;
    return DroppedFileKind::media;
}

}  // namespace quorel
