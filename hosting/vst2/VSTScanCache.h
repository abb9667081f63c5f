#pragma once
// What scanning learnt about the machine's VST2 plug-ins, kept in three text files of the user's
// data folder so that a start reads them instead of loading every plug-in again:
//   vst_x64.cache          one record per plug-in (or per speaker configuration of one),
//                          eleven fields each followed by ";";
//   vstfilelist_x64.cache  every probed file with its size and time, "path:size:time";
//   vstfilelist2_x64.cache the same list as "path,size,time".
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "hosting/ScanCache.h"

namespace quorel {

struct VSTPluginRecord {
    std::string dll;           // full path of the plug-in's shared object
    std::string fileName;      // its last component without the extension
    std::string effName;       // effect name, else product string, else empty
    std::string vendor;        // "Unknown vendor" when the plug-in gives none
    std::string subFolder;     // folders between the plug-in folder and the file, "/"-separated
    std::string typeId;        // unique id in signed decimal, plus "_ins_outs" for a configuration
    std::string uniqueIdText;  // the id's four bytes, most significant first, "_" for unprintable ones
    bool isSynth = false;
    bool hasIOConfig = false;
    int32_t numInputs = 0;   // -1 on the default record of a plug-in with configurations
    int32_t numOutputs = 0;

    bool operator==(const VSTPluginRecord& other) const = default;
};

using VSTFileStamp = FileStamp;

// The factory's indexes that the cache files feed.
struct VSTScanIndexes {
    std::multimap<std::string, VSTPluginRecord> records;  // by dll; one path keeps its order
    std::map<std::string, std::string> typeIndex;         // type id -> dll
    std::map<std::string, std::string> idTextIndex;       // id text -> type id (last one wins)
    FileList fileList;                                    // path -> stamps (first one wins)

    void addRecord(const VSTPluginRecord& record);
    void clear();
};

// One record as its cache line (line feed included). A ";" inside a text other than the path is
// written as ",", and line breaks as blanks, so that every line reads back.
std::string formatRecordLine(const VSTPluginRecord& record);
// False when the line lacks the seven ";"-terminated text fields. Lines with more fields than
// eleven carry a ";" in their path: the surplus belongs to the path.
bool parseRecordLine(std::string_view line, VSTPluginRecord& record);

struct VSTRecordCoder {
    using Record = VSTPluginRecord;
    static std::string line(const Record& record) { return formatRecordLine(record); }
    static bool parse(std::string_view line, Record& record) { return parseRecordLine(line, record); }
};

class VSTScanCaches {
public:
    // The files inside folder; an empty folder logs "VST caches location fallback" and leaves
    // every path empty (nothing is read or written then).
    explicit VSTScanCaches(const std::string& folder);

    // Fills the indexes when vst_x64.cache and one of the file lists exist; answers whether they
    // did.
    bool read(VSTScanIndexes& indexes);
    void saveCache(const VSTScanIndexes& indexes) const;
    void saveFileListCache(const VSTScanIndexes& indexes) const;
    // Appends one bundle to both file lists, closing them again (before the bundle is probed).
    void appendFileList(const std::string& path, const VSTFileStamp& stamp) const;
    void appendRecord(const VSTPluginRecord& record) const;

    const std::string& cachePath() const { return cache.path(); }
    const std::string& fileListPath() const { return fileList.path(); }
    const std::string& fileList2Path() const { return fileList2.path(); }

private:
    RecordFile<VSTRecordCoder> cache;
    FileListFile fileList;
    FileListFile fileList2;
};

}  // namespace quorel
