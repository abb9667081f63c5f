#pragma once
// A source of audio data that waveform views read: frame and channel counts and the samples of
// each channel, with listeners told before and after the data changes. The provider also builds,
// caches and reference-counts one peaks model per channel: a signed 8-bit extreme pair per block
// of 32 frames, from which zoomed-out waveforms are drawn without reading every sample.
//
// Threads: main (GUI) thread only. Acquiring, releasing and the events never overlap: layers
// acquire and release from their event handlers, owners send the events from their idle ticks.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace quorel {

class AudioDataProvider;

struct PeaksModel {
    uint64_t numFrames = 0;  // the channel's frame count when the model was sized
    uint32_t blockSize = 32;
    uint32_t remainderFrames = 0;  // frames after the last full block, not covered by pairs
    // Per block the earlier extreme, then the later one; 127 is full scale, -127 is -1.0.
    std::unique_ptr<int8_t[]> pairs;
    uint32_t numBlocks = 0;
};

// Fills the pairs from the samples; false (the model untouched) when the frame count no longer
// fits the model's dimensions. The remainder frames are not looked at.
bool computeMinMaxPeaks(PeaksModel& model, const double* samples, uint32_t frames);
// A model sized for the frame count, its pairs filled from the samples.
std::unique_ptr<PeaksModel> buildPeaksModel(const double* samples, uint32_t frames);

class AudioDataProviderListener {
public:
    static constexpr uint32_t aboutToChange = 0;  // release the peaks models, stop drawing
    static constexpr uint32_t changed = 1;        // read the counts again and acquire again
    static constexpr uint32_t gone = 2;           // the provider is destroyed: forget it

    struct AudioDataEvent {
        uint32_t kind;
        AudioDataProvider* provider;
    };

    virtual ~AudioDataProviderListener() = default;
    virtual void onAudioDataEvent(const AudioDataEvent& event) = 0;
};

class AudioDataProvider {
public:
    AudioDataProvider() = default;
    AudioDataProvider(const AudioDataProvider&) = delete;
    AudioDataProvider& operator=(const AudioDataProvider&) = delete;
    // Tells every listener (kind 2) before the models go.
    virtual ~AudioDataProvider();

    virtual uint32_t getNumFrames() = 0;
    virtual uint32_t getNumChannels() = 0;
    // getNumFrames() samples, nominally -1..1, owned by the implementer; null without data.
    virtual const double* getChannelData(uint32_t channel) = 0;

    // Acquires the channel's model, or null (logged) when the channel has no data. Every model
    // handed out must be given back once with releasePeaksModel.
    const PeaksModel* getPeaksModel(uint32_t channel);
    void releasePeaksModel(uint32_t channel);

    void addListener(AudioDataProviderListener* listener);
    void removeListener(AudioDataProviderListener* listener);
    // One event to every listener in registration order.
    void notify(uint32_t kind);
    // A change: kind 0 to every listener, then kind 1 to every listener, so every hold is
    // released before any is taken again.
    void notifyChanged();

    // Tests: how often the samples were scanned, and a channel's current hold count (-1: none).
    uint64_t scanCount() const { return scans; }
    int32_t holdCount(uint32_t channel) const;

private:
    std::unique_ptr<PeaksModel> buildModel(uint32_t channel);

    std::map<uint32_t, std::unique_ptr<PeaksModel>> peaksCache;
    std::map<uint32_t, int32_t> referenceCounts;
    std::vector<AudioDataProviderListener*> listeners;
    uint64_t scans = 0;
};

}  // namespace quorel
