#pragma once
// Files that processes of one user share by mapping them: a file opened for reading and checked
// through plain reads, its read-only shared mapping (every process that maps it uses the same
// pages of the page cache), and a lock beside it that a process holds while it writes the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quorel::filemap {

// A regular file open for reading.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False when it cannot be opened, with the system's reason (or "not a regular file"); the
    // reason is empty when there is no such file (nor can be: a file where a folder of the path
    // should be).
    bool open(const std::string& path, std::string& reason);
    uint64_t size() const { return bytes; }
    // Exactly length bytes at offset, through the page cache but into no mapping of this
    // process; false at the end of the file or on an error.
    bool read(uint64_t offset, void* buffer, size_t length) const;
    int descriptor() const { return fd; }

private:
    int fd = -1;
    uint64_t bytes = 0;
};

// The whole of a file mapped read-only and shared. Pages come into the process as they are first
// read (or by populate); the kernel is asked to read the file ahead into its page cache.
class SharedMapping {
public:
    // Null with the system's reason when the file cannot be mapped; the mapping outlives the file
    // object.
    static std::unique_ptr<SharedMapping> map(const ReadOnlyFile& file, std::string& reason);
    ~SharedMapping();
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    const uint8_t* data() const { return static_cast<const uint8_t*>(base); }
    size_t size() const { return length; }
    // Brings the pages of [offset, offset + bytes) into this process's page tables now, so that
    // a later reader (the audio thread) takes no page fault on them.
    void populate(size_t offset, size_t bytes) const;

private:
    SharedMapping(void* address, size_t bytes) : base(address), length(bytes) {}
    void* base = nullptr;
    size_t length = 0;
};

// An exclusive advisory lock on a file of its own (created when absent, never removed: removing
// it would let two processes hold "the" lock on two files).
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits at most timeoutMs for the lock; false when the file cannot be opened or another
    // process kept the lock that long.
    bool acquire(const std::string& path, int timeoutMs);
    bool held() const { return fd >= 0; }

private:
    int fd = -1;
};

}  // namespace quorel::filemap
