#pragma once
// Reading the image files of skins and bundles. Skins are outside input (users install
// downloaded ones): a missing, huge or undecodable file gives a log line and an empty image.

#include <string>

class wxImage;

namespace quorel {

// Image files above this size are not decoded; decoded images above maximumImagePixels are dropped.
inline constexpr unsigned long maximumImageFileBytes = 16ul << 20;
inline constexpr unsigned long maximumImagePixels = 4096ul * 4096ul;

// Decodes the file (type detected from its data, or GIF when gifOnly) into image. On failure
// logs failureText followed by the path and leaves image empty.
bool loadImageFile(const std::string& path, wxImage& image, const char* failureText, bool gifOnly = false);

// The PNG, GIF, JPEG and other image handlers, added once.
void ensureImageHandlers();

}  // namespace quorel
