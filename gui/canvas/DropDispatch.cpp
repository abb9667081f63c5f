/*
 * Judges by the last extension alone and never opens the file: "a.DGRP" is a group, "a.dgrp.bak"
 * and "a" are media.
 */
#include "gui/canvas/DropDispatch.h"

#include <filesystem>

#include "core/StringRoutines.h"

namespace quorel {

DroppedFileKind droppedFileKind(const std::string& path) {
    const std::string extension = asciiLowercase(std::filesystem::path(path).extension().string());
    if (extension == ".dorvel") return DroppedFileKind::layout;
    if (extension == ".dgrp") return DroppedFileKind::group;
    return DroppedFileKind::media;
}

}  // namespace quorel
