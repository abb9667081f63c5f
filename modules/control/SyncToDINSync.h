#pragma once
// The followed source's transport as a DIN-sync style clock: a pulse train at a note division
// and a gate that is high while the transport plays. The pulse lasts half the pulse interval,
// or a shorter length the user sets.
//
// Threads: the audio thread works out the longest pulse and cuts the user's length to it; the
// idle side shows both in their parameters (a parameter change must not run on the audio thread).

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"

namespace quorel {

class SyncToDINSync : public Dorvel, public NonGuiIdleListener {
public:
    static constexpr int32_t idPulseAt = 0;
    static constexpr int32_t idCalculatedLength = 1;
    static constexpr int32_t idOverride = 2;
    static constexpr int32_t idUserLength = 3;
    static constexpr int32_t divisionCount = 16;

    SyncToDINSync();
    ~SyncToDINSync() override;

    void nameChannels() override;
    void initialize() override;
    void dspInfoChanged() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // Shows the lengths the audio thread worked out in their parameters.
    void onNonGuiIdle() override;
    // A render without idle calls (offline) leaves the cut length waiting: the save takes it.
    void preSave() override;

    int32_t getCalculatedMaximum() const { return calculatedMaximum.load(std::memory_order_relaxed); }

private:
    // The cut user length into its parameter, when one waits; no announcement (the user's own
    // length is no news to the links).
    void showUserLength();
    void takeDivision();
    void takeUserLength();
    void refreshRate();

    // Written by the parameter side, read by the audio thread.
    std::atomic<double> halfInterval{0.0};  // H, quarter notes
    std::atomic<bool> override{false};
    std::atomic<int32_t> userLength{0};
    std::atomic<int32_t> calculatedMaximum{0};
    std::atomic<bool> maximumToShow{false};
    std::atomic<bool> userLengthToShow{false};
    DorvelContext* idleContext = nullptr;
    // Audio thread only.
    double quartersPerSample = 0.0;
    int32_t phase = 0;
    double level = 0.0;
    int64_t segmentSamples = 0;
    bool segmentHigh = false;
};

}  // namespace quorel
