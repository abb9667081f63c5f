#pragma once
// What the engine needs of the media pool: load a file into it and unload one. The media
// subsystem owns the pool (its own singleton, created on first use) and installs a provider
// here; until a provider is installed there is no pool.

#include <string>

namespace quorel {

class MediaPoolInterface {
public:
    virtual ~MediaPoolInterface() = default;
    // Loads the file (its kind from the extension) and tells that kind's listeners.
    virtual bool load(const std::string& path) = 0;
    // Removes a pooled file nothing uses any more; false while it is in use.
    virtual bool unload(const std::string& path) = 0;
};

// Returns the process-wide pool, creating it on its first call.
using MediaPoolProvider = MediaPoolInterface* (*)();

// Installs (or, with null, removes) the provider.
void setMediaPoolProvider(MediaPoolProvider provider);

// Makes sure the pool exists and returns it; null when no provider is installed.
MediaPoolInterface* ensureMediaPool();

}  // namespace quorel
