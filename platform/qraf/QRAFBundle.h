#pragma once
// The maker's audio-file reading library. It does not exist on this platform: the bundle is
// never found and the start-up goes on with libsndfile alone.

#include <string>

namespace quorel {

// The QRAF bundle among the plug-in's resources; null when there is none (always, here).
void* openQRAFBundle(const std::string& resourcesFolder);
// An entry point of an open bundle by name; null when the bundle does not export it.
void* qrafEntryPoint(void* bundle, const char* name);
void releaseQRAFBundle(void* bundle);

}  // namespace quorel
