#pragma once
// A source of one number: a typed value or one of eighteen named constants of mathematics, of
// the DSP settings and of the media pool. One class, two module types: a sample output holding
// the number in every sample, or a discrete output sending an event whenever it changes.
// Choosing what to output renames the module after the choice.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "engine/MediaPoolInterface.h"

namespace quorel {

class Constant : public Dorvel, public MediaPoolUser {
public:
    static constexpr int32_t idValueType = 0;
    static constexpr int32_t idValue = 1;

    // "Value Type" entries.
    static constexpr int32_t typeValue = 0;
    static constexpr int32_t typeMediaPoolAudioFiles = 14;
    static constexpr int32_t typeCount = 19;

    // discrete 0: the audio form; any other value: the discrete form.
    explicit Constant(int discrete = 0);
    ~Constant() override;

    void dspInfoChanged() override;
    void process() override;
    void stop() override;
    void processDiscrete() override;  // the one-sample step
    // The audio form's lane kernel: each member's block as its process() leaves it.
    static void processLanes(Dorvel* const* members, size_t count);
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;

    bool isDiscreteForm() const { return discreteFlag != 0; }
    double getValue() const { return value.load(std::memory_order_relaxed); }
    int32_t getValueType() const { return valueType.load(std::memory_order_relaxed); }
    int32_t getFileCount(int32_t kind) const;

    // Samples of delay of the spectral processing for an FFT size and overlap; 0 outside the table.
    static int32_t fftDelay(uint32_t fftSize, uint32_t overlap);

private:
    double valueOf(int32_t type);
    void takeType(bool announce);
    void valueEdited();
    void fileCountChanged(int32_t kind, int32_t step);

    // Written on the control side with one store each, read by the audio thread.
    std::atomic<double> value{0.0};
    std::atomic<double> outputCopy{0.0};  // what the audio form writes
    std::atomic<double> lastSent;         // discrete form: the value of the last event
    std::atomic<int32_t> valueType{0};
    int32_t fileCounts[kindCount] = {};
    MediaPoolInterface* pool = nullptr;  // the pool we listen to; not owned
    const int32_t discreteFlag;
};

}  // namespace quorel
