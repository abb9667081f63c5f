#pragma once
// A Standard MIDI File in memory: its tracks, all events merged into one time-ordered list,
// tempo and time-signature maps and the bars. Times are quarter notes (ticks / division).
// Filled on the pool's thread, then only read by the players.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/MediaFile.h"

namespace quorel {

class Qmds_midiEvent {
public:
    virtual ~Qmds_midiEvent() = default;
    virtual void prepare() {}
    // Status byte and two data bytes as a MIDI message.
    virtual void getBytes(uint8_t bytes[3]) const = 0;
};

class Qmds_note : public Qmds_midiEvent {
public:
    void getBytes(uint8_t bytes[3]) const override;
    uint32_t m_channel = 0;
    int64_t m_key = 0;
    double m_pitch = 0.0;
    double m_velocity = 0.0;  // 0 to 1
    double m_time = 0.0;
    bool m_on = false;
};

class Qmds_simple : public Qmds_midiEvent {
public:
    void getBytes(uint8_t bytes[3]) const override;
    uint32_t m_channel = 0;
    uint32_t m_status = 0;  // 0xA0, 0xB0, 0xC0, 0xD0 or 0xE0
    uint32_t m_data1 = 0;
    uint32_t m_data2 = 0;
};

// Events by time; an event inserted at a time already present goes behind those there. The
// track does not own its events.
class Qmds_track {
public:
    virtual ~Qmds_track() = default;
    double m_endTime = 0.0;
    std::multimap<double, Qmds_midiEvent*> m_events;
};

struct MIDIBar {
    double start;
    double end;
    int32_t numerator;
    int32_t denominator;
    int32_t index;
};
static_assert(sizeof(MIDIBar) == 32);

class MIDIFile : public MediaFile {
public:
    // More bars than this come only from damaged times; they are not built.
    static constexpr size_t maximumBars = 1 << 20;

    explicit MIDIFile(const std::string& path) : m_path(path) {}
    ~MIDIFile() override;

    // False (logged) when the file cannot be opened or is not a Standard MIDI File (no "MThd"
    // header, division 0). A file that begins well keeps what precedes a later error.
    bool readFile();
    // Merges the tracks, fixes the length and builds the bars.
    void init();
    void addTimeSignature(double time, double numerator, double denominator);

    bool getInfo(std::vector<MediaFileInfo>& rows) override;
    MediaKind getKind() const override { return MediaKind::MIDI; }

    // The track with that number, made empty when missing.
    Qmds_track& track(int32_t number);

    uint64_t m_numTracks = 0;
    uint64_t m_numBars = 0;
    double m_length = 0.0;
    std::string m_path;
    std::map<double, double> m_tempos;
    std::map<double, std::pair<int32_t, int32_t>> m_timeSignatures;
    std::vector<MIDIBar> m_bars;
    Qmds_track m_merged;
    std::map<int32_t, Qmds_track> m_tracks;
};

}  // namespace quorel
