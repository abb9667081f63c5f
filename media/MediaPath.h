#pragma once
// Path helpers of the media files.

#include <string>

namespace quorel {

// The path names a regular file (symbolic links followed): what a reader may open without
// blocking on a FIFO or a device.
bool isRegularFile(const std::string& path);

// The last component of a path, extension included ("/a/loop.wav" gives "loop.wav").
std::string fileNameOfPath(const std::string& path);

// The path routines of the windows and readers, with the usual path-string rules: trailing
// slashes do not count, the root's last component is "/", an extension is what follows the
// last "." of the last component unless that "." starts it. An empty path leaves result as it
// was. result := the last component (without its extension when asked); the path itself when
// that component is empty.
void fileNameOfPath(const std::string& path, std::string& result, bool withoutExtension);
// result := the path without its last component ("/x/y" gives "/x", "/x" gives "/"); left as
// it was when that is empty ("take.wav", "").
void parentOfPath(const std::string& path, std::string& result);

// The folder that paths from outside the program (OSC) must stay in: the "Application.audioDir"
// preference, else the user's data folder; "" when neither is known.
std::string userAudioFolder();

// The path lies inside the folder once "..", "." and symbolic links of both are resolved (a
// file that does not exist yet is judged by its resolved parent). False for an empty folder.
bool isInsideFolder(const std::string& path, const std::string& folder);

}  // namespace quorel
