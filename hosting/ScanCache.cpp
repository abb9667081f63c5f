/*
 * Reads and writes the text files of the scan caches and works out from file stamps what an update
 * has to touch. stampOf turns the result of stat into the decimal strings a file list stores, so
 * planUpdate compares old and new stamps as text. File lists go out through formatFileListLine and
 * come back through parseFileListLine, which must agree on field order and separator.
 * ScanCacheFile keeps no file open between calls, so what one call wrote is there for the next.
 */
#include "hosting/ScanCache.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/ServiceHooks.h"
#include "core/StringRoutines.h"
#include "engine/FileSystem.h"

namespace quorel {

std::string scanCacheFolder(const std::string& given) {
    if (!given.empty()) return given;
    const auto folder = serviceHooks().userDataFolder;
    return folder ? folder() : std::string();
}

std::optional<std::vector<std::string>> searchPathOf(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == 0) return std::nullopt;
    std::vector<std::string> folders;
    splitFields(value, ":", folders);
    // "/a::/b" gives "/a" and "/b". A value of ":" leaves a list that is present but empty, unlike
    // the nullopt of an unset variable.
    std::erase(folders, std::string());
    return folders;
}

// A changed file lands in both sets. With a and b listed, b and c found and b's size changed,
// toRemove is {a, b} and toProbe is {b, c}.
UpdatePlan planUpdate(const std::set<std::string>& found, const FileList& listed, bool probeUnstamped) {
    UpdatePlan plan;
    for (const auto& [path, stamp] : listed)
        if (found.count(path) == 0) plan.toRemove.insert(path);
    for (const std::string& path : found) {
        FileStamp now;
        auto known = listed.find(path);
        if (known == listed.end()) {
            // A format that probes unstamped files needs no stamp to decide.
            if (probeUnstamped || stampOf(path, now)) plan.toProbe.insert(path);
        } else if (stampOf(path, now) && !(known->second == now)) {
            plan.toRemove.insert(path);
            plan.toProbe.insert(path);
        }
    }
    return plan;
}

bool stampOf(const std::string& path, FileStamp& stamp) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    stamp.size = std::to_string(static_cast<long long>(info.st_size));
    stamp.modified = std::to_string(static_cast<long long>(info.st_mtim.tv_sec));
    return true;
}

std::string fileListEntry(const std::string& path, const FileStamp& stamp, char separator) {
    return path + separator + stamp.size + separator + stamp.modified;
}

std::string formatFileListLine(const std::string& path, const FileStamp& stamp, char separator) {
    return fileListEntry(path, stamp, separator) + "\n";
}

bool parseFileListLine(std::string_view line, char separator, std::string& path, FileStamp& stamp) {
    const size_t last = line.rfind(separator);
    // A separator at position 0 is refused here, as last - 1 would wrap below. With '|',
    // "/a|b|120|17" splits into "/a|b", "120" and "17".
    if (last == std::string_view::npos || last == 0) return false;
    const size_t middle = line.rfind(separator, last - 1);
    if (middle == std::string_view::npos) return false;
    path.assign(line.substr(0, middle));
    stamp.size.assign(line.substr(middle + 1, last - middle - 1));
    stamp.modified.assign(line.substr(last + 1));
    return true;
}

bool ScanCacheFile::exists() const { return pathExists(file); }

std::string ScanCacheFile::read() const {
    if (file.empty()) return std::string();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened puts nothing into the text, so it reads as "".
    text << in.rdbuf();
    return text.str();
}

void ScanCacheFile::write(const std::string& text) const {
    if (file.empty()) return;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out << text;
}

void ScanCacheFile::append(const std::string& text) const {
    if (file.empty()) return;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (out) out << text;
}

size_t FileListFile::readText(std::string_view text, char separator, FileList& files) {
    size_t skipped = 0;
    forEachLine(text, [&](std::string_view line) {
        std::string path;
        FileStamp stamp;
        if (parseFileListLine(line, separator, path, stamp))
            files.emplace(std::move(path), std::move(stamp));
        else
            ++skipped;
    });
    return skipped;
}

void FileListFile::save(const FileList& files) const {
    std::string text;
    for (const auto& [path, stamp] : files) text += formatFileListLine(path, stamp, separator);
    write(text);
}

void FileListFile::append(const std::string& path, const FileStamp& stamp) const {
    // The base must be named, because this append hides the one that takes a text.
    ScanCacheFile::append(formatFileListLine(path, stamp, separator));
}

}  // namespace quorel
