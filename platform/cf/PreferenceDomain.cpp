/*
 * Keeps typed settings for each domain in memory and in one text file per domain. The first use of
 * a domain reads its file; after that, reads and sets touch only memory, and a set also notes its
 * key as changed. synchronizePreferences() reads the file again, lays the changed keys over it,
 * and replaces the file as a whole. parsePreferences() and formatPreferences() are the two
 * directions of the text form. One mutex guards the root folder and all domains, and the functions
 * ending in Locked need it held by their caller.
 */
#include "platform/cf/PreferenceDomain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "base/PluginLog.h"
#include "platform/cf/StandardFolders.h"
#include "platform/cf/TextEncoding.h"

namespace quorel::cf {

PreferenceValue PreferenceValue::ofInteger(int64_t value) {
    PreferenceValue result;
    result.kind = Kind::integer;
    result.integer = value;
    return result;
}

PreferenceValue PreferenceValue::ofReal(double value) {
    PreferenceValue result;
    result.kind = Kind::real;
    result.real = value;
    return result;
}

PreferenceValue PreferenceValue::ofBoolean(bool value) {
    PreferenceValue result;
    result.kind = Kind::boolean;
    result.boolean = value;
    return result;
}

PreferenceValue PreferenceValue::ofString(std::string value) {
    PreferenceValue result;
    result.kind = Kind::string;
    result.text = std::move(value);
    return result;
}

// Only the field that kind names is compared, so the integer 1 and the real 1.0 differ. A real
// that is NaN does not even equal itself.
bool PreferenceValue::operator==(const PreferenceValue& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::integer: return integer == other.integer;
        case Kind::real: return real == other.real;
        case Kind::boolean: return boolean == other.boolean;
        case Kind::string: return text == other.text;
    }
    return false;
}

namespace {

// The first line that is neither blank nor a comment must match this exactly, or the file counts
// as damaged.
constexpr std::string_view fileHeader = "dorvel-preferences 1";
constexpr std::string_view fileName = "preferences";
// Far above any real preferences file; a bigger file is not ours and is not read into memory.
constexpr off_t maximumFileSize = 16 * 1024 * 1024;

std::string errorText(int code) { return std::error_code(code, std::generic_category()).message(); }

// Tabs separate fields and line feeds separate entries, so neither may appear raw inside a key or
// text. A carriage return is escaped too, because the parser drops one at the end of a line. Other
// control characters become two hex digits, 0x1B giving \x1B, and bytes from 0x80 up pass
// unchanged, which keeps UTF-8 readable in the file.
void appendEscaped(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\x";
                    out += hex[byte >> 4];
                    out += hex[byte & 0x0F];
                } else {
                    out += c;
                }
        }
    }
}

// Takes lower case as well, though appendEscaped() writes upper case, so files edited by hand are
// read too.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// False for an unknown escape, a NUL byte or a result that is not UTF-8.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the text escapes
        // nothing and is refused.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                // The x and two digits must still be there. In \x1B the x is at index 1 of 4,
                // which leaves exactly 3, and the digits give 1 * 16 + 11 = 27.
                if (text.size() - i < 3) return false;
                const int high = hexDigit(text[i + 1]);
                const int low = hexDigit(text[i + 2]);
                if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    // Checked on the finished text, not on the input, since hex escapes can put together bytes
    // that are not valid UTF-8.
    return isValidUTF8(out);
}

// The number must fill the whole field: "12x" stops early and fails, as do a leading space, a plus
// sign and a value out of range. from_chars ignores the locale, so a host that sets a decimal
// comma changes nothing here.
template <typename T>
bool parseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// An entry is a kind, a key and a value with exactly two tabs between them. In "integer",
// "volume", "7" the tabs are at 7 and 14, so the key is the 6 characters from 8. The map is
// touched only when everything has been read well.
bool parseEntry(std::string_view line, PreferenceMap& values) {
    const size_t firstTab = line.find('\t');
    if (firstTab == std::string_view::npos) return false;
    const size_t secondTab = line.find('\t', firstTab + 1);
    if (secondTab == std::string_view::npos || line.find('\t', secondTab + 1) != std::string_view::npos) return false;
    const std::string_view kind = line.substr(0, firstTab);
    const std::string_view field = line.substr(secondTab + 1);
    std::string key;
    if (!unescape(line.substr(firstTab + 1, secondTab - firstTab - 1), key)) return false;

    PreferenceValue value;
    if (kind == "integer") {
        int64_t number = 0;
        if (!parseNumber(field, number)) return false;
        value = PreferenceValue::ofInteger(number);
    } else if (kind == "real") {
        double number = 0.0;
        // from_chars also accepts "inf" and "nan", which are refused here.
        if (!parseNumber(field, number) || !std::isfinite(number)) return false;
        value = PreferenceValue::ofReal(number);
    } else if (kind == "boolean") {
        if (field != "true" && field != "false") return false;
        value = PreferenceValue::ofBoolean(field == "true");
    } else if (kind == "string") {
        std::string text;
        if (!unescape(field, text)) return false;
        value = PreferenceValue::ofString(std::move(text));
    } else {
        return false;
    }
    // A key that appears twice keeps the value of its later line.
    values[std::move(key)] = std::move(value);
    return true;
}

// What memory knows of one domain. Each key in changed also has its value in values, which
// synchronizePreferences() relies on when it copies them over.
struct DomainState {
    bool loaded = false;
    PreferenceMap values;
    std::set<std::string, std::less<>> changed;  // keys set since the last synchronisation
};

struct Service {
    std::mutex mutex;
    // Set by setPreferencesRoot(); while empty, the user's XDG configuration folder is used.
    std::string root;
    std::map<std::string, DomainState, std::less<>> domains;
};

// Never destroyed: the exit handler flushes late, possibly while static objects are going away.
Service& service() {
    static Service* instance = new Service;
    return *instance;
}

std::string filePathLocked(const Service& s, std::string_view domain) {
    // The domain becomes a single folder name, so names that are empty, lead elsewhere or hold a
    // slash or NUL give no path at all.
    if (domain.empty() || domain == "." || domain == ".." || domain.find('/') != std::string_view::npos ||
        domain.find('\0') != std::string_view::npos)
        return {};
    std::string root = s.root.empty() ? xdgBaseFolder("XDG_CONFIG_HOME", ".config") : s.root;
    if (root.empty()) return {};
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // Slashes at the end are gone by now except for the root folder itself, which is emptied so
    // that the path does not begin with two. "/cfg/" with domain "app" gives
    // "/cfg/app/preferences".
    if (root == "/") root.clear();
    return root + "/" + std::string(domain) + "/" + std::string(fileName);
}

enum class FileState { missing, loaded, unusable };

// Reads the whole file; an unusable one (unreadable, too big, damaged) gives no values and one error
// line when `report` is set.
FileState readFile(const std::string& path, PreferenceMap& values, bool report) {
    values.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file or folder that is not there is the normal state before the first write, so it is
        // not reported.
        if (errno == ENOENT || errno == ENOTDIR) return FileState::missing;
        if (report) logError() << "Could not read the preferences file " << path << ": " << errorText(errno);
        return FileState::unusable;
    }
    std::string text;
    struct stat info;
    bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maximumFileSize;
    int readError = readable ? 0 : EINVAL;
    if (readable) {
        text.resize(static_cast<size_t>(info.st_size));
        size_t filled = 0;
        for (;;) {
            // The size from fstat is only a first guess, as the file may grow meanwhile; just a
            // read of 0 bytes proves the end. For 100 bytes the first read can fill the buffer,
            // which then grows to 4196 so that the next read has room to return 0.
            if (filled == text.size()) text.resize(text.size() + 4096);
            const ssize_t count = ::read(fd, text.data() + filled, text.size() - filled);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) {
                readable = false;
                readError = errno;
                break;
            }
            if (count == 0) break;
            filled += static_cast<size_t>(count);
            // The limit is tested again here because a file that grows while being read would get
            // past the first test.
            if (filled > static_cast<size_t>(maximumFileSize)) {
                readable = false;
                readError = EFBIG;
                break;
            }
        }
        text.resize(filled);
    }
    ::close(fd);
    if (!readable) {
        if (report) logError() << "Could not read the preferences file " << path << ": " << errorText(readError);
        return FileState::unusable;
    }
    size_t badLine = 0;
    if (!parsePreferences(text, values, badLine)) {
        if (report)
            logError() << "The preferences file " << path << " is damaged at line " << badLine
                       << "; its settings are not used";
        return FileState::unusable;
    }
    return FileState::loaded;
}

// Creates the missing folders of the path, private to the user as the XDG layout asks.
bool makeFolders(const std::string& folder) {
    // Starting at index 1 skips the leading slash, which would give an empty name. For "/a/b" it
    // makes "/a", then finds no further slash, makes the whole path and stops.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info;
    // EEXIST also comes up when a plain file has the name, so the end of the path is checked to be
    // a folder.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// write() may take only part of the text, so it goes on from where the last call stopped. A count
// of 0 is a failure, since going on could loop forever.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

// A whole new file beside the old one, renamed over it: a reader or a crash never sees half a file.
bool writeAtomically(const std::string& path, const std::string& text) {
    std::string target = path;
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // Keep a symbolic link (a managed configuration) and replace the file it points to.
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const std::string folder = target.substr(0, target.rfind('/'));
    if (!folder.empty() && !makeFolders(folder)) {
        logError() << "Could not create the preferences folder " << folder << ": " << errorText(errno);
        return false;
    }
    // The temporary file is in the target's own folder because rename() cannot cross file systems.
    // mkstemp() fills in the X characters and creates the file for the user alone.
    std::string temporary = folder + "/.preferences-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        logError() << "Could not create a file in the preferences folder " << folder << ": " << errorText(errno);
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The contents reach the disk before the rename, or a power loss could leave the final name on
    // a file without its data. The error number is saved right away, as the calls below may
    // overwrite it.
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        logError() << "Could not write the preferences file " << target << ": " << errorText(error);
        return false;
    }
    // The new file is already in place, so failing to open or sync the folder does not turn the
    // result into a failure. An empty folder stands for the root.
    const int folderFd = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);  // makes the rename itself durable
        ::close(folderFd);
    }
    return true;
}

DomainState& loadedStateLocked(Service& s, std::string_view domain) {
    auto found = s.domains.find(domain);
    if (found == s.domains.end()) found = s.domains.emplace(std::string(domain), DomainState()).first;
    DomainState& state = found->second;
    if (!state.loaded) {
        // Set before reading, whatever comes of it, so a missing or damaged file is read and
        // reported once and not at each access. The domain then starts without values.
        state.loaded = true;
        const std::string path = filePathLocked(s, domain);
        if (!path.empty()) readFile(path, state.values, true);
    }
    return state;
}

}  // namespace

// Gives false and leaves out as it was when the key is not set, so a caller can put its default
// there beforehand.
bool copyPreferenceValue(std::string_view domain, std::string_view key, PreferenceValue& out) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.mutex);
    const DomainState& state = loadedStateLocked(s, domain);
    const auto found = state.values.find(key);
    if (found == state.values.end()) return false;
    out = found->second;
    return true;
}

// Changes memory only; the file follows at the next synchronizePreferences(). Loading first
// matters, because a later load would replace the value set here.
void setPreferenceValue(std::string_view domain, std::string_view key, const PreferenceValue& value) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.mutex);
    DomainState& state = loadedStateLocked(s, domain);
    state.values[std::string(key)] = value;
    state.changed.emplace(key);
}

bool synchronizePreferences(std::string_view domain) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.mutex);
    DomainState& state = loadedStateLocked(s, domain);
    const std::string path = filePathLocked(s, domain);
    if (path.empty()) {
        logError() << "No folder for the preferences of " << domain;
        return false;
    }
    PreferenceMap merged;
    // Read anew because another process may have written since. If it stored a = 5 while b was set
    // to 3 here, the merged map has both, and for a key changed on both sides the value set here
    // wins. With no changes nothing is written, and the call just refreshes memory.
    const FileState onDisk = readFile(path, merged, false);
    if (!state.changed.empty()) {
        for (const std::string& key : state.changed) merged[key] = state.values[key];
        if (onDisk == FileState::unusable) {
            // Set the damaged file aside rather than lose it to the rewrite.
            const std::string kept = path + ".damaged";
            if (::rename(path.c_str(), kept.c_str()) == 0)
                logInfo() << "The damaged preferences file was kept as " << kept;
        }
        // On failure memory and the changed keys stay as they are, so the next call tries to write
        // them again.
        if (!writeAtomically(path, formatPreferences(merged))) return false;
    }
    state.values = std::move(merged);
    state.changed.clear();
    return true;
}

// Forgets the loaded domains, whose values came from the old root, and with them any sets not yet
// synchronised. Files are not touched; the next access reads from the new root.
void setPreferencesRoot(const std::string& root) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.root = root;
    s.domains.clear();
}

std::string preferencesRoot() {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.root;
}

std::string preferencesFilePath(std::string_view domain) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.mutex);
    return filePathLocked(s, domain);
}

std::string formatPreferences(const PreferenceMap& values) {
    std::string out(fileHeader);
    out += '\n';
    for (const auto& [key, value] : values) {
        switch (value.kind) {
            case PreferenceValue::Kind::integer: out += "integer\t"; break;
            case PreferenceValue::Kind::real: out += "real\t"; break;
            case PreferenceValue::Kind::boolean: out += "boolean\t"; break;
            case PreferenceValue::Kind::string: out += "string\t"; break;
        }
        appendEscaped(out, key);
        out += '\t';
        // Enough for both kinds: the longest 64-bit integer takes 20 characters and the shortest
        // exact form of a double at most 24.
        char digits[32];
        switch (value.kind) {
            case PreferenceValue::Kind::integer: {
                const auto end = std::to_chars(digits, digits + sizeof digits, value.integer).ptr;
                out.append(digits, end);
                break;
            }
            case PreferenceValue::Kind::real: {
                // Without a precision to_chars writes the fewest digits that read back as the same
                // double, so 0.1 stays "0.1".
                const auto end = std::to_chars(digits, digits + sizeof digits, value.real).ptr;
                out.append(digits, end);
                break;
            }
            case PreferenceValue::Kind::boolean: out += value.boolean ? "true" : "false"; break;
            case PreferenceValue::Kind::string: appendEscaped(out, value.text); break;
        }
        out += '\n';
    }
    return out;
}

// All or nothing: one bad line empties the map and gives its number in badLine, which is otherwise
// left alone. Text without any entry, even an empty one, is good and gives no values.
bool parsePreferences(std::string_view text, PreferenceMap& values, size_t& badLine) {
    values.clear();
    bool headerSeen = false;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line feed; start then lands past the end and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Blank lines and comments count too, so the number matches what a text editor shows.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a file saved with CR LF
        if (line.empty() || line.front() == '#') continue;
        const bool good = headerSeen ? parseEntry(line, values) : line == fileHeader;
        if (!good) {
            values.clear();
            badLine = lineNumber;
            return false;
        }
        headerSeen = true;
    }
    return true;
}

}  // namespace quorel::cf
