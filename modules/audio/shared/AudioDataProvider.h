#pragma once
// A source of audio data that waveform views read: frame and channel counts and the samples of
// each channel, with listeners told before and after the data changes. Main thread only.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorel {

class AudioDataProvider;

class AudioDataProviderListener {
public:
    static constexpr int32_t aboutToChange = 0;
    static constexpr int32_t changed = 1;
    static constexpr int32_t gone = 2;

    struct Notification {
        int32_t kind;
        AudioDataProvider* provider;
    };

    virtual ~AudioDataProviderListener() = default;
    virtual void audioDataNotification(const Notification& notification) = 0;
};

class AudioDataProvider {
public:
    virtual ~AudioDataProvider() { notify(AudioDataProviderListener::gone); }

    virtual uint32_t getFrameCount() = 0;
    virtual uint32_t getChannelCount() = 0;
    virtual const double* getChannelData(uint32_t channel) = 0;

    void addListener(AudioDataProviderListener* listener) {
        if (listener != nullptr) listeners.push_back(listener);
    }
    void removeListener(AudioDataProviderListener* listener) {
        auto found = std::find(listeners.begin(), listeners.end(), listener);
        if (found != listeners.end()) listeners.erase(found);
    }
    void notify(int32_t kind) {
        for (AudioDataProviderListener* listener : listeners) listener->audioDataNotification({kind, this});
    }

private:
    std::vector<AudioDataProviderListener*> listeners;
};

}  // namespace quorel
