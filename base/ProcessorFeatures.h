#pragma once
// The processor's vector features, detected once per process.

namespace quorel {

struct ProcessorFeatures {
    bool hasMMX = false;
    bool hasSSE = false;
    bool hasSSE2 = false;
    bool hasSSE3 = false;
    bool hasAVX = false;
};

// Detected on first use (safe from any thread); the same record for the life of the process.
const ProcessorFeatures& processorFeatures();

}  // namespace quorel
