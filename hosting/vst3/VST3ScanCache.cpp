#include "hosting/vst3/VST3ScanCache.h"

#include <cstdlib>

namespace quorel {

namespace {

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

}  // namespace quorel
