#pragma once
// Direct-convolution filter whose coefficients are typed as text ("Zeroes", numbers separated by
// commas) or set over OSC ("zeroes_set"); a second output gives the delay of a linear-phase list.
//
// Threads: the coefficient table is rebuilt on the engine instance's thread (the module command
// "FIR_setZeroes") under the module's mutex "DFIR". The audio thread only try-locks it and
// outputs silence for a block while a rebuild holds it; the one-sample form holds it from
// beginCycle to endCycle. The gain factor is published through an atomic.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"

namespace quorel {

class FIR : public Dorvel {
public:
    static constexpr int32_t idIntendedRate = 0;
    static constexpr int32_t idZeroes = 1;
    static constexpr int32_t idGain = 2;
    // The count of numbers is a 16-bit number: a longer list keeps its first maxCoefficients.
    static constexpr uint32_t maxCoefficients = 65535;

    FIR();
    ~FIR() override;

    void nameChannels() override;
    void process() override;
    void stop() override;
    void beginCycle() override;
    void processDiscrete() override;  // the one-sample step
    void endCycle() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    bool handleCommand(const std::string& command, const std::string& argument) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    // Instance thread: rebuilds the table from the current text of "Zeroes".
    void rebuildTable();

    uint32_t getOrder() const { return order.load(std::memory_order_relaxed); }
    bool isSparse() const { return sparse; }
    // Tests: the mutex a rebuild holds.
    MutexOLD& tableLock() { return lock; }

private:
    // Polls the try-lock with 10 ms sleeps; false only when the mutex does not work at all.
    bool takeTableLock();
    void postRebuild();
    // One sample through the table; the lock is held.
    double convolve(double x);

    MutexOLD lock{"DFIR"};
    std::unique_ptr<double[]> table;    // h[0..N]
    std::unique_ptr<double[]> history;  // scaled inputs, newest at 0
    std::atomic<uint16_t> order{0};     // N
    bool sparse = false;                // every h at 2, 4, ... below N is zero
    bool lockHeld = false;              // the one-sample form's cycle holds the lock
    std::atomic<double> gainFactor{1.0};  // 1 / Gain
};

}  // namespace quorel
