/*
 * Turns catalog texts and group files into CatalogEntry records, and records back into catalog
 * text. A catalog from a URL or a local file ends in parse, which appends one record per
 * CatalogEntry element through readEntry. Group files take another way, through readGroupFile, and
 * buildFromFiles collects their records. writeText writes the attribute names that readEntry looks
 * up, so the two must change together. Nothing is kept between calls: results go into objects the
 * caller owns. The free functions at the end choose the catalog's address, complete an entry's url
 * and sort remote records into updates and new groups.
 */
#include "groups/CatalogSerializer.h"

#include <tinyxml.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/MessageBox.h"
#include "base/OutsideXML.h"
#include "base/PluginLog.h"
#include "base/ProgressReport.h"
#include "base/Translation.h"
#include "core/Preferences.h"
#include "engine/FileSystem.h"
#include "groups/HTTPTransfer.h"
#include "persistence/LayoutFormat.h"
#include "persistence/SerializerBase.h"

#ifndef DORVEL_CATALOG_HOST
#define DORVEL_CATALOG_HOST "catalog.dorvel.invalid"
#endif

namespace quorel {

namespace {

// Group files and cache files are read whole; anything larger is no group file of ours.
constexpr off_t maxFileBytes = 64 << 20;

// Clamps instead of wrapping: "5000000000" gives 4294967295, where a plain cast would give
// 705032704 and make a huge version look like a smaller one.
uint32_t leadingNumber(const char* text) {
    const uint64_t value = parseLeadingUnsigned(text);
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Only the leading digits count: "1.2.3" is 1.2, and blanks or signs give 0.
uint32_t digitsAt(const char* text) {
    if (text == nullptr || *text < '0' || *text > '9') return 0;
    return leadingNumber(text);
}

std::string fileStem(const std::string& path) {
    // The folder part goes first, so a dot in a folder name is not taken for the extension. Only
    // the last extension is cut: "a.b/Lead.v2.dgrp" gives "Lead.v2". A name whose only dot comes
    // first, such as ".dgrp", stays whole rather than becoming empty.
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// The text field an attribute of a record fills, by the attribute's name; null for any other.
std::string* textField(CatalogEntry& record, const std::string& name) {
    // The length picks the candidates, so a name is compared with two texts at most. A new
    // attribute must go under the case of its exact length, or it is never matched.
    switch (name.size()) {
        case 3: return name == "url" ? &record.url : nullptr;
        case 4: return name == "type" ? &record.type : name == "name" ? &record.name : nullptr;
        case 5: return name == "email" ? &record.email : nullptr;
        case 6: return name == "author" ? &record.author : nullptr;
        case 11: return name == "displayPath" ? &record.displayPath : nullptr;
        default: return nullptr;
    }
}

// The element's attributes are walked once, each taken by its name; one missing keeps the
// record's default (empty, or the default version).
void readEntry(const TiXmlElement* element, CatalogEntry& record) {
    // Both point into attributes owned by the parsed document, so they are turned into numbers
    // below while that document is still alive. Null means the attribute is missing, which
    // readVersion answers with its defaults.
    const char* version = nullptr;
    const char* dorvelVersion = nullptr;
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        const std::string& name = attribute->NameTStr();
        if (std::string* field = textField(record, name))
            *field = attribute->ValueStr();
        else if (name == "version")
            version = attribute->Value();
        else if (name == "dorvelVersion")
            dorvelVersion = attribute->Value();
    }
    CatalogSerializer::readVersion(version, record.versionMajor, record.versionMinor, 1, 0);
    CatalogSerializer::readVersion(dorvelVersion, record.dorvelVersionMajor, record.dorvelVersionMinor, 0, 9);
    // Only a text that is the very first child counts as the description; with an element or a
    // comment in front of it the description stays as it was.
    if (const TiXmlNode* first = element->FirstChild()) {
        if (first->ToText() != nullptr) record.description = first->ValueStr();
    }
}

}  // namespace

void CatalogSerializer::readVersion(const char* text, uint32_t& major, uint32_t& minor, uint32_t defaultMajor,
                                    uint32_t defaultMinor) {
    const char* point = text != nullptr ? std::strchr(text, '.') : nullptr;
    // A number without a point is not read as a major version: "3" with the defaults 1 and 0 gives
    // 1.0, not 3.0.
    if (point == nullptr) {
        major = defaultMajor;
        minor = defaultMinor;
        return;
    }
    // The two sides are read on their own, so one can be 0 while the other counts: ".5" gives 0
    // and 5, "2.x" gives 2 and 0. The minor part is a whole number, not a fraction: "1.10" gives
    // 10.
    major = digitsAt(text);
    minor = digitsAt(point + 1);
}

bool CatalogSerializer::parse(const std::string& text, std::vector<CatalogEntry>& records) {
    if (text.empty()) return false;
    TiXmlDocument document;
    // No row and column kept for every node (a tenth of the parse): a catalog that does not parse
    // is refused without them.
    document.SetTabSize(0);
    if (!parseOutsideXML(document, text, "CatalogSerializer: the catalog")) {
        if (document.Error()) logError() << "CatalogSerializer: the catalog is not well-formed XML";
        return false;
    }
    // The root's own name is not compared. A well-formed document of another kind therefore
    // succeeds and adds no records, so true does not mean that there were any.
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr) return false;
    // Room for every child element: nearly all are records.
    size_t count = 0;
    for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        ++count;
    records.reserve(records.size() + count);
    // Children of other names are passed over. The reference from emplace_back is used up within
    // its own turn of the loop, before the vector is touched again.
    for (const TiXmlElement* child = root->FirstChildElement("CatalogEntry"); child != nullptr;
         child = child->NextSiblingElement("CatalogEntry"))
        readEntry(child, records.emplace_back());
    return true;
}

void CatalogSerializer::load(const std::string& source, std::vector<CatalogEntry>& records, bool fromURL) {
    // The result of loadFile is dropped here; a caller that must tell a bad file from an empty
    // catalog has to call loadFile itself, as GroupFactory does.
    if (!fromURL) {
        loadFile(source, records);
        return;
    }
    MemoryBuffer buffer;
    // The limit is set before the transfer starts, since it bounds what the buffer may take in
    // while the answer arrives.
    buffer.cap = maxCatalogBytes;
    const TransferResult result = fetchToMemory(source, buffer);
    if (!result.ok) throw CatalogException(result.error);
    logInfo() << "CatalogSerializer::load start CURL passed";
    // An empty body counts as a catalog without records. The result of parse is not passed on: a
    // text it refuses leaves records unchanged, and load returns normally.
    if (!buffer.bytes.empty()) parse(buffer.bytes, records);
    logInfo() << "CatalogSerializer::load end";
}

bool CatalogSerializer::loadFile(const std::string& path, std::vector<CatalogEntry>& records) {
    logInfo() << "CatalogSerializer::load start";
    std::string text;
    bool read = readWholeFile(path, text);
    if (!read) logError() << "CatalogSerializer::load cannot read " << path;
    // The flag now covers both steps, so the caller gets true only when the file was read and its
    // text was parsed.
    if (read) read = parse(text, records);
    logInfo() << "CatalogSerializer::load end";
    return read;
}

bool CatalogSerializer::readWholeFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    // The size is checked before any memory is taken for it. Exactly 64 MiB (67108864 bytes) still
    // passes, one byte more does not.
    bool read = ::fstat(fd, &status) == 0 && status.st_size >= 0 && status.st_size <= maxFileBytes;
    if (read) {
        // The size taken above fixes how much is read. Bytes added to the file later are ignored,
        // and an empty file succeeds without a single read. On failure text may already be resized
        // or partly filled, so callers must not use it then.
        text.resize(static_cast<size_t>(status.st_size));
        size_t done = 0;
        while (read && done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            // A read interrupted by a signal has delivered nothing and is tried again. A result of
            // 0 before the expected size means the file became shorter meanwhile; it counts as a
            // failure, so no half-filled text is returned as good.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) read = false;
            else done += static_cast<size_t>(got);
        }
    }
    ::close(fd);
    return read;
}

bool CatalogSerializer::readGroupFile(const std::string& path, CatalogEntry& record) {
    std::string text;
    if (!readWholeFile(path, text)) return false;
    TiXmlDocument document;
    if (!parseDocumentXML(document, text, "CatalogSerializer: the group file " + path)) return false;
    const TiXmlElement* layout = document.FirstChildElement("BoardLayout");
    const TiXmlElement* group = layout != nullptr ? layout->FirstChildElement("DorvelGroup") : nullptr;
    if (group == nullptr) return false;
    // The record is reset only once a group is found, so a false result leaves the caller's record
    // untouched. Fields not set below, such as email and description, keep their defaults.
    record = CatalogEntry();
    record.name = readText(group, "displayName");
    if (record.name.empty()) record.name = fileStem(path);
    record.type = SerializerBase::legacyText(readText(group, "type"));
    // A group without a type still needs a key to be found by: "groups/Lead.dgrp" becomes
    // "com.quorel.groups.Lead". Renaming such a file therefore changes its type.
    if (record.type.empty()) record.type = "com.quorel.groups." + fileStem(path);
    record.author = SerializerBase::legacyText(readText(group, "author"));
    record.displayPath = SerializerBase::legacyText(readText(group, "displayPath"));
    readVersion(group->Attribute("version"), record.versionMajor, record.versionMinor, 1, 0);
    // For a group file the url is its local path. GroupFactory matches records to files on disk by
    // this text, so it must stay exactly the path that was passed in.
    record.url = path;
    record.dorvelVersionMajor = 1;
    record.dorvelVersionMinor = 0;
    return true;
}

void CatalogSerializer::buildFromFiles(std::vector<CatalogEntry>& result, const std::set<std::string>& paths,
                                       bool showProgress, bool announce) {
    logInfo() << "CatalogSerializer::buildFromFiles start";
    result.clear();
    std::unique_ptr<ProgressReport> progress;
    if (showProgress) {
        logInfo() << translate("Updating groups cache") << ": " << paths.size() << " files";
        progress = openProgress({.title = "Updating groups cache",
                                 .message = "Processing: ",
                                 .maximum = static_cast<int>(paths.size()),
                                 .applicationModal = true,
                                 .width = 600,
                                 .height = 180});
    }
    int count = 0;
    int index = 0;
    for (const std::string& path : paths) {
        if (progress) progress->update(index, "Processing: " + path);
        // Counts every file tried, while count below takes only the groups found. The progress bar
        // so keeps moving past files without a group: three files, one of them bad, end with index
        // 3 and count 2.
        ++index;
        CatalogEntry record;
        if (readGroupFile(path, record)) {
            result.push_back(std::move(record));
            ++count;
        } else {
            logError() << "CatalogSerializer::buildFromFiles: " << path << " holds no group";
        }
    }
    logInfo() << "CatalogSerializer::buildFromFiles end";
    // The progress window is closed before the result is shown, so the message box does not appear
    // beside an application-modal window.
    progress.reset();
    if (!showProgress) return;
    char text[255];
    std::snprintf(text, sizeof text, translate("%d groups found").c_str(), count);
    if (announce)
        showMessage(text, MessageInformation);
    else
        logInfo() << text;
}

void CatalogSerializer::escapeXML(const std::string& text, std::string& destination) {
    // Reserves five percent more than the text for the escapes. It is only a guess; the string
    // still grows when more is needed.
    destination.reserve(destination.size() + static_cast<size_t>(text.size() * 1.05));
    for (char c : text) {
        switch (c) {
            case '&': destination += "&amp;"; break;
            case '<': destination += "&lt;"; break;
            case '>': destination += "&gt;"; break;
            case '"': destination += "&quot;"; break;
            // The cast to unsigned char matters: where char is signed, a byte such as 0xE9 is
            // negative, would count as below 0x20 and be dropped. Bytes from 0x80 up pass through
            // unchanged. An apostrophe needs no escape, since writeText puts values in double
            // quotes.
            default:
                // XML has no way to carry other control characters; a NUL would end the text early.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
                destination += c;
                break;
        }
    }
}

std::string CatalogSerializer::writeText(const std::vector<CatalogEntry>& records) {
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    out += "<Catalog xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation='Catalog.xsd'>\n";
    auto attribute = [&out](const char* name, const std::string& value) {
        out += ' ';
        out += name;
        out += "=\"";
        escapeXML(value, out);
        out += '"';
    };
    // Writes the form that readVersion takes apart: 2 and 10 become "2.10" and come back as 2 and
    // 10. The point must always be there, or reading would fall back to the defaults.
    auto version = [&out](const char* name, uint32_t major, uint32_t minor) {
        char text[32];
        std::snprintf(text, sizeof text, "%u.%u", major, minor);
        out += ' ';
        out += name;
        out += "=\"";
        out += text;
        out += '"';
    };
    for (const CatalogEntry& record : records) {
        out += "\t<CatalogEntry";
        attribute("type", record.type);
        attribute("name", record.name);
        attribute("displayPath", record.displayPath);
        attribute("author", record.author);
        attribute("url", record.url);
        attribute("email", record.email);
        version("version", record.versionMajor, record.versionMinor);
        version("dorvelVersion", record.dorvelVersionMajor, record.dorvelVersionMinor);
        out += '>';
        // The description follows the ">" directly, with no line break or indent, because
        // readEntry takes the first text child as it stands.
        escapeXML(record.description, out);
        out += "</CatalogEntry>\n";
    }
    out += "</Catalog>\n";
    return out;
}

bool CatalogSerializer::write(const std::vector<CatalogEntry>& records, const std::string& path) {
    // GroupFactory calls this with an empty path when it has no cache location, so that case ends
    // here without touching the disk.
    if (path.empty()) return false;
    // Readers find the old catalog or the new one, never half of one.
    std::string reason;
    return writeFileIfChanged(path, writeText(records), reason);
}

std::string defaultCatalogURL() {
    char path[64];
    std::snprintf(path, sizeof path, "/catalog/%d.%d/catalog.xml", 0, 9767);
    return std::string("https://") + DORVEL_CATALOG_HOST + path;
}

std::string catalogURL() {
    std::string url;
    readConfigString(pref::catalogURL.name, &url);
    return url.empty() ? defaultCatalogURL() : url;
}

std::string downloadBase(const std::string& catalog) {
    // "a/b/catalog.xml" gives "a/b/". The slash is kept because resolveEntryURL joins base and url
    // without adding one.
    const size_t slash = catalog.find_last_of('/');
    return slash == std::string::npos ? catalog + "/" : catalog.substr(0, slash + 1);
}

std::string resolveEntryURL(const std::string& base, const std::string& url) {
    auto startsWith = [&url](const char* prefix) {
        const size_t n = std::strlen(prefix);
        return url.size() >= n && strncasecmp(url.c_str(), prefix, n) == 0;
    };
    if (startsWith("http://") || startsWith("https://")) return url;
    // Another scheme anywhere in front ("file:///x?http://...") is never fetched.
    const size_t colon = url.find("://");
    if (colon != std::string::npos) return {};
    return base + url;
}

void compareCatalogs(const std::vector<CatalogEntry>& installed, const std::vector<CatalogEntry>& remote,
                     std::vector<CatalogEntry>& updates, std::vector<CatalogEntry>& newGroups) {
    for (const CatalogEntry& offer : remote) {
        const CatalogEntry* match = nullptr;
        // The first installed record of the type decides; later ones of that type are not looked
        // at. Versions compare as numbers, major first: 1.9 installed against 1.10 offered is an
        // update, 2.0 against 1.9 is neither an update nor new.
        for (const CatalogEntry& local : installed) {
            if (local.type == offer.type) {
                match = &local;
                break;
            }
        }
        if (match == nullptr) {
            newGroups.push_back(offer);
        } else if (match->versionMajor < offer.versionMajor ||
                   (match->versionMajor == offer.versionMajor && match->versionMinor < offer.versionMinor)) {
            updates.push_back(offer);
        }
    }
}

}  // namespace quorel
