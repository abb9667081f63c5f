#include "base/ProcessorFeatures.h"

namespace quorel {

namespace {

ProcessorFeatures detectProcessorFeatures() {
    ProcessorFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    // May run before the runtime's own constructors: initialise the CPU model first.
    __builtin_cpu_init();
    features.hasMMX = __builtin_cpu_supports("mmx");
    features.hasSSE = __builtin_cpu_supports("sse");
    features.hasSSE2 = __builtin_cpu_supports("sse2");
    features.hasSSE3 = __builtin_cpu_supports("sse3");
    features.hasAVX = __builtin_cpu_supports("avx");
#endif
    return features;
}

}  // namespace

const ProcessorFeatures& processorFeatures() {
    static const ProcessorFeatures features = detectProcessorFeatures();
    return features;
}

}  // namespace quorel
