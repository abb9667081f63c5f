#pragma once
// The followed source's transport record as signals (one value per block, a trigger at the bar
// start and the running sample position), or as discrete events sent when a value changes.

#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class SyncExtractor : public Dorvel {
public:
    static constexpr uint32_t sampleOutputs = 12;
    static constexpr uint32_t discreteOutputCount = 11;
    static constexpr uint32_t outTrigger = 7;

    explicit SyncExtractor(int variant = 0);
    ~SyncExtractor() override;

    void nameChannels() override;
    void initialize() override;
    void dspInfoChanged() override;
    void process() override;

    bool isDiscrete() const { return discreteForm; }

private:
    void refresh();
    void processSamples(const TransportInfo* record);
    void processEvents(const TransportInfo* record);

    bool discreteForm = false;
    double halfRate = 0.0;  // samples per quarter note at 120 beats per minute
    double lastSent[discreteOutputCount];
};

}  // namespace quorel
