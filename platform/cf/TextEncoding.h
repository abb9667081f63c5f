#pragma once
// Byte strings to platform strings (UTF-8), standing in for the platform's string conversions.

#include <string>
#include <string_view>

namespace quorel::cf {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view text);

// Every byte read as one Latin-1 character (the legacy 8-bit encoding of texts that are not UTF-8).
std::string latin1ToUTF8(std::string_view text);

// The text as a platform string: itself when it is UTF-8, else read as Latin-1. False for a text with a
// NUL byte, which no platform string can carry.
bool toPlatformString(std::string_view text, std::string& out);

}  // namespace quorel::cf
