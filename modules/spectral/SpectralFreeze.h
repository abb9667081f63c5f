#pragma once
// Holds the spectral frames of one block while a gate is open (captured at the gate's rising edge
// and at every trigger sample of exactly 1.0) and passes the spectrum through otherwise;
// magnitudes and frequencies freeze separately. "Save" writes the frozen frames as a Csound
// phase-vocoder file and loads it into the media pool.
//
// Threads: process captures into the stores under the mutex "SFRZ", which it only try-locks (a
// busy lock defers the capture to the next block); the save copies the stores under the same
// lock on the instance's thread and writes the copy, so a file always holds whole frames as
// captured. Enabling "Save" after the first freeze is handed to the idle side.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"

namespace quorel {

class SpectralFreeze : public Dorvel, public NonGuiIdleListener {
public:
    static constexpr int32_t idFreezeFrequencies = 0;
    static constexpr int32_t idFreezeMagnitudes = 1;
    static constexpr int32_t idForceGate = 2;
    static constexpr int32_t idFile = 3;
    static constexpr int32_t idSave = 4;
    static constexpr int32_t idNeverOverwrite = 5;
    static constexpr const char* saveCommand = "SF_saveFile";

    SpectralFreeze();
    ~SpectralFreeze() override;

    void nameChannels() override;
    void initialize() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void onNonGuiIdle() override;
    bool handleCommand(const std::string& command, const std::string& argument) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    bool magnitudesAreFrozen() const { return magnitudesFrozen.load(std::memory_order_relaxed); }
    bool frequenciesAreFrozen() const { return frequenciesFrozen.load(std::memory_order_relaxed); }

    // The bytes of a phase-vocoder file of the frames (frames x bins each), as the save writes it.
    static std::vector<uint8_t> pvocImage(const std::vector<float>& magnitudes, const std::vector<float>& frequencies,
                                          uint32_t frames, uint32_t fftSize, float sampleRate);

private:
    void allocateStores();
    void save();
    // The path the save writes: with "Never overwrite files" an existing file's name gets the
    // date and time.
    std::string targetPath(const std::string& chosen) const;

    std::atomic<bool> freezeFrequencies{true};
    std::atomic<bool> freezeMagnitudes{true};
    std::atomic<bool> forceGate{false};
    std::atomic<bool> neverOverwrite{false};
    std::atomic<bool> frequenciesFrozen{false};
    std::atomic<bool> magnitudesFrozen{false};
    std::atomic<bool> savePending{false};  // the first freeze enables "Save" on the idle side
    bool gateOpen = false;
    bool captureDeferred = false;
    MutexOLD storeLock{"SFRZ"};
    std::vector<float> frozenFrequencies;  // frames per block x bins
    std::vector<float> frozenMagnitudes;
    uint32_t storeFrames = 0;
    uint32_t storeBins = 0;
    DorvelContext* idleContext = nullptr;
};

}  // namespace quorel
