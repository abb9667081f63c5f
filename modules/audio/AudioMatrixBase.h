#pragma once
// Audio through an on/off crosspoint grid: every output carries the sum of the inputs whose
// crosspoint to it is on; with "Use fade windows" a crosspoint that changes fades in or out
// over the fade window of the DSP settings. In the stereo form a crosspoint joins input pair
// i to output pair j, left to left and right to right.
//
// Threads: parameterChanged (any thread) writes the grid and posts fade requests; the audio
// thread takes the requests at the start of its next block and alone owns the fade states.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/audio/Matrix2.h"

namespace quorel {

class AudioMatrixBase : public Matrix2 {
public:
    ~AudioMatrixBase() override;

    void dspInfoChanged() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // Mute and bypass write the outputs behind the module's back.
    void setMode(uint32_t newMode, bool notify) override;

    int32_t useFadesId() const { return static_cast<int32_t>(size * size); }

protected:
    // lazyClearing: only outputs written in the last block are zeroed before the next.
    AudioMatrixBase(uint32_t n, bool stereoForm, bool lazyClearing);

private:
    static constexpr int8_t requestNone = 0;
    static constexpr int8_t requestFadeIn = 1;
    static constexpr int8_t requestFadeOut = -1;

    void takeRequests();
    void resetFades();
    void clearOutputs();
    void clearOutputValues();
    void routeBlock(uint32_t input, uint32_t output);
    void routeSample(uint32_t input, uint32_t output);

    bool lazy = false;
    std::atomic<bool> useFadeWindows{false};
    std::atomic<bool> fadesResetRequested{false};
    std::atomic<bool> requestsPending{false};
    // The base wrote the outputs (mode change, mode fade): clear all of them once.
    std::atomic<bool> clearAllRequested{true};
    std::unique_ptr<std::atomic<int8_t>[]> requests;  // N x N

    // Audio thread only.
    std::vector<int32_t> fadeState;  // N x N: 0 none, +1 fading in, -1 fading out
    std::vector<uint32_t> fadePos;   // N x N: samples of the running fade already played
    std::vector<uint8_t> outputWritten;  // per sample output port
};

}  // namespace quorel
