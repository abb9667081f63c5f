#pragma once
// The two audio-file libraries found and bound at start-up: QRAF (absent on this platform) and
// libsndfile. Start-up fails only when neither is usable.

#include <array>
#include <string>

#include "core/Singleton.h"

namespace quorel {

namespace QRAF {

// The QRAF entry points, bound by name in this order.
inline constexpr std::array<const char*, 9> entryPointNames = {
    "Open", "Close", "Seek", "Reads", "Readi", "Readf", "Readd", "GetFormatInfo", "SetLogCallback"};

// Process-wide table of the bound entry points (null where not bound), by entryPointNames order.
std::array<void*, 9>& entryPoints();

// QRAF's log messages: level 0 an "I:" line, level 3 an "E:" line, each "QRAF:" + text.
void logCallback(const char* text, int level);

class Factory : public Singleton<Factory> {
public:
    Factory() = default;
    // Destroys the libsndfile binding, releases the bundle and forgets the QRAF entry points.
    ~Factory() override;

    void* bundle = nullptr;  // an extra reference to the QRAF bundle while loaded
    bool qrafLoaded = false;
    bool sndfileAvailable = false;
};

}  // namespace QRAF

class Sndfile : public Singleton<Sndfile> {
public:
    Sndfile() = default;
    ~Sndfile() override;

    // Binds libsndfile the first time; answers whether it is usable (also on later calls).
    bool attach();
    bool isUsable() const { return usable; }

private:
    bool attachPending = true;
    bool usable = false;
};

// Start-up: loads QRAF and attaches libsndfile, logging as it goes; false (after telling the user)
// when neither library is usable.
bool loadAudioFileLibraries(const std::string& resourcesFolder);

}  // namespace quorel
