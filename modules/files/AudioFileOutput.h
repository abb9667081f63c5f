#pragma once
// The Audio File Recorder: writes its inputs to WAV, AIFF, FLAC or W64 files through the disk
// streamer, as one file of all channels or several files of one or two channels, with takes,
// appending and date-stamped names that keep existing files.
//
// Threads: files are opened and closed by whoever switches "Recording" (GUI, OSC, host), under
// the module's mutex "DAFO". The audio thread writes after each block (the clock's post-tick),
// only try-locks the mutex and drops a block it finds busy; it never opens, closes or allocates.
// File names are reserved on the engine instance's thread (the module command "AFR_setFilename").

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/files/DataRecorder.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class StreamedAudioFileWrite;

class AudioFileOutput : public Dorvel, public NonGuiIdleListener, public ClockListener, public DataRecorder {
public:
    static constexpr int32_t idBitDepth = 0;
    static constexpr int32_t idFile = 1;
    static constexpr int32_t idRecording = 2;
    static constexpr int32_t idTakes = 3;
    static constexpr int32_t idCurrentTake = 4;
    static constexpr int32_t idElapsed = 5;
    static constexpr int32_t idSize = 6;
    static constexpr int32_t idMultipleFiles = 7;
    static constexpr int32_t idChannelsPerFile = 8;
    static constexpr int32_t idNeverOverwrite = 9;
    static constexpr int32_t idSaveFilename = 10;
    static constexpr int32_t idNeverAppend = 11;

    // The clock that dates stamped names; tests set their own (null: the system clock).
    using WallClock = std::time_t (*)();
    static void setWallClock(WallClock clock);

    AudioFileOutput(uint32_t channels, bool multipleFiles = false);
    ~AudioFileOutput() override;

    void dspInfoChanged() override;
    void process() override {}
    void resetStaticDSP() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    bool handleCommand(const std::string& command, const std::string& argument) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void onNonGuiIdle() override;
    bool isRecording() override { return recording.load(std::memory_order_acquire); }

    uint64_t recordedFrames() const { return frames.load(std::memory_order_relaxed); }
    int32_t bitDepth() const { return depth; }
    size_t fileCount() const { return files.size(); }

private:
    struct Entry {
        StreamedAudioFileWrite* file = nullptr;  // owned until handed to the streamer's close
        std::unique_ptr<float[]> buffer;
    };

    // "Recording" switched on and off; the engine's own start and stop leave a recording alone.
    void startRecording();
    void stopRecording();
    void reserveName();
    // Closes the files and lays the table out again; a running recording is stopped first, so
    // the audio thread never writes into a closed file or a freed buffer.
    void prepareFiles();
    void closeFiles();
    std::string makeFileName(const std::string& base, int32_t index, bool checkExisting);
    void postCommand();
    void reportError(const std::string& message);
    void setText(int32_t id, const std::string& text, bool broadcast);
    void setEnabled(int32_t id, bool enabled);
    bool offline() const;

    const uint32_t channelCount;
    std::vector<Entry> files;
    int32_t depth = 16;
    bool floatSamples = false;  // the files hold floats: samples beyond [-1, 1] are kept
    std::atomic<uint64_t> frames{0};
    MutexOLD lock{"DAFO"};
    std::atomic<bool> recording{false};
    bool multiple = false;
    uint32_t channelsPerFile = 1;
    std::string reservedName;
    std::string lastName;
    bool takes = false;
    int32_t take = 1;
    int64_t lastShownSeconds = -1;
    bool neverOverwrite = false;
    bool madeUnique = false;
    bool neverAppend = false;
    TerminalClock clockLink{false};
    DorvelContext* idleContext = nullptr;
};

}  // namespace quorel
