#pragma once
// Names and writing of the MIDI takes that the buffers and the recorder save: the base name and
// extension of a "File" text, numbered and time-stamped names, and a write that never leaves a
// half-written file nor replaces a file that is not itself a Standard MIDI File. Main side only.

#include <cstdint>
#include <ctime>
#include <string>

#include "media/MIDIFileWriter.h"

namespace quorel::takes {

struct Name {
    std::string base;
    std::string extension;
};

// Splits at the last "." of the last path component; without one the base is the whole text and
// the extension "mid" (a dot in a folder name is not an extension).
Name split(const std::string& text);

// The take number with at least four digits: 3 gives "0003".
std::string padded(int32_t take);

// The local date and time as "%Y-%m-%d_%H-%M-%S", of now (the clock tests may set).
std::string timeStamp();
using WallClock = std::time_t (*)();
void setWallClockForTesting(WallClock clock);

// Writes the events and tempo list as a one-track file of 960 ticks per quarter note. Refuses,
// with a line in `error`, to replace an existing file that does not begin with "MThd"; a failed
// write leaves whatever was at the path unchanged. False on any refusal or failure.
bool writeTake(const std::string& path, const MIDIFileEvents& events, const MIDIFileSyncStates& tempos, int32_t format,
               std::string& error);

}  // namespace quorel::takes
