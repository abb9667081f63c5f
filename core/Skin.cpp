/*
 * Finds the installed skins, merges the text of one with the default skin, and turns the result
 * into colours, stipples, image paths, fonts and descriptive texts. The constructor only scans
 * folders and sets starting colours; load or loadBuiltIn must run before a look is in place. Both
 * gather key=value lines into one map through readEntries and pass it to parseEntries, which fills
 * the fields and then calls loadFonts. The map is layered, a later layer replacing an earlier one,
 * so a skin needs to name only what it changes. The path of the bundled default skin, found by
 * scanSkins, decides whether load can work at all.
 */
#include "core/Skin.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "base/PluginLog.h"
#include "core/StringRoutines.h"
#include "platform/fonts/FontMatch.h"

namespace quorel {

namespace {

namespace fs = std::filesystem;

// The default constructor copies these roots, so setRoots has to run before the Skin is made; an
// existing Skin keeps its old ones.
SkinRoots g_roots;

// These two keys stay out of colourKeys because they follow other rules: readEntries can skip
// them, and parseEntries resets them to the fallback colour when they are absent.
const char* const windowBackgroundKey = "dorvel.window.background.color";
const char* const applicationBackgroundKey = "application.window.background.color";

// Every colour key with its colour number, in the order the entries are applied.
struct ColourKey {
    const char* key;
    // Index into the colours array. parseEntries uses it unchecked, so it must stay below
    // colourCount.
    uint32_t number;
};
// The numbers do not follow the order of the rows. A new row needs a number that no other row or
// window background uses, or two keys would share one colour.
constexpr ColourKey colourKeys[] = {
    {"cable.sample.color", 0},
    {"cable.midi.color", 1},
    {"cable.frequency.color", 2},
    {"cable.magnitude.color", 3},
    {"cable.discrete.color", 46},
    {"cable.sample.color.selected", 4},
    {"cable.midi.color.selected", 5},
    {"cable.frequency.color.selected", 6},
    {"cable.magnitude.color.selected", 7},
    {"cable.discrete.color.selected", 47},
    {"cable.sample.color.hover", 8},
    {"cable.midi.color.hover", 9},
    {"cable.frequency.color.hover", 10},
    {"cable.magnitude.color.hover", 11},
    {"cable.discrete.color.hover", 48},
    {"connector.sample.color", 24},
    {"connector.midi.color", 25},
    {"connector.frequency.color", 26},
    {"connector.magnitude.color", 27},
    {"connector.discrete.color", 43},
    {"connector.sample.color.selected", 28},
    {"connector.midi.color.selected", 29},
    {"connector.frequency.color.selected", 30},
    {"connector.magnitude.color.selected", 31},
    {"connector.discrete.color.selected", 44},
    {"connector.sample.color.hover", 32},
    {"connector.midi.color.hover", 33},
    {"connector.frequency.color.hover", 34},
    {"connector.magnitude.color.hover", 35},
    {"connector.discrete.color.hover", 45},
    {"background.color", 14},
    {"body.color.top", 17},
    {"body.color.bottom", 18},
    {"body.color.hover", 12},
    {"body.color.selected", 13},
    {"body.font.color", 16},
    {"body.status.active.font.color", 37},
    {"body.status.inactive.font.color", 38},
    {"defective.color", 15},
    {"outline.color", 42},
    {"radar.font.color", 36},
    {"radar.box.color", 39},
    {"radar.content.color", 40},
    {"selectionbox.color", 41},
    {"qbutton.color.up", 19},
    {"qbutton.color.down", 20},
    {"qbar.color", 21},
};

// The position of a key is its index in m_stipples, and parseEntries walks exactly five, so this
// list, the array and that loop must change together.
constexpr const char* stippleKeys[] = {"cable.sample.stipple", "cable.midi.stipple", "cable.frequency.stipple",
                                       "cable.magnitude.stipple", "cable.discrete.stipple"};

// Tried in this order after the font a skin names, first as files in the font folders, then by
// family name without the extension.
constexpr const char* fallbackFonts[] = {"Helvetica.dfont", "Helvetica.ttc", "Courier.dfont",
                                         "Geneva.dfont",    "Times.dfont",   "Arial.ttf"};

// The error_code form keeps an unreadable path from throwing; it simply counts as no file.
bool fileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// "/a/dark/skin" gives "/a/dark"; a path without a slash gives an empty string.
std::string folderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whitespace as the skin's trimming knows it; any other byte below 0x20 or 0x7f is binary.
bool holdsControlBytes(std::string_view line) {
    for (const char c : line) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed and would
        // count as below 0x20, so a line with UTF-8 text would be taken for binary.
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\v' && byte != '\f') || byte == 0x7f) return true;
    }
    return false;
}

// strtol's reading of a decimal integer (leading blanks, sign, digits), held in 32 bits.
int32_t readInteger(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Going through unsigned types keeps the low 32 bits: where long has 64 bits, 4294967301
    // becomes 5. Text without digits gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
}

// Text without digits gives 0, and a leading minus wraps as strtoul defines it: "-1" becomes
// 0xFFFFFFFF.
uint32_t readUnsigned(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// contents is assigned only on success, so a failed read leaves the caller's string alone.
bool readFile(const std::string& path, std::string& contents) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) return false;
    // The size is checked before opening, so an oversized file is never pulled into memory.
    if (size > Skin::maximumFileBytes) {
        logError() << "Skin file too large (" << static_cast<uint64_t>(size) << " bytes), ignored: " << path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    // An empty file inserts nothing and marks the buffer stream as failed, but str() still gives
    // an empty string, so the file counts as read.
    buffer << in.rdbuf();
    contents = buffer.str();
    return true;
}

// The built-in look's colours for those the files read lack: a default skin file without them (an
// empty one) would otherwise leave them black and transparent, and the canvas with nothing to see.
void takeBuiltInColours(std::map<std::string, std::string>& entries) {
    std::map<std::string, std::string> builtIn;
    std::istringstream lines{std::string(builtInSkinText)};
    // The window backgrounds are skipped here, so a skin that lacks them gets the fallback colour
    // from parseEntries.
    Skin::readEntries(lines, builtIn, "the built-in skin", true);
    // emplace does not replace an existing key, so colours already read from the default skin file
    // win. Stipples, fonts and texts are not filled in from the built-in look.
    for (const ColourKey& entry : colourKeys)
        if (const auto found = builtIn.find(entry.key); found != builtIn.end()) entries.emplace(entry.key, found->second);
}

// A key's value in a skin's key map; empty when the map lacks it.
std::string valueOf(const std::map<std::string, std::string>& entries, const char* key) {
    const auto found = entries.find(key);
    return found == entries.end() ? std::string() : found->second;
}

}  // namespace

// loadFonts calls the search through this pointer, so another function of the same shape can take
// its place; it gets the candidate names first and the folders second.
std::string (*Skin::fontFinder)(const std::vector<std::string>&, const std::vector<std::string>&) = &findFont;

Skin::Skin() : Skin(g_roots) {}

Skin::Skin(const SkinRoots& skinRoots) : roots(skinRoots) {
    // Exactly three user folders, padded with empty paths or cut, so the indices 0 to 2 used by
    // scanSkins are always valid; an empty one is passed over.
    roots.userDataFolders.resize(3);
    scanSkins();
    m_stipples.fill(0xFFFF);
    colours.fill(SkinColour{});
    // Starting colours for the discrete cables and connectors: 46 and 43 normal, 47 and 44
    // selected, 48 and 45 hovered. parseEntries writes only the colours it has an entry for, so
    // these remain when no layer names them.
    colours[46] = colours[43] = SkinColour{0.1f, 0.5f, 0.1f, 1.0f};
    colours[47] = colours[44] = SkinColour{0.1f, 0.8f, 0.1f, 1.0f};
    colours[48] = colours[45] = SkinColour{0.5f, 0.6f, 0.1f, 1.0f};
    // Until a skin is loaded the windows keep the desktop's background (black would not do).
    colours[windowBackgroundColour] = colours[applicationBackgroundColour] = fallbackColour;
}

void Skin::setRoots(const SkinRoots& skinRoots) { g_roots = skinRoots; }

// Index -1 means the bundled resources and 0 to 2 the user folders; any other index gives an empty
// path.
std::string Skin::folderOf(int32_t index) const {
    if (index == -1) return roots.resources;
    if (index >= 0 && static_cast<size_t>(index) < roots.userDataFolders.size()) return roots.userDataFolders[index];
    return {};
}

// A skin is a folder holding a regular file called "skin", and the folder's own name is the skin's
// name: "Skins/dark/skin" is listed as "dark".
void Skin::scanSkins() {
    // Folder 0 is scanned after 1 and 2 so the current user's copy of a name wins, and the
    // resources last so a bundled skin wins over every user skin.
    for (int32_t index : {2, 1, 0, -1}) {
        const std::string base = folderOf(index);
        if (base.empty()) continue;
        const fs::path root = fs::path(base) / "Skins";
        std::error_code error;
        if (!fs::is_directory(root, error)) continue;
        // The set sorts the paths, so when two folders under one root share a name, the same one
        // wins on each scan, whatever order the file system lists them in.
        std::set<std::string> files;
        // With the error_code forms, an unreadable folder is skipped and any other failure ends
        // the walk without an exception.
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            if (it->path().filename() == "skin" && it->is_regular_file(error)) files.insert(it->path().string());
        }
        for (const std::string& file : files) {
            const std::string folder = folderPart(file);
            const std::string name = fs::path(folder).filename().string();
            if (name.empty()) continue;
            // Plain assignment lets a later root replace an earlier one, which is what makes the
            // scan order above decide the winner.
            skinFolders[name] = index;
            // Only the bundled default is recorded. A user's skin of that name does not set these
            // paths, so it cannot stand in when the bundled one is gone.
            if (index == -1 && name == "default") {
                m_defaultPath = folder;
                m_defaultSkin = file;
            }
        }
    }
}

// Appends to the list without clearing it, so a caller that reuses a vector must empty it first.
void Skin::getSkinNames(std::vector<std::string>& names) const {
    if (names.capacity() < skinFolders.size()) names.reserve(skinFolders.size());
    for (const auto& entry : skinFolders) names.push_back(entry.first);
}

// Registers the name without looking at the disk and replaces an earlier entry of that name; load
// checks for the file later.
void Skin::addSkin(const std::string& name, int32_t folder) { skinFolders[name] = folder; }

// A number past the end gives the fallback colour, not an error.
SkinColour Skin::colour(uint32_t number) const { return number < colourCount ? colours[number] : fallbackColour; }

// Gives -1 for an unknown key, which colour(key) turns into the fallback colour. The table is
// built once, on the first call.
int32_t Skin::colourNumber(std::string_view key) {
    // Boxes and pins look their colours up by key each time they take the skin: a patch of
    // hundreds of boxes makes that thousands of lookups.
    static const std::unordered_map<std::string_view, uint32_t> numbers = [] {
        // The views refer to the string literals of colourKeys, which live as long as the process,
        // so the table can hold them without copies.
        std::unordered_map<std::string_view, uint32_t> table;
        for (const ColourKey& entry : colourKeys) table.emplace(entry.key, entry.number);
        return table;
    }();
    if (const auto found = numbers.find(key); found != numbers.end()) return static_cast<int32_t>(found->second);
    if (key == windowBackgroundKey) return windowBackgroundColour;
    if (key == applicationBackgroundKey) return applicationBackgroundColour;
    return -1;
}

SkinColour Skin::colour(std::string_view key) const {
    const int32_t number = colourNumber(key);
    return number < 0 ? fallbackColour : colour(static_cast<uint32_t>(number));
}

// An unknown key gives the same 0xFFFF as a line with no pattern, so callers cannot tell the two
// apart.
int32_t Skin::stipple(std::string_view key) const {
    for (size_t kind = 0; kind < m_stipples.size(); ++kind)
        if (key == stippleKeys[kind]) return m_stipples[kind];
    return 0xFFFF;
}

// Alpha is dropped, and fractions are cut, not rounded: 0.5 scales to 127.5 and gives 127.
SkinColourBytes Skin::colourBytes(uint32_t number) const {
    const SkinColour c = colour(number);
    auto byte = [](float component) {
        // A skin may write numbers outside 0..255; they land on the nearest end, NaN on 0.
        const float scaled = component * 255.0f;
        // The negated test catches NaN as well. Both limits must be tested before the cast,
        // because converting an out-of-range float to an integer is undefined.
        if (!(scaled > 0.0f)) return uint8_t{0};
        if (scaled >= 255.0f) return uint8_t{255};
        return static_cast<uint8_t>(scaled);
    };
    return {byte(c.red), byte(c.green), byte(c.blue)};
}

// Reads four comma-separated numbers and scales them by 1/255, so "255,0,0,255" is opaque red.
// Empty text gives four zeros, and numbers past the fourth are ignored.
SkinColour Skin::parseColour(const std::string& text) {
    int32_t components[4] = {};
    size_t position = 0;
    for (int32_t& component : components) {
        const size_t comma = text.find(',', position);
        const std::string piece = text.substr(position, comma == std::string::npos ? std::string::npos : comma - position);
        component = readInteger(piece);
        // After the last comma the position stays put, so the last number is read again for the
        // components still to fill: "128,64" gives 128, 64, 64, 64, and "10,20,30" gets alpha 30.
        if (comma != std::string::npos) position = comma + 1;
    }
    constexpr float scale = 1.0f / 255.0f;
    return {static_cast<float>(components[0]) * scale, static_cast<float>(components[1]) * scale,
            static_cast<float>(components[2]) * scale, static_cast<float>(components[3]) * scale};
}

// The names must match exactly, in capitals; any other text gives the full pattern with all
// sixteen bits set.
int32_t Skin::parseStipple(const std::string& text) {
    if (text == "DOTTED") return 0x0101;
    if (text == "DASHED") return 0x00FF;
    if (text == "DASH_DOT_DASH") return 0x1C47;
    return 0xFFFF;
}

// Adds to the map without clearing it, which is how load lays one file over another. A line that
// cannot be used is skipped and reading goes on; origin serves only the error lines.
void Skin::readEntries(std::istream& in, std::map<std::string, std::string>& entries, const std::string& origin,
                       bool skipWindowBackgrounds) {
    std::string line;
    int32_t number = 0;
    while (getLine(in, line)) {
        // Counted before any line is skipped, so the number in a message matches the line in the
        // file.
        ++number;
        // Only a # in the first column marks a comment; one after a blank is read as part of a
        // key.
        if (line.empty() || line[0] == '#') continue;
        if (line.size() > maximumLineBytes) {
            logError() << "Skin: line " << number << " longer than " << static_cast<uint64_t>(maximumLineBytes)
                       << " bytes skipped in " << origin;
            continue;
        }
        if (holdsControlBytes(line)) {
            logError() << "Skin: line " << number << " holds binary bytes, skipped in " << origin;
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them: "name=a=b"
        // gives the value "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key, value;
        trim(std::string_view(line).substr(0, equals), key);
        trim(std::string_view(line).substr(equals + 1), value);
        // Keeps the default skin's window backgrounds from showing through under another skin that
        // names none.
        if (skipWindowBackgrounds && (key == windowBackgroundKey || key == applicationBackgroundKey)) continue;
        entries[key] = value;
    }
}

// Returns false without touching the colours, texts or fonts, since parseEntries runs only after
// both files have been read. An unknown name is no failure: it loads the bundled default.
bool Skin::load(const std::string& requested) {
    logInfo() << "Skin::load " << requested;
    if (resourceSkinsMissing()) return false;  // the built-in look says so, once
    std::string name = requested;
    int32_t index = -1;
    if (auto found = skinFolders.find(name); found != skinFolders.end()) {
        index = found->second;
    } else {
        name = "default";
    }
    std::string skinPath = folderOf(index) + "/Skins/" + name + "/skin";
    logInfo() << "Skin::load skinPath " << skinPath;
    // The list comes from an earlier scan or from addSkin, so the file may not be there; the
    // bundled default is used then.
    if (!fileExists(skinPath)) {
        logError() << "Skin::load file doesn't exists, reverting to default";
        skinPath = roots.resources + "/Skins/default/skin";
        logInfo() << "Skin::load skinPath " << skinPath;
    }

    std::string skinText, defaultText;
    if (!readFile(skinPath, skinText)) {
        logError() << "Can't read Skin: " << skinPath;
        return false;
    }
    logInfo() << "Reading Skin: " << skinPath;
    m_skinFolder = folderPart(skinPath);
    if (!readFile(m_defaultSkin, defaultText)) {
        logError() << "Can't read default Skin: " << m_defaultSkin;
        return false;
    }
    logInfo() << "Reading default Skin: " << m_defaultSkin;

    // When the default skin itself is asked for, its window backgrounds are kept and no second
    // layer is read.
    const bool isDefault = skinPath == m_defaultSkin;
    std::map<std::string, std::string> entries;
    std::istringstream defaultLines(defaultText);
    readEntries(defaultLines, entries, m_defaultSkin, !isDefault);
    // Must come after the default file and before the skin's own. A colour is thus taken from the
    // skin if named there, else from the default file, else from the built-in look.
    takeBuiltInColours(entries);
    if (!isDefault) {
        std::istringstream skinLines(skinText);
        readEntries(skinLines, entries, skinPath, false);
    }
    // Stored as the skin writes them, with no folder added or check for a file, unlike the button
    // images. A missing key empties the field, so an earlier skin's name does not linger.
    m_muteImage = valueOf(entries, "mute.image");
    m_passthroughImage = valueOf(entries, "passthrough.image");
    parseEntries(entries);
    return true;
}

// Every load reads the default skin first: without it no skin of any folder can be read.
bool Skin::resourceSkinsMissing() const { return m_defaultSkin.empty(); }

// Tells a missing Skins folder from one that lacks the default skin. It does not ask whether
// anything is missing, so call it only when resourceSkinsMissing is true.
const char* Skin::missingSkinsNotice() const {
    return isFolder(roots.resources + "/Skins") ? defaultSkinMissingNotice : skinsMissingNotice;
}

// Gives a complete set of entries from text compiled into the program, so it works when load has
// returned false.
void Skin::loadBuiltIn() {
    // Without the default skin no file of the folder is looked for: the one line says why.
    if (!isFolder(roots.resources + "/Skins"))
        logError() << "No Skins folder at " << roots.resources << "/Skins: the built-in look is used";
    else if (resourceSkinsMissing())
        logError() << "No default skin in " << roots.resources << "/Skins: the built-in look is used";
    else
        logInfo() << "Skin::loadBuiltIn: no skin file could be read, the built-in look is used";
    std::map<std::string, std::string> entries;
    std::istringstream lines{std::string(builtInSkinText)};
    // Nothing is laid over this text, so its own window backgrounds are kept.
    readEntries(lines, entries, "the built-in skin", false);
    m_muteImage = valueOf(entries, "mute.image");
    m_passthroughImage = valueOf(entries, "passthrough.image");
    parseEntries(entries);
}

// Expects a fully merged map. A colour, stipple or button image without an entry keeps its earlier
// value, while spacings, texts and window backgrounds go back to fixed defaults.
void Skin::parseEntries(const std::map<std::string, std::string>& entries) {
    // A pointer tells an absent key from an empty value: with no name key the skin is "Unknown
    // Skin", but an empty name stays empty.
    auto find = [&entries](const char* key) -> const std::string* {
        auto found = entries.find(key);
        return found == entries.end() ? nullptr : &found->second;
    };
    for (const ColourKey& entry : colourKeys)
        if (const std::string* value = find(entry.key)) colours[entry.number] = parseColour(*value);
    for (size_t kind = 0; kind < 5; ++kind)
        if (const std::string* value = find(stippleKeys[kind])) m_stipples[kind] = parseStipple(*value);

    const std::string* in = find("connector.in.spacing");
    const std::string* out = find("connector.out.spacing");
    m_connectorInSpacing = in ? static_cast<int32_t>(readUnsigned(*in)) : 8;
    m_connectorOutSpacing = out ? static_cast<int32_t>(readUnsigned(*out)) : 8;
    const std::string* text = find("name");
    m_name = text ? *text : "Unknown Skin";
    text = find("author");
    m_author = text ? *text : "Unknown Skinner";
    text = find("author.url");
    m_authorURL = text ? *text : std::string();
    text = find("connector.hover.delta");
    // Only the low 16 bits are kept, so 65537 becomes 1.
    m_connectorHoverDelta = text ? static_cast<uint16_t>(readUnsigned(*text)) : 0;
    text = find("description");
    m_description = text ? *text : "No description provided";

    // Button images: the skin's file, else the default skin's of that name.
    for (auto [key, path] : {std::pair{"qbutton.up", &m_buttonUpImagePath}, std::pair{"qbutton.down", &m_buttonDownImagePath}}) {
        const std::string* file = find(key);
        if (file == nullptr) continue;
        // Without a bundled default skin there is no folder to fall back on, so the path is
        // emptied and no file is looked for.
        if (resourceSkinsMissing()) {
            path->clear();
            continue;
        }
        std::string candidate = m_skinFolder + "/" + *file;
        if (!fileExists(candidate)) candidate = m_defaultPath + "/" + *file;
        // A missing image is only logged; the path is still stored, so whoever opens it must cope
        // with a file that is not there.
        if (!fileExists(candidate)) logError() << "Skin: button image not found: " << candidate;
        *path = candidate;
    }

    const std::string* window = find(windowBackgroundKey);
    colours[windowBackgroundColour] = window ? parseColour(*window) : fallbackColour;
    const std::string* application = find(applicationBackgroundKey);
    colours[applicationBackgroundColour] = application ? parseColour(*application) : fallbackColour;

    loadFonts(entries);
    // Raised last, when fields and fonts are in place, so a changed count stands for a finished
    // load.
    ++loadCount;
}

// Relies on m_skinFolder, which load sets before parsing, so that a skin's own folder is searched
// ahead of the bundled ones.
void Skin::loadFonts(const std::map<std::string, std::string>& entries) {
    const std::vector<std::string> folders{m_skinFolder, roots.resources + "/images", roots.resources};
    for (auto [key, field] : {std::pair{"font.body.normal.mac", &m_normalFont}, std::pair{"font.body.state.mac", &m_stateFont},
                              std::pair{"font.HUD.mac", &m_hudFont}}) {
        std::vector<std::string> candidates;
        // The skin's own choice goes to the front; the fallback names are added even when it
        // exists, in case its file cannot be found.
        if (auto found = entries.find(key); found != entries.end()) candidates.push_back(found->second);
        candidates.insert(candidates.end(), std::begin(fallbackFonts), std::end(fallbackFonts));
        *field = fontFinder(candidates, folders);
    }
    // No font at all must not take the host down: the text of that kind is simply not drawn.
    if (m_normalFont.empty() || m_stateFont.empty() || m_hudFont.empty())
        logError() << "Skin: no usable font found; text will not be drawn";

    if (auto found = entries.find("font.body.groups.mac"); found != entries.end()) {
        // Cleared first so that a font named but not found does not leave the previous skin's file
        // in use. This font is looked up only as a file, never by family.
        m_groupsFont.clear();
        for (const std::string& folder : folders) {
            const std::string path = folder + "/" + found->second;
            if (fileExists(path)) {
                m_groupsFont = path;
                break;
            }
        }
    }
    // Reached when the named file was not found, or when no font was named and none was set
    // before. If the bundled file is missing too, the path stays empty.
    if (m_groupsFont.empty()) {
        const std::string bundled = roots.resources + "/images/DIXON1.TTF";
        if (fileExists(bundled)) m_groupsFont = bundled;
    }
}

// Goes from exact to loose: files in the folders, then system families, then any font. An empty
// result means nothing was found.
std::string findFont(const std::vector<std::string>& candidates, const std::vector<std::string>& folders) {
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        // Folders are the inner loop, so a preferred font in the last folder beats the next
        // candidate in the first.
        for (const std::string& folder : folders) {
            const std::string path = folder + "/" + candidate;
            if (fileExists(path)) return path;
        }
    }
    for (const std::string& candidate : candidates) {
        // The family is asked for without the extension: "Helvetica.ttc" is matched as
        // "Helvetica".
        const std::string stem = fs::path(candidate).stem().string();
        if (stem.empty()) continue;
        std::string matched = matchFontFamily(stem);
        if (!matched.empty()) return matched;
    }
    std::string matched = matchFontFamily("sans-serif");
    if (matched.empty()) matched = anyFontFile();
    if (matched.empty()) logError() << "Skin: the system has no font file";
    return matched;
}

}  // namespace quorel

// Emits Singleton's static pointer and flags for Skin in this one source file, so that code
// declaring the template extern shares the same instance.
template class quorel::Singleton<quorel::Skin>;
