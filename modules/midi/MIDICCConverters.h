#pragma once
// The CC Creator turns a controller number, a normalized value and a trigger into controller
// messages on channel 1: one 7-bit message, or in 14-bit mode a most-significant half on
// controller n and a least-significant half on n + 32 one sample later. By default it sends only
// when a controller's value changes; the audio-rate form sends at most a few messages per block
// (about 1042 a second). The CC Extractor reads controller messages on any channel and puts out
// the number and the normalized value, held between messages in the audio-rate form.
//
// Each exists in an audio-rate form (argument 0: values on sample ports) and a discrete form
// (argument 1: values as discrete events).
//
// Threads: the switches reach the audio thread as atomics; a switch change asks the audio thread
// to forget the values last sent, which it does before its next block.

#include <atomic>
#include <cstdint>
#include "core/Dorvel.h"

namespace quorel {

class MIDICCCreator : public Dorvel {
public:
    static constexpr int32_t idFourteenBit = 0;
    static constexpr int32_t idAutoDetect = 1;

    explicit MIDICCCreator(int discreteForm = 0);
    ~MIDICCCreator() override;

    void initialize() override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

    int32_t messageCap() const { return maxMessagesPerBlock.load(std::memory_order_relaxed); }

private:
    void resetLastSent();
    // Sends when the decision allows; the number of messages appended.
    int32_t offer(double number, double value, bool fires, int32_t offset, int32_t room);
    void processSamples();
    void processEvents();

    int discreteForm = 0;
    std::atomic<bool> fourteenBitMode{false};
    std::atomic<bool> autoDetect{true};
    std::atomic<bool> resetRequested{false};
    std::atomic<int32_t> maxMessagesPerBlock{1};
    // Audio thread only (and initialize, before processing starts).
    int32_t lastSentValues[128];
};

class MIDICCExtractor : public Dorvel {
public:
    static constexpr int32_t idFourteenBit = 0;

    explicit MIDICCExtractor(int discreteForm = 0);
    ~MIDICCExtractor() override;

    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

private:
    void processHeld(bool fourteenBit);
    void processEvents(bool fourteenBit);

    int discreteForm = 0;
    std::atomic<bool> fourteenBitMode{false};
    // Audio thread only: what the audio-rate form holds, and the half of a pair it awaits.
    int32_t heldNumber = 0;
    double heldValue = 0.0;
    bool msbPending = false;
    uint8_t pendingNumber = 0;
    uint8_t pendingMSB = 0;
};

}  // namespace quorel
