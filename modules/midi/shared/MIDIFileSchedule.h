#pragma once
// What the MIDI file player and looper share to turn a stretch of a file into one block's events:
// the events of a time range with their sample offsets, the tempo the map gives a range, and the
// bar that holds a position. Positions are quarter notes; the audio thread calls all of these.

#include <cstdint>
#include <map>
#include <vector>

#include "core/MIDIEvent.h"
#include "media/MIDIFile.h"

namespace quorel::midifile {

using EventIndex = std::multimap<double, Qmds_midiEvent*>;

// Appends when the list has room left in what it reserved; false (nothing appended) when full,
// so that the audio thread never grows a list.
inline bool appendBounded(std::vector<MIDIEvent>& list, const MIDIEvent& event) {
    if (list.size() >= list.capacity()) return false;
    list.push_back(event);
    return true;
}

// The sample offset of a position t in a block that starts at `from` and spans `span` quarter
// notes: scale x (t - from) / span, truncated toward zero (scale is the block size less one).
inline int32_t offsetOf(double t, double from, double span, double scale) {
    if (!(span > 0.0)) return 0;
    return static_cast<int32_t>(scale * ((t - from) / span));
}

// Appends the events at `from` <= t < `to` in index order, each at base + offsetOf(t, origin,
// span, scale). Returns how many did not fit.
uint64_t appendRange(const EventIndex& index, double from, double to, double origin, double span, double scale,
                     int32_t base, std::vector<MIDIEvent>& out);

// The tempo after the map's entries at `from` <= e < `to` (the last one wins); `tempo` when none.
double tempoAcross(const std::map<double, double>& tempos, double from, double to, double tempo);

// Walks the bars from `index` until one holds the position (start <= position < end); true and
// index left on it when found, else index at the bar count.
bool findBar(const std::vector<MIDIBar>& bars, double position, uint64_t& index);

}  // namespace quorel::midifile
