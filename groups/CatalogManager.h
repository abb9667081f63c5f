#pragma once
// What the "Group Manager" window does, without the window: the remote catalog and its offers
// (updates first, then new groups), the installed groups, downloads into the user's group folder
// and removals, each told to the group factory. The window shows the rows and asks the user; the
// questions come in as functions, so the rules run headless too.
//
// Threads: the thread that drives the windows; a fetch or a download blocks it while it runs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "groups/CatalogEntry.h"
#include "groups/HTTPTransfer.h"

namespace quorel {

class GroupFactory;

// Rows of the remote list carry this plus their index in the updates; new groups carry their index.
inline constexpr int32_t updateRowBase = 10000;

struct CatalogRow {
    std::string name;
    std::string version;  // "%u.%u"
    std::string author;   // local rows only
    int32_t data = 0;     // remote rows: see updateRowBase
    std::string path;     // local rows: the group file, by which a removal finds its entry
};

class CatalogManager {
public:
    // The most one downloaded group file may hold.
    static constexpr uint64_t maxGroupFileBytes = 64u << 20;

    // Questions to the user: true for OK.
    using Confirm = std::function<bool(const std::string& text, const std::string& caption)>;

    explicit CatalogManager(GroupFactory* factory) : factory(factory) {}

    // Fetches the catalog ("Catalog.URL", else the maker's) and compares it with the installed
    // groups. False with the error text when the fetch failed (the offers are then empty).
    bool fetch(std::string& error);
    // The offers again from the installed groups and the last fetch.
    void compare();

    std::vector<CatalogRow> remoteRows() const;
    std::vector<CatalogRow> localRows() const;
    // The record a remote row's data names; null when it names none.
    const CatalogEntry* offerOf(int32_t data) const;
    static bool isUpdateRow(int32_t data) { return data >= updateRowBase; }
    static std::string descriptionOf(const CatalogEntry& record);

    // Downloads the offer into the user's group folder. An existing file is replaced only after
    // the overwrite question, and only by a complete answer that holds a group: a failed, cut or
    // refused transfer leaves the old file as it was. Failures are shown (or logged) here.
    bool download(const CatalogEntry& record, const Confirm& confirmOverwrite, const TransferProgress& progress);
    // Deletes an installed group file and tells the factory; false (shown) when it cannot be deleted.
    bool remove(const std::string& path);

    const std::string& getDownloadBase() const { return base; }
    const std::vector<CatalogEntry>& getUpdates() const { return updates; }
    const std::vector<CatalogEntry>& getNewGroups() const { return newGroups; }
    const std::vector<CatalogEntry>& getRemoteCatalog() const { return remote; }
    const std::string& getStatus() const { return status; }

    // The plain file name a download is stored under: the part of the URL after its last "/";
    // false for no "/", an empty name, ".", "..", or a name holding a backslash or a NUL.
    static bool fileNameOf(const std::string& url, std::string& name);

private:
    GroupFactory* factory;
    std::string base;
    std::vector<CatalogEntry> remote;
    std::vector<CatalogEntry> updates;
    std::vector<CatalogEntry> newGroups;
    std::string status;
};

}  // namespace quorel
