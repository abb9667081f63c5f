#pragma once
// A file's whole text, read and written as bytes, for tests that compare or plant files.

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace quorel::test {

// The file's bytes; empty when it cannot be read. Plain reads, not a stream: a read that fails
// (a /proc file of a process that ends meanwhile fails with ESRCH) makes a stream throw.
inline std::string readFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
    ::close(fd);
    return got < 0 ? std::string() : text;
}

// Replaces the file with the text.
inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace quorel::test
