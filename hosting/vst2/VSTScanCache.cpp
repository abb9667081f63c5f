/*
 * Turns scan records into semicolon-separated lines and back, and keeps the in-memory indexes in
 * step with three cache files. Reading feeds each parsed record through addRecord; later changes
 * are either appended as single lines or saved whole from the indexes. Formatting and parsing must
 * agree on the order of fields, because a field is known only by its position in the line.
 */
#include "hosting/vst2/VSTScanCache.h"

#include <cstdlib>
#include <vector>

#include "base/PluginLog.h"
#include "core/StringRoutines.h"

namespace quorel {

namespace {

constexpr const char* cacheName = "vst_x64.cache";
constexpr const char* fileListName = "vstfilelist_x64.cache";
constexpr const char* fileList2Name = "vstfilelist2_x64.cache";

// Texts of a record other than its path: no field separator and no line break inside.
std::string fieldText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == ';') c = ',';
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

// Text that does not start with a number gives 0; a sign is accepted, so a stored -1 reads back as
// -1.
int32_t countOf(const std::string& text) {
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

std::string folderFile(const std::string& folder, const char* name) {
    return folder.empty() ? std::string() : folder + "/" + name;
}

}  // namespace

// The multimap keeps several records of one path in the order they were added. The two maps are
// overwritten instead, so the last record with a type id decides its path.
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
        // A path "/a;b.so" on a full line arrives as 12 pieces; one round joins the first two,
        // puts the ";" back and leaves 11.
        pieces[0] += ";" + pieces[1];
        pieces.erase(pieces.begin() + 1);
    }
    const size_t terminated = pieces.size();
    if (terminated < 7) return false;
    VSTPluginRecord r;
    std::string* texts[7] = {&r.dll, &r.fileName, &r.effName, &r.vendor, &r.subFolder, &r.typeId, &r.uniqueIdText};
    for (size_t i = 0; i < 7; ++i) *texts[i] = pieces[i];
    // Shorter lines are accepted too: with seven terminated fields the unterminated remainder is
    // the synth flag. The counts stay 0 unless the configuration flag is "1".
    r.isSynth = (terminated > 7 ? pieces[7] : remainder) == "1";
    if (terminated > 8 && pieces[8] == "1") {
        r.hasIOConfig = true;
        r.numInputs = terminated > 9 ? countOf(pieces[9]) : countOf(remainder);
        r.numOutputs = terminated > 10 ? countOf(pieces[10]) : terminated == 10 ? countOf(remainder) : 0;
    }
    // Assigned only here, so a rejected line leaves the caller's record untouched.
    record = r;
    return true;
}

VSTScanCaches::VSTScanCaches(const std::string& folder)
    : cache(folderFile(folder, cacheName)),
      fileList(folderFile(folder, fileListName), ':'),
      fileList2(folderFile(folder, fileList2Name), ',') {
    if (folder.empty()) logError() << "VST caches location fallback";
}

bool VSTScanCaches::read(VSTScanIndexes& indexes) {
    if (!cache.exists() || (!fileList.exists() && !fileList2.exists())) return false;
    cache.read([&](VSTPluginRecord&& record) { indexes.addRecord(record); });
    // The first list is preferred. When just the second exists, it is read and both are then
    // written, which brings the first one back.
    const bool first = fileList.exists();
    (first ? fileList : fileList2).read(indexes.fileList);
    if (!first) saveFileListCache(indexes);
    return true;
}

void VSTScanCaches::saveCache(const VSTScanIndexes& indexes) const {
    logInfo() << "Saving VST Cache";
    cache.save(indexes.records);
    logInfo() << "Saving VST Cache done";
}

void VSTScanCaches::saveFileListCache(const VSTScanIndexes& indexes) const {
    logInfo() << "Saving VST Filelist Cache";
    fileList.save(indexes.fileList);
    fileList2.save(indexes.fileList);
    logInfo() << "Saving VST Filelist Cache done";
}

void VSTScanCaches::appendFileList(const std::string& path, const VSTFileStamp& stamp) const {
    fileList2.append(path, stamp);
    fileList.append(path, stamp);
}

void VSTScanCaches::appendRecord(const VSTPluginRecord& record) const { cache.append(record); }

}  // namespace quorel
