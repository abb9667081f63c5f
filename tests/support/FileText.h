#pragma once
// A file's whole text, read and written as bytes, for tests that compare or plant files.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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

// The same bytes for a seed every time: a file of noise where a document is expected. Without
// markup, it holds no '<' at all.
inline std::string noiseBytes(size_t count, uint32_t seed = 1, bool markup = true) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
        if (!markup && byte == '<') byte = '>';
    }
    return bytes;
}

}  // namespace quorel::test
