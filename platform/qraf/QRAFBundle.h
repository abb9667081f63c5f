#pragma once
// The maker's audio-file reading library. None ships on this platform: the bundle is a shared
// object named "QRAF.bundle" in the plug-in's resource folder, and start-up goes on with
// libsndfile alone when it is missing.

#include <string>

namespace quorel {

// The QRAF bundle among the plug-in's resources; null when there is none or it does not load.
void* openQRAFBundle(const std::string& resourcesFolder);
// An entry point of an open bundle by name; null when the bundle does not export it.
void* qrafEntryPoint(void* bundle, const char* name);
void releaseQRAFBundle(void* bundle);

}  // namespace quorel
