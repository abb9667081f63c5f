#pragma once
// Path helpers of the media files.

#include <string>

namespace quorel {

// The path names a regular file (symbolic links followed): what a reader may open without
// blocking on a FIFO or a device.
bool isRegularFile(const std::string& path);

// The last component of a path, extension included ("/a/loop.wav" gives "loop.wav").
std::string fileNameOfPath(const std::string& path);

// The folder that paths from outside the program (OSC) must stay in: the "Application.audioDir"
// preference, else the user's data folder; "" when neither is known.
std::string userAudioFolder();

// The path lies inside the folder once "..", "." and symbolic links of both are resolved (a
// file that does not exist yet is judged by its resolved parent). False for an empty folder.
bool isInsideFolder(const std::string& path, const std::string& folder);

}  // namespace quorel
