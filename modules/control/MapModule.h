#pragma once
// What the Sample Map and the MIDI Map share: contents addressed by an integer index, saved as
// the "mapContents" attribute and in presets, written to and read from map files by the panel
// buttons and by the "map_save" and "map_load" commands.
//
// Threads: the audio thread only try-locks the contents' mutex and skips its block when the
// lock is busy; every other access tries every 10 ms and holds the lock only while it copies.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"

namespace quorel {

// What a map file operation did: ok, or why not (translated, for the user).
struct MapFileResult {
    bool ok = true;
    std::string reason;
};

class BaseMap {
public:
    virtual ~BaseMap() = default;
    // Paths the user chose in a file dialog, used as they are. A failed load leaves the contents
    // as they were.
    virtual MapFileResult saveToFile(const std::string& path) = 0;
    virtual MapFileResult loadFromFile(const std::string& path) = 0;
};

class MapModule : public Dorvel, public BaseMap {
public:
    static constexpr const char* contentsAttribute = "mapContents";

    MapModule(const char* mutexName, const char* logName);
    ~MapModule() override;

    MapFileResult saveToFile(const std::string& path) override;
    MapFileResult loadFromFile(const std::string& path) override;

    void preSave() override;
    void postLoad() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void storeCurrentPreset() override;
    size_t addPreset(bool readonly, bool initFromModule) override;
    void copyPreset(size_t from, size_t to) override;
    void recallPreset(int32_t index) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    // The text form of the contents, and replacing the contents by a text.
    std::string writeContents();
    void readContents(const std::string& text);

protected:
    // Under the lock.
    virtual void contentsText(std::string& out) const = 0;
    virtual void takeContents(const std::string& text) = 0;
    // Waits for the lock as the control side does: tries, then sleeps 10 ms.
    void lockWaiting();

    MutexOLD lock;
    const char* logName;
};

}  // namespace quorel
