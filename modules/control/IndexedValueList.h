#pragma once
// A typed list of numbers: the number at the index on the input, and the list's length. The list
// can be used in a shuffled order, kept as text so that a reload brings the same order back.
//
// Threads: parameter changes rebuild the list under its lock; the audio thread only tries it and
// keeps its last outputs (or sends nothing) while it is busy.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"

namespace quorel {

class IndexedValueList : public Dorvel {
public:
    static constexpr int32_t idValues = 0;
    static constexpr int32_t idUseShuffled = 1;
    static constexpr int32_t idShuffle = 2;
    static constexpr int32_t idShuffledVersion = 3;

    explicit IndexedValueList(int discrete = 0);
    ~IndexedValueList() override;

    void nameChannels() override;
    void initialize() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void beginCycle() override;
    void processDiscrete() override;
    void endCycle() override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    bool isDiscrete() const { return discreteForm; }
    // The list in use, copied under the lock.
    std::vector<double> listInUse();

    // "Values" text to numbers: trimmed, split at ";", pieces that are not numbers left out.
    static std::vector<double> parseList(const std::string& text);
    static std::string listText(const std::vector<double>& values);

private:
    void reserveEvents();
    double lookup(int64_t k) const;  // under the lock
    void shuffleAndShow();           // under the lock
    void showShuffled(const std::string& text);

    bool discreteForm = false;
    bool listParsed = false;
    std::vector<double> values;
    std::vector<double> shuffled;
    bool useShuffled = false;
    MutexOLD lock{"DIVL", false};
    // Audio thread.
    int64_t lastIndex = -1;
    double lastValue = 0.0;
    double valueCount = 0.0;
    bool lockHeld = false;
};

}  // namespace quorel
