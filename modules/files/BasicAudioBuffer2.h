#pragma once
// Basic Audio Buffer 2: a sample memory of N channels. The plain form records through a head
// that runs round the buffer and plays through a head that loops between "In Point" and "Out
// Point" at the speed of an input; the Ex form takes both positions from inputs, sample by
// sample, and reports the loop points. Both clear on a trigger, answer "buffersize_set",
// "filename_set" and "buffer_clear", save the loop's range to audio files and feed a waveform
// view with the contents and the two heads.
//
// Threads: the channel block is reallocated and cleared on the main side (idle notification,
// set-up, DSP change, "buffer_clear") under the mutex "DAB", taken there by trying every
// 10 ms; the audio thread tries it once per block and is silent for a block it finds busy.
// Saving and the waveform view read the block unlocked (a view may draw half a block old).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/GuiIdleListener.h"
#include "core/NonGuiIdleListener.h"
#include "media/AudioDataProvider.h"
#include "modules/audio/shared/AudioContextProvider.h"

namespace quorel {

class BasicAudioBuffer2 : public Dorvel, public NonGuiIdleListener, public GuiIdleListener {
public:
    static constexpr int32_t idSize = 0;
    static constexpr int32_t idInterpolation = 1;
    static constexpr int32_t idInPoint = 2;
    static constexpr int32_t idOutPoint = 3;
    static constexpr int32_t idFile = 4;
    static constexpr int32_t idSave = 5;
    static constexpr int32_t idSaveMono = 6;
    static constexpr int32_t idImmediateClear = 7;
    static constexpr int32_t idNeverOverwrite = 8;
    // Elements after the last sample of each channel: copies of the first seven.
    static constexpr uint32_t guard = 7;

    // The waveform view's source: the module's channels and its play and record heads.
    class innerAudioDataProvider : public AudioDataProvider, public AudioContextProvider {
    public:
        explicit innerAudioDataProvider(BasicAudioBuffer2& module) : module(module) {}
        uint32_t getNumFrames() override { return module.length(); }
        uint32_t getNumChannels() override { return module.channelCount; }
        const double* getChannelData(uint32_t channel) override { return module.channel(channel); }
        // Marker 0 the play head, 1 the record head.
        uint32_t getNumMarkers() override { return 2; }
        float getMarkerPosition(uint32_t index) override;
        using AudioContextProvider::addListener;
        using AudioContextProvider::removeListener;
        using AudioDataProvider::addListener;
        using AudioDataProvider::removeListener;

    private:
        BasicAudioBuffer2& module;
    };

    BasicAudioBuffer2(uint32_t channels, bool ex = false);
    ~BasicAudioBuffer2() override;

    void nameChannels() override;
    void initialize() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    void onNonGuiIdle() override;
    void onGuiIdle(double elapsedMilliseconds) override;

    uint32_t length() const { return n.load(std::memory_order_relaxed); }
    const double* channel(uint32_t c) const { return c < channelCount && block ? block.get() + c * stride : nullptr; }
    innerAudioDataProvider* provider() { return dataProvider.get(); }
    int64_t loopStartFrame() const { return loopStart.load(); }
    int64_t loopEndFrame() const { return loopEnd.load(); }
    double playPosition() const { return playHead.load(std::memory_order_relaxed); }
    int64_t recordPosition() const { return recordHead.load(std::memory_order_relaxed); }
    uint64_t saves() const { return saveCounter; }

private:
    void applyBufferSize(bool initial);
    void applyLoopPoints();
    void clearAll();
    void takeLock();
    void notifyDataChanged();
    void save();
    bool writeFile(const std::string& path, uint32_t firstChannel, uint32_t channels, int32_t mode);
    void processPlain(uint32_t L, uint32_t length, int32_t kind, bool& recorded, bool& played);
    void processEx(uint32_t L, uint32_t length, int32_t kind, bool& recorded, bool& played);
    void clearTrigger(uint32_t length, bool& recorded);

    const uint32_t channelCount;
    const bool exForm;
    std::unique_ptr<double[]> block;  // channelCount x stride doubles
    uint32_t stride = 0;
    std::atomic<uint32_t> n{0};
    double allocatedMs = 0.0;
    std::atomic<int32_t> interpolation{4};
    std::atomic<int64_t> loopStart{0}, loopEnd{0};
    std::atomic<double> loopIn{0.0}, loopOut{0.0};
    std::atomic<double> playHead{0.0};
    std::atomic<int64_t> recordHead{0};
    bool restartPending = true;
    std::atomic<bool> resizePending{false}, clearPending{false}, saveRequested{false};
    std::atomic<bool> immediateClear{false}, saveToMono{false}, neverOverwrite{false};
    std::atomic<bool> dataChanged{false}, cursorsChanged{false};
    std::atomic<float> recordActivity{0.0f}, playActivity{0.0f};
    uint64_t saveCounter = 0;
    double idleMs = 0.0;
    std::unique_ptr<innerAudioDataProvider> dataProvider;
    MutexOLD lock{"DAB"};
    DorvelContext* idleContext = nullptr;
};

}  // namespace quorel
