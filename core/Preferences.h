#pragma once
// The user's settings of the whole system: integers and strings under full dotted keys ("DSP.FFTSize"),
// per user, in the preference domain "com.quorel.dorvel". The store knows no key and never supplies a
// default: put the default into the variable, then read; an absent or unusable value leaves it alone.
// Writes are seen at once by later reads in the process and reach the disk at flushConfig.
// Failures are error lines in the log. Not for the audio thread (file access, locks).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/PreferenceKeys.h"

namespace quorel {

// True, with the value overwritten, only when the key holds a number that is exactly a signed 32-bit
// integer; a string, a boolean, a fraction or an out-of-range number gives false.
bool readConfigInt(const std::string& key, int32_t* value);

// Overwrites the value when the key holds a string of at most 2047 UTF-8 bytes.
void readConfigString(const std::string& key, std::string* value);

void writeConfigInt(const std::string& key, int32_t value);
void writeConfigString(const std::string& key, const std::string& value);

// Writes the pending changes to permanent storage.
void flushConfig();

}  // namespace quorel
