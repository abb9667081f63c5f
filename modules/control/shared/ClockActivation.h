#pragma once
// What the trigger clock and the gate clock share: their "Activate" switch, the restart that
// switching it on (or stopping) arms, and the sample counts they read from an input.

#include <atomic>
#include <cstdint>

namespace quorel {

class Parameter;
class ParameterSource;

class ClockActivation {
public:
    static constexpr int32_t idActivate = 0;

    // The "Activate" parameter (id 0), off; the owner keeps it in its parameter map.
    static Parameter* makeParameter(ParameterSource* owner);
    // The magnitude of a count input truncated toward zero; NaN counts 0, huge values saturate.
    static int64_t countOf(double value);

    // Any thread, for every parameter change (id -1: the initial pass, which reads own): the
    // switch is read on id 0 and -1, and switching it on arms a restart.
    void parameterChanged(int32_t id, Parameter* changed, Parameter* own);
    // Processing stopped: the next active sample restarts.
    void armRestart() { restartArmed.store(true, std::memory_order_release); }
    bool isActive() const { return active.load(std::memory_order_acquire); }
    // Audio thread: true once for each arming.
    bool takeRestart() { return restartArmed.exchange(false, std::memory_order_acq_rel); }

    // The block form: all zeros while off, else out[i] = step(x0[i], x1[i], restart) with a
    // restart armed before the block handed to its first sample. step clears restart once taken.
    template <class Step>
    void processBlock(const double* x0, const double* x1, double* out, uint32_t n, Step&& step) {
        if (!isActive()) {
            for (uint32_t i = 0; i < n; ++i) out[i] = 0.0;
            return;
        }
        bool restart = takeRestart();
        for (uint32_t i = 0; i < n; ++i) out[i] = step(x0[i], x1[i], restart);
    }
    // The one-sample step, by the same rule.
    template <class Step>
    double processSample(double x0, double x1, Step&& step) {
        if (!isActive()) return 0.0;
        bool restart = takeRestart();
        return step(x0, x1, restart);
    }

private:
    std::atomic<bool> active{false};
    std::atomic<bool> restartArmed{false};
};

}  // namespace quorel
