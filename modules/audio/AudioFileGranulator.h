#pragma once
// The Audio File Granulator: the two-head grain engine of the Buffer Granulator run over a whole
// audio file of the media pool instead of a live input. The file is chosen by its unique name;
// the choice list follows the pool.
//
// Threads: a chosen file is resolved on the parameter side and handed to the audio thread through
// PendingMediaFile; the audio thread takes it over at its next block start and restarts the
// grains there, so the new length and the restart never meet a block still reading the old file.
// A module no longer processed is handed its file by the idle side, under the block lock that the
// audio thread only try-locks. The other parameters reach the audio thread as atomics; the
// crossfade window is rebuilt by the audio thread itself when "Fade" changed, in its table of the
// largest fade, so nothing is allocated after initialize.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "engine/MediaPoolInterface.h"
#include "modules/audio/shared/GrainEngine.h"
#include "modules/files/PendingMediaFile.h"

namespace quorel {

class QxAudioFile;

class SEGranYouL8 : public Dorvel, public MediaPoolUser, public NonGuiIdleListener {
public:
    static constexpr int32_t idAudioFile = 0;
    static constexpr int32_t idShortcut = 1;
    static constexpr int32_t idMinStatic = 2;
    static constexpr int32_t idMaxStatic = 3;
    static constexpr int32_t idZeroPercent = 4;
    static constexpr int32_t idMinPitch = 5;
    static constexpr int32_t idMaxPitch = 6;
    static constexpr int32_t idChangePitch = 7;
    static constexpr int32_t idStretch1 = 8;
    static constexpr int32_t idStretch2 = 9;
    static constexpr int32_t idFade = 10;
    static constexpr int32_t parameterCount = 11;
    static constexpr int32_t maxFade = 4000;  // samples

    SEGranYouL8();
    ~SEGranYouL8() override;

    void process() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void onNonGuiIdle() override;

    // Audio-side state, for inspection between blocks.
    QxAudioFile* currentFile() const { return current; }
    bool isSwitchPending() const { return chosen.isPending(); }
    int32_t frameCount() const { return frames; }
    const GrainEngine& grains() const { return engine; }
    double windowValue(int32_t i) const { return window[static_cast<size_t>(i)]; }

private:
    void takeOver();
    void readParameters();
    void readFile(double pos, double& l, double& r) const;
    static int32_t fadeOf(double value);

    std::atomic<double> settings[parameterCount];  // the numeric parameters, taken at block start
    std::atomic<int32_t> wantedFade{maxFade};
    std::vector<double> window;  // maxFade entries
    GrainEngine engine;
    PendingMediaFile chosen;
    QxAudioFile* current = nullptr;  // audio side; its reference is held by `chosen`
    const double* left = nullptr;
    const double* right = nullptr;
    int32_t frames = 0;
    IdleWatch idleWatch;
    MutexOLD blockLock{"DAFG"};  // the audio thread's block against the idle side's take-over
    DorvelContext* idleContext = nullptr;
    bool registered = false;
};

}  // namespace quorel
