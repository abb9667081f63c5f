#pragma once
// A source of positions that waveform views draw over the data of an AudioDataProvider: cursors
// and a play position, each a fraction of the data's length, with listeners told when they move
// and when the source goes away. And the owner of a waveform window, told of edited loop points
// and of the window closing. Main thread only.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quorel {

class AudioContextProvider;

class AudioContextListener {
public:
    static constexpr int32_t gone = 0;
    static constexpr int32_t moved = 1;

    struct Notification {
        int32_t kind;
        AudioContextProvider* provider;
    };

    virtual ~AudioContextListener() = default;
    virtual void audioContextNotification(const Notification& notification) = 0;
};

class AudioContextProvider {
public:
    virtual ~AudioContextProvider() { notifyContext(AudioContextListener::gone); }

    virtual int32_t getNumCursors() { return 0; }
    // Fraction of the data's length.
    virtual float getCursorPosition(int32_t cursor) {
        (void)cursor;
        return 0.0f;
    }
    virtual bool hasPlayPosition() { return false; }
    virtual float getPlayPosition() { return 0.0f; }

    void addContextListener(AudioContextListener* listener) {
        if (listener != nullptr) contextListeners.push_back(listener);
    }
    void removeContextListener(AudioContextListener* listener) {
        auto found = std::find(contextListeners.begin(), contextListeners.end(), listener);
        if (found != contextListeners.end()) contextListeners.erase(found);
    }
    void notifyContext(int32_t kind) {
        for (AudioContextListener* listener : contextListeners) listener->audioContextNotification({kind, this});
    }

private:
    std::vector<AudioContextListener*> contextListeners;
};

// The owner of a waveform window.
class WaveViewParent {
public:
    virtual ~WaveViewParent() = default;
    // Frames of the data; reported while dragging (when the window is asked to) and on release.
    virtual void loopPointsChanged(int64_t startFrame, int64_t endFrame) = 0;
    virtual void waveViewClosed() = 0;
};

}  // namespace quorel
