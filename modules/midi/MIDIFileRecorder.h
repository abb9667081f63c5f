#pragma once
// The MIDI File Recorder: records the MIDI at its input into takes written as MIDI files. Events
// are timed in quarter notes from the take's start, at 120 beats per minute or at the tempo of
// the source it follows; following a source, a take starts at the next bar line and the file
// gets the source's tempo and time signature, bar by bar. "Stop" ends the take on the instance's
// thread ("DMFR_endRecording" through instance event 12), which writes the file and, when asked,
// loads it into the media pool.
//
// Storage is made with the module: a take holds eventCapacity events and tempoCapacity tempo
// entries; beyond that the newest is refused and counted (logged when the take is written).
// Threads: the audio thread records in the post-clock tick while it holds the take flag, which
// the control side takes (polling) to start a take or to hand the lists over at its end, so the
// two never touch the lists at once; the audio thread never waits for it and skips a block
// instead (only ever the one block in which a take begins or ends).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "media/MIDIFileWriter.h"
#include "modules/files/DataRecorder.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class MIDIFileRecorder : public Dorvel, public NonGuiIdleListener, public ClockListener, public DataRecorder {
public:
    static constexpr int32_t idFile = 0;
    static constexpr int32_t idRecording = 1;
    static constexpr int32_t idElapsed = 2;
    static constexpr int32_t idNewFile = 3;
    static constexpr int32_t idCurrentTake = 4;
    static constexpr int32_t idAddToPool = 5;
    static constexpr int32_t idNeverOverwrite = 6;
    static constexpr int32_t idSaveFilename = 7;
    static constexpr int32_t idTypeOne = 8;

    static constexpr size_t eventCapacity = 16384;
    static constexpr size_t tempoCapacity = 4096;

    MIDIFileRecorder();
    ~MIDIFileRecorder() override;

    void dspInfoChanged() override;
    void process() override {}  // the work happens in the clock tick
    void resetStaticDSP() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    bool handleCommand(const std::string& command, const std::string& argument) override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void onNonGuiIdle() override;
    bool isRecording() override { return recording.load(); }

    // Ends the take and writes its file (the instance's thread).
    void endRecording();

    double getRecordingPosition() const { return elapsed.load(); }
    const std::string& lastWritten() const { return writtenPath; }
    // The "Elapsed time" text of a position in quarter notes (4/4).
    static std::string elapsedText(double quarters);

private:
    struct Timed {
        double time;
        MIDIEvent event;
    };
    struct TempoEntry {
        double time;
        MIDIFileSyncEntry entry;
    };
    struct Take {
        std::vector<Timed> events;
        std::vector<TempoEntry> tempos;
        uint64_t refused = 0;
        int32_t number = 0;  // the take number its file is named with
        void reserve() {
            events.reserve(eventCapacity);
            tempos.reserve(tempoCapacity);
        }
        void clear() {
            events.clear();
            tempos.clear();
            refused = 0;
        }
    };

    void claim();
    void unclaim() { busy.store(false, std::memory_order_release); }
    void startTake();
    // With the take flag held: moves the recorded lists to `finished`; true when a take was running.
    bool handOver();
    void writeFinished();
    void addTempo(double time, int32_t numerator, int32_t denominator, double tempo);
    void setText(int32_t id, const std::string& text);
    void postEvent(int32_t kind, const std::string& text = "");

    TerminalClock clockLink;
    bool listening = false;
    std::atomic<bool> busy{false};
    std::atomic<bool> startRequested{false};
    std::atomic<bool> recording{false};
    std::atomic<bool> synced{false};
    std::atomic<double> elapsed{0.0};

    // Audio thread while recording (under the take flag).
    Take active;
    double position = 0.0;
    double lastBarStart = -1.0;
    double barTotal = 0.0;
    double lastTempo = 120.0;

    // Control side.
    Take finished;
    std::string fileName;
    std::string base;
    std::string extension;
    int32_t take = 0;
    bool createNewFile = false;
    bool addToPool = false;
    bool neverOverwrite = false;
    bool typeOne = true;
    std::string writtenPath;
};

}  // namespace quorel
