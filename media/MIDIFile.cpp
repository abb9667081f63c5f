/*
 * Reads a Standard MIDI File into tracks of timed events, then derives its length, one merged
 * track and a list of bars. The parser in Midifile_reader calls back into Qmds_midifile_reader,
 * which turns each message into an event of the owning MIDIFile, with times in quarter notes
 * (ticks / division). readFile comes first, then init, which works on what was read; getInfo
 * reports the results of both. The merged track shares its event pointers with the single tracks,
 * which own them.
 */
#include "media/MIDIFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/PluginLog.h"
#include "core/Preferences.h"
#include "core/StringRoutines.h"
#include "media/MediaPath.h"
#include "media/MidifileReader.h"

namespace quorel {

void Qmds_note::getBytes(uint8_t bytes[3]) const {
    // The channel fills the low four bits beside the status, so it must be 0 to 15: a note-on on
    // channel 2 gives 0x92.
    bytes[0] = static_cast<uint8_t>(m_channel | (m_on ? 0x90u : 0x80u));
    bytes[1] = static_cast<uint8_t>(m_key & 0xFF);
    // Adding 0.5 rounds to the nearest step: 0.5 x 127 + 0.5 = 64. Velocities of 1.0 and more are
    // capped, so the byte never passes 127.
    bytes[2] = m_velocity >= 1.0 ? 127 : static_cast<uint8_t>(static_cast<int32_t>(m_velocity * 127.0 + 0.5));
}

// Fills three bytes in each case; for program change and channel pressure, which have one data
// byte, the third is the 0 that the reader stored.
void Qmds_simple::getBytes(uint8_t bytes[3]) const {
    bytes[0] = static_cast<uint8_t>(m_channel | m_status);
    bytes[1] = static_cast<uint8_t>(m_data1 & 0xFF);
    bytes[2] = static_cast<uint8_t>(m_data2 & 0xFF);
}

// Borrows the FILE and the MIDIFile: readFile opens and closes the one, and the other must outlive
// the reader.
class Qmds_midifile_reader : public Midifile_reader {
public:
    Qmds_midifile_reader(std::FILE* file, MIDIFile& owner) : m_file(file), m_owner(&owner) {}

    char* allocMessage(int32_t bytes) override { return static_cast<char*>(std::malloc(static_cast<size_t>(bytes))); }
    void freeMessage(char* message) override { std::free(message); }
    int32_t getByte() override {
        const int byte = std::fgetc(m_file);
        return byte == EOF ? -1 : byte;
    }
    // Only logs, so ignored messages do not count as damage; fail() is used where the file must be
    // refused.
    void error(const char* text) override { logInfo() << "MIDIfile reader error: " << text; }
    void header(int32_t format, int32_t tracks, int32_t division) override {
        if (format > 1) {
            char text[64];
            std::snprintf(text, sizeof(text), "file format %d not implemented", format);
            // Formats 0 to 2 are all a Standard MIDI File has: another number is damage.
            if (format > 2) {
                refused = true;
                fail(text);
                return;
            }
            // Format 2 is only reported, and its tracks are then read like those of format 1.
            error(text);
        }
        logInfo() << "MIDI Header: " << " format: " << format << " ntrks: " << tracks << " division: " << division;
        // A format 0 file has exactly one track, so the header's count is not used for it.
        m_owner->m_numTracks = format == 0 ? 1 : static_cast<uint64_t>(tracks);
        m_division = division;
        // Every time is ticks / division.
        if (division == 0) {
            // Makes readFile answer false even though a header was seen.
            refused = true;
            fail("division 0");
        }
    }
    bool refused = false;
    void startTrack() override { logInfo() << "starting new track"; }
    // Tracks are numbered from 0 in file order; events after this go to the next one.
    void endTrack() override { ++m_track; }
    void endOfTrack() override {
        // The end comes from the end-of-track event and not from the last note, so silence at the
        // end counts towards the length.
        m_owner->track(m_track).m_endTime = now();
        logInfo() << "MIDIfile EOT at: " << now();
    }
    void noteOn(int32_t channel, int32_t key, int32_t velocity) override {
        // By MIDI convention a note-on with velocity 0 is a note-off.
        if (velocity == 0) return noteOff(channel, key, velocity);
        addNote(channel, key, velocity, true);
    }
    void noteOff(int32_t channel, int32_t key, int32_t velocity) override { addNote(channel, key, velocity, false); }
    void polyPressure(int32_t channel, int32_t key, int32_t pressure) override { addSimple(channel, 0xA0, key, pressure); }
    void controller(int32_t channel, int32_t number, int32_t value) override { addSimple(channel, 0xB0, number, value); }
    void pitchBend(int32_t channel, int32_t low, int32_t high) override { addSimple(channel, 0xE0, low, high); }
    void programChange(int32_t channel, int32_t program) override { addSimple(channel, 0xC0, program, 0); }
    void channelPressure(int32_t channel, int32_t pressure) override { addSimple(channel, 0xD0, pressure, 0); }
    void tempo(int32_t microseconds) override {
        // Microseconds per quarter note become beats per minute: 500000 gives 120. A second tempo
        // at the same time replaces the first, and values of 0 or less are skipped because they
        // give no tempo.
        if (microseconds > 0) m_owner->m_tempos[now()] = 60000000.0 / microseconds;
    }
    void timeSignature(int32_t numerator, int32_t exponent, int32_t, int32_t) override {
        // A numerator of 0 would give bars of no length, by which init divides, and 2^31 no longer
        // fits the int32_t that the denominator is stored in.
        if (numerator == 0 || exponent > 30) {
            logInfo() << "MIDIfile reader error: time signature " << numerator << "/2^" << exponent << " ignored";
            return;
        }
        // The file stores the denominator as a power of two: 6/8 arrives as 6 and 3, and 2^3 = 8.
        m_owner->addTimeSignature(now(), numerator, std::ldexp(1.0, exponent));
    }
    void text(int32_t type, int32_t length, const char* bytes) override {
        static const char* const names[] = {"miscs", "texts", "copyrights", "names", "instruments", "lyrics", "markers", "cues"};
        logInfo() << "TEXT: " << names[type >= 1 && type <= 7 ? type : 0] << " : " << std::string(bytes ? bytes : "", bytes ? static_cast<size_t>(length) : 0);
    }
    void keySignature(int32_t, int32_t) override {}
    void sysex(int32_t, const char*) override { error("sysex message ignored - not implemented"); }
    void arbitrary(int32_t, const char*) override { error("arbitrary data ignored"); }
    void metaMisc(int32_t, int32_t, const char*) override { error("metamisc data ignored"); }
    void sequenceNumber(int32_t) override { error("seqnum data ignored"); }
    void smpte(int32_t, int32_t, int32_t, int32_t, int32_t) override { error("SMPTE data ignored"); }
    void sequencerSpecific(int32_t, const char*) override { error("sq specific data ignored"); }

private:
    // The cast keeps fractions: 720 ticks at division 480 are 1.5 quarter notes.
    double now() const { return m_division != 0 ? static_cast<double>(m_currentTime) / m_division : 0.0; }
    void addNote(int32_t channel, int32_t key, int32_t velocity, bool on) {
        auto* note = new Qmds_note();
        note->m_channel = static_cast<uint32_t>(channel);
        note->m_key = key;
        note->m_pitch = key;
        // The factor is about 1/127, so velocities 0 to 127 become 0 to 1 and getBytes gets the
        // same number back.
        note->m_velocity = static_cast<float>(velocity) * 0.007874016f;
        note->m_time = now();
        note->m_on = on;
        m_owner->track(m_track).m_events.emplace(now(), note);
    }
    void addSimple(int32_t channel, uint32_t status, int32_t first, int32_t second) {
        auto* event = new Qmds_simple();
        event->m_channel = static_cast<uint32_t>(channel);
        event->m_status = status;
        event->m_data1 = static_cast<uint32_t>(first);
        event->m_data2 = static_cast<uint32_t>(second);
        m_owner->track(m_track).m_events.emplace(now(), event);
    }

    std::FILE* m_file;
    MIDIFile* m_owner;
    int32_t m_division = 0;
    int32_t m_track = 0;
};

// Walks m_tracks only: m_merged holds the same pointers, and deleting through it too would free
// each event twice.
MIDIFile::~MIDIFile() {
    for (auto& [number, track] : m_tracks)
        for (auto& [time, event] : track.m_events) delete event;
}

// Asking for a number not there yet creates an empty track, which init relies on when the header
// announces more tracks than the file contains.
Qmds_track& MIDIFile::track(int32_t number) { return m_tracks[number]; }

bool MIDIFile::readFile() {
    std::string native;
    toNativeString(m_path, native);
    // fopen can succeed on a directory and can block on a pipe, so only regular files get that
    // far.
    std::FILE* file = isRegularFile(native) ? std::fopen(native.c_str(), "rb") : nullptr;
    if (file == nullptr) {
        logError() << "could not open midi file:" << native;
        return false;
    }
    Qmds_midifile_reader reader(file, *this);
    reader.midifile();
    std::fclose(file);
    // No header at all, or one that gives times no scale or no known format: not a file to play.
    if (!reader.headerSeen() || reader.refused) {
        logError() << "not a Standard MIDI File: " << native
                   << (reader.failure().empty() ? std::string() : " (" + reader.failure() + ")");
        return false;
    }
    // Cut short or damaged further on: what came before the damage plays.
    if (reader.failed())
        logError() << "MIDI file " << native << " is damaged (" << reader.failure()
                   << "); only what comes before the damage is read";
    // A damaged file still counts as read, so the caller cannot tell it from a whole one by the
    // answer.
    return true;
}

void MIDIFile::addTimeSignature(double time, double numerator, double denominator) {
    logInfo() << "ppq:" << time << " " << numerator << "/" << denominator;
    m_timeSignatures.emplace(time, std::make_pair(static_cast<int32_t>(numerator), static_cast<int32_t>(denominator)));
}

// May run again after a read: the merged track and the bars are cleared and built anew.
void MIDIFile::init() {
    logInfo() << "MIDIFile::init numtracks:" << m_numTracks;
    m_length = 0.0;
    for (uint64_t number = 0; number < m_numTracks; ++number) {
        const Qmds_track& current = track(static_cast<int32_t>(number));
        logInfo() << "ppq of track:" << number << " : " << current.m_endTime;
        if (current.m_endTime > m_length) m_length = current.m_endTime;
    }
    logInfo() << "max ppq:" << m_length;
    int32_t rounding = readPreference(pref::midiRoundMIDIFilesToNextBar);
    if (rounding != 0) {
        logInfo() << "MIDI length rounding is enabled.";
        // Rounds up to a multiple of four quarter notes: 9.5 becomes 12, while 8 stays 8.
        m_length = std::ceil(m_length / 4.0) * 4.0;
        logInfo() << "max ppq has become: " << m_length;
    }
    logInfo() << "start merge of all tracks--";
    m_merged.m_events.clear();
    for (auto& [number, current] : m_tracks)
        for (auto& [time, event] : current.m_events) m_merged.m_events.emplace(time, event);
    logInfo() << "end merge of all tracks--";

    m_bars.clear();
    // The bar layout below starts from the first signature, so there must be at least one.
    if (m_timeSignatures.empty()) {
        logInfo() << "no time signatures in file?, creating a 4/4 at ppq = 0";
        addTimeSignature(0.0, 4.0, 4.0);
    }
    if (m_length == 0.0) {
        logInfo() << "0 length MIDI File, faking it to one bar";
        // A length above 0 makes sure that at least one bar is laid out.
        m_length = 4.0;
    }
    auto signature = m_timeSignatures.begin();
    int32_t numerator = signature->second.first;
    int32_t denominator = signature->second.second;
    // Bar length in quarter notes: 6/8 gives 6 x 4 / 8 = 3.
    double barLength = numerator * 4.0 / denominator;
    double start = 0.0;
    // Lays bars end to end from start, with the signature current at the time of the call, as the
    // captures are references. The limit stops a damaged file with a huge time from filling
    // memory, and the double counter holds counts beyond any integer.
    auto append = [&](double count) {
        for (double i = 0; i < count && m_bars.size() < maximumBars; ++i) {
            m_bars.push_back({start, start + barLength, numerator, denominator, static_cast<int32_t>(m_bars.size())});
            start += barLength;
        }
    };
    for (++signature; signature != m_timeSignatures.end(); ++signature) {
        // Only whole bars are laid before a change: 3/4 bars from 0 with a change at 10 give
        // trunc(10 / 3) = 3 bars, and the new signature starts at 9. With less than one bar of
        // room, the new signature simply replaces the old one.
        const double fit = std::trunc((signature->first - start) / barLength);
        if (fit >= 1.0) append(fit);
        numerator = signature->second.first;
        denominator = signature->second.second;
        barLength = numerator * 4.0 / denominator;
    }
    if (start < m_length) {
        const double x = (m_length - start) / barLength;
        double count = std::trunc(x);
        // The last, partly filled bar counts as a whole one: 10 quarter notes in 4/4 give x = 2.5
        // and so 3 bars. The tolerance keeps a rounding error such as 2.00001 from adding an empty
        // bar.
        if (static_cast<float>(x - count) > 0.0001f) count += 1.0;
        append(count);
    }
    if (m_bars.size() >= maximumBars) logInfo() << "MIDIFile::init: more than " << maximumBars << " bars, the rest left out";
    m_numBars = m_bars.size();
}

bool MIDIFile::getInfo(std::vector<MediaFileInfo>& rows) {
    addPathRows(rows, m_path);
    addIntegerRow(rows, "Tracks", static_cast<int64_t>(m_numTracks), formatText("%zu", static_cast<size_t>(m_numTracks)));
    addIntegerRow(rows, "Mesures", static_cast<int64_t>(m_numBars), formatText("%zu", static_cast<size_t>(m_numBars)));
    // This is the length in quarter notes that init left, after any rounding or the one-bar
    // minimum.
    addRealRow(rows, "Beats", m_length, formatText("%f", m_length));
    const std::string signature =
        m_timeSignatures.size() <= 1 && !m_timeSignatures.empty()
            ? formatText("%d/%d", m_timeSignatures.begin()->second.first, m_timeSignatures.begin()->second.second)
            : (m_timeSignatures.empty() ? std::string("4/4") : std::string("variable"));
    addTextRow(rows, "Time Sig", signature);
    double bpm = 120.0;  // the tempo a file without tempo events plays at
    if (!m_tempos.empty()) {
        double sum = 0.0;
        // A plain mean over the tempo events, not weighted by how long each lasts: 120 and 60 give
        // 90 even if one holds for a single beat.
        for (const auto& [time, tempo] : m_tempos) sum += tempo;
        bpm = sum / static_cast<double>(m_tempos.size());
    }
    addRealRow(rows, "Mean BPM", bpm, formatText("%f", bpm));
    return true;
}

}  // namespace quorel
