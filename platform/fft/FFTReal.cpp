#include "platform/fft/FFTReal.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>

#include "base/PluginLog.h"

namespace quorel {

namespace {

struct PlanPair {
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

// Plans are made once per length and kept for the life of the process: destroying one could
// race with an audio thread still executing it, and there are at most a few lengths. Planning
// is quick with FFTW_ESTIMATE, which keeps a DSP change short; FFTW_UNALIGNED lets the plans run
// on any module's arrays.
class PlanCache {
public:
    // Never destroyed, not even by the statics' destruction at exit: a host may end the process
    // while its audio thread still runs a transform.
    static PlanCache& instance() {
        static PlanCache* cache = new PlanCache;
        return *cache;
    }

    PlanPair plansFor(uint32_t length) {
        std::lock_guard<std::mutex> guard(lock);
        auto found = plans.find(length);
        if (found != plans.end()) return found->second;
        PlanPair pair = makePlans(length);
        if (pair.forward != nullptr && pair.inverse != nullptr) plans.emplace(length, pair);
        return pair;
    }

private:
    PlanCache() {
        // Other code in the process (another build of this plug-in, another plug-in) may plan
        // with the same library on another thread.
        fftw_make_planner_thread_safe();
    }

    static PlanPair makePlans(uint32_t length) {
        PlanPair pair;
        double* in = fftw_alloc_real(length);
        double* out = fftw_alloc_real(length);
        if (in == nullptr || out == nullptr) {
            logError() << "FFTReal: no memory to plan a transform of " << length << " points";
        } else {
            const int n = static_cast<int>(length);
            pair.forward = fftw_plan_r2r_1d(n, in, out, FFTW_R2HC, FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_PRESERVE_INPUT);
            pair.inverse = fftw_plan_r2r_1d(n, in, out, FFTW_HC2R, FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_DESTROY_INPUT);
            if (pair.forward == nullptr || pair.inverse == nullptr) {
                logError() << "FFTReal: could not plan a transform of " << length << " points";
                if (pair.forward != nullptr) fftw_destroy_plan(pair.forward);
                if (pair.inverse != nullptr) fftw_destroy_plan(pair.inverse);
                pair = PlanPair{};
            }
        }
        fftw_free(in);
        fftw_free(out);
        return pair;
    }

    std::mutex lock;  // guards plans and every call into FFTW's planner
    std::map<uint32_t, PlanPair> plans;
};

bool isPowerOfTwo(uint32_t value) { return value >= 2 && (value & (value - 1)) == 0; }

}  // namespace

FFTReal::FFTReal(uint32_t size) : length(size) {
    if (!isPowerOfTwo(size)) {
        logError() << "FFTReal: " << size << " points is not a power of two";
        return;
    }
    const PlanPair pair = PlanCache::instance().plansFor(size);
    forwardPlan = pair.forward;
    inversePlan = pair.inverse;
}

// FFTW's halfcomplex order has Im X[k] at N - k; ours has -Im X[k] at N/2 + k.
void FFTReal::forward(const double* input, double* packed, double* work) const {
    if (!isReady()) return;
    fftw_execute_r2r(static_cast<fftw_plan>(forwardPlan), const_cast<double*>(input), work);
    const uint32_t half = length / 2;
    std::memcpy(packed, work, (half + 1) * sizeof(double));
    for (uint32_t k = 1; k < half; ++k) packed[half + k] = -work[length - k];
}

void FFTReal::inverse(const double* packed, double* output, double* work) const {
    if (!isReady()) return;
    const uint32_t half = length / 2;
    std::memcpy(work, packed, (half + 1) * sizeof(double));
    for (uint32_t k = 1; k < half; ++k) work[length - k] = -packed[half + k];
    fftw_execute_r2r(static_cast<fftw_plan>(inversePlan), work, output);
}

double* FFTReal::allocateArray(size_t count) {
    if (count == 0) return nullptr;
    double* array = fftw_alloc_real(count);
    if (array != nullptr) std::memset(array, 0, count * sizeof(double));
    return array;
}

void FFTReal::freeArray(double* array) { fftw_free(array); }

}  // namespace quorel
