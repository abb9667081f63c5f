#pragma once
// The Audio Buffer: a stereo loop memory of up to five seconds, block by block. "Capture"
// stores the inputs while passing them through, "Playback" plays the stored blocks as a loop,
// "Bypass" passes the inputs; "Playback Amplitude" ramps over each block. "Recording" writes
// the left channel's stored blocks from the next block up to the loop's wrap into a mono file,
// which then goes into the media pool.
//
// Threads: the file is opened on the parameter side and closed on the main side; the audio
// thread only hands blocks to the disk streamer. The stores and the writer change hands under
// the mutex "DAB", which the audio thread only tries (a silent block when busy) and the other
// sides take by trying every 10 ms, so a clear or an end of recording never meets the audio
// thread's use of them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"

namespace quorel {

class StreamedAudioFileWrite;

class AudioBuffer : public Dorvel, public NonGuiIdleListener {
public:
    static constexpr int32_t idMode = 0;
    static constexpr int32_t idSize = 1;
    static constexpr int32_t idBitDepth = 2;
    static constexpr int32_t idFile = 3;
    static constexpr int32_t idRecording = 4;
    static constexpr int32_t idAmplitude = 5;
    static constexpr int32_t idClear = 6;

    AudioBuffer();
    ~AudioBuffer() override;

    void dspInfoChanged() override;
    void process() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void onNonGuiIdle() override;

    uint32_t capacity() const { return slots; }
    uint32_t used() const { return usedSlots.load(); }
    uint32_t position() const { return slot; }
    bool writing() const { return writer.load() != nullptr; }
    const double* leftSlot(uint32_t i) const { return left ? left.get() + static_cast<size_t>(i) * frames : nullptr; }

private:
    void buildStore();
    void setUsed();
    void takeLock();
    void startRecording();
    // Audio thread: the writer leaves it for the main side to close.
    void endRecording();
    void closeFinished();

    std::atomic<double> gainTarget{1.0};
    double gain = 0.0;
    int32_t bitDepth = 16;
    // A closed recording waiting to leave the streamer; one that ended before its first block
    // left an empty file, which is removed rather than pooled.
    struct EndedRecording {
        std::string path;
        bool empty;
    };
    std::atomic<StreamedAudioFileWrite*> writer{nullptr};    // the audio thread writes to it
    std::atomic<StreamedAudioFileWrite*> finished{nullptr};  // ended, for the main side to close
    std::atomic<bool> finishedEmpty{false};                  // the ended one received no block
    uint32_t recordedBlocks = 0;                             // blocks of the writer, audio side
    std::string writerPath;                                  // of the writer, main side
    std::vector<EndedRecording> toPool;                      // closed, waiting to leave the streamer
    uint32_t slots = 0;
    std::atomic<uint32_t> usedSlots{0};
    std::unique_ptr<double[]> left, right;  // slots x frames each; either may be absent
    std::unique_ptr<float[]> converted;     // one block for the file
    uint32_t slot = 0;
    uint32_t frames = 0;
    std::atomic<int32_t> mode{3};
    int32_t previousMode = 3;
    MutexOLD lock{"DAB"};
    DorvelContext* idleContext = nullptr;
};

}  // namespace quorel
