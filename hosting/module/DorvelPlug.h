#pragma once
// The module that runs one instance of a module type declared by a bundle built on the
// system's own module interface (hosting/module/DorvelSdk.h): the bundle gives the ports of
// four stream kinds, the parameters, the processing, time information and a saved state; the
// module exchanges audio as 32-bit floats with it and keeps the state in the layout.
//
// Threads: init, state, start, stop, DSP changes and destruction on the engine instance's
// thread; process and the clock tick on the audio thread under the graph lock; idle calls on
// the main thread. The module takes no lock of its own.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ClockListener.h"
#include "core/SyncSource.h"
#include "engine/MediaPoolInterface.h"
#include "hosting/HostedPluginDorvel.h"
#include "hosting/module/DorvelSdk.h"

class PluginBundle;

namespace quorel {

class DorvelPlug : public HostedPluginDorvel, public ClockListener, public SyncSource, public MediaPoolUser {
public:
    static constexpr size_t maxMidiEvents = DORVEL_SDK_MAX_MIDI_EVENTS;
    // A layout state beyond these is refused before anything is allocated for it.
    static constexpr uint64_t maxStateBytes = 256u << 20;
    static constexpr uint64_t maxCompressedStateBytes = 256u << 20;

    // Stores the texts; the bundle is loaded and the instance made by init.
    DorvelPlug(const std::string& typeId, const std::string& displayName, const std::string& bundlePath);
    ~DorvelPlug() override;

    // ---- Module base ---------------------------------------------------------------------------
    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void stop() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void broadcastSyncInfo() override;
    std::string getSyncSourceUID() override { return getUID(); }
    void pluginIdle() override;

    // A description's unit field as a display kind, its curve field as a curve (0 for values
    // outside the tables).
    static int32_t displayKindOfUnit(int32_t unit);
    static int32_t curveOfField(int32_t curve);

    // The callback in the host record: serves the plug-in's requests for this module.
    static int64_t hostCallback(DorvelSdkHost* host, int32_t opcode, int64_t index, void* ptr);

    DorvelSdkInstance* getInstance() const { return instance; }
    bool sendsTime() const { return sendsTimeFlag; }
    bool receivesTime() const { return receivesTimeFlag; }
    const std::vector<int32_t>& getAudioFileParameterIds() const { return audioFileIds; }
    // What a file slot references: the pooled path and the file's samples as the plug-in reads them.
    struct SlotData {
        std::string path;
        std::vector<std::vector<float>> channels;
    };
    const std::map<int64_t, SlotData>& getFileSlots() const { return fileSlots; }
    const DorvelSdkTimeInfo& getTimeOut() const { return timeOut; }
    // Restores a state from the three layout values without touching the attributes; false
    // (nothing handed to the plug-in) when they do not decode.
    bool restoreState(const std::string& text, const std::string& size, const std::string& compressedSize);

private:
    bool loadPlugin() override;
    void savePluginState() override;
    void restorePluginState() override;
    bool usable() const { return instance != nullptr && active; }
    void dispatch(int32_t opcode, void* p1, void* p2);
    int64_t askCount(int32_t opcode);
    int32_t canDo(int64_t code);
    void fillAudioContext(DorvelSdkAudioContext& context) const;
    void createParameters();
    void createParameter(const DorvelSdkParameterInfo& info);
    void applyLateParameters();
    void makeAudioBuffers();
    void freeAudioBuffers();
    void nameDirection(int32_t opcode, std::vector<ChannelInfo>& ports);
    int64_t answer(int32_t opcode, int64_t index, void* ptr);
    void updateFileChoices(const std::string& uniqueName, bool added);
    bool openAudioFile(int64_t slot, DorvelSdkAudioFile& record);
    void dropSlot(int64_t slot);
    void readTimeIn();
    void collectMidiOutputs();

    PluginBundle* bundle = nullptr;
    DorvelSdkNewInstance newInstanceProc = nullptr;
    DorvelSdkDeleteInstance deleteInstanceProc = nullptr;
    DorvelSdkInstance* instance = nullptr;
    DorvelSdkHost host{};
    // Per direction (ports x block size) floats, port i at i x block size, and the port pointers.
    std::vector<float> audioInStore, audioOutStore;
    std::vector<float*> audioIn, audioOut;
    std::vector<DorvelSdkMidiBuffer> midiIn, midiOut;
    DorvelSdkTimeInfo timeIn{};
    DorvelSdkTimeInfo timeOut{};
    bool sendsTimeFlag = false;
    bool receivesTimeFlag = false;
    bool clockListener = false;
    bool idleListener = false;
    bool poolListener = false;
    std::vector<int32_t> audioFileIds;
    std::map<int64_t, SlotData> fileSlots;
    // Set on the audio thread when a block brought more events than a buffer holds; logged once.
    std::atomic<bool> midiDropped{false};
    bool midiDropLogged = false;
};

}  // namespace quorel
