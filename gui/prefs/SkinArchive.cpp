/*
 * Finds the skin a zip archive holds and copies its files into a folder below a skins folder. Both
 * entry points first drop cached archive directories, then check the archive twice: over the raw
 * bytes of its central directory, and through the zip reader. After that it is browsed through the
 * toolkit's virtual file system. Extraction writes to a staging folder beside the target and
 * renames the files into place, so an error while copying ends the job before the skin folder is
 * touched. The helpers share one lazily made file system object, which can run one listing at a
 * time.
 */
#include "gui/prefs/SkinArchive.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "base/PluginLog.h"
#include "engine/FileSystem.h"

namespace quorel {

namespace {

constexpr const char* skinFileName = "skin";
constexpr const char* upperSkinFileName = "SKIN";
// The file type bits of a Unix mode, and the value they take for a symbolic link.
constexpr uint32_t unixFileTypeMask = 0170000;
constexpr uint32_t unixSymbolicLink = 0120000;

std::string utf8(const wxString& text) { return text.utf8_string(); }

// The entry's own name: the text after the last "/" of its path inside the archive.
std::string lastComponent(const std::string& location) {
    // For "file:/tmp/a.zip#zip:Blue/skin" the 5 skips "#zip:" and leaves "Blue/skin", of which
    // "skin" is returned. An empty location gives an empty name.
    const size_t inside = location.rfind("#zip:");
    const std::string path = inside == std::string::npos ? location : location.substr(inside + 5);
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Compares whole parts between slashes, so "a/../b" climbs (its parts start at 0, 2 and 5) while
// "a..b/c" does not. After a trailing slash start equals the size, which compare still accepts as
// an empty part.
bool climbs(const std::string& entryName) {
    size_t start = 0;
    while (start <= entryName.size()) {
        size_t end = entryName.find('/', start);
        if (end == std::string::npos) end = entryName.size();
        if (entryName.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// Reads a little-endian number from its highest byte down, independent of the host's byte order:
// the bytes 0x34 0x12 give 0x1234. The result has room for 4 bytes at most.
uint32_t little(const unsigned char* at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// Used by both checks, so the name as stored and the name as the zip reader reports it obey the
// same rules.
bool refusedName(const std::string& name) {
    return name.empty() || name[0] == '/' || climbs(name) || name.find('\\') != std::string::npos ||
           name.find('\0') != std::string::npos;
}

// The archive's central directory as written, before the toolkit's reader tidies names up (it
// drops leading slashes) and forgets file types (it reports links as plain files): absolute,
// climbing or backslashed names, links, too many entries or bytes, and zip64 archives (no skin
// needs one) refuse the archive.
bool centralDirectoryAcceptable(const std::string& archivePath) {
    std::ifstream file(archivePath, std::ios::binary | std::ios::ate);
    if (!file) return false;
    const std::streamoff fileSize = file.tellg();
    constexpr std::streamoff endRecordSize = 22;
    // The end record has 22 fixed bytes and may be followed by a comment of up to 65535, so it
    // must start within the last 65557 bytes. A smaller file is read whole; one below 22 bytes
    // cannot hold the record.
    const std::streamoff tailSize = std::min<std::streamoff>(fileSize, endRecordSize + 0xFFFF);
    if (tailSize < endRecordSize) return false;
    std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
    file.seekg(fileSize - tailSize);
    file.read(reinterpret_cast<char*>(tail.data()), tailSize);
    if (!file) return false;
    std::streamoff end = -1;
    // Searches backwards, so the signature nearest the end of the file wins. Starting 22 bytes
    // before the end keeps the fixed fields read below inside the buffer.
    for (std::streamoff at = tailSize - endRecordSize; at >= 0; --at) {
        if (little(&tail[static_cast<size_t>(at)], 4) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end < 0) return false;
    const unsigned char* record = &tail[static_cast<size_t>(end)];
    const uint32_t count = little(record + 10, 2);
    const uint32_t directorySize = little(record + 12, 4);
    const uint32_t directoryOffset = little(record + 16, 4);
    // An offset of all ones says that the real value stands in a zip64 record. The sum is made in
    // 64 bits because two 32-bit values could wrap round and pass. The test must come before the
    // buffer is allocated: it keeps directorySize within the file's size.
    if (count > skinArchiveMaximumEntries || directoryOffset == 0xFFFFFFFFu ||
        uint64_t{directoryOffset} + directorySize > static_cast<uint64_t>(fileSize))
        return false;
    std::vector<unsigned char> directory(directorySize);
    file.seekg(directoryOffset);
    file.read(reinterpret_cast<char*>(directory.data()), directorySize);
    if (!file) return false;
    constexpr size_t headerSize = 46;
    uint64_t bytes = 0;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The fixed part must fit into what is left before any of its fields is read.
        if (at + headerSize > directory.size() || little(&directory[at], 4) != 0x02014b50) return false;
        const unsigned char* header = &directory[at];
        const uint32_t system = header[5];
        const uint32_t size = little(header + 24, 4);
        const size_t nameLength = little(header + 28, 2);
        // Name, extra field and comment follow the 46 fixed bytes, so their lengths give the step
        // to the next header: a name of 4 with nothing else makes 50 bytes.
        const size_t rest = nameLength + little(header + 30, 2) + little(header + 32, 2);
        const uint32_t attributes = little(header + 38, 4);
        if (at + headerSize + rest > directory.size()) return false;
        const std::string name(reinterpret_cast<const char*>(header + headerSize), nameLength);
        // System 3 is Unix, for which the upper 16 bits of the attributes hold the file's mode:
        // 0120777 masked with 0170000 leaves 0120000, a link.
        const bool link = system == 3 && ((attributes >> 16) & unixFileTypeMask) == unixSymbolicLink;
        bytes += size;
        // A size of all ones marks a zip64 entry. The sizes added up are only what the headers
        // state, so copyEntry counts the bytes really unpacked against the same limit.
        if (refusedName(name) || link || size == 0xFFFFFFFFu || bytes > skinArchiveMaximumBytes) {
            logError() << "skin archive " << archivePath << ": entry refused: " << name;
            return false;
        }
        at += headerSize + rest;
    }
    return true;
}

// Reads every entry header once: a damaged directory, a climbing or empty name, a link, too many
// entries or bytes refuse the archive before anything else looks at it.
bool archiveAcceptable(const std::string& archivePath) {
    if (!centralDirectoryAcceptable(archivePath)) return false;
    wxFFileInputStream file(wxString::FromUTF8(archivePath));
    if (!file.IsOk()) return false;
    wxZipInputStream zip(file);
    if (!zip.IsOk()) return false;
    size_t count = 0;
    uint64_t bytes = 0;
    for (;;) {
        std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
        if (!entry) break;
        const std::string name = utf8(entry->GetInternalName());
        if (refusedName(name)) {
            logError() << "skin archive " << archivePath << ": entry name refused: " << name;
            return false;
        }
        const wxFileOffset size = entry->GetSize();
        // The reader gives a negative size when it does not know it; that counts as 0 instead of
        // turning into a huge unsigned number.
        bytes += size > 0 ? static_cast<uint64_t>(size) : 0;
        if (++count > skinArchiveMaximumEntries || bytes > skinArchiveMaximumBytes) {
            logError() << "skin archive " << archivePath << ": more than " << skinArchiveMaximumEntries
                       << " entries or " << skinArchiveMaximumBytes << " bytes";
            return false;
        }
    }
    // The loop ends at the last entry or at the first one that cannot be read.
    if (zip.GetLastError() != wxSTREAM_EOF) {
        logError() << "skin archive " << archivePath << ": not a readable zip archive";
        return false;
    }
    // A readable archive without entries is refused too.
    return count > 0;
}

// Set only when archiveFileSystem registers a handler itself. It stays null when one was
// registered before, and forgetArchives then leaves that one alone. The toolkit owns the handler
// once it is added, so it must not be deleted here.
wxArchiveFSHandler* ownHandler = nullptr;

wxFileSystem& archiveFileSystem() {
    static wxFileSystem* fileSystem = [] {
        if (!wxFileSystem::HasHandlerForPath("dummy.zip#zip:")) {
            ownHandler = new wxArchiveFSHandler;
            wxFileSystem::AddHandler(ownHandler);
        }
        return new wxFileSystem;
    }();
    return *fileSystem;
}

// The handler keeps the last archive's directory by name; an archive rewritten under the same name
// must be read afresh.
void forgetArchives() {
    // Called for its effect on first use, since ownHandler is set there.
    archiveFileSystem();
    if (ownHandler != nullptr) ownHandler->Cleanup();
}

// The archive's root as a location of the virtual file system ("file:" URL, "#zip:").
wxString rootLocation(const std::string& archivePath) {
    return wxFileSystem::FileNameToURL(wxFileName(wxString::FromUTF8(archivePath))) + "#zip:";
}

// The first root folder's name, empty when the root holds none.
std::string firstFolder(const std::string& archivePath) {
    return lastComponent(utf8(archiveFileSystem().FindFirst(rootLocation(archivePath) + "*", wxDIR)));
}

// level must end in "/" or "#zip:", because the name is appended as it stands. The search replaces
// any listing in progress on the shared file system, so do not call this between FindFirst and
// FindNext.
bool holdsFile(const wxString& level, const char* name) {
    return !archiveFileSystem().FindFirst(level + wxString::FromUTF8(name), wxFILE).empty();
}

bool holdsSkinFile(const wxString& level) { return holdsFile(level, skinFileName) || holdsFile(level, upperSkinFileName); }

// The skin's level: the first root folder, else the root.
wxString skinLevel(const std::string& archivePath) {
    const std::string folder = firstFolder(archivePath);
    wxString level = rootLocation(archivePath);
    if (!folder.empty()) level += wxString::FromUTF8(folder) + "/";
    return level;
}

// Copies one entry in blocks of up to 64 KiB. budget is shared by the files of one install and
// counts down, so the limit holds for their sum. True means the install may go on, not that target
// exists: an entry that cannot be opened is passed over. On false the reason is set and a partial
// file may remain, which goes with the staging folder.
bool copyEntry(const wxString& location, const std::string& target, uint64_t& budget, std::string& reason) {
    std::unique_ptr<wxFSFile> source(archiveFileSystem().OpenFile(location, wxFS_READ));
    if (!source || source->GetStream() == nullptr) return true;  // unreadable in the archive: skipped
    FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) {
        reason = "cannot write " + target;
        return false;
    }
    wxInputStream& in = *source->GetStream();
    char buffer[65536];
    bool written = true;
    for (;;) {
        in.Read(buffer, sizeof buffer);
        const size_t got = in.LastRead();
        // Nothing is read both at the end and on an error; the stream's state, tested after the
        // loop, tells the two apart.
        if (got == 0) break;
        if (got > budget) {
            reason = "the archive holds more than " + std::to_string(skinArchiveMaximumBytes) + " bytes";
            written = false;
            break;
        }
        budget -= got;
        if (std::fwrite(buffer, 1, got, out) != got) {
            reason = "cannot write " + target;
            written = false;
            break;
        }
    }
    if (written && in.GetLastError() != wxSTREAM_EOF && in.GetLastError() != wxSTREAM_NO_ERROR) {
        reason = "damaged entry " + utf8(location);
        written = false;
    }
    // fclose writes out what is still buffered, so a full disk may show only here. It stands first
    // in the condition so that the file is closed after an earlier failure as well, whose reason
    // is then kept.
    if (std::fclose(out) != 0 && written) {
        reason = "cannot write " + target;
        written = false;
    }
    return written;
}

// Handles a flat folder only: unlink does not remove sub-folders, and rmdir fails while anything
// is left. The staging folder fits, as only files are written into it.
void removeFolder(const std::string& folder) {
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* item = readdir(dir)) {
            const std::string name = item->d_name;
            if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

// Resolves links and ".." parts. Empty when the path does not exist or cannot be resolved.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The skin folder, made when missing; empty with the reason when it is a link, no folder, or
// resolves outside skinsFolder.
std::string skinFolder(const std::string& skinsFolder, const std::string& skinName, std::string& reason) {
    const std::string target = skinsFolder + "/" + skinName;
    struct stat status {};
    // lstat looks at the name itself, so a link is refused below even when it leads to a folder.
    if (lstat(target.c_str(), &status) != 0) {
        if (mkdir(target.c_str(), 0777) != 0) {
            reason = "cannot create " + target;
            return {};
        }
        copyOwnerAndPermissions(skinsFolder, skinName);
    } else if (!S_ISDIR(status.st_mode)) {
        reason = target + " is not a folder";
        return {};
    }
    const std::string inside = canonical(skinsFolder);
    const std::string resolved = canonical(target);
    // The "/" keeps siblings apart: with "/d/Skins" as the base, "/d/Skins/Blue" passes and
    // "/d/SkinsOld" does not. A target that could not be resolved is empty and fails as well.
    if (inside.empty() || resolved.compare(0, inside.size() + 1, inside + "/") != 0) {
        reason = target + " lies outside " + skinsFolder;
        return {};
    }
    return target;
}

}  // namespace

bool isPlainSkinName(const std::string& name) {
    // The length 3 puts the NUL into the set searched for; without it the C string would end
    // before that character.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string findSkinInArchive(const std::string& archivePath) {
    // A damaged archive is reported by the caller, not by the toolkit's own error boxes.
    wxLogNull quiet;
    forgetArchives();
    if (!archiveAcceptable(archivePath)) return {};
    const std::string folder = firstFolder(archivePath);
    const wxString root = rootLocation(archivePath);
    std::string name;
    if (!folder.empty()) {
        // A root folder decides alone; the root's own files are not tried after it. A folder
        // "Blue" holding "skin" gives "Blue", while "Red.zip" with "skin" in its root and no
        // folder gives "Red".
        if (holdsSkinFile(root + wxString::FromUTF8(folder) + "/")) name = folder;
    } else if (holdsSkinFile(root)) {
        name = utf8(wxFileName(wxString::FromUTF8(archivePath)).GetName());
    }
    // An empty name only means that there is no skin, so it is not logged as refused.
    if (!name.empty() && !isPlainSkinName(name)) {
        logError() << "skin archive " << archivePath << ": skin name refused: " << name;
        return {};
    }
    return name;
}

// Lists the files of the skin's level, copies them into staging, then moves them into the skin
// folder. Once complete is false the later loops do nothing and control still reaches
// removeFolder, so staging is cleared after success and failure alike. The archive is checked
// again here, whatever findSkinInArchive said before.
bool extractSkin(const std::string& archivePath, const std::string& skinsFolder, const std::string& skinName,
                 std::string& reason) {
    wxLogNull quiet;
    forgetArchives();
    if (!isPlainSkinName(skinName) || !archiveAcceptable(archivePath)) {
        reason = archivePath + " is not a proper skin file";
        return false;
    }
    // mkdtemp replaces the six X in place, so it needs a writable string. Staging lies inside
    // skinsFolder because rename cannot move files between file systems.
    std::string staging = skinsFolder + "/.install-XXXXXX";
    if (mkdtemp(staging.data()) == nullptr) {
        reason = "cannot write into " + skinsFolder;
        return false;
    }
    const wxString level = skinLevel(archivePath);
    struct File {
        std::string name;      // as installed
        wxString location;     // in the archive
    };
    std::vector<File> files;
    // FindNext belongs to the shared file system: take the whole list before opening files.
    for (wxString found = archiveFileSystem().FindFirst(level + "*", wxFILE); !found.empty();
         found = archiveFileSystem().FindNext()) {
        std::string name = lastComponent(utf8(found));
        if (!isPlainSkinName(name)) continue;
        // With both "SKIN" and "skin" in the archive two records get the name "skin": the later
        // copy overwrites the earlier, and the move loop skips the second record because its
        // staged file has already gone.
        files.push_back({name == upperSkinFileName ? std::string(skinFileName) : name, found});
    }
    uint64_t budget = skinArchiveMaximumBytes;
    bool complete = std::any_of(files.begin(), files.end(), [](const File& file) { return file.name == skinFileName; });
    if (!complete) reason = archivePath + " is not a proper skin file";
    for (size_t i = 0; complete && i < files.size(); ++i)
        complete = copyEntry(files[i].location, staging + "/" + files[i].name, budget, reason);
    std::string target;
    if (complete) {
        // The skin folder is looked up or made only after the copying has succeeded, so a damaged
        // archive does not leave an empty one.
        target = skinFolder(skinsFolder, skinName, reason);
        complete = !target.empty();
    }
    for (size_t i = 0; complete && i < files.size(); ++i) {
        const std::string& name = files[i].name;
        const std::string staged = staging + "/" + name;
        if (!pathExists(staged)) continue;  // unreadable in the archive: skipped
        // rename replaces an existing file of the same name in one step.
        if (std::rename(staged.c_str(), (target + "/" + name).c_str()) != 0) {
            reason = "cannot write " + target + "/" + name;
            complete = false;
        } else {
            copyOwnerAndPermissions(target, name);
        }
    }
    removeFolder(staging);
    return complete;
}

}  // namespace quorel
