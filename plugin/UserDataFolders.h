#pragma once
// The product folders of the user, local and network domains (<data>/Quorel/Dorvel with "Skins",
// "groups", "presets"/"default" and, for the user, "Temp"), and the history configuration file
// that keeps the editor's recent files and the palette history.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorel {

// Finds or creates the product folder of entry `index` (0 user, 1 local, 2 network) and stores its
// path in folders[index] (the list must have three entries); any other index does nothing. Folders
// made in the local and network domains take the owner, group and permissions of the folder above.
// Failures leave the entry empty or a subfolder missing, silently.
void prepareUserDataFolder(std::vector<std::string>& folders, int32_t index);

// Tests: replaces the lookup of a domain's data folder (getStandardFolder's signature); null
// restores the real one.
using DataFolderLookup = std::function<bool(int32_t which, int32_t domain, std::string& out)>;
void setDataFolderLookupForTesting(DataFolderLookup lookup);

// The history configuration: "com.quorel.dorvelwx" in the per-user preferences folder, local file
// only. The file is written only by the editor that keeps its lists in it.
class HistoryConfiguration {
public:
    static constexpr const char* fileName = "com.quorel.dorvelwx";
    static constexpr const char* appName = "DorvelWX";
    static constexpr const char* vendorName = "Quorel";

    explicit HistoryConfiguration(std::string filePath) : path(std::move(filePath)) {}
    const std::string& getPath() const { return path; }

private:
    std::string path;
};

// Made on the history file when the preferences folder can be named, else null.
std::unique_ptr<HistoryConfiguration> createHistoryConfiguration();

// The process-wide default configuration (null when none); the start-up sets it, the exit clears it.
HistoryConfiguration* defaultHistoryConfiguration();
void setDefaultHistoryConfiguration(HistoryConfiguration* configuration);

}  // namespace quorel
