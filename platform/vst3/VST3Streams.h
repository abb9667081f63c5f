#pragma once
// Our own IBStream objects: a stream in memory (growing as it is written, or over a buffer the
// caller owns) and a stream over a C file. Both count references; the file stream closes its file
// when the last one goes. A memory stream never exposes bytes that were not written: reading
// ends at the written size, and seeking past the end and writing there fills the gap with zeros.

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/vst3/VST3Interfaces.h"

namespace quorel::vst3 {

class MemoryStream : public Steinberg::IBStream {
public:
    // Empty, growing.
    MemoryStream() = default;
    // Over size bytes of the caller's buffer, at position 0; it does not grow beyond them.
    MemoryStream(void* buffer, size_t size) : external(static_cast<uint8_t*>(buffer)), length(size), capacity(size) {}
    virtual ~MemoryStream() = default;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;
    Steinberg::tresult read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult tell(Steinberg::int64* pos) override;

    size_t size() const { return length; }
    const uint8_t* data() const { return external != nullptr ? external : owned.data(); }
    void rewind() { position = 0; }

    // A stream made on the stack or as a member keeps its first reference for its owner, so a
    // plug-in's balanced addRef and release never delete it.
    static constexpr size_t maxSize = size_t(1) << 31;

private:
    std::vector<uint8_t> owned;
    uint8_t* external = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    size_t position = 0;
    std::atomic<int32_t> references{1};
};

class FileStream : public Steinberg::IBStream {
public:
    // Null when the file cannot be opened in the mode ("rb" or "wb").
    static FileStream* open(const std::string& path, const char* mode);
    // Deleted by the last release only.
    virtual ~FileStream();

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;
    Steinberg::tresult read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult tell(Steinberg::int64* pos) override;

    // False once a write or the final flush failed.
    bool good() const { return !failed; }
    // Flushes and closes now; false when anything written was lost.
    bool close();

private:
    explicit FileStream(std::FILE* file) : file(file) {}
    std::FILE* file;
    bool failed = false;
    std::atomic<int32_t> references{1};
};

}  // namespace quorel::vst3
