#pragma once
// The Step Sequencer: a bank of 64 sequences of 32 steps by 128 notes, played on up to 16 MIDI
// channels at once, looping the sequence each channel is given or stepping through a playlist
// of events (a sequence per channel, a tempo and a step count each). It runs free at its own
// tempo or follows a sync source, and is a sync source itself whose bar is the playing sequence.
// The whole block is computed in broadcastSyncInfo at block start; process only copies it out.
//
// Threads: the grid, the panel, the playlist editor and file loading write the bank, the used-
// note table, the channel assignment and the playlist from the GUI thread without a lock; the
// audio thread reads them when it schedules the next sequence. Every such access is a single
// relaxed atomic load or store, and the audio thread bounds every index it reads, so no write
// can make it read outside the bank. The playlist lives in a fixed array and never reallocates.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/SyncSource.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

struct PlayListEvent {
    static constexpr int32_t none = 64;  // the empty sequence
    std::array<int32_t, 16> seq{};
    float bpm = 120.0f;
    int32_t numSteps = 32;
    bool operator==(const PlayListEvent&) const = default;
};

class MIDIStepSequencer : public Dorvel, public SyncSource {
public:
    static constexpr int32_t idBPM = 0;
    static constexpr int32_t idSequence = 1;
    static constexpr int32_t idSteps = 2;
    static constexpr int32_t idChannel = 3;
    static constexpr int32_t idPlaylistMode = 4;
    static constexpr int32_t idPlay = 5;
    static constexpr int32_t idChannelSequence = 6;  // 6 .. 21, channels 1 .. 16

    static constexpr int32_t sequenceCount = 64;
    static constexpr int32_t emptySequence = 64;
    static constexpr int32_t stepCount = 32;
    static constexpr int32_t noteCount = 128;
    static constexpr int32_t channelCount = 16;
    static constexpr size_t sequenceBytes = stepCount * noteCount;
    static constexpr size_t bankBytes = sequenceCount * sequenceBytes;  // 262144, what is saved
    static constexpr size_t sequenceFileBytes = bankBytes + channelCount * sizeof(int32_t);
    // Longer playlists are refused: the list is one fixed array the audio thread reads in place.
    static constexpr uint32_t maxPlayListSize = 1024;
    // Events one block can carry; more (only from absurd block sizes or tempos) are dropped.
    static constexpr size_t outputCapacity = 4096;

    MIDIStepSequencer();
    ~MIDIStepSequencer() override;

    void preSave() override;
    void postLoad() override;
    void process() override;
    std::string getUID() const override { return Dorvel::getUID(); }
    void start() override;
    void initialize() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    virtual void syncTick();

    void broadcastSyncInfo() override;
    std::string getSyncSourceUID() override { return getUID(); }

    // ---- The bank (any thread; single relaxed accesses) -----------------------------------------
    // q 0..64, step 0..31, note 0..127; out-of-range indexes read 0 and write nothing.
    int8_t cell(int32_t q, int32_t step, int32_t note) const;
    // Writes the cell and recomputes the used-note flag of (q, note). The empty sequence stays empty.
    void setCell(int32_t q, int32_t step, int32_t note, int8_t value);
    bool noteUsed(int32_t q, int32_t note) const;
    void recomputeUsedNote(int32_t q, int32_t note);
    void rebuildUsedNotes();
    void clearBank();

    // Channel assignment, channel 0..15; values outside 0..63 are refused.
    int32_t sequenceOfChannel(int32_t channel) const;
    void setSequenceOfChannel(int32_t channel, int32_t q);

    // ---- The playlist (GUI thread writes, the audio thread reads) --------------------------------
    uint32_t playListSize() const { return listSize.load(std::memory_order_acquire); }
    PlayListEvent playListEvent(uint32_t index) const;  // a fresh event beyond the end
    void setPlayListEvent(uint32_t index, const PlayListEvent& event);
    PlayListEvent freshEvent() const;
    // 1 .. maxPlayListSize; fresh events appended, surplus dropped, bounds pulled inside. False
    // (nothing changed) for any other length.
    bool resizePlayList(int64_t size);
    uint32_t getPlayListStartEvent() const { return startEvent.load(std::memory_order_relaxed); }
    uint32_t getPlayListEndEvent() const { return endEvent.load(std::memory_order_relaxed); }
    void setPlayListStartEvent(uint32_t index) { startEvent.store(index, std::memory_order_relaxed); }
    void setPlayListEndEvent(uint32_t index) { endEvent.store(index, std::memory_order_relaxed); }
    float getDefaultBPM() const { return defaultBPM.load(std::memory_order_relaxed); }
    int32_t getDefaultNumSteps() const { return defaultNumSteps.load(std::memory_order_relaxed); }
    void setDefaultBPM(float bpm) { defaultBPM.store(bpm, std::memory_order_relaxed); }
    void setDefaultNumSteps(int32_t steps) { defaultNumSteps.store(steps, std::memory_order_relaxed); }
    uint32_t getCurrentEvent() const { return currentEvent.load(std::memory_order_relaxed); }

    // ---- Sequence files (".dmsd": the bank, then the 16 channel entries, little-endian) ----------
    // False with a message for the user when the file cannot be written or read.
    bool saveSequenceFile(const std::string& path, std::string& error) const;
    std::vector<uint8_t> sequenceFileImage() const;
    bool loadSequenceFile(const std::string& path, std::string& error);
    // The bytes of a file as read (short data fills what it covers).
    void loadSequenceBytes(const uint8_t* bytes, size_t length);
    // Logs the message and shows it to the user (at most 511 characters reach the message box).
    void reportError(const std::string& message);

    // ---- Transport ---------------------------------------------------------------------------------
    // What the panel's Play and Stop buttons do besides setting "Play".
    void setPlaying(bool flag);
    bool isPlaying() const { return playing.load(std::memory_order_relaxed); }
    bool isRunning() const { return running; }
    double getPositionInSequence() const { return positionInSequence.load(std::memory_order_relaxed); }
    const std::vector<MIDIEvent>& blockEvents() const { return output; }
    // Writes the time signature of n steps into the record; n outside 1..32 leaves it alone.
    static void stepsToTimeSignature(int32_t n, TransportInfo& record);

    // Set by the panel while it lives (the panel's own flag, read by nothing else here).
    std::atomic<bool> playlistEditorOpen{false};

private:
    struct Scheduled {
        uint8_t status;
        uint8_t note;
        uint8_t velocity;
    };

    void computeBlock();
    void scheduleNextSequence(bool reset);
    void takeSettings();
    void requestStart();
    void requestStop();
    double freeTempo() const;
    int32_t stepsParameter() const;
    void endSoundingNotes(int32_t offset);
    void emitRange(double from, double to, double start, double span, int32_t base, double scale);
    void storeSeqsPlaying(const uint8_t* bytes, size_t count, bool layoutTest);
    void loadPlayListLines(const std::string& text);

    // Cells and flags are read and written through std::atomic_ref.
    std::vector<int8_t> sequences;  // 65 x 32 x 128
    std::vector<uint8_t> usedNotes;  // 65 x 128
    std::array<std::atomic<int32_t>, channelCount> seqsPlaying{};
    std::vector<PlayListEvent> playList;  // maxPlayListSize slots, listSize of them in use
    std::atomic<uint32_t> listSize{0};
    std::atomic<uint32_t> startEvent{0};
    std::atomic<uint32_t> endEvent{0};
    std::atomic<float> defaultBPM{120.0f};
    std::atomic<int32_t> defaultNumSteps{32};
    std::atomic<uint32_t> nextEvent{0};
    std::atomic<uint32_t> currentEvent{0};

    // Control side -> audio thread.
    std::atomic<bool> startRequest{false};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> playing{false};
    std::atomic<bool> playlistMode{false};
    std::atomic<double> bpmValue{120.0};
    std::atomic<int32_t> stepsValue{32};
    std::atomic<double> positionInSequence{0.0};

    // Audio thread.
    bool running = false;
    bool synced = false;
    bool wasSynced = false;
    double tempo = 120.0;
    double position = 0.0;
    double samplePosition = 0.0;
    double sequenceStart = 0.0;
    double barLength = 4.0;
    int32_t playingSteps = 32;
    double quarterNotesPerSample = 0.0;
    bool signaturePending = false;
    int32_t pendingSteps = 32;
    // The schedule: entries sorted by key (2 x step, plus 1 for note-ons); a key's time is
    // step / 8 quarter notes, less one sample for note-offs. Equal keys keep insertion order.
    std::vector<Scheduled> schedule;
    std::array<uint32_t, 2 * stepCount + 2> keyStart{};
    std::array<double, 2 * stepCount + 1> keyTime{};
    int32_t keyCount = 0;
    // Notes sounding at the last emitted event, per channel and note: their note-offs go out at
    // the start of the block after any stop.
    std::array<std::array<bool, noteCount>, channelCount> sounding{};
    int32_t soundingCount = 0;
    std::vector<MIDIEvent> output;

    IdleHandOver announcer;
    bool registeredSource = false;
};

}  // namespace quorel
