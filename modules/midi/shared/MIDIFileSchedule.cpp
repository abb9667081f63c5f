/*
 * Selects the part of a file's time-ordered events, tempos and bars that a stretch of quarter
 * notes covers, using binary search for the maps and a forward walk for the bars.
 */
#include "modules/midi/shared/MIDIFileSchedule.h"

#include <cmath>

#include "core/MIDIMessages.h"

namespace quorel::midifile {

uint64_t appendRange(const EventIndex& index, double from, double to, double origin, double span, double scale,
                     int32_t base, std::vector<MIDIEvent>& out) {
    uint64_t refused = 0;
    // Using lower_bound at both ends leaves an event exactly at `to` for the next range, so
    // adjoining ranges play it once.
    const auto end = index.lower_bound(to);
    for (auto it = index.lower_bound(from); it != end; ++it) {
        uint8_t bytes[3] = {};
        it->second->getBytes(bytes);
        const MIDIEvent event = midi::makeEvent(bytes[0], bytes[1], bytes[2], base + offsetOf(it->first, origin, span, scale));
        if (!appendBounded(out, event)) ++refused;
    }
    return refused;
}

double tempoAcross(const std::map<double, double>& tempos, double from, double to, double tempo) {
    const auto end = tempos.lower_bound(to);
    // A damaged map's zero or negative tempo would stop the file for good.
    for (auto it = tempos.lower_bound(from); it != end; ++it)
        if (it->second > 0.0) tempo = it->second;
    return tempo;
}

// The caller keeps index between calls; the walk never goes back, so an earlier position needs a
// smaller index first.
bool findBar(const std::vector<MIDIBar>& bars, double position, uint64_t& index) {
    for (; index < bars.size(); ++index)
        if (bars[index].start <= position && position < bars[index].end) return true;
    return false;
}

}  // namespace quorel::midifile
