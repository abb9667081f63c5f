#pragma once
// Catalog files ("catalog.xml" on the catalog server, "groups.cache" locally): reading them from
// a URL or a file, writing them, building records from group files, where the catalog comes from,
// and which remote records to offer against the installed ones.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "groups/CatalogEntry.h"

class TiXmlElement;

namespace quorel {

class CatalogSerializer {
public:
    // The most a catalog answer may hold in memory.
    static constexpr size_t maxCatalogBytes = 16u << 20;

    // Appends the records of the catalog at source (a URL with fromURL, else a local file).
    // Throws CatalogException when the transfer fails or the server answers with an error
    // status; a catalog that cannot be read or parsed adds nothing (logged) and throws nothing.
    static void load(const std::string& source, std::vector<CatalogEntry>& records, bool fromURL);
    // A local catalog file's records, appended; false (nothing added, logged) when the file
    // cannot be read or is not XML.
    static bool loadFile(const std::string& path, std::vector<CatalogEntry>& records);
    // The records of a catalog text, appended; false (nothing added) when it is not XML.
    static bool parse(const std::string& text, std::vector<CatalogEntry>& records);
    // One record per group file of the set that holds a group, in set order; result is emptied
    // first. With showProgress a progress window follows the files where the GUI shows one, and
    // the count is reported ("%d groups found"): shown with announce, logged without.
    static void buildFromFiles(std::vector<CatalogEntry>& result, const std::set<std::string>& paths,
                               bool showProgress, bool announce);
    // The record of one group file; false when it holds no group (unreadable, not XML, no
    // "BoardLayout" with a "DorvelGroup").
    static bool readGroupFile(const std::string& path, CatalogEntry& record);
    // The whole file (group and cache files are read whole); false when it cannot be read or
    // holds more than 64 MiB.
    static bool readWholeFile(const std::string& path, std::string& text);
    // Writes the catalog file; false (nothing reported) when it cannot be written.
    static bool write(const std::vector<CatalogEntry>& records, const std::string& path);
    static std::string writeText(const std::vector<CatalogEntry>& records);
    static void escapeXML(const std::string& text, std::string& destination);

    // "major.minor": each the leading decimal number of its side of the first point; without a
    // point (or without the text) the defaults.
    static void readVersion(const char* text, uint32_t& major, uint32_t& minor, uint32_t defaultMajor,
                            uint32_t defaultMinor);
};

// Where the catalog comes from: the preference "Catalog.URL" when set, else the maker's server.
std::string catalogURL();
// The maker's catalog: a placeholder host under ".invalid" until the build names a real one.
std::string defaultCatalogURL();
// The URL up to and including its last "/" (the whole URL and "/" when it has none).
std::string downloadBase(const std::string& catalog);
// An entry's url as fetched: an absolute http or https address as it is, anything else appended to
// the base. Empty when the url names another scheme (never fetched).
std::string resolveEntryURL(const std::string& base, const std::string& url);

// Appends to updates the remote records newer than the installed record of the same type, and
// to newGroups those whose type is not installed, both in remote order.
void compareCatalogs(const std::vector<CatalogEntry>& installed, const std::vector<CatalogEntry>& remote,
                     std::vector<CatalogEntry>& updates, std::vector<CatalogEntry>& newGroups);

}  // namespace quorel
