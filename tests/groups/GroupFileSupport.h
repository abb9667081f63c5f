#pragma once
// Group files (".dgrp") written by our own layout writer, a scoped environment without proxies,
// and a folder the tests fill.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/DorvelGroup.h"
#include "persistence/XMLSerializer.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {

struct GroupFileHeader {
    std::string displayName;
    std::string type;
    std::string author;
    std::string displayPath;
    uint16_t major = 1;
    uint16_t minor = 0;
};

// A group with two audio outputs and a MIDI input, saved as a layout file.
inline bool writeGroupFile(const std::string& path, const GroupFileHeader& header) {
    layout::Instance context;
    DorvelGroup group(nullptr);
    group.init(&context, context.getDSPInfo());
    group.setChannels(0, 2, 1, 0, 0, 0, 0, 0, 0, 0);
    group.applyName(header.displayName);
    group.setTypeId(header.type);
    group.setAuthor(header.author);
    group.setDisplayPath(header.displayPath);
    group.setVersion(header.major, header.minor);
    XMLSerializer writer;
    return writer.save(&group, path, &context, false);
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// No proxy from the machine, and loopback never through one.
class NoProxyEnvironment {
public:
    NoProxyEnvironment() {
        for (const char* name : names) unsetenv(name);
        setenv("NO_PROXY", "127.0.0.1", 1);
    }
    ~NoProxyEnvironment() {
        for (const char* name : names) unsetenv(name);
        unsetenv("NO_PROXY");
    }

private:
    static constexpr const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy"};
};

inline bool logged(const LogCapture& log, const std::string& part) {
    for (const std::string& line : log.texts())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace quorel::test
