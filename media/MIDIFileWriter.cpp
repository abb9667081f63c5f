/*
 * Turns two time-ordered maps, one of MIDI events and one of tempo and meter states, into the
 * bytes of a track. The path version opens a temporary file and hands it to the stream version,
 * which writes the header, merges both maps through writeEvent and writeSync, then goes back to
 * fill in the track length. Both take their timing from writeDelta, which keeps the last tick in
 * the writer, so calls must come in time order. Write errors do not stop the work; they gather in
 * m_failed, which decides the result after the close.
 */
#include "media/MIDIFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/PluginLog.h"
#include "core/MIDINoteMonitor.h"

namespace quorel {

namespace {

// Deltas are four bytes at most.
constexpr int64_t largestDelta = 0x0FFFFFFF;

void put32(MIDIFileWriter& writer, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    writer.put(bytes, 4);
}

}  // namespace

void MIDIFileWriter::put(const void* bytes, size_t count) {
    if (std::fwrite(bytes, 1, count, m_file) != count) m_failed = true;
}

void MIDIFileWriter::writeDelta(double time) {
    // Half a tick is added because the cast drops the fraction: time 1.5 at 960 ticks gives
    // 1440.5, so tick 1440. The range is checked before the cast, as converting an out-of-range
    // double is undefined.
    const double scaled = time * m_division + 0.5;
    const int64_t tick = scaled >= static_cast<double>(INT32_MAX) ? INT32_MAX
                         : scaled <= static_cast<double>(INT32_MIN) ? INT32_MIN
                                                                    : static_cast<int64_t>(static_cast<int32_t>(scaled));
    int64_t delta = tick - m_lastTick;
    if (delta < 0) delta = 0;
    // 28 bits make four groups of seven, so this clamp also keeps the loop below inside bytes[4].
    if (delta > largestDelta) delta = largestDelta;
    m_lastTick = tick;
    uint8_t bytes[4];
    int count = 0;
    uint32_t value = static_cast<uint32_t>(delta);
    // Groups come out lowest first, and those above the lowest carry the continuation bit 0x80;
    // hence the reversal. A delta of 1440 yields 0x20, then 0x8B, and is stored as 8B 20.
    bytes[count++] = value & 0x7F;
    while ((value >>= 7) != 0) bytes[count++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    uint8_t ordered[4];
    for (int i = 0; i < count; ++i) ordered[i] = bytes[count - 1 - i];
    put(ordered, static_cast<size_t>(count));
}

void MIDIFileWriter::writeEvent(const MIDIEvent& event, double time) {
    // Must return before writeDelta: a delta without its event would corrupt the track. m_lastTick
    // stays put, so the next event still covers the skipped time.
    if (event.status >= 0xF0) return;
    writeDelta(time);
    const uint8_t kind = event.status & 0xF0;
    const uint8_t bytes[3] = {event.status, static_cast<uint8_t>(event.data1 & 0x7F),
                              static_cast<uint8_t>(event.data2 & 0x7F)};
    // Program change and channel pressure carry one data byte; a second would be read as the next
    // delta.
    put(bytes, kind == 0xC0 || kind == 0xD0 ? 2 : 3);
}

void MIDIFileWriter::writeSync(const MIDIFileSyncEntry& entry, double time) {
    if (entry.tempo == m_lastTempo && entry.numerator == m_lastNumerator && entry.denominator == m_lastDenominator)
        return;
    if (entry.tempo != m_lastTempo) {
        writeDelta(time);
        // 120 beats per minute give 500000 microseconds per quarter note, stored as 07 A1 20.
        const uint32_t microseconds = entry.tempo > 0 ? static_cast<uint32_t>(60000000.0 / entry.tempo) : 0;
        const uint8_t bytes[6] = {0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds >> 16),
                                  static_cast<uint8_t>(microseconds >> 8), static_cast<uint8_t>(microseconds)};
        put(bytes, 6);
        m_lastTempo = entry.tempo;
    }
    if (entry.numerator != m_lastNumerator || entry.denominator != m_lastDenominator) {
        // If the tempo was just written too, m_lastTick is already at this tick and the delta is
        // 0.
        writeDelta(time);
        uint8_t power = 0;
        // The file holds the denominator as a power of two: 8 is halved three times, giving 3.
        for (int32_t d = entry.denominator; d > 1; d /= 2) ++power;
        const uint8_t bytes[7] = {0xFF, 0x58, 0x04, static_cast<uint8_t>(entry.numerator), power, 0x18, 0x08};
        put(bytes, 7);
        m_lastNumerator = entry.numerator;
        m_lastDenominator = entry.denominator;
    }
}

bool writeMIDIFile(MIDIFileWriter& writer, const MIDIFileEvents& events, const MIDIFileSyncStates& syncs,
                   int32_t format) {
    if (writer.m_file == nullptr) return false;
    const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format & 0xFF), 0, 1,
                              static_cast<uint8_t>(writer.m_division >> 8), static_cast<uint8_t>(writer.m_division & 0xFF),
                              'M', 'T', 'r', 'k'};
    writer.put(header, sizeof(header));
    const long lengthAt = std::ftell(writer.m_file);
    put32(writer, 0);

    std::vector<MIDIEvent> written;
    double end = 0.0;
    auto event = events.begin();
    auto sync = syncs.begin();
    while (event != events.end() || sync != syncs.end()) {
        if (sync == syncs.end() || (event != events.end() && event->first <= sync->first)) {
            writer.writeEvent(event->second, event->first);
            written.push_back(event->second);
            end = std::max(end, event->first);
            ++event;
        } else {
            writer.writeSync(sync->second, sync->first);
            end = std::max(end, sync->first);
            ++sync;
        }
    }
    // Replays the events to find notes without a note-off; these are closed at the latest time
    // seen, or they would hang on playback.
    MIDINoteMonitor held(16);
    for (const MIDIEvent& e : written) held.trackEvent(e);
    std::vector<MIDIEvent> closing;
    for (uint32_t channel = 0; channel < 16; ++channel) held.closeNotes(closing, 0, channel);
    for (const MIDIEvent& e : closing) writer.writeEvent(e, end);
    const uint8_t endOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
    writer.put(endOfTrack, sizeof(endOfTrack));

    const long endAt = std::ftell(writer.m_file);
    if (lengthAt < 0 || endAt < 0 || std::fseek(writer.m_file, lengthAt, SEEK_SET) != 0) writer.m_failed = true;
    // The length leaves out its own four bytes. In a new file the field sits at 18 and a track
    // without events ends at 26, so 4 is stored.
    put32(writer, static_cast<uint32_t>(endAt - lengthAt - 4));
    if (std::fseek(writer.m_file, 0, SEEK_END) != 0) writer.m_failed = true;
    if (std::fflush(writer.m_file) != 0 || ::fsync(::fileno(writer.m_file)) != 0) writer.m_failed = true;
    if (std::fclose(writer.m_file) != 0) writer.m_failed = true;
    writer.m_file = nullptr;
    return !writer.m_failed;
}

bool writeMIDIFile(const std::string& path, const MIDIFileEvents& events, const MIDIFileSyncStates& syncs,
                   int32_t format) {
    std::string temporary = path + ".XXXXXX";
    // mkstemp fills in the X's in place and creates the file in the target's folder, so the rename
    // stays within one file system and replaces the old file in one step.
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        logError() << "could not write midi file:" << path;
        return false;
    }
    // The file a user finds in place of the recording has ordinary permissions, or the old file's.
    struct stat existing {};
    ::fchmod(descriptor, ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
    MIDIFileWriter writer;
    writer.m_file = ::fdopen(descriptor, "wb");
    // With no stream to own it, the descriptor is closed here. The null m_file then makes the next
    // call return false, and the temporary file is removed.
    if (writer.m_file == nullptr) ::close(descriptor);
    const bool written = writeMIDIFile(writer, events, syncs, format);
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        logError() << "could not write midi file:" << path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace quorel
