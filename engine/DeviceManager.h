#pragma once
// The process-wide service between the engine instances and the devices they talk to. Per
// engine instance it keeps the state that the audio side and the idle side share (play state
// and its lock, the plug-in timer, the bound plug-in device, block counter, block start time,
// processor load, overload flag) and frames every audio block. It also holds the plug-in
// device descriptors and the table of MIDI devices, whose names, module types and modules it
// keeps in step with the devices that come, go and change their names.
//
// Threads: block framing, setCPULoads, signalCPUOverload, getBlockCounter, getBlockStartTime
// and isPlaying without the lock run on a host audio thread (no allocation, no lock). Every
// other operation runs outside the audio thread; the MIDI tables only on the main thread.
// Instances may come and go while other instances process.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/PortNameMaps.h"
#include "core/Singleton.h"

struct MIDIEndpointInfo;

namespace quorel {

class Dorvel;
class DorvelContext;
class EngineInstanceInterface;
class PluginDeviceModule;
class Timer;

struct PluginDeviceDescriptor {
    int32_t kind = 2;  // 2: duplex, the only kind in use
    std::string name;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
};

struct MIDIDeviceEntry {
    Dorvel* module = nullptr;  // the module created for the device, not owned
    int32_t direction = 0;     // 0 input, 1 output
    std::string name;          // unique among the inputs, or among the outputs
    std::string displayName;   // name and the "(in)" or "(out)" suffix
    std::string uniqueName;    // the entry this device holds in its name set
    int32_t isInput = 0;       // the endpoint delivers MIDI into the system
    int32_t isOutput = 0;      // the endpoint receives MIDI from the system
    int32_t id = 0;
    bool released = true;      // no module holds the device
    bool usable = false;       // the endpoint works; only usable devices get a module type
    std::string kind;          // the endpoint's kind text; "virtual" for the system's own ports
};

class DeviceManager : public Singleton<DeviceManager>, public PortNameMaps {
public:
    static constexpr size_t cpuLoadCount = 16;

    struct InstanceRecord {
        explicit InstanceRecord(EngineInstanceInterface* owner);
        ~InstanceRecord();
        InstanceRecord(const InstanceRecord&) = delete;
        InstanceRecord& operator=(const InstanceRecord&) = delete;

        EngineInstanceInterface* instance;  // not owned
        Timer* timer = nullptr;             // owned
        bool pluginDeviceAcquired = false;
        std::atomic<uint64_t> blockCounter{0};  // samples; the cycle id of the current block
        std::atomic<bool> playing{false};
        MutexOLD stateLock;  // "psr": play and stop
        uint32_t savedFPControl = 0;  // the audio thread's control word before the block
        std::array<std::atomic<float>, cpuLoadCount> cpuLoads{};
        std::atomic<bool> cpuOverload{false};
        int32_t pluginDeviceId = 0;
        PluginDeviceModule* pluginDevice = nullptr;  // not owned
        std::atomic<uint64_t> blockStartNs{0};
    };

    // Frees the descriptors and the MIDI tables and takes the MIDI layer down.
    ~DeviceManager() override;
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // ---- Instances ---------------------------------------------------------------------------
    void addInstance(EngineInstanceInterface* instance);
    void removeInstance(DorvelContext* instance);

    // ---- Block framing (audio thread, the caller holds the instance's graph lock) -------------
    // startNs: when the block began (hostTimeNanos), for a caller that has read the clock
    // already; 0 reads it here.
    void beginProcessBlock(DorvelContext* instance, uint64_t startNs = 0);
    void endProcessBlock(DorvelContext* instance);
    uint64_t getBlockCounter(DorvelContext* instance);
    void resetBlockCounter(DorvelContext* instance);
    // Host time in nanoseconds at the start of the current block.
    uint64_t getBlockStartTime(DorvelContext* instance);

    // ---- Processor load -------------------------------------------------------------------------
    // At most cpuLoadCount values, from entry 0 on.
    void setCPULoads(DorvelContext* instance, const std::vector<float>& values);
    // Appends entries 0 .. count-1 and sets each to 0 (each measurement is read once).
    void getCPULoads(DorvelContext* instance, std::vector<float>& out, int32_t count);
    void signalCPUOverload(DorvelContext* instance);
    bool takeCPUOverloadFlag(DorvelContext* instance);
    // Load ratio at or above which a block counts as an overload.
    double getCPUOverloadThreshold() const { return cpuOverloadThreshold; }

    // ---- Play and stop (never the audio thread) ---------------------------------------------
    // Starts or stops the instance under its "psr" lock; true when the state changed.
    bool setPlaying(DorvelContext* instance, bool play);
    // The audio side asks without the lock, other threads with it.
    bool isPlaying(DorvelContext* instance, bool useLock);
    // The instance's plug-in timer; null for an unknown instance.
    Timer* getTimer(DorvelContext* instance);

    // ---- Plug-in device binding -----------------------------------------------------------------
    // False when the instance holds a descriptor already or the descriptor has no outputs.
    bool acquirePluginDevice(DorvelContext* instance, int32_t index);
    void setPluginDevice(DorvelContext* instance, PluginDeviceModule* device);
    // The bound device; null when none or for an unknown instance (no log line).
    PluginDeviceModule* getPluginDevice(DorvelContext* instance);
    // A playing instance hands processing from its timer to the device.
    void stopTimerIfRunning(DorvelContext* instance);
    // The descriptor is free again; a playing instance hands processing back to its timer.
    void pluginDeviceReleased(DorvelContext* instance, int32_t index);
    uint32_t getPluginDeviceCount() const { return pluginDeviceCount; }
    const std::vector<PluginDeviceDescriptor>& getPluginDevices() const { return pluginDevices; }

    // ---- Devices (main thread) --------------------------------------------------------------
    // Start-up: the MIDI devices of the endpoint table and the two plug-in device descriptors.
    void enumerateDevices();
    void addMIDIDevice(int32_t id);
    void removeMIDIDevice(int32_t id);
    void renameMIDIDevice(int32_t id, const std::string& newName);
    MIDIDeviceEntry* getMIDIDevice(int32_t id);
    // Appends every entry in id order.
    void getMIDIDevices(std::vector<MIDIDeviceEntry*>& out);
    void setMIDIDeviceModule(int32_t id, Dorvel* module);
    // A module took the device / let it go.
    void acquireMIDIDevice(DorvelContext* instance, int32_t id);
    void releaseMIDIDevice(DorvelContext* instance, int32_t id);
    // The MIDI layer's device event (18 added, 19 removed, 20 renamed) to the first engine
    // instance, which applies it on its own thread; nothing without an instance.
    void postMIDIDeviceEvent(int32_t kind, int32_t id, const std::string& name);

    // ---- Port-name maps: uid of a placeholder module -> name of the device it waits for -------
    void rememberInputPortName(const std::string& uid, const std::string& deviceName) override;
    void rememberOutputPortName(const std::string& uid, const std::string& deviceName) override;
    void forgetInputPortName(const std::string& uid) override;
    void forgetOutputPortName(const std::string& uid) override;
    const std::map<std::string, std::string>& getInputPortNames() const { return inputPortNames; }
    const std::map<std::string, std::string>& getOutputPortNames() const { return outputPortNames; }
    const std::set<std::string>& getInputDeviceNames() const { return inputDeviceNames; }
    const std::set<std::string>& getOutputDeviceNames() const { return outputDeviceNames; }

private:
    friend class Singleton<DeviceManager>;
    DeviceManager();

    // The audio side finds records without a lock or a read-modify-write: in fixed slots that
    // are only ever appended (in chunks, freed with the manager) and whose instance pointer is
    // published after the record. A lookup compares only its own instance, and an instance's
    // own slot changes only while that instance is not processing.
    struct RecordSlot {
        std::atomic<DorvelContext*> instance{nullptr};
        std::atomic<InstanceRecord*> record{nullptr};
    };
    struct RecordChunk {
        static constexpr size_t slotCount = 64;
        std::array<RecordSlot, slotCount> slots;
        std::atomic<RecordChunk*> next{nullptr};
    };
    InstanceRecord* findRecord(DorvelContext* instance) const;
    RecordSlot& slotAt(size_t index);

    bool startPlaying(InstanceRecord& record);
    bool stopPlaying(InstanceRecord& record);

    MIDIDeviceEntry* makeMIDIDeviceEntry(int32_t id, const MIDIEndpointInfo& endpoint);
    std::set<std::string>* nameSetOf(const MIDIDeviceEntry& entry);
    const std::string& suffixOf(const MIDIDeviceEntry& entry) const;
    static std::string claimUniqueName(std::set<std::string>& names, const std::string& base);
    void replaceWaitingModule(const MIDIDeviceEntry& entry, const std::string& typeId);
    static void ensureMIDIClient();

    std::map<DorvelContext*, std::unique_ptr<InstanceRecord>> instances;
    std::map<int32_t, std::unique_ptr<MIDIDeviceEntry>> midiDevices;
    std::set<std::string> inputDeviceNames;
    std::set<std::string> outputDeviceNames;
    uint32_t pluginDeviceCount = 0;
    std::vector<PluginDeviceDescriptor> pluginDevices;
    std::map<std::string, std::string> inputPortNames;
    std::map<std::string, std::string> outputPortNames;
    std::string inSuffix;
    std::string outSuffix;
    std::string duplexSuffix;
    double cpuOverloadThreshold = 1.0;

    MutexOLD instancesLock;  // serialises changes of instances and of the record slots
    RecordChunk firstChunk;
    std::atomic<size_t> slotsInUse{0};  // slots ever used; the lookups scan no further
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<DeviceManager>;

// Installs what other subsystems reach the device manager through: the placeholder module's
// port-name maps and the worker pool's start-up of the device manager. Start-up calls it once.
void installDeviceManagerHooks();

}  // namespace quorel
