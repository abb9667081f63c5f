/*
 * Builds the names of saved takes and guards the write: an existing path is checked for a MIDI
 * header before the file writer is called, and either failure is reported through the error text.
 */
#include "modules/midi/shared/TakeFiles.h"

#include <cstdio>
#include <cstring>

#include "engine/FileSystem.h"

namespace quorel::takes {

namespace {

WallClock wallClock = nullptr;

// True when the path holds a file that begins like a Standard MIDI File.
bool isMIDIFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char tag[4] = {};
    // A file shorter than four bytes fails the count, so an empty one is not taken for MIDI.
    const bool midi = std::fread(tag, 1, 4, file) == 4 && std::memcmp(tag, "MThd", 4) == 0;
    std::fclose(file);
    return midi;
}

}  // namespace

Name split(const std::string& text) {
    const size_t dot = text.rfind('.');
    const size_t slash = text.rfind('/');
    // In "set.v2/one" the dot comes before the slash, so the whole text is the base.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {text, "mid"};
    return {text.substr(0, dot), text.substr(dot + 1)};
}

std::string padded(int32_t take) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", take);
    return text;
}

std::string timeStamp() {
    const std::time_t now = wallClock != nullptr ? wallClock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

void setWallClockForTesting(WallClock clock) { wallClock = clock; }

bool writeTake(const std::string& path, const MIDIFileEvents& events, const MIDIFileSyncStates& tempos, int32_t format,
               std::string& error) {
    // An existing file that cannot be opened for reading also counts as not MIDI and is refused.
    if (pathExists(path) && !isMIDIFile(path)) {
        error = "not replacing " + path + ": it is not a MIDI file";
        return false;
    }
    if (!writeMIDIFile(path, events, tempos, format)) {
        error = "could not write the MIDI file " + path;
        return false;
    }
    return true;
}

}  // namespace quorel::takes
