#include "hosting/vst3/VST3ScanCache.h"

#include <cstdlib>

namespace quorel {

namespace {

template <class Fn>
void eachLine(std::string_view text, Fn&& fn) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) fn(text.substr(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

int32_t integerOf(std::string_view text) {
    const std::string copy(text.substr(0, 32));
    return static_cast<int32_t>(std::strtol(copy.c_str(), nullptr, 10));
}

}  // namespace

bool parseVST3ClassLine(std::string_view line, VST3ClassRecord& record) {
    record = VST3ClassRecord{};
    std::string* texts[] = {&record.bundlePath, &record.className, &record.vendor, &record.classId};
    size_t at = 0;
    for (std::string* field : texts) {
        const size_t end = line.find(';', at);
        if (end == std::string_view::npos) return false;
        *field = std::string(line.substr(at, end - at));
        at = end + 1;
    }
    auto field = [&](size_t from, size_t& next) {
        const size_t end = line.find(';', from);
        next = end == std::string_view::npos ? std::string_view::npos : end + 1;
        return line.substr(std::min(from, line.size()), end == std::string_view::npos ? std::string_view::npos : end - from);
    };
    size_t next = 0;
    record.instrument = integerOf(field(at, next));
    const size_t sixth = next == std::string_view::npos ? at : next;
    record.simpleMode = integerOf(field(sixth, next));
    if (next == std::string_view::npos) return true;
    size_t after = 0;
    const std::string_view seventh = field(next, after);
    if (after == std::string_view::npos || seventh != "1") return true;
    size_t last = 0;
    const std::string_view inputs = field(after, last);
    const std::string_view outputs = last == std::string_view::npos ? std::string_view() : field(last, last);
    record.configured = 1;
    record.inputs = integerOf(inputs);
    record.outputs = integerOf(outputs);
    return true;
}

std::string formatVST3ClassLine(const VST3ClassRecord& r) {
    return r.bundlePath + ";" + r.className + ";" + r.vendor + ";" + r.classId + ";" + std::to_string(r.instrument) +
           ";" + std::to_string(r.simpleMode) + ";" + std::to_string(r.configured) + ";" + std::to_string(r.inputs) +
           ";" + std::to_string(r.outputs) + ";";
}

bool parseVST3FileLine(std::string_view line, std::string& path, VST3FileStamps& stamps) {
    const size_t second = line.rfind(':');
    if (second == std::string_view::npos || second == 0) return false;
    const size_t first = line.rfind(':', second - 1);
    if (first == std::string_view::npos) return false;
    path = std::string(line.substr(0, first));
    stamps.size = std::string(line.substr(first + 1, second - first - 1));
    stamps.modified = std::string(line.substr(second + 1));
    return true;
}

std::string formatVST3FileLine(const std::string& path, const VST3FileStamps& stamps) {
    return path + ":" + stamps.size + ":" + stamps.modified;
}

size_t readVST3ClassCache(std::string_view text, std::vector<VST3ClassRecord>& records) {
    size_t skipped = 0;
    eachLine(text, [&](std::string_view line) {
        VST3ClassRecord record;
        if (parseVST3ClassLine(line, record))
            records.push_back(std::move(record));
        else
            ++skipped;
    });
    return skipped;
}

size_t readVST3FileList(std::string_view text, std::map<std::string, VST3FileStamps>& files) {
    size_t skipped = 0;
    eachLine(text, [&](std::string_view line) {
        std::string path;
        VST3FileStamps stamps;
        if (parseVST3FileLine(line, path, stamps))
            files.emplace(path, stamps);
        else
            ++skipped;
    });
    return skipped;
}

}  // namespace quorel
