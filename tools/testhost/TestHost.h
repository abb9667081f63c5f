#pragma once
// A small VST 2.4 host of our own: loads a plug-in build by path, answers its host requests,
// runs blocks of audio and MIDI in either precision and moves state chunks in and out.
// Everything runs on the calling thread, which plays the host's main and audio threads in turn,
// so a test sees every request the plug-in makes in the order it made it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst2/VstInterface.h"

namespace quorel {

// What the host's time info says; advanced by the host after every block while playing.
struct HostTransport {
    bool provided = true;  // answer the time-info request at all
    bool playing = false;
    bool recording = false;
    bool cycleActive = false;
    double tempo = 120.0;
    // Beats per minute the tempo moves each second while playing (tempo automation): the position
    // moves on by the ramp's own time, and each block reports the tempo at its first sample.
    double tempoRamp = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    double samplePos = 0.0;
    double ppqPos = 0.0;
    double barStartPos = 0.0;
    double cycleStartPos = 0.0;
    double cycleEndPos = 0.0;
};

// A transport change the host applies at the first block that starts at or after atSample.
struct TransportCue {
    int64_t atSample = 0;
    HostTransport state;
};

struct HostMidi {
    uint8_t status = 0, data1 = 0, data2 = 0;
    int32_t deltaFrames = 0;
};

struct AutomationRecord {
    int32_t opcode = 0;  // audioMasterAutomate, audioMasterBeginEdit or audioMasterEndEdit
    int32_t index = 0;
    float value = 0.0f;
    std::thread::id thread = std::this_thread::get_id();  // the thread that made the call
};

// Per-channel sample storage aligned to 64 bytes, with the pointer tables a process call takes.
template <typename T>
class ChannelBuffers {
public:
    void resize(int32_t channels, int32_t frames);
    T** pointers() { return table.data(); }
    T* channel(int32_t c) { return table[static_cast<size_t>(c)]; }
    int32_t channels() const { return static_cast<int32_t>(table.size()); }
    int32_t frames() const { return length; }
    void clear();

private:
    struct Free {
        void operator()(T* p) const;
    };
    std::unique_ptr<T, Free> block;
    std::vector<T*> table;
    int32_t length = 0;
};

class TestHost {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // dlopen, VSTPluginMain (or main), effOpen. False with the reason in error.
    bool load(const std::string& path, std::string& error);
    // Suspends when resumed, effClose, drops the library reference.
    void unload();
    AEffect* effect() const { return plugin; }
    bool loaded() const { return plugin != nullptr; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // Host settings, answered to the plug-in's requests; set before resume.
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 512;
    int32_t processLevel = kVstProcessLevelRealtime;
    int32_t hostVersion = kVstVersion;
    std::string vendorString = "Quorel";
    std::string productString = "dorvel-testhost";
    int32_t vendorVersion = 1;
    // canHostDo answers; unknown texts answer 0.
    std::map<std::string, VstIntPtr> hostCapabilities;

    HostTransport transport;
    std::vector<TransportCue> transportCues;  // applied in order as blocks pass their sample
    // On, the time info of the first block after a cue says kVstTransportChanged, as hosts that
    // report a start, a stop or a locate do; off, the flag is never set.
    bool flagsTransportChanges = false;
    // On, every block's time info says kVstTransportChanged, as some hosts do.
    bool flagsEveryBlock = false;
    // How the musical position is reported: exact, or cut or rounded to the nearest tick of
    // 1/ticksPerQuarter quarter note as hosts that count in ticks report it (the sample position
    // stays exact).
    enum class PositionTicks { exact, cut, nearest };
    PositionTicks positionTicks = PositionTicks::exact;
    int32_t ticksPerQuarter = 1920;
    // On, a stopped transport's sample position stands still, as in most hosts; off, it counts on.
    bool stoppedStandsStill = false;

    // Sends sample rate, block size and precision, then effMainsChanged(1) and effStartProcess.
    void resume(bool doublePrecision = false);
    void suspend();
    bool resumed() const { return isResumed; }
    // Offers the plug-in inputs and outputs channels (effSetSpeakerArrangement, while suspended
    // as hosts do); the plug-in's answer.
    bool setSpeakerArrangement(int32_t inputs, int32_t outputs);

    // Like most hosts the test host makes no idle calls; on, it sends effIdle and effEditIdle
    // after every block, as a host with an event loop would.
    bool idleEveryBlock = false;
    // The latency the plug-in reports (its effect record's initial delay), and what it was each
    // time the plug-in said its i/o changed.
    int32_t latency() const { return plugin != nullptr ? plugin->initialDelay : 0; }
    std::vector<int32_t> latencyAtIOChanged;

    // Queued MIDI goes to the plug-in (effProcessEvents) right before the next block.
    void queueMidi(const HostMidi& event) { pendingMidi.push_back(event); }
    void processFloat(float** inputs, float** outputs, int32_t frames);
    void processDouble(double** inputs, double** outputs, int32_t frames);
    // The old accumulating call.
    void processAccumulating(float** inputs, float** outputs, int32_t frames);
    int64_t samplesProcessed() const { return position; }

    // State: the chunk as the plug-in hands it over (empty when it gives none).
    std::vector<uint8_t> getChunk();
    bool setChunk(const std::vector<uint8_t>& chunk);
    // The layout file as the plug-in's state, wrapped the way the plug-in writes its chunks.
    bool setLayoutFile(const std::string& path, std::string& error);
    static bool wrapLayout(const std::string& layoutText, std::vector<uint8_t>& chunk);
    // The layout text inside a chunk; empty when the chunk does not unpack.
    static std::string unwrapLayout(const std::vector<uint8_t>& chunk);
    // Writes the layout of the plug-in's state (its chunk unwrapped) to the file; false when
    // there is none or it could not be written.
    bool writeStateLayout(const std::string& path);
    // A layout whose plug-in device passes host inputs 1..channels straight to the same outputs.
    static std::string passThroughLayout(int32_t channels);
    bool setLayoutText(const std::string& layoutText, std::string& error);

    // Plug-in answers.
    std::string effectName();
    std::string vendorOfPlugin();
    std::string productOfPlugin();
    std::string parameterName(int32_t index);
    VstIntPtr canDo(const std::string& text);
    bool pinProperties(bool input, int32_t index, VstPinProperties& properties);

    // What the plug-in asked of the host.
    std::vector<AutomationRecord> automation;
    std::vector<HostMidi> midiFromPlugin;
    int32_t idleRequests = 0;
    int32_t ioChangedRequests = 0;
    int32_t timeInfoRequests = 0;
    int32_t sizeWindowRequests = 0;
    std::vector<std::pair<int32_t, int32_t>> sizeWindowSizes;  // width, height asked
    // audioMasterUpdateDisplay, each call with the host's idle tick it came in: `tick` as the
    // host's loop had counted it then.
    std::vector<int64_t> updateDisplayTicks;
    int64_t tick = 0;
    // The calls made so far, and the most that came within one tick.
    size_t updateDisplayCalls() const { return updateDisplayTicks.size(); }
    int32_t updateDisplayCallsInOneTick() const;
    // Resizes the host's editor window (the editor mode sets it).
    std::function<void(int32_t width, int32_t height)> onSizeWindow;
    std::vector<int32_t> unknownOpcodes;

    VstIntPtr answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

private:
    void beforeBlock(int32_t frames);
    void afterBlock(int32_t frames);
    void fillTimeInfo();

    void* library = nullptr;
    AEffect* plugin = nullptr;
    bool isResumed = false;
    int64_t position = 0;
    size_t nextCue = 0;
    bool cueApplied = false;  // a cue took effect at the block being run
    VstTimeInfo timeInfo{};
    std::vector<HostMidi> pendingMidi;
    std::vector<VstMidiEvent> midiRecords;
    std::vector<uint8_t> eventsBlock;  // VstEvents header and pointer table
};

// How a host cuts a stream into blocks: full blocks of its maximum, and the cuts real hosts make
// around a render start, a locate or a loop point (a block that ends there and one with the rest
// of the cycle).
enum class BlockPattern { fullBlocks, oneShorterBlock, locate, loopPoint };

struct BlockPlan {
    std::vector<int32_t> lengths;
    std::vector<TransportCue> cues;  // the transport jumps of a locate or a loop
};

// The blocks a host of this maximum block size hands over for `total` samples of stream, the
// transport playing from sample 0 at 120 beats per minute.
BlockPlan planBlocks(BlockPattern pattern, int32_t maximum, int64_t total, double sampleRate);

// The VST2 host callback shared by every TestHost.
VstIntPtr testHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

// The line "toolkit gtk3 G gui object O": whether GTK 3 and a build's GUI object are among the
// process's mapped objects now (1) or not (0).
std::string loadedToolkitLine();

}  // namespace quorel
