#pragma once
// Runs one engine block for the block adapter: the plug-in object implements it and hands the
// block on to the plug-in device. Host audio thread only.

#include <cstdint>
#include <vector>

#include "core/TransportInfo.h"
#include "plugin/HostMidiEvent.h"

// One engine block of `channels` channels, each in up to two pieces: samples [0, split) at
// head[ch] and [split, length) at tail[ch]. The adapter hands out its rings and the host's own
// buffers this way, so that an engine block spanning two host blocks is not first copied into
// one. A null list or channel pointer is a missing piece: silence on the way in, nothing to
// write on the way out. tail is not read when split is the block's length.
template <typename T>
struct BlockPieces {
    T* const* head = nullptr;
    T* const* tail = nullptr;
    int32_t split = 0;
    int32_t channels = 0;

    T* headOf(int32_t channel) const { return head != nullptr ? head[channel] : nullptr; }
    T* tailOf(int32_t channel) const { return tail != nullptr ? tail[channel] : nullptr; }
    // The whole block at head[ch].
    static BlockPieces whole(T* const* head, int32_t length, int32_t channels) {
        return BlockPieces{head, nullptr, length, channels};
    }
};

// Writes silence into every piece of a block of n samples.
template <typename T>
void silencePieces(const BlockPieces<T>& block, int32_t n) {
    const int32_t split = block.split < n ? block.split : n;
    for (int32_t ch = 0; ch < block.channels; ++ch) {
        if (T* head = block.headOf(ch))
            for (int32_t i = 0; i < split; ++i) head[i] = T(0);
        if (T* tail = block.tailOf(ch); tail != nullptr && split < n)
            for (int32_t i = 0; i < n - split; ++i) tail[i] = T(0);
    }
}

class AdapterListener {
public:
    virtual ~AdapterListener() = default;
    // sampleCount samples on every input and output channel; the listener writes every sample of
    // every output piece. midiIn holds the block's host MIDI (offsets within the block), midiOut
    // receives what goes back to the host.
    virtual void duplexCallbackPieces(const BlockPieces<float>& inputs, const BlockPieces<float>& outputs,
                                      int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                                      std::vector<HostMidiEvent>& midiOut,
                                      const quorel::TransportInfo& transport) = 0;
    virtual void duplexCallbackPieces(const BlockPieces<double>& inputs, const BlockPieces<double>& outputs,
                                      int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                                      std::vector<HostMidiEvent>& midiOut,
                                      const quorel::TransportInfo& transport) = 0;
};
