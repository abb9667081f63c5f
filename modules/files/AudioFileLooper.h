#pragma once
// The Quibbet Looper: one media-pool file as an endless loop on two outputs. Free, its play
// head runs at the file's rate times "Speed" (backwards below 0); following a sync source the
// loop lasts four quarter notes at the source's tempo, restarts at every bar start and is
// silent while the transport stops. "Amplitude" follows with a ramp over one block.
//
// Threads: the file is handed over through PendingMediaFile; the idle side takes a pending
// file for a module no longer processed, under the block lock the audio thread only tries.

#include <atomic>
#include <cstdint>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "engine/MediaPoolInterface.h"
#include "modules/files/PendingMediaFile.h"

namespace quorel {

class AudioFileLooper : public Dorvel, public MediaPoolUser, public NonGuiIdleListener {
public:
    static constexpr int32_t idAudioFile = 0;
    static constexpr int32_t idShortcut = 1;
    static constexpr int32_t idSpeed = 2;
    static constexpr int32_t idAmplitude = 3;
    static constexpr int32_t idInterpolation = 4;

    AudioFileLooper();
    ~AudioFileLooper() override;

    void dspInfoChanged() override;
    void process() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void onNonGuiIdle() override;

    double playHead() const { return position; }

private:
    void applyPendingFile();

    std::atomic<int32_t> interpolationKind{5};
    PendingMediaFile chosen;
    std::atomic<bool> fileFound{false};
    const double* channels[2] = {};
    uint32_t frames = 0;
    double fileRate = 0.0;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    double inverseLength = 0.0;
    double position = 0.0;
    double normalised = 0.0;
    std::atomic<double> speed{1.0};
    std::atomic<double> amplitude{1.0};
    double rateRatio = 1.0;
    double gain = 0.0;
    IdleWatch idleWatch;
    MutexOLD blockLock{"DAFQ"};
    DorvelContext* idleContext = nullptr;
    bool registered = false;
};

}  // namespace quorel
