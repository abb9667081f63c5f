#include "hosting/vst2/VSTScanCache.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "base/PluginLog.h"
#include "core/StringRoutines.h"

namespace quorel {

namespace {

constexpr const char* cacheName = "vst_x64.cache";
constexpr const char* fileListName = "vstfilelist_x64.cache";
constexpr const char* fileList2Name = "vstfilelist2_x64.cache";

bool exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// Texts of a record other than its path: no field separator and no line break inside.
std::string fieldText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == ';') c = ',';
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

int32_t countOf(const std::string& text) {
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

void writeWhole(const std::string& path, const std::string& text) {
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << text;
    out.flush();
}

void appendText(const std::string& path, const std::string& text) {
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return;
    out << text;
    out.flush();
}

}  // namespace

void VSTScanIndexes::addRecord(const VSTPluginRecord& record) {
    records.emplace(record.dll, record);
    typeIndex[record.typeId] = record.dll;
    idTextIndex[record.uniqueIdText] = record.typeId;
}

void VSTScanIndexes::clear() {
    records.clear();
    typeIndex.clear();
    idTextIndex.clear();
    fileList.clear();
}

std::string formatRecordLine(const VSTPluginRecord& r) {
    // The path keeps its bytes; only a line break would end the line early.
    std::string line = r.dll;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += ';';
    for (const std::string* text : {&r.fileName, &r.effName, &r.vendor, &r.subFolder, &r.typeId, &r.uniqueIdText})
        line += fieldText(*text) + ';';
    line += r.isSynth ? "1;" : "0;";
    line += r.hasIOConfig ? "1;" : "0;";
    line += std::to_string(r.numInputs) + ";" + std::to_string(r.numOutputs) + ";\n";
    return line;
}

bool parseRecordLine(std::string_view line, VSTPluginRecord& record) {
    std::vector<std::string> pieces;
    splitFields(line, ";", pieces);
    if (pieces.empty()) return false;
    // The text after the last ";" (empty on lines the writer made).
    const std::string remainder = pieces.back();
    pieces.pop_back();
    // Only the path can hold a ";": the surplus of a full line is part of it.
    while (remainder.empty() && pieces.size() > 11) {
        pieces[0] += ";" + pieces[1];
        pieces.erase(pieces.begin() + 1);
    }
    const size_t terminated = pieces.size();
    if (terminated < 7) return false;
    VSTPluginRecord r;
    std::string* texts[7] = {&r.dll, &r.fileName, &r.effName, &r.vendor, &r.subFolder, &r.typeId, &r.uniqueIdText};
    for (size_t i = 0; i < 7; ++i) *texts[i] = pieces[i];
    r.isSynth = (terminated > 7 ? pieces[7] : remainder) == "1";
    if (terminated > 8 && pieces[8] == "1") {
        r.hasIOConfig = true;
        r.numInputs = terminated > 9 ? countOf(pieces[9]) : countOf(remainder);
        r.numOutputs = terminated > 10 ? countOf(pieces[10]) : terminated == 10 ? countOf(remainder) : 0;
    }
    record = r;
    return true;
}

std::string formatFileListLine(const std::string& path, const VSTFileStamp& stamp, char separator) {
    return path + separator + stamp.sizeText + separator + stamp.timeText + "\n";
}

bool parseFileListLine(std::string_view line, char separator, std::string& path, VSTFileStamp& stamp) {
    const size_t last = line.rfind(separator);
    if (last == std::string_view::npos || last == 0) return false;
    const size_t middle = line.rfind(separator, last - 1);
    if (middle == std::string_view::npos) return false;
    path.assign(line.substr(0, middle));
    stamp.sizeText.assign(line.substr(middle + 1, last - middle - 1));
    stamp.timeText.assign(line.substr(last + 1));
    return true;
}

bool stampOf(const std::string& path, VSTFileStamp& stamp) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    stamp.sizeText = std::to_string(static_cast<long long>(info.st_size));
    stamp.timeText = std::to_string(static_cast<long long>(info.st_mtim.tv_sec));
    return true;
}

VSTScanCaches::VSTScanCaches(const std::string& folder) {
    if (folder.empty()) {
        logError() << "VST caches location fallback";
        return;
    }
    cache = folder + "/" + cacheName;
    fileList = folder + "/" + fileListName;
    fileList2 = folder + "/" + fileList2Name;
}

void VSTScanCaches::read(VSTScanIndexes& indexes) {
    if (!exists(cache) || (!exists(fileList) && !exists(fileList2))) return;
    {
        std::ifstream in(cache, std::ios::binary);
        std::string line;
        while (getLine(in, line)) {
            VSTPluginRecord record;
            if (parseRecordLine(line, record)) indexes.addRecord(record);
        }
    }
    const bool first = exists(fileList);
    std::ifstream in(first ? fileList : fileList2, std::ios::binary);
    std::string line;
    while (getLine(in, line)) {
        std::string path;
        VSTFileStamp stamp;
        if (parseFileListLine(line, first ? ':' : ',', path, stamp)) indexes.fileList.emplace(path, stamp);
    }
    in.close();
    if (!first) saveFileListCache(indexes);
}

void VSTScanCaches::saveCache(const VSTScanIndexes& indexes) const {
    logInfo() << "Saving VST Cache";
    std::string text;
    for (const auto& [path, record] : indexes.records) text += formatRecordLine(record);
    writeWhole(cache, text);
    logInfo() << "Saving VST Cache done";
}

void VSTScanCaches::saveFileListCache(const VSTScanIndexes& indexes) const {
    logInfo() << "Saving VST Filelist Cache";
    std::string colons;
    std::string commas;
    for (const auto& [path, stamp] : indexes.fileList) {
        colons += formatFileListLine(path, stamp, ':');
        commas += formatFileListLine(path, stamp, ',');
    }
    writeWhole(fileList, colons);
    writeWhole(fileList2, commas);
    logInfo() << "Saving VST Filelist Cache done";
}

void VSTScanCaches::appendFileList(const std::string& path, const VSTFileStamp& stamp) const {
    appendText(fileList2, formatFileListLine(path, stamp, ','));
    appendText(fileList, formatFileListLine(path, stamp, ':'));
}

void VSTScanCaches::appendRecord(const VSTPluginRecord& record) const { appendText(cache, formatRecordLine(record)); }

}  // namespace quorel
