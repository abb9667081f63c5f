#pragma once
// Routes a mono or stereo input to one of N outputs (or output pairs), chosen per sample by a
// selection input counted from 1. A fractional selection spreads the signal over two
// neighbours with an equal-power (cosine and sine) or a linear law. Only the outputs written in
// the previous block are cleared, so the cost does not grow with N.
//
// Threads: the interpolation law is published through an atomic and read once per block (or
// sample).

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class OutputSelector : public Dorvel {
public:
    static constexpr int32_t idInterpolation = 0;
    static constexpr int32_t interpolationPan = 0;
    static constexpr int32_t interpolationLinear = 1;
    static constexpr unsigned int maxOutputs = 1024;

    // outputs: N outputs (mono) or pairs (stereo).
    explicit OutputSelector(unsigned int outputs = 8, bool stereo = false);
    ~OutputSelector() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void setMode(uint32_t newMode, bool notify) override;

    uint32_t getOutputCount() const { return outputs; }
    bool isStereo() const { return stereo; }
    int32_t getInterpolation() const { return interpolation.load(std::memory_order_relaxed); }

private:
    // The target output (or pair) index from 0, with the share of the target and of the next
    // one, under the linear law or the equal-power one; false when the selection names no output.
    bool route(double selection, bool linear, uint32_t& target, double& targetGain, double& nextGain,
               bool& hasNext) const;
    bool hasCable(uint32_t port) const;
    // Every output counts as written, so each is cleared once it has a cable.
    void markAllWritten();

    std::atomic<int32_t> interpolation{interpolationPan};
    uint32_t outputs = 8;
    uint32_t lastOutput = 7;  // the highest selection whose next output exists
    bool stereo = false;
    std::vector<uint8_t> written;  // per output port: written since last cleared
    // Bypass copies the inputs into the first outputs and the fades of a mode change scale and
    // mix them: writes the flags do not see. Audio thread, but for the count of mode changes.
    bool lastBlockPlain = true;
    std::atomic<uint32_t> modeChanges{0};
    uint32_t modeChangesSeen = 0;
};

}  // namespace quorel
