#pragma once
// The system as a ReWire mixer: the process-wide owner of the ReWire library. It loads and
// binds the library at start-up, opens the mixer, keeps one entry per device the library
// reports, keeps open devices alive on the GUI tick while no module drives them, and closes the
// devices and the mixer at exit.
//
// Threads: the main thread only (start-up, GUI ticks, the configuration window, exit); no lock.
// A device's module keeps the audio thread's drives apart from the idle ones by its started flag.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GuiIdleListener.h"
#include "core/Singleton.h"
#include "engine/ReWireDeviceModule.h"
#include "engine/ReWireMixerInterface.h"
#include "platform/rewire/ReWireLibrary.h"

namespace quorel {

class ReWireDevice;

class ReWireManager : public Singleton<ReWireManager>,
                      public GuiIdleListener,
                      public ReWireMixerInterface,
                      public ReWireSlots {
public:
    // The system's own ReWire device: enumerated but never offered.
    static constexpr const char* ownDeviceName = "Quorel Dorvel Device";

    struct DeviceEntry {
        std::string name;
        bool free = true;
        bool listed = true;
        ReWireDevice* module = nullptr;  // not owned
        int64_t handle = 0;
    };

    // The library's binding, shared by the manager and the device modules.
    static const ReWireEntryPoints& library() { return entries; }

    void init();
    void close();
    void closeMixer();
    void onGuiIdle(double elapsedMilliseconds) override;

    const std::vector<std::unique_ptr<DeviceEntry>>& getEntries() const { return devices; }
    DeviceEntry* getEntry(int32_t slot);
    uint32_t getDeviceCount() const { return deviceCount; }
    uint32_t getBlockSize() const { return blockSize; }
    uint32_t getSampleRate() const { return sampleRate; }

    bool isMixerOpen() override { return mixerOpen; }
    void setAudioInfo(int32_t rate, int32_t frames) override;
    bool isSlotAvailable(int32_t slot) override;
    int32_t getChannelCount(int32_t slot) override;
    ReWireDeviceInfo* getDeviceInfo(int32_t slot) override;
    void bindModule(int32_t slot, Dorvel* module) override;
    // The module goes: the entry is free again and keeps the module's device handle open.
    void releaseModule(int32_t slot, int64_t handle);

    // Waiting for connected panel applications at exit: passes of the GUI tick between two
    // questions, and the pause of each pass. Tests shorten them.
    static void setCloseWait(int32_t passes, int32_t pauseMilliseconds);

private:
    friend class Singleton<ReWireManager>;
    ReWireManager() = default;
    ~ReWireManager() override;

    // The library's open steps; the result code.
    int32_t loadAndOpen();
    bool enumerate();
    void keepAlive(DeviceEntry& entry, int32_t slot);
    void unbindLibrary();
    bool closeAllowed(int32_t& result);
    void waitPasses();

    static inline ReWireEntryPoints entries{};
    static inline void* bundle = nullptr;
    static inline uint64_t bindings = 0;

    uint32_t blockSize = 256;
    uint32_t sampleRate = 44100;
    std::vector<std::unique_ptr<DeviceEntry>> devices;
    uint32_t deviceCount = 0;
    std::unique_ptr<ReWireDeviceInfo[]> deviceInfos;
    bool mixerOpen = false;
    bool onTimer = false;
    ReWireDriveIn idleIn{};
    ReWireDriveOut idleOut{};
    ReWireEvent idleInputEvents[2]{};
    std::unique_ptr<ReWireEvent[]> idleEvents;
    int32_t idleEventCapacity = 0;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<ReWireManager>;

// Installs the manager behind the engine's ReWire interfaces, the registry's device list and
// the exit step (start-up).
void installReWireServices();
// The start-up of the mixer: runs the manager's init.
void startReWireManager();

}  // namespace quorel
