#pragma once
// What a file dropped on the canvas becomes, by its extension (any case): ".dorvel" a layout
// merged into the shown group, ".dgrp" a group added as one module, anything else a media file
// for the pool. No toolkit here, so the rule can be fuzzed alone.

#include <string>

namespace quorel {

enum class DroppedFileKind { media, layout, group };

DroppedFileKind droppedFileKind(const std::string& path);

}  // namespace quorel
