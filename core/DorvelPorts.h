#pragma once
// The records of a module's ports: port kinds, the per-port descriptor, the cable entry a
// destination module keeps for each incoming cable, the per-port peak meter and the time
// slice of merged discrete inputs.

#include <atomic>
#include <cstdint>
#include <string>

namespace quorel {

class Dorvel;

// Port kind codes; portAllKinds stands for every kind in the per-kind operations.
inline constexpr int32_t portSample = 0;
inline constexpr int32_t portMIDI = 1;
inline constexpr int32_t portMagnitude = 2;
inline constexpr int32_t portFrequency = 3;
inline constexpr int32_t portDiscrete = 4;
inline constexpr int32_t portAllKinds = 5;
inline constexpr int32_t portKindCount = 5;

// Port directions.
inline constexpr int32_t portInput = 0;
inline constexpr int32_t portOutput = 1;

struct ChannelInfo {
    uint32_t channelId = 0;    // index among all ports of the same direction
    int32_t kind = portSample;
    uint32_t indexInKind = 0;  // index among ports of the same kind and direction
    int32_t connectionCount = 0;
    int32_t filled = 0;        // the first of several cables was copied in this cycle
    std::string name;
};

// One cable arriving at an input of the module that owns the entry. Ports are named by their
// channelId, so an entry stays valid whatever happens to the descriptor storage.
struct CableEntry {
    Dorvel* source = nullptr;         // not owned
    uint32_t destinationChannel = 0;  // channelId of this module's input port
    uint32_t sourceChannel = 0;       // channelId of the source's output port

    // Resolved from both modules' ports by the destination before it evaluates, again after
    // any change of ports or cables, so that a pull looks nothing up.
    const ChannelInfo* sourcePort = nullptr;  // null: no such port, or of another kind
    ChannelInfo* destinationPort = nullptr;
    int32_t kind = portSample;
    uint32_t indexInKind = 0;        // of the destination port
    uint32_t sourceIndexInKind = 0;  // of the source port
    bool summed = false;       // the destination port has two or more cables
    bool sameLayout = false;   // both modules' buffers have the same size
    // The source pulls with the base class's own code (its getter for the kind and
    // processCycle, or its pullOutput): the destination may evaluate that source in its own
    // walk instead of calling it.
    bool walkGetter = false;
    bool walkPull = false;
};

// Written by the audio thread while the module is metering, read and partly cleared by the
// monitor window without a lock: every field the reader touches is an atomic read or written
// whole (relaxed), so a reader may see fields of two different blocks, never a torn one.
struct MeterRecord {
    std::atomic<uint8_t> clipped{0};        // a block peaked above 1.0001; cleared by the reader
    float decayingPeak = 0.0f;              // audio thread only; halves every tenth of a second
    std::atomic<float> maxPeak{0.0f};       // largest decayingPeak; cleared by the reader
    std::atomic<float> holdPeak{0.0f};      // released after one second
    double holdTime = 0.0;                  // audio thread only; seconds since holdPeak was raised
    std::atomic<uint8_t> updated{0};        // set by every metered block; cleared by the reader
    std::atomic<float> signedPeak{0.0f};    // the sample of largest magnitude in the last block, with its sign

    MeterRecord() = default;
    // Copies are made while nothing meters (port set-up), field by field.
    MeterRecord(const MeterRecord& other) { *this = other; }
    MeterRecord& operator=(const MeterRecord& other) {
        constexpr auto relaxed = std::memory_order_relaxed;
        clipped.store(other.clipped.load(relaxed), relaxed);
        decayingPeak = other.decayingPeak;
        maxPeak.store(other.maxPeak.load(relaxed), relaxed);
        holdPeak.store(other.holdPeak.load(relaxed), relaxed);
        holdTime = other.holdTime;
        updated.store(other.updated.load(relaxed), relaxed);
        signedPeak.store(other.signedPeak.load(relaxed), relaxed);
        return *this;
    }
};

// One metered block of samples into the record: decay is the level's factor per block, blockTime
// the block's duration in seconds (the hold is released after one second).
void meterBlock(MeterRecord& meter, const double* samples, uint32_t count, double decay, double blockTime);

// What a reader (the monitor window, a meter panel) took from a record on its tick.
struct MeterReading {
    float level = 0.0f;
    float hold = 0.0f;
    float peakSample = 0.0f;
    bool clipped = false;
};
// Takes the fields and resets the ones the reader owns (level, clip, new data); false, leaving
// the record alone, when no block was metered since the last reading. Any thread but the
// audio thread.
bool takeMeterReading(MeterRecord& record, MeterReading& reading);

// The events of merged discrete inputs that happen at one sample offset: for each input port
// the position of its event in that port's input list, or -1.
struct DiscreteTimeSlice {
    static constexpr int32_t portCapacity = 15;
    int32_t positions[portCapacity];
    uint32_t sampleOffset = 0;

    DiscreteTimeSlice() {
        for (int32_t& position : positions) position = -1;
    }
};

}  // namespace quorel
