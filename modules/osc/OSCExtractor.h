#pragma once
// OSC Extractor and OSC Extractor 2: every OSC message that reaches the module's own address
// becomes one frame of values held on its outputs, with a trigger on the last output. The
// audio-rate form delivers one frame per sample (sample outputs), the discrete form one frame
// per event offset (discrete outputs). The second form chooses per position how an argument
// becomes a number: as is, scanned from text with a format, or its index in a ";" list.
//
// Threads: frames arrive on the OSC receive thread (executeCommand, under the server's tree
// lock) and are appended under the module lock "OSCE"; the audio thread only try-locks it. The
// listening address changes on the engine instance's thread (the module command
// "OSCE_setAddress"). The conversion settings are published whole to the receive thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "modules/osc/OSCModuleShared.h"

namespace quorel {

class OSCExtractorBase : public Dorvel {
public:
    static constexpr int32_t idForceDistinct = 1;
    // Frames waiting while processing is stopped: beyond this the oldest are dropped.
    static constexpr size_t maxQueuedFrames = 4096;
    static constexpr uint32_t discreteValues = 8;

    OSCExtractorBase(uint32_t count, int discrete);
    ~OSCExtractorBase() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    bool handleCommand(const std::string& command, const std::string& argument) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    void registerWithOSCServer() override;

    bool isDiscreteForm() const { return discreteForm; }
    uint32_t valueCount() const { return values; }
    std::string listeningAddress();
    uint64_t droppedFrames() const { return dropped.load(std::memory_order_relaxed); }

protected:
    // Fills up to `limit` values from the arguments; returns how many positions it filled.
    virtual size_t convert(const std::vector<OSCArgument>& arguments, double* out, size_t limit) = 0;

private:
    void changeAddress();
    void processAudioRate();
    void processEventFrames();

    const uint32_t values;      // n
    const bool discreteForm;
    uint32_t frameWidth;        // doubles per queued frame
    MutexOLD lock{"OSCE"};
    // Guarded by lock.
    std::string storedAddress;  // without the leading "/"; empty: listening nowhere
    std::string fullAddress;
    std::vector<double> held;
    std::vector<double> frames;       // frameWidth doubles per frame, oldest first
    std::vector<uint32_t> frameCounts;  // discrete form: values per frame
    bool dropsLogged = false;
    // Audio thread.
    bool refill = true;
    bool pendingGap = false;
    std::atomic<bool> forceDistinct{false};
    std::atomic<uint64_t> dropped{0};
};

class OSCExtractor : public OSCExtractorBase {
public:
    OSCExtractor(uint32_t count, int discrete);

protected:
    size_t convert(const std::vector<OSCArgument>& arguments, double* out, size_t limit) override;
};

class OSCExtractor2 : public OSCExtractorBase {
public:
    OSCExtractor2(uint32_t count, int discrete);

    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    size_t convert(const std::vector<OSCArgument>& arguments, double* out, size_t limit) override;

private:
    struct Settings {
        std::vector<osc::PositionSettings> positions;
    };
    void readPosition(Settings& settings, uint32_t position);

    osc::PublishedSettings<Settings> settings;
};

}  // namespace quorel
