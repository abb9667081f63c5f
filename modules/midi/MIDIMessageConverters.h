#pragma once
// Whole MIDI messages between values and MIDI:
// - the Message Creator sends the three bytes of its inputs (status 0..255, data 0..127, truncated
//   and held to those ranges, in both forms) on a trigger whose integer part is 1 or, with
//   auto-detect, when a byte changes; at audio rate at most the per-block cap of messages;
// - the Message Extractor splits every message into its three raw bytes (held between messages
//   at audio rate, value events in the discrete form);
// - the SysEx Message Creator (8, 16 or 32 byte inputs) sends F0, the bytes of the cabled inputs
//   held to 0..127, and F7, on a trigger of exactly 1.0 or, with auto-detect, when a byte changes.
//
// Threads: the switch and the cap reach the audio thread as atomics.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class MIDIMessageCreator : public Dorvel {
public:
    static constexpr int32_t idAutoDetect = 0;

    explicit MIDIMessageCreator(int discreteForm = 0);
    ~MIDIMessageCreator() override;

    void initialize() override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

private:
    bool discrete = false;
    std::atomic<bool> autoDetect{true};
    std::atomic<int32_t> limit{1};
    uint8_t last[3] = {};  // audio thread
};

class MIDIMessageExtractor : public Dorvel {
public:
    explicit MIDIMessageExtractor(int discreteForm = 0);
    ~MIDIMessageExtractor() override;

    void nameChannels() override;
    void process() override;

private:
    bool discrete = false;
    double held[3] = {};
};

class MIDISysExMessageCreator : public Dorvel {
public:
    static constexpr int32_t idAutoDetect = 0;
    static constexpr int32_t idNote = 1;
    // Records one block may add; more are dropped.
    static constexpr size_t recordRoom = 256;

    explicit MIDISysExMessageCreator(int byteCount = 8, int variant = 0);
    ~MIDISysExMessageCreator() override;

    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

    uint32_t byteCount() const { return count; }

private:
    uint32_t count = 8;
    std::atomic<bool> autoDetect{true};
    uint8_t last[32] = {};  // audio thread
};

}  // namespace quorel
