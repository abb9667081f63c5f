#pragma once
// Writes a recording as a Standard MIDI File: one track, 960 ticks per quarter note, full
// status bytes, tempo and time-signature events where they change, note-offs for every note
// still held at the end, and the end of track. Not for the audio thread (it writes a file).

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "core/MIDIEvent.h"

namespace quorel {

struct MIDIFileSyncEntry {
    int32_t numerator = 4;
    int32_t denominator = 4;
    double tempo = 120.0;  // beats per minute
};

struct MIDIFileWriter {
    std::FILE* m_file = nullptr;
    int32_t m_division = 960;
    double m_lastTempo = -1.0;
    int32_t m_lastNumerator = -1;
    int32_t m_lastDenominator = -1;
    int64_t m_lastTick = 0;
    bool m_failed = false;  // a write did not reach the file

    void writeEvent(const MIDIEvent& event, double time);
    void writeSync(const MIDIFileSyncEntry& entry, double time);
    void writeDelta(double time);
    void put(const void* bytes, size_t count);
};

using MIDIFileEvents = std::multimap<double, MIDIEvent>;
using MIDIFileSyncStates = std::multimap<double, MIDIFileSyncEntry>;

// Writes the whole file and closes it; false (logged) when any write or the close failed.
bool writeMIDIFile(MIDIFileWriter& writer, const MIDIFileEvents& events, const MIDIFileSyncStates& syncs,
                   int32_t format);

// The same into `path`, never half overwritten: the file is written beside it under another
// name and takes the path's place only once complete. False (logged) on any failure, and the
// old file, if any, is left as it was.
bool writeMIDIFile(const std::string& path, const MIDIFileEvents& events, const MIDIFileSyncStates& syncs,
                   int32_t format);

}  // namespace quorel
