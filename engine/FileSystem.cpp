/*
 * Wraps POSIX file calls for folder lookup and creation, directory searches, a private temporary
 * folder and whole-file writes. Outcomes come back as a bool, an empty string or an untouched
 * output, and file writes also fill in a reason text. The temporary folder's path is cached under
 * a mutex, yet the folder itself is verified on every request. Searches by pattern all run through
 * one visitor that walks the tree without following links. Writes go to a new file beside the
 * target, which is then renamed over it.
 */
#include "engine/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/PluginLog.h"
#include "platform/cf/StandardFolders.h"
#include "platform/cf/TextEncoding.h"

namespace quorel {

namespace {

// Paths handed back fit a 1024-byte buffer with its terminator; found files a 2048-byte one.
constexpr size_t maximumFolderBytes = 1023;
constexpr size_t maximumFoundPathBytes = 2047;

std::string errorText(int code) { return std::error_code(code, std::generic_category()).message(); }

// The system calls stop at the first NUL, so a path containing one would name a different file
// than the string says.
bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A lone slash survives, so the root stays a valid path: "/a//" becomes "/a" and "///" becomes
// "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The extension of the last path component: after its last dot, empty for none, for a name that
// starts with its only dot (".profile") and for "." and "..".
std::string_view extensionOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    // The last component is cut out first, so a dot in a folder name does not count: "/x.d/file"
    // has no extension, while "/x/a.tar.gz" gives "gz". The result is a view into the caller's
    // text.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

char32_t lowerCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1 capitals
    if (c == 0x178) return 0xFF;
    // In these ranges capitals and small letters alternate, with the capital on the even code
    // point: U+0100 becomes U+0101, and U+0101 stays.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 0) ? c + 1 : c;
    // Here the pairing is shifted by one and the capital is odd: U+0139 becomes U+013A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek capitals
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic capitals
    // This Cyrillic block lies 80 below its small letters: U+0400 becomes U+0450.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// Lower-cases well-formed UTF-8 (Latin, Greek and Cyrillic capitals; others are kept).
std::string lowerCaseUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lowerCodePoint(lead));
            ++i;
            continue;
        }
        if (lead < 0xE0) {
            // The second byte is read without a bounds check, so the input must be validated as
            // UTF-8 before it gets here.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // Two-byte sequence: C3 84 decodes to U+00C4, is lowered to U+00E4 and is written back
            // as C3 A4.
            const char32_t lower = lowerCodePoint(static_cast<char32_t>(((lead & 0x1F) << 6) | (next & 0x3F)));
            if (lower < 0x80) {
                out += static_cast<char>(lower);
            } else {
                out += static_cast<char>(0xC0 | (lower >> 6));
                out += static_cast<char>(0x80 | (lower & 0x3F));
            }
            i += 2;
            continue;
        }
        const size_t length = lead < 0xF0 ? 3 : 4;  // no capitals of ours live here
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only the text is folded to lower case, and only for ASCII; the prefix must already be given in
// lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// "scheme://" other than file: a URL that names no local folder.
bool isOtherURL(std::string_view text) {
    const size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

// The file-system path of a file URL ("file:///a%20b", "file://localhost/a", "file:/a"), or the text
// itself when it is a plain path.
bool folderPathOf(const std::string& text, std::string& path) {
    // On false the output may already hold part of a path, so callers use it only after true.
    if (text.empty() || hasNul(text)) return false;
    if (!startsWithNoCase(text, "file:")) {
        if (isOtherURL(text)) return false;
        path = text;
        return true;
    }
    std::string_view rest = std::string_view(text).substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return false;
        const std::string_view host = rest.substr(0, slash);
        // Only an empty host or "localhost" in any case means this machine; a file URL for another
        // host is refused.
        if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return false;
        rest.remove_prefix(slash);
    }
    // A query or fragment is cut before decoding, so an escaped "%3F" or "%23" still ends up as a
    // character of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest.front() != '/') return false;
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // An escape needs two digits after the percent sign: "%20" becomes a space, while a text
        // ending in "%2" is refused. "%00" is refused too, since it would end the path early in
        // the system calls.
        if (rest.size() - i < 3) return false;
        const int high = hexDigit(rest[i + 1]);
        const int low = hexDigit(rest[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// Tries the folder itself first and climbs to the parents only when one is missing. For "/a/b/c"
// with just "/a" present, the call recurses for "/a/b", then makes "c". Parents get 0777 less the
// umask; only the last folder gets the given mode. Without intermediates an existing folder counts
// as failure, with errno left at EEXIST for the caller.
bool makeFolder(const std::string& path, bool intermediates, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return true;
    if (!intermediates) return false;
    if (errno == EEXIST) return isDirectory(path);
    if (errno != ENOENT) return false;
    const std::string trimmed = withoutTrailingSlashes(path);
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    if (!makeFolder(trimmed.substr(0, slash), true, 0777)) return false;
    // Another process may have made the folder since the first try, so an existing directory is
    // accepted here as well.
    return ::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && isDirectory(path));
}

// Makes sure the folder exists as a real folder of the current user that nobody else may enter.
// A symbolic link in its place is removed and a folder made instead; a folder of another user, or
// anything that is not a folder, is refused.
bool ensurePrivateFolder(const std::string& path, bool makeParents) {
    // The second round runs only after a symbolic link was removed in the first; a link that turns
    // up again is refused, so the loop cannot go on forever.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!makeFolder(path, false, 0700)) {
            int error = errno;
            if (error == ENOENT && makeParents) {
                error = 0;
                if (!makeFolder(path, true, 0700)) error = errno;
            }
            // An existing entry is no error yet: whether it is a usable folder is decided on the
            // opened descriptor below.
            if (error != 0 && error != EEXIST) {
                logError() << "Could not create the temporary folder " << path << ": " << errorText(error);
                return false;
            }
        }
        // The owner and mode checks work on this descriptor rather than on the path, so they
        // concern the very folder that was opened even if the name is swapped meanwhile.
        // O_NOFOLLOW makes the open fail on a link in the last component.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            struct stat info;
            if (attempt == 0 && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
                ::unlink(path.c_str()) == 0) {
                logError() << "The temporary folder " << path
                           << " was a symbolic link; it is replaced by a private folder";
                continue;
            }
            logError() << "The temporary folder " << path << " cannot be used: " << errorText(error);
            return false;
        }
        struct stat info;
        bool usable = ::fstat(fd, &info) == 0;
        if (usable && info.st_uid != ::geteuid()) {
            logError() << "The temporary folder " << path << " belongs to another user; it is not used";
            usable = false;
        } else if (usable && (info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
            logError() << "Could not make the temporary folder " << path << " private: " << errorText(errno);
            usable = false;
        }
        ::close(fd);
        return usable;
    }
    return false;
}

// Without a user data folder: a per-user folder in the system's temporary folder, never the shared
// folder itself, where any user could plant a file under a name we use.
std::string fallbackTempFolder() {
    const char* system = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored. With "/var/tmp/" and user id 1000 the result is
    // "/var/tmp/Quorel-Dorvel-1000"; a base of "/" is emptied so that no double slash appears.
    std::string base = (system != nullptr && system[0] == '/') ? withoutTrailingSlashes(system) : "/tmp";
    if (base == "/") base.clear();
    return base + "/Quorel-Dorvel-" + std::to_string(::geteuid());
}

std::mutex tempFolderMutex;
std::string tempFolderPath;  // found once; checked again on each call

}  // namespace

// Links are followed, so a link whose target is gone counts as not existing.
bool pathExists(const std::string& path) {
    if (path.empty() || hasNul(path)) return false;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Best effort: failures are not reported to the caller. The mode is set after the owner because a
// change of owner can clear the set-user-ID and set-group-ID bits.
void copyOwnerAndPermissions(const std::string& folder, const std::string& name) {
    if (hasNul(folder) || hasNul(name)) return;
    struct stat parent;
    if (::stat(folder.c_str(), &parent) != 0) return;
    const std::string child = folder + "/" + name;
    struct stat current;
    // A symbolic link is left alone, since chmod would follow it and change the target instead.
    if (::lstat(child.c_str(), &current) != 0 || S_ISLNK(current.st_mode)) return;
    // Only the super-user may give a file away: then at least the group is taken.
    if (::lchown(child.c_str(), parent.st_uid, parent.st_gid) != 0)
        (void)::lchown(child.c_str(), static_cast<uid_t>(-1), parent.st_gid);
    (void)::chmod(child.c_str(), parent.st_mode & 07777);
}

// Both accepted kinds lead to the same folder, and a domain outside the known range is treated as
// the user's. The output is written only on success.
bool getStandardFolder(int32_t which, int32_t domain, std::string& out) {
    if (which != standardFolderApplicationSupport && which != standardFolderLibrary) return false;
    if (domain < folderDomainUser || domain > folderDomainNetwork) domain = folderDomainUser;
    std::string path;
    switch (domain) {
        case folderDomainUser: path = cf::xdgBaseFolder("XDG_DATA_HOME", ".local/share"); break;
        case folderDomainLocal: path = "/usr/local/share"; break;
        case folderDomainSystem: path = "/usr/share"; break;
        default: return false;  // no network domain here
    }
    path = withoutTrailingSlashes(path);
    if (path.empty() || path.size() > maximumFolderBytes || hasNul(path)) return false;
    out = path;
    return true;
}

bool createFolder(const std::string& folder, bool intermediates) {
    std::string path;
    if (!folderPathOf(folder, path)) return false;
    return makeFolder(path, intermediates, 0777);
}

// Invalid UTF-8 leaves the output as it was, whereas a valid path without an extension empties it.
// The check protects the lower-casing, which trusts the length given by each lead byte.
void getLowercaseExtension(const std::string& path, std::string& out) {
    if (!cf::isValidUTF8(path)) return;
    out = lowerCaseUTF8(extensionOf(path));
}

void visitFilesInDirectory(const std::string& folder, const std::string& pattern, bool wholeName,
                           const std::function<void(std::string_view path, int folderDescriptor, const char* name)>& visit) {
    if (folder.empty() || hasNul(folder)) return;
    // "*.wav" is reduced to "wav"; a pattern without the leading "*." is compared as it stands.
    const std::string wanted = (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0) ? pattern.substr(2) : pattern;
    const std::string base = withoutTrailingSlashes(folder);
    const std::string prefix = base == "/" ? "/" : base + "/";

    // Relative paths of folders still to read; each folder is read whole before going deeper, so only
    // one folder is open at a time however deep the tree.
    std::vector<std::string> pending{""};
    // One buffer for every path handed out.
    std::string full;
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        const std::string current = relative.empty() ? base : prefix + relative;
        DIR* directory = ::opendir(current.c_str());
        // A folder that cannot be opened is skipped, and the search goes on with the rest.
        if (directory == nullptr) continue;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string entryRelative = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
            // The comparison is case-sensitive and looks at the name alone, not at the kind of
            // entry.
            const bool matches = wholeName ? name == wanted : extensionOf(name) == wanted;
            if (matches && prefix.size() + entryRelative.size() <= maximumFoundPathBytes) {
                full.assign(prefix).append(entryRelative);
                // The path view, the descriptor and the name are valid only during this call: the
                // buffer is reused for the next match and the directory is closed after its last
                // entry. A visitor must copy what it keeps.
                visit(full, ::dirfd(directory), entry->d_name);
            }

            bool descend = entry->d_type == DT_DIR;
            // Some file systems do not report the entry type, so it is asked for here. Links are
            // not followed in either case, which keeps a link to a parent folder from causing an
            // endless walk.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info;
                descend = ::fstatat(::dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
            }
            if (descend) pending.push_back(entryRelative);
        }
        ::closedir(directory);
    }
}

void findFilesInDirectory(const std::string& folder, const std::string& pattern, std::set<std::string>& out,
                          bool wholeName) {
    // Matches are added to what the set already holds; each path is copied because the view does
    // not outlive the call.
    visitFilesInDirectory(folder, pattern, wholeName, [&out](std::string_view path, int, const char*) { out.emplace(path); });
}

std::string getTempFolder() {
    std::lock_guard<std::mutex> guard(tempFolderMutex);
    // The cached folder may have been deleted or replaced since the last call, so it is checked
    // and, if missing, made again with its parents. When that fails the caller gets an empty
    // string, but the cached path is kept.
    if (!tempFolderPath.empty()) return ensurePrivateFolder(tempFolderPath, true) ? tempFolderPath : std::string();

    std::string candidate;
    std::string support;
    const bool inUserData = getStandardFolder(standardFolderApplicationSupport, folderDomainUser, support);
    if (inUserData) {
        if (support == "/") support.clear();
        candidate = support + "/Quorel/Dorvel/Temp";
    } else {
        candidate = fallbackTempFolder();
    }
    // Parents are made only below the user data folder; the system's temporary folder must already
    // exist. A failure is not cached, so the next call starts the search afresh.
    if (!ensurePrivateFolder(candidate, inUserData)) return {};
    tempFolderPath = candidate;
    return candidate;
}

// Only the remembered path is dropped; the folder stays on disk, and the next request works out
// the location from the environment again.
void forgetTempFolderForTesting() {
    std::lock_guard<std::mutex> guard(tempFolderMutex);
    tempFolderPath.clear();
}

bool writeFileIfChanged(const std::string& path, std::string_view text, std::string& reason) {
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
        // One byte more than the text is requested, so a longer file shows up in the count: for a
        // 5-byte text, an 8-byte file yields 6 and is rewritten. Equal content leaves the file and
        // its modification time untouched.
        std::string held(text.size() + 1, '\0');
        existing.read(held.data(), static_cast<std::streamsize>(held.size()));
        if (static_cast<size_t>(existing.gcount()) == text.size() && held.compare(0, text.size(), text) == 0) return true;
    }
    return writeFileReplacing(path, text, reason);
}

bool writeFileReplacing(const std::string& path, std::string_view text, std::string& reason) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // The bounds are inclusive: 62 letters and the terminator make 63 bytes, so the last index
    // picked is 61 and the terminator is never chosen.
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The temporary name is in the target's own folder, because rename cannot move a file
        // across file systems.
        temporary = path + ".";
        for (int i = 0; i < 6; ++i) temporary += letters[pick(random)];
        // O_EXCL refuses any name already taken, including a link, and the loop then draws another
        // one. Other errors end the loop at once, as a new name would not help.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat existing {};
    // The rename puts a new file in place of the old one, so the old permissions are carried over
    // first; a new target keeps 0666 less the umask.
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);

    bool ok = true;
    size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A signal before any byte was written is not a failure; a short write simply continues
        // from the new offset.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else written += static_cast<size_t>(n);
    }
    // The error is saved here because the close and unlink below may overwrite errno before the
    // reason is built.
    int savedErrno = ok ? 0 : errno;
    // The data is flushed before the rename, so that the target's name does not come to refer to
    // content that has not reached the disk.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    // The rename swaps the file in one step: readers see either the old content or the complete
    // new one. On any earlier failure the target is untouched and only the temporary file is
    // removed.
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        reason = std::strerror(savedErrno);
    }
    return ok;
}

}  // namespace quorel
