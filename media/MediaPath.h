#pragma once
// Path helpers of the media files.

#include <string>

namespace quorel {

// The path names a regular file (symbolic links followed): what a reader may open without
// blocking on a FIFO or a device.
bool isRegularFile(const std::string& path);

// The last component of a path, extension included ("/a/loop.wav" gives "loop.wav").
std::string fileNameOfPath(const std::string& path);

}  // namespace quorel
