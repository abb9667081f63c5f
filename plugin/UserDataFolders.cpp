#include "plugin/UserDataFolders.h"

#include <sys/stat.h>

#include <mutex>

#include "core/Preferences.h"
#include "engine/FileSystem.h"
#include "platform/cf/PreferenceDomain.h"

namespace quorel {

namespace {

std::mutex g_lookupMutex;
DataFolderLookup g_lookup;
HistoryConfiguration* g_defaultHistory = nullptr;

bool lookUpDataFolder(int32_t which, int32_t domain, std::string& out) {
    DataFolderLookup lookup;
    {
        std::lock_guard<std::mutex> guard(g_lookupMutex);
        lookup = g_lookup;
    }
    return lookup ? lookup(which, domain, out) : getStandardFolder(which, domain, out);
}

// Creates parent/name when missing. True only when this call created it; then, with inherit,
// the new folder takes the parent's owner, group and permissions.
bool makeSubfolder(const std::string& parent, const std::string& name, bool inherit) {
    const std::string path = parent + "/" + name;
    if (pathExists(path)) return false;
    if (!createFolder(path, false)) return false;
    if (inherit) copyOwnerAndPermissions(parent, name);
    return true;
}

}  // namespace

void setDataFolderLookupForTesting(DataFolderLookup lookup) {
    std::lock_guard<std::mutex> guard(g_lookupMutex);
    g_lookup = std::move(lookup);
}

void prepareUserDataFolder(std::vector<std::string>& folders, int32_t index) {
    int32_t domain;
    switch (index) {
        case 0: domain = folderDomainUser; break;
        case 1: domain = folderDomainLocal; break;
        case 2: domain = folderDomainNetwork; break;
        default: return;
    }
    if (folders.size() <= static_cast<size_t>(index)) return;
    const bool inherit = index != 0;

    std::string support;
    if (!lookUpDataFolder(standardFolderApplicationSupport, domain, support)) return;
    // A fresh account may not have its XDG data folder yet; the user's own one is made.
    if (index == 0 && !pathExists(support)) createFolder(support, true);

    const std::string vendor = support + "/Quorel";
    if (!pathExists(vendor)) {
        if (!createFolder(vendor, false)) return;
        if (inherit) copyOwnerAndPermissions(support, "Quorel");
    }
    const std::string product = vendor + "/Dorvel";
    if (!pathExists(product)) {
        if (!createFolder(product, false)) return;
        if (inherit) copyOwnerAndPermissions(vendor, "Dorvel");
    }
    folders[static_cast<size_t>(index)] = product;

    makeSubfolder(product, "Skins", inherit);
    makeSubfolder(product, "groups", inherit);
    // "default" is made only together with a new "presets": an existing one is left as it is.
    if (makeSubfolder(product, "presets", inherit)) makeSubfolder(product + "/presets", "default", inherit);
    // The user's temporary folder is private from its making on, as the temporary folder's users
    // keep it (no one else may read or plant files there).
    if (index == 0 && !pathExists(product + "/Temp")) ::mkdir((product + "/Temp").c_str(), 0700);
}

std::unique_ptr<HistoryConfiguration> createHistoryConfiguration() {
    // Beside the preferences file, in this platform's per-user preferences folder
    // ($XDG_CONFIG_HOME/com.quorel.dorvel).
    const std::string preferences = cf::preferencesFilePath(preferenceDomain);
    const size_t slash = preferences.rfind('/');
    if (preferences.empty() || slash == std::string::npos) return nullptr;
    return std::make_unique<HistoryConfiguration>(preferences.substr(0, slash + 1) + HistoryConfiguration::fileName);
}

HistoryConfiguration* defaultHistoryConfiguration() { return g_defaultHistory; }

void setDefaultHistoryConfiguration(HistoryConfiguration* configuration) { g_defaultHistory = configuration; }

}  // namespace quorel
