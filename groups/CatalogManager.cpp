#include "groups/CatalogManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "engine/FileSystem.h"
#include "groups/CatalogSerializer.h"
#include "groups/GroupFactory.h"

namespace quorel {

namespace {

std::string versionText(const CatalogEntry& record) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u", record.versionMajor, record.versionMinor);
    return text;
}

bool exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

}  // namespace

bool CatalogManager::fetch(std::string& error) {
    status = translate("Fetching remote catalog");
    const std::string url = catalogURL();
    base = downloadBase(url);
    updates.clear();
    newGroups.clear();
    remote.clear();
    if (url == defaultCatalogURL() && url.find(".invalid/") != std::string::npos) {
        // This build names no catalog server of its own: nothing is looked up.
        error = translate("No catalog server is set: use \"Set remote catalog\" to enter the catalog's URL.");
        status.clear();
        return false;
    }
    try {
        CatalogSerializer::load(url, remote, true);
    } catch (const CatalogException& failure) {
        error = failure.what();
        status.clear();
        return false;
    }
    compare();
    status = translate("Remote catalog fetched");
    return true;
}

void CatalogManager::compare() {
    updates.clear();
    newGroups.clear();
    static const std::vector<CatalogEntry> none;
    compareCatalogs(factory != nullptr ? factory->getEntries() : none, remote, updates, newGroups);
}

std::vector<CatalogRow> CatalogManager::remoteRows() const {
    std::vector<CatalogRow> rows;
    for (size_t i = 0; i < updates.size(); ++i)
        rows.push_back({updates[i].name, versionText(updates[i]), {}, updateRowBase + static_cast<int32_t>(i), {}});
    for (size_t i = 0; i < newGroups.size(); ++i)
        rows.push_back({newGroups[i].name, versionText(newGroups[i]), {}, static_cast<int32_t>(i), {}});
    return rows;
}

std::vector<CatalogRow> CatalogManager::localRows() const {
    std::vector<CatalogRow> rows;
    if (factory == nullptr) return rows;
    const std::vector<CatalogEntry>& entries = factory->getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        rows.push_back({entries[i].name, versionText(entries[i]), entries[i].author, static_cast<int32_t>(i),
                        entries[i].url});
    return rows;
}

const CatalogEntry* CatalogManager::offerOf(int32_t data) const {
    if (data < 0) return nullptr;
    if (isUpdateRow(data)) {
        const size_t index = static_cast<size_t>(data - updateRowBase);
        return index < updates.size() ? &updates[index] : nullptr;
    }
    return static_cast<size_t>(data) < newGroups.size() ? &newGroups[static_cast<size_t>(data)] : nullptr;
}

std::string CatalogManager::descriptionOf(const CatalogEntry& record) {
    return record.name + "\n" + translate("By ") + record.author + " <" + record.email + ">\n\n" + record.description;
}

bool CatalogManager::fileNameOf(const std::string& url, std::string& name) {
    const size_t slash = url.find_last_of('/');
    if (slash == std::string::npos) return false;
    name = url.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool CatalogManager::download(const CatalogEntry& record, const Confirm& confirmOverwrite,
                              const TransferProgress& progress) {
    const std::string full = resolveEntryURL(base, record.url);
    if (full.empty()) {
        logError() << "CatalogManager: " << record.url << " is neither http nor https; not fetched";
        return false;
    }
    std::string name;
    if (full.find('/') == std::string::npos) {
        logError() << "doDowload failed cannot find /";
        return false;
    }
    if (!fileNameOf(full, name)) {
        logError() << "CatalogManager: " << full << " names no plain file; not fetched";
        return false;
    }
    const std::string folder = factory != nullptr ? factory->getDownloadFolder() : std::string();
    const std::string target = folder + "/" + name;
    if (folder.empty() || !createFolder(folder, true)) {
        showMessage(translate("Unable to write local file: ") + target, MessageError);
        return false;
    }
    if (exists(target) && !(confirmOverwrite && confirmOverwrite(target + translate(" exists, Overwrite?"), translate("Question"))))
        return false;

    // Into a temporary file beside the target: the target changes only once a group has arrived.
    std::string temporary = folder + "/.download-XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "w+b") : nullptr;
    if (file == nullptr) {
        if (descriptor >= 0) close(descriptor);
        showMessage(translate("Unable to write local file: ") + target, MessageError);
        return false;
    }
    FileSink sink;
    sink.file = file;
    sink.cap = maxGroupFileBytes;
    const TransferResult result = fetchToFile(full, sink, progress);
    const bool written = std::fclose(file) == 0;
    std::string why = result.ok ? std::string() : result.error;
    CatalogEntry arrived;
    if (why.empty() && !written) why = std::strerror(errno);
    if (why.empty() && !CatalogSerializer::readGroupFile(temporary, arrived)) why = translate("the file holds no group");
    if (why.empty() && std::rename(temporary.c_str(), target.c_str()) != 0) why = std::strerror(errno);
    if (!why.empty()) {
        std::remove(temporary.c_str());
        showMessage(translate("Unable to download group") + "\n" + why, MessageError);
        return false;
    }
    status = translate("Group downloaded");
    CatalogEntry copy = record;
    if (factory != nullptr) factory->addGroupFile(target, copy);
    return true;
}

bool CatalogManager::remove(const std::string& path) {
    if (std::remove(path.c_str()) != 0) {
        showMessage(translate("Unable to delete file") + ": " + path, MessageError);
        return false;
    }
    if (factory != nullptr) factory->removeGroupFile(path);
    return true;
}

}  // namespace quorel
