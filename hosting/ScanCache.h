#pragma once
// The text files in which every hosted format keeps what its scans learnt, so that a start reads
// them instead of loading every plug-in again: a record file (one line per record, in the
// format's own coding) and file lists ("path", separator, size, separator, modification time),
// which say what was probed and when it last changed. Writers end lines with LF; readers accept
// LF, CR and CR LF and skip lines they cannot read. Main thread only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

struct FileStamp {
    std::string size;      // st_size in decimal
    std::string modified;  // modification time in seconds, decimal
    bool operator==(const FileStamp& other) const = default;
};

using FileList = std::map<std::string, FileStamp>;

// Where the cache files live: the given folder, else the user's data folder ("" when neither).
std::string scanCacheFolder(const std::string& given);
// The non-empty entries of a colon-separated search path in the environment; none when the
// variable is unset or empty.
std::optional<std::vector<std::string>> searchPathOf(const char* variable);

// The stamps of a file (a folder for a bundle) now; false when stat fails.
bool stampOf(const std::string& path, FileStamp& stamp);

// One file-list entry without its line end, and with it.
std::string fileListEntry(const std::string& path, const FileStamp& stamp, char separator);
std::string formatFileListLine(const std::string& path, const FileStamp& stamp, char separator);
// Read from the right, so a path holding the separator stays whole. False for fewer than three fields.
bool parseFileListLine(std::string_view line, char separator, std::string& path, FileStamp& stamp);

// What an update does with the bundles a walk finds now against the file list of the last scan:
// probe what is new or changed, drop the records of what changed or is gone. A listed bundle
// whose stamps cannot be read now is left alone; a new one is probed only when probeUnstamped.
struct UpdatePlan {
    std::set<std::string> toProbe;
    std::set<std::string> toRemove;
    bool empty() const { return toProbe.empty() && toRemove.empty(); }
};
UpdatePlan planUpdate(const std::set<std::string>& found, const FileList& listed, bool probeUnstamped);

// Each non-empty line of a text, in order.
template <class Fn>
void forEachLine(std::string_view text, Fn&& fn) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) fn(text.substr(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

// One cache file by its path; an empty path reads as absent and writes nothing.
class ScanCacheFile {
public:
    explicit ScanCacheFile(std::string path = std::string()) : file(std::move(path)) {}

    const std::string& path() const { return file; }
    bool exists() const;
    std::string read() const;
    void write(const std::string& text) const;
    void append(const std::string& text) const;

private:
    std::string file;
};

// A file of records in one format's coding. Coder gives Record, line(record) with its line end,
// and parse(line, record), false for a line to skip.
template <class Coder>
class RecordFile : public ScanCacheFile {
public:
    using Record = typename Coder::Record;
    using ScanCacheFile::ScanCacheFile;

    // Hands every record read to add; answers the lines skipped.
    template <class Add>
    size_t read(Add&& add) const {
        return readText(ScanCacheFile::read(), add);
    }
    template <class Add>
    static size_t readText(std::string_view text, Add&& add) {
        size_t skipped = 0;
        forEachLine(text, [&](std::string_view line) {
            Record record;
            if (Coder::parse(line, record))
                add(std::move(record));
            else
                ++skipped;
        });
        return skipped;
    }
    // The records of a map, in its order.
    template <class Map>
    void save(const Map& records) const {
        std::string text;
        for (const auto& entry : records) text += Coder::line(entry.second);
        write(text);
    }
    template <class List>
    void saveList(const List& records) const {
        std::string text;
        for (const Record& record : records) text += Coder::line(record);
        write(text);
    }
    void append(const Record& record) const { ScanCacheFile::append(Coder::line(record)); }
};

// A file list with its separator; the first line of a path wins.
class FileListFile : public ScanCacheFile {
public:
    FileListFile(std::string path, char separator) : ScanCacheFile(std::move(path)), separator(separator) {}

    size_t read(FileList& files) const { return readText(ScanCacheFile::read(), separator, files); }
    static size_t readText(std::string_view text, char separator, FileList& files);
    void save(const FileList& files) const;
    void append(const std::string& path, const FileStamp& stamp) const;

private:
    char separator;
};

}  // namespace quorel
