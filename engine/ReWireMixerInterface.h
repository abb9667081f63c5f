#pragma once
// What the engine instance needs of the ReWire manager: whether its mixer is open, and telling
// it the sample rate and block size the instance now runs at. The ReWire subsystem implements
// it and installs a provider that creates the manager on first use.

#include <cstdint>

namespace quorel {

class ReWireMixerInterface {
public:
    virtual ~ReWireMixerInterface() = default;
    virtual bool isMixerOpen() = 0;
    // Stores the settings and passes them to the library's audio-info call.
    virtual void setAudioInfo(int32_t sampleRate, int32_t blockSize) = 0;
};

using ReWireMixerProvider = ReWireMixerInterface* (*)();

// Installs (or, with null, removes) the provider.
void setReWireMixerProvider(ReWireMixerProvider provider);
// The manager, made on first use; null while no provider is installed (no ReWire).
ReWireMixerInterface* ensureReWireMixer();

}  // namespace quorel
