#pragma once
// The module that stands for the host inside the patch. Its sample outputs carry the host's
// input channels of the current block and its MIDI output the host's MIDI; its inputs collect
// the audio and MIDI that go back to the host. It exports the 512 host parameters (0..511) with
// their return bank (512..1023), is the instance's sync source for the host transport, and the
// latency variant ("PluginDuplex_1") reports latency and tail time from two extra inputs.
//
// Threads: construction, init, dspInfoChanged, pin rebuilding, preSave and destruction on the
// instance's thread; the duplex callbacks and the output getters on the host's audio thread
// under the graph lock taken by try-lock; setHostParameter/getHostParameter on any thread (the
// host may set values from two threads at once: the echo rule below is kept per thread).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/BlockClock.h"
#include "core/EvaluationSchedule.h"
#include "core/MIDIEvent.h"
#include "core/SyncSource.h"
#include "engine/PluginDeviceModule.h"
#include "plugin/PluginDeviceInterface.h"
#include "platform/vdsp/LineAligned.h"

namespace quorel {

class DorvelInstance;
class ParameterRelay;
class PluginHostInterface;

class PluginDevice : public PluginDeviceModule, public SyncSource, public PluginDeviceInterface {
public:
    static constexpr int32_t hostParameterCount = 512;
    static constexpr int32_t returnParameterBase = 512;
    static constexpr int32_t idUserLatency = 64000;
    static constexpr int32_t idUserTail = 64001;
    static constexpr int32_t idInSamples = 64002;

    explicit PluginDevice(const PluginDeviceSetup& setup);
    ~PluginDevice() override;

    // ---- Module operations ---------------------------------------------------------------------
    void preSave() override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void pullOutput(const ChannelInfo* port, int64_t cycle, const double** samples, std::vector<MIDIEvent>* midi,
                    const float** magnitudeFrames, const float** frequencyFrames) override;
    // The host's callbacks do the work.
    void process() override {}
    const std::vector<ChannelInfo>& getPorts(int32_t direction) const override;
    void acquire() override;
    void release() override;
    void getSampleOutput(const ChannelInfo* port, int64_t cycle, const double*& samples) override;
    void getMIDIOutput(const ChannelInfo* port, int64_t cycle, std::vector<MIDIEvent>& events) override;
    bool init(DorvelContext* context, DSPInfo* settings) override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    // ---- Host side -----------------------------------------------------------------------------
    void duplexCallback(float** inputs, float** outputs, int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                        std::vector<HostMidiEvent>& midiOut, const TransportInfo& transport) override;
    void duplexCallbackDouble(double** inputs, double** outputs, int32_t sampleCount,
                              const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                              const TransportInfo& transport) override;
    void duplexCallbackPieces(const BlockPieces<float>& inputs, const BlockPieces<float>& outputs, int32_t sampleCount,
                              const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                              const TransportInfo& transport) override;
    void duplexCallbackPieces(const BlockPieces<double>& inputs, const BlockPieces<double>& outputs,
                              int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                              std::vector<HostMidiEvent>& midiOut, const TransportInfo& transport) override;
    void hostResumed() override;
    void hostSuspended() override {}
    bool setNumInsOuts(int32_t inputs, int32_t outputs) override;
    std::string getSyncSourceUID() override { return getUID(); }
    void setHostParameter(int32_t index, float value) override;
    // The host values set off the instance's thread, which the next callback applies before its
    // block (null: none). The plug-in object hands its relay over before each process call.
    void setHostParameterRelay(ParameterRelay* relay) { hostRelay.store(relay, std::memory_order_release); }
    float getHostParameter(int32_t index) override;
    // Instance's thread: tells the host of the host parameter's value as a gesture of the user's.
    void echoToHost(int32_t index);
    void addLinkTarget(int32_t id, Parameter* target) override;
    void removeLinkTarget(int32_t id, Parameter* target) override;
    // The host parameters: linked to a module parameter, they carry the host's values to it and
    // its values back to the host, through the return bank.
    bool linksFromItself(int32_t id) const override { return id >= 0 && id < hostParameterCount; }
    void completeLoad() override;
    double getLatencyMs() override;
    double getTailMs() override;
    void fireParameterUpdateQueued(Parameter* parameter, std::vector<Parameter*>& touched) override;

    // ---- Play state and pins -------------------------------------------------------------------
    void onPlay() override;
    bool onStop() override;
    void rebuildPorts() override;
    void refreshSchedule() override;
    // The compiled pull of the host outputs the audio callback walks (null: it pulls).
    const EvaluationSchedule* getSchedule() const { return schedules.published(); }
    // The pin lists for the current channel counts.
    void updatePinLists();

    // ---- Read-only views -----------------------------------------------------------------------
    bool isPlaying() const { return playing.load(std::memory_order_acquire); }
    bool isHalted() const { return halted.load(std::memory_order_acquire); }
    bool isInCallback() const { return inCallback.load(std::memory_order_acquire); }
    uint32_t getInputsCurrent() const { return inputsCurrent; }
    uint32_t getOutputsCurrent() const { return outputsCurrent; }
    uint32_t getInputsCreated() const { return inputsCreated; }
    uint32_t getOutputsCreated() const { return outputsCreated; }
    int32_t getAcquireCount() const { return acquireCount; }
    double getSmoothedLoad() const { return smoothedLoad; }
    const std::vector<MIDIEvent>& getHostMidi() const { return hostMidi; }

private:
    template <typename T>
    void runCallback(const BlockPieces<T>& inputs, const BlockPieces<T>& outputs, int32_t n,
                     const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                     const TransportInfo& transport);
    template <typename T>
    void takeHostInput(const BlockPieces<T>& inputs, const BlockPieces<T>& outputs, int32_t n);
    template <typename T>
    void writeHostOutputs(const BlockPieces<T>& outputs, int32_t n, int64_t cycle, const EvaluationSchedule* schedule);
    // The host's events of a block of n samples into the patch, each stamped with its time on
    // the device's stream, so that what measures time between events (a clock's tempo) does
    // so offline as live.
    void takeHostMidi(const std::vector<HostMidiEvent>& midiIn, int32_t n, double sampleRate);
    // Audio thread, graph lock held: the relay's waiting values into the patch.
    void applyRelayedHostParameters();
    void reportLatencyInputs(int64_t cycle);
    void sendMidiToHost(std::vector<HostMidiEvent>& midiOut, int64_t cycle, const EvaluationSchedule* schedule);
    // One segment per usable host output, then one per MIDI pin back to the host.
    uint32_t scheduleSegments() const { return usableOutputs() + numMidiIn; }
    void measureLoad(uint64_t startNanos);
    void pushAudioFailure();
    // The sample cables into input pin (kind sample, index within kind), pulled in cable order:
    // null when none delivers, the one cable's block itself, or scratch holding their sum started
    // from silence. Adding 0.0 to the answer gives the sum started from silence in every case.
    const double* gatherSampleCables(uint32_t inputIndex, double* scratch, int32_t n, int64_t cycle, bool viaPull);
    // target = the sum of the sample cables into the pin started from silence; silence when none.
    void sumSampleCables(uint32_t inputIndex, double* target, int32_t n, int64_t cycle, bool viaPull);

    bool allocateInputBuffers();
    void freeInputBuffers();
    bool allocateLatencyBuffers();
    void freeLatencyBuffers();
    double samplesToMs(double samples) const;
    double userTimeMs(int32_t id);
    PluginHostInterface* host() const;
    // While a layout is read: its links hand values to the host parameters, which the host
    // hears of once, as the load completes.
    bool loading() const;
    // Tells the host each host parameter that is not 0, once.
    void tellHostValues();
    uint32_t usableInputs() const;
    uint32_t usableOutputs() const;

    DorvelInstance* instance = nullptr;
    bool hostValuesUntold = false;  // the initial values, held back by a load until it completes
    std::atomic<bool> playing{false};
    int32_t deviceIndex = 0;
    int32_t deviceKind = 0;
    uint32_t inputsCreated = 0;
    uint32_t inputsCurrent = 0;
    uint32_t outputsCreated = 0;
    uint32_t outputsCurrent = 0;
    std::vector<MIDIEvent> hostMidi;
    uint64_t hostMidiSamples = 0;  // stream samples before the current block (audio thread)
    std::vector<MIDIEvent> scratchMidi;
    std::vector<MIDIEvent> gatheredMidi;
    std::vector<const double*> currentInputChannels;  // one per created input; null: no host channel
    double* inputStorage = nullptr;
    std::vector<double*> inputBuffers;
    std::vector<double, vdsp::LineAligned<double>> accumulator;  // one block, summed cables of one host output
    double blockRate = 0.0;           // blocks per second
    // Set by onPlay, on whichever thread starts playing; the first block after it reseeds the
    // process's random source and leaves the lines about it for the idle side to log.
    std::atomic<bool> firstCallback{false};
    std::atomic<bool> firstCallbackToLog{false};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> halted{false};
    std::string instanceName;
    std::atomic<ParameterRelay*> hostRelay{nullptr};
    double smoothedLoad = 0.0;
    BlockClock blockClock;  // the callback's block start and load measure (audio thread only)
    std::vector<float> loadList = std::vector<float>(1, 0.0f);
    int32_t acquireCount = 0;
    bool inSamples = false;
    bool latencyVariant = false;
    double* latencyStorage = nullptr;  // latency block, then tail block
    double lastLatency = 0.0;
    double lastTail = 0.0;
    double overloadThreshold = 1.0;
    std::vector<ChannelInfo> inputPinList;
    std::vector<ChannelInfo> outputPinList;
    ScheduleExchange schedules;  // destroyed after the callback has stopped
    std::mutex scheduleBuilding;  // idle side only
};

// Installs the maker through which the plug-in device factory builds PluginDevice. Start-up.
void installPluginDeviceMaker();

}  // namespace quorel
