#include "platform/filemap/SharedFileMapping.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace quorel::filemap {

ReadOnlyFile::~ReadOnlyFile() {
    if (fd >= 0) ::close(fd);
}

bool ReadOnlyFile::open(const std::string& path, std::string& reason) {
    if (fd >= 0) ::close(fd);
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file of that name on the path (ENOTDIR) leaves no room for one: no such file either.
        reason = errno == ENOENT || errno == ENOTDIR ? "" : std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = "not a regular file";
        ::close(fd);
        fd = -1;
        return false;
    }
    bytes = static_cast<uint64_t>(status.st_size);
    return true;
}

bool ReadOnlyFile::read(uint64_t offset, void* buffer, size_t length) const {
    auto* into = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t got = ::pread(fd, into, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

std::unique_ptr<SharedMapping> SharedMapping::map(const ReadOnlyFile& file, std::string& reason) {
    const size_t bytes = static_cast<size_t>(file.size());
    if (file.descriptor() < 0 || bytes == 0) {
        reason = "nothing to map";
        return nullptr;
    }
    void* address = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, file.descriptor(), 0);
    if (address == MAP_FAILED) {
        reason = std::strerror(errno);
        return nullptr;
    }
    ::madvise(address, bytes, MADV_WILLNEED);
    return std::unique_ptr<SharedMapping>(new SharedMapping(address, bytes));
}

SharedMapping::~SharedMapping() {
    if (base != nullptr) ::munmap(base, length);
}

void SharedMapping::populate(size_t offset, size_t bytes) const {
    if (offset >= length) return;
    bytes = std::min(bytes, length - offset);
    const long page = ::sysconf(_SC_PAGESIZE);
    const size_t pageBytes = page > 0 ? static_cast<size_t>(page) : 4096;
    const size_t first = offset / pageBytes * pageBytes;
    uint8_t* start = static_cast<uint8_t*>(base) + first;
    const size_t span = offset + bytes - first;
#ifdef MADV_POPULATE_READ
    if (::madvise(start, span, MADV_POPULATE_READ) == 0) return;
#endif
    // Kernels before 5.14: one read a page.
    volatile uint8_t sink = 0;
    for (size_t at = 0; at < span; at += pageBytes) sink = sink + start[at];
}

FileLock::~FileLock() {
    if (fd >= 0) ::close(fd);  // closing lets go of the lock
}

bool FileLock::acquire(const std::string& path, int timeoutMs) {
    if (fd >= 0) return true;
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            fd = descriptor;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(descriptor);
    return false;
}

}  // namespace quorel::filemap
