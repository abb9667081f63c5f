#pragma once
// What the probe plug-in's host said in its time info at each block, read by a test that hosts
// the probe inside a build: the probe's shared object exports the two calls below.

#include <cstdint>

namespace quorel {

struct ProbeTime {
    double samplePos = 0.0;
    double ppqPos = 0.0;
    double tempo = 0.0;
    int32_t flags = 0;
    int32_t frames = 0;  // the block's sample count
};

// The records since the last reset, oldest first; the probe keeps the first 16,384.
using ProbeTimesCall = int32_t (*)(const ProbeTime** records);
using ProbeResetTimesCall = void (*)();
constexpr const char* probeTimesSymbol = "dorvelProbeTimes";
constexpr const char* probeResetTimesSymbol = "dorvelProbeResetTimes";

}  // namespace quorel
