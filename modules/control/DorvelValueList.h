#pragma once
// A list of numbers typed as text ("1; 2.5; 3"), put out one entry at a time and stepped by
// triggers: next on input 0, back to the first entry on input 1, previous on input 2. The list
// can be played in a shuffled order, which is kept as text with the patch. The extended
// variant also puts out the position, the number of entries and a wraparound trigger.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"

namespace quorel {

class DorvelValueList : public Dorvel {
public:
    static constexpr int32_t idValues = 0;
    static constexpr int32_t idSavePosition = 1;
    static constexpr int32_t idUseShuffled = 2;
    static constexpr int32_t idShuffle = 3;
    static constexpr int32_t idShuffledVersion = 4;

    static constexpr const char* setCommand = "value_list_set";
    static constexpr const char* positionAttribute = "position";

    // discrete 0: sample ports; any other value: discrete ports.
    DorvelValueList(bool extended = false, int discrete = 0);
    ~DorvelValueList() override;

    void preSave() override;
    void postLoad() override;
    void storeCurrentPreset() override;
    void recallPreset(int32_t index) override;
    void nameChannels() override;
    void process() override;
    void stop() override;
    void beginCycle() override;
    void processDiscrete() override;  // the one-sample step of the audio form
    void endCycle() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    bool isExtended() const { return extended; }
    bool isDiscreteForm() const { return discreteFlag != 0; }
    uint64_t getPosition() const { return position.load(std::memory_order_relaxed); }
    // Copies taken under the list lock (main thread).
    std::vector<double> getValues();
    std::vector<double> getShuffledValues();

    // Every value in its shortest text that reads back to the same double, each followed by ";".
    static std::string listText(const std::vector<double>& list);

private:
    // The outputs of one sample after the triggers (audio form).
    struct Step {
        double value;
        double wrap;
    };
    Step advance(bool reset, bool next, bool previous, uint64_t& at, size_t count) const;
    double valueAt(uint64_t at) const;
    void parseInto(const std::string& text, std::vector<double>& list);
    void limitPosition();
    // Shuffles the list anew and publishes the order in "Shuffled version"; list mutex held.
    void reshuffle();
    void holdOutputs();
    void processEvents();

    std::vector<double> values;
    MutexOLD listMutex{"DVL", false};
    std::atomic<uint64_t> position{0};
    double heldValue = 0.0;
    uint64_t reportedCount = 0;
    bool extended = false;
    std::atomic<bool> savePosition{false};
    int32_t discreteFlag = 0;
    std::atomic<bool> useShuffled{false};
    std::vector<double> shuffled;
    bool lockHeld = false;  // audio thread: the list mutex is held for this run of single-sample steps
};

}  // namespace quorel
