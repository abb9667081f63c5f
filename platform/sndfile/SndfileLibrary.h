#pragma once
// libsndfile, loaded at run time by its library name (never linked), with its entry points bound
// by name. One process-wide binding; loading again after a success does nothing.

#include <string>

namespace quorel {

// The entry points the audio-file classes call, in libsndfile's own signatures (SNDFILE and
// SF_INFO stay opaque here). Null until bound.
struct SndfileEntryPoints {
    void* (*open)(const char* path, int mode, void* info) = nullptr;
    int (*close)(void* file) = nullptr;
    long long (*seek)(void* file, long long frames, int whence) = nullptr;
    long long (*readfFloat)(void* file, float* buffer, long long frames) = nullptr;
    long long (*readfDouble)(void* file, double* buffer, long long frames) = nullptr;
    long long (*writefFloat)(void* file, const float* buffer, long long frames) = nullptr;
    int (*command)(void* file, int command, void* data, int size) = nullptr;
    const char* (*strerror)(void* file) = nullptr;
    int (*formatCheck)(const void* info) = nullptr;
    const char* (*versionString)() = nullptr;
};

class SndfileLibrary {
public:
    static constexpr const char* defaultName = "libsndfile.so.1";

    // Loads the library and binds every entry point; false (nothing kept) when the library is not
    // found or lacks one, with the reason in `why`.
    static bool load(std::string& why);
    static bool isLoaded();
    static const SndfileEntryPoints& entryPoints();
    // Forgets the entry points and closes the library.
    static void unload();

    // Tests: the name (or path) handed to the loader; empty restores the default.
    static void setLibraryNameForTesting(const std::string& name);
};

}  // namespace quorel
