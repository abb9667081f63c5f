#pragma once
// All 128 controllers at once. The CC Creator (Multi) has one value input per controller number
// and sends a controller message on channel 1 whenever the 7-bit value of a connected input
// changes, at most a few messages per block for all controllers together (four times the CC
// Creator's cap). The CC Extractor (Multi) has one value output per controller number and puts out
// the value of every controller message, on any channel, on the output of its number. Both exist
// in an audio-rate form (argument 0) and a discrete form (argument 1); neither has a window.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDICCCreatorMulti : public Dorvel {
public:
    explicit MIDICCCreatorMulti(int discreteForm = 0);
    ~MIDICCCreatorMulti() override;

    void initialize() override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;

    int32_t messageCap() const { return maxMessagesPerBlock.load(std::memory_order_relaxed); }

private:
    int discreteForm = 0;
    std::atomic<int32_t> maxMessagesPerBlock{1};
    // Audio thread only (and initialize).
    int32_t lastSentValues[128];
};

class MIDICCExtractorMulti : public Dorvel {
public:
    explicit MIDICCExtractorMulti(int discreteForm = 0);
    ~MIDICCExtractorMulti() override;

    void nameChannels() override;
    void process() override;

private:
    int discreteForm = 0;
    // Audio thread only: the value held per controller.
    double heldValues[128] = {};
};

}  // namespace quorel
