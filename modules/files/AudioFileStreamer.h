#pragma once
// The Audio File Player: plays one audio file of any length from disk, held by the disk streamer
// as one-second sections, at a variable speed with 4-point Hermite resampling.
//
// Threads: files are opened and closed on the engine instance's thread (the module command
// "AFS_setAudioFile"), under the module's mutex "DAFS", which also guards the reader, the play
// position and the current section. The audio thread runs the block from the clock's pre-tick,
// only try-locks the mutex (a busy block is silent) and never waits for the disk: a section not
// yet read repeats the previous block. The end of playback is noticed on the audio thread and
// acted on ("Play" off) by the instance's idle pass.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class StreamedAudioFileRead;
struct StreamBlock;

class AudioFileStreamerBase : public Dorvel {
public:
    virtual bool openFile(const std::string& path) = 0;
    virtual void seek(uint64_t frame) = 0;
    virtual StreamedAudioFileRead* getFile() = 0;
    virtual uint64_t getPosition() = 0;
    virtual bool isPlaying() = 0;
};

class AudioFileStreamer : public AudioFileStreamerBase, public ClockListener, public NonGuiIdleListener {
public:
    static constexpr int32_t idAudioFile = 0;
    static constexpr int32_t idPlay = 1;
    static constexpr int32_t idHome = 2;
    static constexpr int32_t idLoopMode = 3;
    static constexpr int32_t idSpeed = 4;
    static constexpr int32_t idFrames = 5;
    // The play state maps this many file channels; a wider file plays its first ones.
    static constexpr uint32_t maxChannels = 64;
    static constexpr double minSpeed = 0.1;
    static constexpr float maxIncrement = 16.0f;

    explicit AudioFileStreamer(uint32_t outputs);
    ~AudioFileStreamer() override;

    bool openFile(const std::string& path) override;
    void seek(uint64_t frame) override;
    StreamedAudioFileRead* getFile() override { return reader.get(); }
    uint64_t getPosition() override;
    bool isPlaying() override { return playing.load(std::memory_order_relaxed); }
    void clockTick(int64_t cycleId, int32_t phase) override;

    void process() override;
    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;
    bool handleCommand(const std::string& command, const std::string& argument) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    void onNonGuiIdle() override;

    // True once after playback ended by itself (the idle pass switched "Play" off): the panel
    // then resets its time display. Main thread.
    bool takePlaybackEnded() { return playbackEnded.exchange(false); }

    // Tests: the mutex an open holds.
    MutexOLD& playLock() { return lock; }

private:
    struct PlayState {
        float increment = 0.0f;
        double position = 0.0;
        uint32_t channelCount = 0;
        const uint8_t* sources[maxChannels] = {};
        StreamBlock* currentSection = nullptr;
    };

    // keepPath leaves "Audio File" as it is: a file that is only missing is opened again when
    // the patch is loaded once it is back, and is saved with the patch until then.
    void clearFile(bool keepPath = false);
    void reportError(const std::string& message);
    void postOpen();
    void startPlaying();
    void setPosition(double frame);
    void silence(uint32_t first, uint32_t count);
    // Takes the section holding `frame`; false when it is not in memory yet.
    bool takeSection(uint64_t frame, bool offline);
    void convert(double r, uint32_t n, float increment);
    void stopNotice() { stopPending.store(true, std::memory_order_release); }
    void takeSettings();

    std::atomic<double> speed{1.0};
    std::unique_ptr<StreamedAudioFileRead> reader;
    uint32_t fileChannels = 0;
    MutexOLD lock{"DAFS"};
    std::atomic<bool> playing{false};
    std::atomic<bool> stopPending{false};
    std::atomic<bool> playbackEnded{false};
    std::atomic<bool> loop{false};
    std::atomic<bool> anyOutputConnected{false};
    PlayState state;
    TerminalClock clockLink{true};
    DorvelContext* idleContext = nullptr;  // where the idle listener is registered
};

}  // namespace quorel
