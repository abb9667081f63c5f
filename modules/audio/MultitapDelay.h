#pragma once
// One audio input written into a ring of fixed capacity and read back at four delays that
// arrive per sample, sharing one interpolation kind. The capacity is set in milliseconds (a
// parameter or "delay_size_set") and rebuilt, empty, off the audio thread; a tap that reaches
// beyond the ring outputs silence. A trigger or "delay_clear" empties the ring at once or
// through the idle side.
//
// Threads: process, and the one-sample run from beginCycle to endCycle, only try-lock the
// "DMTD" mutex and output silence when it is busy; every rebuild and clear elsewhere waits for
// it by polling.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "modules/audio/shared/DelayRing.h"

namespace quorel {

class MultitapDelay : public Dorvel, public NonGuiIdleListener {
public:
    static constexpr int32_t idSize = 0;
    static constexpr int32_t idInterpolation = 1;
    static constexpr int32_t idImmediateClear = 2;
    static constexpr int32_t tapCount = 4;

    MultitapDelay();
    ~MultitapDelay() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void beginCycle() override;
    void processDiscrete() override;  // the one-sample step
    void endCycle() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    void onNonGuiIdle() override;
    // Worker thread: a pending rebuild, else a pending clear (one of the two per call).
    virtual void doDeferredWork();

    uint32_t getRingSize() const { return ring.size; }
    int32_t getSizeMs() const { return sizeMs; }
    bool isClearPending() const { return clearPending.load(std::memory_order_relaxed); }
    bool isResizePending() const { return resizePending.load(std::memory_order_relaxed); }

private:
    template <int32_t K>
    void runBlock(uint32_t length);
    template <int32_t K>
    void stepSample(double audio, const double* delays, double trigger, double* out, bool& pending);
    template <int32_t K>
    double readTap(uint32_t w, double delay) const;
    void resize();
    void clearNow();

    DelayRing ring;  // rebuilt only under the mutex
    int32_t sizeMs = 0;
    std::atomic<int32_t> interpolation{0};
    std::atomic<bool> resizePending{false};
    std::atomic<bool> clearPending{false};
    std::atomic<bool> immediateClear{false};
    bool cycleLocked = false;
    MutexOLD mutex{"DMTD", false};
    DorvelContext* idleContext = nullptr;
};

}  // namespace quorel
