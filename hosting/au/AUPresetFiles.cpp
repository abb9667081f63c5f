// Audio Unit preset files and folders.

#include "hosting/au/AUPresetFiles.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "platform/audiounit/PropertyList.h"

namespace quorel {

namespace fs = std::filesystem;

namespace {

constexpr const char* localDataFolder = "/usr/local/share/Quorel/Dorvel";

// The empty string stands for "no such folder" and getAUPresetFolder turns it into
// auPresetNoLibrary. Codes other than network and local, unknown ones included, end at the user's
// folder, which is empty too while the hook is not set.
std::string domainFolder(int32_t domain) {
    if (domain == auDomainNetwork) return std::string();
    if (domain == auDomainLocal) return localDataFolder;
    const auto folder = serviceHooks().userDataFolder;
    return folder ? folder() : std::string();
}

// Case does not matter, so "Pad.AUPRESET" counts. A name that is nothing but a leading dot and
// text has no extension for std::filesystem, so the ".aupreset-XXXXXX" temporaries of
// writeAUPresetFile are not taken for presets.
bool isPresetFile(const fs::path& path) {
    const std::string extension = path.extension().string();
    return strcasecmp(extension.c_str(), ".aupreset") == 0;
}

// Only subtype and manufacturer must equal the unit's. The type merely has to be present and not
// zero, so a preset saved by the effect form of a unit is also offered to its instrument form. The
// codes are read as signed numbers and compared as unsigned ones.
bool belongsTo(const PlistObject& info, const AudioComponentDescription& codes) {
    if (!info.is(PlistObject::Kind::dictionary)) return false;
    int32_t version = -1, type = 0, subtype = 0, manufacturer = 0;
    return info.getInt32("version", version) && version == 0 && info.getInt32("type", type) && type != 0 &&
           info.getInt32("subtype", subtype) && subtype != 0 && info.getInt32("manufacturer", manufacturer) &&
           manufacturer != 0 && static_cast<uint32_t>(subtype) == codes.componentSubType &&
           static_cast<uint32_t>(manufacturer) == codes.componentManufacturer;
}

void collectAUPresetFiles(const fs::path& folder, PresetTree& node, const AudioComponentDescription& codes, int depth) {
    std::error_code error;
    std::vector<fs::path> entries;
    // The entries are copied before any is visited, so no directory handle stays open during the
    // recursion. A folder that is missing or unreadable sets the error and gives no entries.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) entries.push_back(entry.path());
    for (const fs::path& entry : entries) {
        if (fs::is_directory(entry, error)) {
            if (depth >= 16) continue;  // a loop of links stops here
            // The folder joins the tree before its content is known because the recursion appends
            // to it. It is taken out again when nothing below it belongs to the unit, so a folder
            // that stays has children, which is how walkFiles tells folders from files.
            PresetTree* child = node.append(std::make_unique<PresetTree>(entry.string()));
            collectAUPresetFiles(entry, *child, codes, depth + 1);
            if (!child->hasChildren()) node.remove(child);
        } else if (isPresetFile(entry)) {
            // Each candidate is read and parsed in full, since the owner of a preset is recorded
            // only inside the file. Unreadable files are passed over without a message.
            PlistObject* info = readAUPresetFile(entry.string());
            if (info != nullptr && belongsTo(*info, codes)) node.append(std::make_unique<PresetTree>(entry.string()));
            plistRelease(info);
        }
    }
}

bool lastComponentLess(const PresetTree& a, const PresetTree& b) {
    const std::string x = fs::path(a.path()).filename().string();
    const std::string y = fs::path(b.path()).filename().string();
    return strcasecmp(x.c_str(), y.c_str()) < 0;
}

void walkFiles(const PresetTree& node, std::vector<std::string>& out) {
    for (const auto& child : node.children()) {
        if (child->hasChildren())
            walkFiles(*child, out);
        else if (isPresetFile(child->path()))
            out.push_back(child->path());
    }
}

}  // namespace

// "Acme: Big Reverb" gives company "Acme" and name "Big Reverb". Either pointer may be null, but
// not both. When the system has no name for the unit the result is still 0 and both strings keep
// what they held.
int32_t getAUNameAndCompany(AudioUnit unit, std::string* name, std::string* company) {
    if (unit == nullptr || (name == nullptr && company == nullptr)) return auPresetMissingArgument;
    CFStringRef full = nullptr;
    if (AudioComponentCopyName(AudioComponentInstanceGetComponent(unit), &full) != noErr || full == nullptr) return 0;
    // A name above 255 bytes is treated as empty and so ends as auPresetNoColon.
    const std::string text = full->text().size() <= 255 ? full->text() : std::string();
    plistRelease(full);
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return auPresetNoColon;
    size_t start = colon + 1;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    if (company != nullptr) *company = text.substr(0, colon);
    if (name != nullptr) *name = text.substr(start);
    return 0;
}

int32_t getAUPresetFolder(AudioUnit unit, int32_t domain, bool create, std::string& folder) {
    if (unit == nullptr) return auPresetMissingArgument;
    const std::string library = domainFolder(domain);
    if (library.empty()) return auPresetNoLibrary;
    std::string name, company;
    if (const int32_t status = getAUNameAndCompany(unit, &name, &company); status != 0) return status;
    // Each part is one path component of at most 78 bytes.
    auto component = [](std::string text) {
        // The cut counts bytes, not characters.
        text = text.substr(0, 78);
        for (char& c : text)
            if (c == '/') c = '_';
        // These two would name the folder itself or its parent instead of a folder of their own.
        if (text == "." || text == "..") text = "_";
        return text;
    };
    folder = library + "/Audio/Presets/" + component(company) + "/" + component(name);
    if (!create) return 0;
    std::error_code error;
    fs::create_directories(folder, error);
    // Success is judged by the folder being there, not by the creation call, so a folder that
    // already existed is fine.
    return fs::is_directory(folder, error) ? 0 : auPresetCreateFailed;
}

PresetTree* buildAUPresetTree(AudioUnit unit, int32_t domain) {
    std::string folder;
    // The folder is not created for a mere look; every failure here reads as "no presets".
    if (unit == nullptr || getAUPresetFolder(unit, domain, false, folder) != 0 || folder.empty()) return nullptr;
    AudioComponentDescription codes{};
    AudioComponentGetDescription(AudioComponentInstanceGetComponent(unit), &codes);
    auto root = std::make_unique<PresetTree>(folder);
    collectAUPresetFiles(folder, *root, codes, 0);
    root->sortAll(lastComponentLess);
    // Ownership passes to the caller only for a tree with files; an empty one is destroyed here.
    return root->hasChildren() ? root.release() : nullptr;
}

std::vector<std::string> presetTreeFiles(const PresetTree& tree) {
    std::vector<std::string> files;
    walkFiles(tree, files);
    return files;
}

PlistObject* readAUPresetFile(const std::string& path, std::string* error) {
    std::error_code code;
    // The size is checked before anything is loaded; a file of exactly maxAUPresetFileBytes still
    // passes. A path without a readable size, such as a missing file, is refused here with the
    // system's message.
    const uintmax_t size = fs::file_size(path, code);
    if (code || size > maxAUPresetFileBytes) {
        if (error != nullptr) *error = code ? code.message() : "file too large";
        return nullptr;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error != nullptr) *error = "cannot open";
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The caller owns the returned list and gives it back with plistRelease.
    return readXMLPropertyList(text.str(), error);
}

bool writeAUPresetFile(const std::string& path, const PlistObject& list) {
    // A short temporary name beside the target: the target's own name may be 255 bytes long.
    std::string temporary = (fs::path(path).parent_path() / ".aupreset-XXXXXX").string();
    // mkstemp replaces the X's in the string itself, so temporary holds the real name afterwards.
    // Being in the target's folder keeps the later rename within one file system, where it
    // replaces the target in one step.
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return false;
    ::fchmod(descriptor, 0644);  // mkstemp makes it private; a preset file is an ordinary document
    const std::string text = writeXMLPropertyList(list);
    size_t written = 0;
    // write may take only part of the text, so it is repeated from where it stopped; an error or a
    // zero result leaves written short and the file counts as incomplete.
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // The data is flushed to disk before the rename, so that the target's name does not come to
    // stand for a file whose content was not yet stored.
    const bool complete = written == text.size() && ::fsync(descriptor) == 0;
    ::close(descriptor);
    std::error_code error;
    if (complete) fs::rename(temporary, path, error);
    // The old target is untouched on this path; only the temporary file goes.
    if (!complete || error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

int32_t restoreAUPresetFile(AudioUnit unit, const std::string& path) {
    if (unit == nullptr || path.empty()) return auPresetMissingArgument;
    std::string error;
    PlistObject* info = readAUPresetFile(path, &error);
    if (info == nullptr) {
        logError() << "preset file " << path << " not read: " << error;
        return auPresetObjectFailed;
    }
    // The property's value is the reference itself, hence the address and size of the pointer. A
    // refusal is returned as the unit's own status, so callers can meet codes besides the auPreset
    // ones.
    const OSStatus status =
        AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, sizeof(info));
    plistRelease(info);
    if (status != noErr) return status;
    // A restored state can change any number of parameters at once, so listeners get one "any
    // parameter" notice per scope instead of one for each parameter.
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const AudioUnitParameter any{unit, kAUParameterListener_AnyParameter, scope, 0};
        AUParameterListenerNotify(nullptr, nullptr, &any);
    }
    return 0;
}

int32_t saveAUPresetFile(AudioUnit unit, const std::string& path) {
    if (unit == nullptr) return auPresetMissingArgument;
    CFPropertyListRef info = nullptr;
    uint32_t size = sizeof(info);
    if (const OSStatus status =
            AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size);
        status != noErr)
        return status;
    // A unit may report success and still hand over nothing.
    if (info == nullptr) return auPresetObjectFailed;
    // The name goes into a private copy, so the list obtained from the unit is not altered. For
    // "Warm Pad.aupreset" the name becomes "Warm Pad".
    PlistObject* copy = info->deepCopy();
    plistRelease(info);
    if (copy->is(PlistObject::Kind::dictionary))
        copy->setTaking("name", PlistObject::makeString(fs::path(path).stem().string()));
    const bool written = writeAUPresetFile(path, *copy);
    plistRelease(copy);
    // -10 means that the state was obtained but the file could not be written.
    return written ? 0 : -10;
}

}  // namespace quorel
