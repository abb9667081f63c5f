#pragma once
// Plays the frames of a phase-vocoder file of the media pool as a spectral stream, one frame per
// hop on the engine's frame grid (restarted at every block start that is a multiple of the FFT
// size), looping at the end of the file. Files of another FFT size fill only the bins both have.
//
// Threads: the chosen file is handed over through PendingPVOCFile (one atomic exchange per
// choice); the audio thread adopts it at a block start, the idle side when the module has not
// run since the last idle call. The play state is shared by process, the clock tick and the
// idle takeover under the module's mutex "SFLP", which the audio thread only try-locks.

#include <cstdint>
#include <string>

#include "base/Mutex.h"
#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "engine/MediaPoolInterface.h"
#include "modules/files/PendingMediaFile.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class SpectralFileLooper : public Dorvel, public MediaPoolUser, public ClockListener, public NonGuiIdleListener {
public:
    static constexpr int32_t idFile = 0;
    static constexpr int32_t idShortcut = 1;

    SpectralFileLooper();
    ~SpectralFileLooper() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void start() override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;
    void process() override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void onNonGuiIdle() override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;

    int32_t getFramePosition() const { return framePosition; }

private:
    void takeOver();
    void resetPlay();
    void chooseFile();

    PendingPVOCFile chosen;
    TerminalClock clockLink{true};
    DorvelContext* idleContext = nullptr;
    MutexOLD playLock{"SFLP"};
    bool registered = false;

    // Audio side, under playLock.
    PVOCFile* currentFile = nullptr;
    int32_t fileFrameCount = 0;
    uint32_t copyBins = 0;
    int32_t framePosition = 0;
    int64_t hopCounter = 0;  // 0: counting has not started
    int64_t framesSinceSync = 0;
    bool syncedThisBlock = false;
    bool inFirstWindow = false;
    std::atomic<int64_t> lastProcessedCycle{0};
    int64_t cycleAtLastIdle = -1;
};

}  // namespace quorel
