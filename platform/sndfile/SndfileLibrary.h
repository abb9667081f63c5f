#pragma once
// libsndfile, loaded at run time by its library name (never linked), with its entry points bound
// by name. One process-wide binding; loading again after a success does nothing.

#include <array>
#include <string>

namespace quorel {

// Every entry point, bound by name in this order; binding stops at the first missing one.
inline constexpr std::array<const char*, 33> sndfileEntryPointNames = {
    "sf_open",         "sf_open_fd",      "sf_open_virtual", "sf_error",         "sf_strerror",
    "sf_error_number", "sf_perror",       "sf_error_str",    "sf_command",       "sf_format_check",
    "sf_seek",         "sf_set_string",   "sf_get_string",   "sf_read_raw",      "sf_write_raw",
    "sf_readf_short",  "sf_writef_short", "sf_readf_int",    "sf_writef_int",    "sf_readf_float",
    "sf_writef_float", "sf_readf_double", "sf_writef_double", "sf_read_short",   "sf_write_short",
    "sf_read_int",     "sf_write_int",    "sf_read_float",   "sf_write_float",   "sf_read_double",
    "sf_write_double", "sf_close",        "sf_write_sync"};

// The entry points the audio-file classes call, in libsndfile's own signatures (SNDFILE and
// SF_INFO stay opaque here). Null until bound; those bound before a missing one stay usable.
struct SndfileEntryPoints {
    void* (*open)(const char* path, int mode, void* info) = nullptr;
    int (*close)(void* file) = nullptr;
    long long (*seek)(void* file, long long frames, int whence) = nullptr;
    long long (*readfShort)(void* file, short* buffer, long long frames) = nullptr;
    long long (*readfFloat)(void* file, float* buffer, long long frames) = nullptr;
    long long (*readfDouble)(void* file, double* buffer, long long frames) = nullptr;
    long long (*writefFloat)(void* file, const float* buffer, long long frames) = nullptr;
    long long (*writefDouble)(void* file, const double* buffer, long long frames) = nullptr;
    long long (*writeFloat)(void* file, const float* buffer, long long items) = nullptr;
    int (*command)(void* file, int command, void* data, int size) = nullptr;
    const char* (*strerror)(void* file) = nullptr;
    int (*perror)(void* file) = nullptr;
    int (*errorStr)(void* file, char* text, size_t length) = nullptr;
    int (*formatCheck)(const void* info) = nullptr;
    std::array<void*, sndfileEntryPointNames.size()> all{};
};

class SndfileLibrary {
public:
    static constexpr const char* defaultName = "libsndfile.so.1";

    // Loads the library and binds the entry points in order. False when the library is not found
    // (nothing kept) or lacks an entry point (the library stays loaded with the entries bound
    // before it), with the reason in `why` and the missing name in `missing`.
    static bool load(std::string& why, std::string* missing = nullptr);
    // Loaded with every entry point bound.
    static bool isLoaded();
    static const SndfileEntryPoints& entryPoints();
    // Forgets the entry points and closes the library.
    static void unload();

    // Tests: the name (or path) handed to the loader; empty restores the default.
    static void setLibraryNameForTesting(const std::string& name);
};

}  // namespace quorel
