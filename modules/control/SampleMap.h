#pragma once
// One number per integer index, written, read and cleared by triggers at audio rate.

#include <cstdint>

#include "modules/control/MapModule.h"
#include "modules/control/shared/MapText.h"

namespace quorel {

class SampleMap : public MapModule {
public:
    enum Input : uint32_t {
        inReadIndex,
        inReadTrigger,
        inWriteIndex,
        inWriteTrigger,
        inWriteValue,
        inClearIndex,
        inClearTrigger,
        inClearAll,
        inputCount
    };

    SampleMap();
    ~SampleMap() override;

    void nameChannels() override;
    void process() override;
    void beginCycle() override;
    void processDiscrete() override;
    void endCycle() override;

    size_t size();
    // Writes refused because the map was full, since the last call.
    size_t takeRefusedWrites();

protected:
    void contentsText(std::string& out) const override;
    void takeContents(const std::string& text) override;

private:
    // One sample's work on the inputs; returns the value read. Under the lock.
    double step(const double* in, double& count);

    maps::NodePool pool;
    maps::SampleEntries entries;
    bool cycleLocked = false;
    std::atomic<size_t> refused{0};
};

// Index inputs: truncated toward zero; outside the 32-bit range, or not a number, the lowest index.
int32_t mapIndexOf(double x);

}  // namespace quorel
