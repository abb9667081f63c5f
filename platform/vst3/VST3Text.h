#pragma once
// Texts and class ids as VST 3 plug-ins hand them out: UTF-16 String128 texts to the 8-bit
// (Latin-1) texts the rest of the system uses, and class ids to and from the registry form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (bytes in memory order, upper-case hex).

#include <string>

#include "platform/vst3/VST3Interfaces.h"

namespace quorel::vst3 {

// Up to the first zero unit or `capacity` units; a character Latin-1 lacks becomes "?".
std::string toLatin1(const Steinberg::char16* text, size_t capacity = 128);
// A byte string (read as Latin-1) into UTF-16, cut to capacity - 1 units and terminated.
void toString128(const std::string& text, Steinberg::char16* out, size_t capacity = 128);

// The 38-character registry form of a 16-byte class id.
std::string classIdText(const void* id);
// The 16 bytes of a registry-form text; any text that is not 38 characters (or not hex where
// digits belong) gives sixteen zero bytes and false.
bool classIdFromText(const std::string& text, Steinberg::TUID out);
// The 32 hex digits of a preset file's header (no braces, no dashes).
std::string classIdDigits(const void* id);
bool classIdFromDigits(const char* digits, Steinberg::TUID out);

}  // namespace quorel::vst3
