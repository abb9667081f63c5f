#pragma once
// Opens the process log in a fresh temporary folder for one test and reads back its lines.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/PluginLog.h"

namespace quorel::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        path = made ? made : "";
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& str() const { return path; }
    std::string file(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// A folder of this process's own, removed at exit: for the fixed file names of tests that other
// processes (another checkout's suite) may run at the same time.
inline const TempFolder& processTempFolder() {
    static const TempFolder folder;
    return folder;
}

class LogCapture {
public:
    LogCapture() : log(std::make_unique<PluginLog>(PluginLog::choosePath({folder.str()}, "Test"), "Test")) {
        headerLines = lines().size();
    }
    ~LogCapture() { log.reset(); }

    // All lines of the file, header included.
    std::vector<std::string> lines() const {
        std::ifstream in(log->getPath());
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
    // The text part (after level, thread id and time) of lines written since the header.
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        auto all = lines();
        for (size_t i = headerLines; i < all.size(); ++i) result.push_back(textOf(all[i]));
        return result;
    }
    // Lines since the header that carry the given level marker ("E:" or "I:").
    std::vector<std::string> texts(const std::string& level) const {
        std::vector<std::string> result;
        auto all = lines();
        for (size_t i = headerLines; i < all.size(); ++i)
            if (all[i].rfind(level, 0) == 0) result.push_back(textOf(all[i]));
        return result;
    }
    static std::string textOf(const std::string& line) {
        size_t first = line.find(':', 2);
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        return second == std::string::npos ? line : line.substr(second + 1);
    }
    PluginLog& file() { return *log; }

private:
    TempFolder folder;
    std::unique_ptr<PluginLog> log;
    size_t headerLines = 0;
};

}  // namespace quorel::test
