#pragma once
// A few position markers that waveform views draw over the data of an AudioDataProvider (a play
// or record position, loop points), each a fraction of the data's length, with listeners told
// when they move and when the source goes away. And the owner of a waveform window, told of
// selection changes and of the window's end. Main thread only.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorel {

class AudioContextProvider;

class AudioContextProviderListener {
public:
    static constexpr uint32_t gone = 0;
    static constexpr uint32_t moved = 1;

    struct AudioContextEvent {
        uint32_t kind;
        AudioContextProvider* provider;
    };

    virtual ~AudioContextProviderListener() = default;
    virtual void onAudioContextEvent(const AudioContextEvent& event) = 0;
};

class AudioContextProvider {
public:
    virtual ~AudioContextProvider() { notifyContext(AudioContextProviderListener::gone); }

    virtual uint32_t getNumMarkers() { return 0; }
    // Fraction of the data's length (0: first frame, 1: the end); an inactive marker is at 0.
    virtual float getMarkerPosition(uint32_t index) {
        (void)index;
        return 0.0f;
    }

    void addListener(AudioContextProviderListener* listener) {
        if (listener != nullptr) contextListeners.push_back(listener);
    }
    void removeListener(AudioContextProviderListener* listener) {
        auto found = std::find(contextListeners.begin(), contextListeners.end(), listener);
        if (found != contextListeners.end()) contextListeners.erase(found);
    }
    void notifyContext(uint32_t kind) {
        const std::vector<AudioContextProviderListener*> told = contextListeners;
        for (AudioContextProviderListener* listener : told) listener->onAudioContextEvent({kind, this});
    }

private:
    std::vector<AudioContextProviderListener*> contextListeners;
};

// The identity under which a waveform view reports to its owner.
class WaveViewBase {
public:
    virtual ~WaveViewBase() = default;
};

// The opener of a waveform window.
class WaveViewParent {
public:
    virtual ~WaveViewParent() = default;
    // Frames of the data: reported while dragging (when the view is asked to) and on release.
    virtual void waveSelectionChanged(WaveViewBase* view, int64_t startFrame, int64_t endFrame) = 0;
    // The view is being destroyed; the owner forgets it.
    virtual void waveViewDestroyed(WaveViewBase* view) = 0;
};

}  // namespace quorel
