#pragma once
// Sends the input to exactly one output (or output pair), the active one, and keeps the others
// silent; with "Use fade windows" the old output fades out while the new one fades in. The
// active output is chosen by "Active Output", by setting an output's "Processing Mode Output"
// to 0, or by a program change on the MIDI input; the choice is published back into those
// parameters (0 for the active output, 1 for the others) so that linked parameters follow.
//
// Threads: parameterChanged (any thread) only posts the wanted output; the audio thread
// switches at the start of its next block and alone owns the switching state. The choice is
// published in the block it changes in, along the links; their OSC sends follow on the idle side.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class AudioSwitcherBase : public Dorvel {
public:
    static constexpr int32_t idActiveOutput = 0;
    static constexpr uint32_t maxOutputs = 128;

    ~AudioSwitcherBase() override;

    void dspInfoChanged() override;
    void process() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // The loaded output goes along the links, once and before the first block, offline or live,
    // whether or not a block ever pulls the switcher.
    void postLoad() override;
    // Mute and bypass write the outputs behind the module's back.
    void setMode(uint32_t newMode, bool notify) override;

    uint32_t getOutputCount() const { return outputCount; }
    int32_t getActiveOutput() const { return activeOutput.load(std::memory_order_relaxed); }
    int32_t useFadesId() const { return fadesId; }
    IdleHandOver& handOver() { return idle; }

protected:
    // programOutputs: program changes pick program AND 15 (16) or program mod N (any other).
    AudioSwitcherBase(uint32_t outputs, bool stereoForm, int32_t useFadesParameterId, bool maskedPrograms);

    uint32_t outputCount = 0;
    bool stereo = false;

private:
    void switchTo(int32_t output);
    void resetFades();
    void renderWithFades();
    void renderWithoutFades();
    void zeroOutput(uint32_t output, bool onlyWithCable);
    void copyToOutput(uint32_t output);

    int32_t fadesId = 0;
    bool masked = false;

    std::atomic<int32_t> requestedOutput{-1};
    std::atomic<bool> useFadeWindows{false};
    std::atomic<bool> fadesResetRequested{false};
    std::atomic<int32_t> activeOutput{0};
    // The base wrote the outputs (mode change, mode fade): clear all of them once.
    std::atomic<bool> clearAllRequested{false};
    IdleHandOver idle;

    // Audio thread only.
    int32_t previousOutput = 0;
    uint8_t clearPending[maxOutputs] = {};
    int32_t fadeState[maxOutputs] = {};  // 0 none, +1 fading in, -1 fading out
    uint32_t fadePos[maxOutputs] = {};
    bool hasLastCycle = false;
    int64_t lastProcessedCycle = 0;
};

}  // namespace quorel
