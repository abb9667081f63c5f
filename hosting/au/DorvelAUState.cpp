// Saved state ("ClassInfo"), the preset list behind "Preset Number", preset files and the
// module's two commands.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "base/Base64.h"
#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "engine/DorvelInstance.h"
#include "hosting/au/AUEditor.h"
#include "hosting/au/AUPresetFiles.h"
#include "hosting/au/DorvelAU.h"
#include "platform/audiounit/PropertyList.h"

namespace quorel {

namespace {

// Limit of "ClassInfoSize" checked before anything is allocated: a damaged layout must not
// exhaust memory.
constexpr uint64_t maxClassInfoSize = 64u << 20;

// The steady clock keeps the logged durations right when the system time is changed in between.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Stores the unit's state as XML, compressed with zlib and encoded as base64. The three attributes
// are written together at the end, so a failure on the way leaves the previously stored ones
// untouched.
void DorvelAU::savePluginState() {
    if (audioUnit == nullptr) return;
    // A stored state that could not be applied is written back until the unit's state changes.
    if (keepStoredClassInfo && hasAttribute("ClassInfo")) return;
    CFPropertyListRef info = nullptr;
    uint32_t size = sizeof(info);
    pluginWatch.entering("get state");
    if (AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size) != noErr)
        return;
    if (info == nullptr) {
        logError() << getName() << " preSave kAudioUnitProperty_ClassInfo is 0?!!";
        return;
    }
    const std::string xml = writeXMLPropertyList(*info);
    // The XML is a string of its own, so the property list can go before the slow steps.
    plistRelease(info);
    const auto start = std::chrono::steady_clock::now();
    // compressBound gives the worst case, so the buffer cannot be too small. compress then
    // replaces compressedSize with the length really used, and just that many bytes are encoded.
    uLongf compressedSize = compressBound(static_cast<uLong>(xml.size()));
    std::vector<uint8_t> compressed(compressedSize);
    const int status = compress(compressed.data(), &compressedSize, reinterpret_cast<const Bytef*>(xml.data()),
                                static_cast<uLong>(xml.size()));
    if (status != Z_OK) {
        logError() << getName() << " DorvelAU::preSave() compress error:" << status;
        return;
    }
    logInfo() << "Dorvel compress ClassInfo to " << compressedSize << " in " << secondsSince(start) << " seconds";
    logInfo() << "Dorvel is encoding " << getName() << "'s ClassInfo to base64 ";
    const auto encodeStart = std::chrono::steady_clock::now();
    std::string text;
    int64_t sum = 0;
    // The encoder also yields a sum, which restorePluginState compares with the one from decoding.
    if (!tryBase64Encode(compressed.data(), compressedSize, text, sum)) return;
    logInfo() << "Dorvel encoded ClassInfo to base64 in " << secondsSince(encodeStart) << " seconds";
    setAttribute("ClassInfo", text);
    setAttribute("ClassInfoSum", std::to_string(sum));
    // This is the size of the XML before compression; uncompress needs it to provide its buffer,
    // as the compressed data does not tell.
    setAttribute("ClassInfoSize", std::to_string(xml.size()));
}

// Reverses savePluginState: base64, sum check, zlib, XML, unit. The attributes are dropped once
// the unit has accepted the state; until then they remain the sole copy of what was saved, and
// keepStoredClassInfo stops the next save from overwriting them.
void DorvelAU::restorePluginState() {
    if (!hasAttribute("ClassInfo")) {
        attributes.clear();
        return;
    }
    const std::string text = getAttribute("ClassInfo");
    const std::string sizeText = getAttribute("ClassInfoSize");
    const std::string sumText = getAttribute("ClassInfoSum");
    const auto start = std::chrono::steady_clock::now();
    // A missing or unreadable number parses as 0. For the size that counts as damage, which the
    // range check below catches.
    const uint64_t savedSize = std::strtoull(sizeText.c_str(), nullptr, 10);
    const int64_t savedSum = std::strtoll(sumText.c_str(), nullptr, 10);
    // Anything that cannot be applied is left as it was (attributes kept, unit untouched).
    auto damaged = [&](const char* why) {
        logError() << getName() << why;
        restoreOutcome = RestoreOutcome::damaged;
        keepStoredClassInfo = true;
    };
    // The limit is 64 shifted by 20, that is 67108864 bytes; exactly that many are still accepted.
    if (savedSize == 0 || savedSize > maxClassInfoSize) return damaged(" postLoad ClassInfoSize out of range");
    // The capacity is an estimate from the text length; count receives the real number of decoded
    // bytes.
    std::vector<uint8_t> decoded(base64DecodeCapacity(text.size()));
    size_t count = 0;
    int64_t sum = 0;
    if (!base64Decode(text, count, sum, decoded.data(), decoded.size())) return damaged(" postLoad ClassInfo is not base64");
    std::vector<uint8_t> xml(savedSize);
    // Goes in as the room available and comes out as the bytes produced. The parser gets length,
    // not the buffer size, as the tail of the buffer may be unused.
    uLongf length = static_cast<uLongf>(savedSize);
    const int status = uncompress(xml.data(), &length, decoded.data(), static_cast<uLong>(count));
    logInfo() << "Decoded " << getName() << "'s ClassInfo in " << secondsSince(start) << " seconds"
              << " (estimate:" << decoded.size() << " loaded ClassInfo uncompressed:" << length
              << " saved  ClassInfo uncompressed:" << savedSize << " loaded sum:" << sum << " saved  sum:" << savedSum
              << ")";
    // Tested before the zlib status, so altered text is reported as a sum mismatch even when
    // decompression has failed as well.
    if (sum != savedSum) {
        // The unit keeps its state; the blob stays and is written back by the next save.
        restoreOutcome = RestoreOutcome::sumMismatch;
        keepStoredClassInfo = true;
        return;
    }
    // Also reached when the data unpacks to more than the saved size, since uncompress does not
    // write beyond the given length.
    if (status != Z_OK) return damaged(" postLoad uncompress failed");
    std::string error;
    PlistObject* info = readXMLPropertyList(std::string_view(reinterpret_cast<const char*>(xml.data()), length), &error);
    if (info == nullptr) return damaged((" postLoad CFPropertyListCreateFromXMLData failed: " + error).c_str());
    // While this is set, presetChangedByUnit takes a preset notification for an echo of our own
    // call and selectPreset sends nothing to the unit.
    settingPreset = true;
    if (audioUnit != nullptr) pluginWatch.entering("set state");
    // Without a unit the status is paramErr, which leads to the refused branch and keeps the
    // stored state for the next save.
    const OSStatus set = audioUnit != nullptr ? AudioUnitSetProperty(audioUnit, kAudioUnitProperty_ClassInfo,
                                                                     kAudioUnitScope_Global, 0, &info, sizeof(info))
                                              : paramErr;
    settingPreset = false;
    plistRelease(info);
    if (set != noErr) {
        logError() << getName() << " postLoad kAudioUnitProperty_ClassInfo failed: " << set;
        restoreOutcome = RestoreOutcome::refused;
        keepStoredClassInfo = true;
        return;
    }
    announceAnyParameter();
    restoreOutcome = RestoreOutcome::restored;
    keepStoredClassInfo = false;
    // The unit holds the state now, and the next save reads it from there.
    attributes.clear();
}

// ---- The preset list --------------------------------------------------------------------------

void DorvelAU::buildPresetList() {
    // Gives each preset an index that is both the selector's value and the key of the tables:
    // factory presets first, then files, then "User". The number kept per index tells the kind: 0
    // and up for factory, -2 for a file, -1 for the user state. Indices come from the size of
    // presetNumberByIndex, so the tables have to be empty on entry.
    Parameter* selector = getParameter(idPresetNumber);
    std::vector<std::string> choices;
    CFArrayRef factory = nullptr;
    uint32_t size = sizeof(factory);
    const bool hasFactory = AudioUnitGetProperty(audioUnit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                                                 &factory, &size) == noErr &&
                            factory != nullptr;
    if (hasFactory) {
        for (size_t i = 0; i < factory->count(); ++i) {
            const PlistObject* entry = factory->at(i);
            int32_t number = 0;
            const PlistObject* name = entry != nullptr ? entry->find("presetName") : nullptr;
            if (entry == nullptr || !entry->getInt32("presetNumber", number) || name == nullptr ||
                !name->is(PlistObject::Kind::string))
                continue;
            // Entries with a non-ASCII name are left out.
            bool ascii = true;
            for (unsigned char c : name->text()) ascii = ascii && c < 128;
            if (!ascii) continue;
            // Taken from the table size rather than from i, so skipped entries leave no gap
            // between table indices and choices.
            const auto j = static_cast<int32_t>(presetNumberByIndex.size());
            presetNumberByIndex[j] = number;
            indexByPresetNumber[number] = j;
            const std::string text = name->text().substr(0, 511);
            presetNameByNumber[number] = text;
            presetLabelByIndex[j] = text;
            choices.push_back(text);
        }
        logInfo() << getName() << " factory: " << presetNumberByIndex.size();
    }
    plistRelease(factory);
    // Remembered as the first index behind the factory presets; savePresetFile starts its sorted
    // search there.
    factoryPresetCount = static_cast<int32_t>(presetNumberByIndex.size());
    addUserPresets();
    // The map is walked in ascending index order, which is the order in which the files were
    // numbered, so the choices line up with the tables.
    for (const auto& [index, name] : fileNameByIndex) choices.push_back(name);
    if (!fileNameByIndex.empty()) logInfo() << getName() << (hasFactory ? " +files: " : " no factory but files: ") << presetNumberByIndex.size();
    // With 5 factory presets and 3 files, "User" gets index 8, the last of 9 choices, and the hard
    // maximum below becomes 8.
    const auto user = static_cast<int32_t>(presetNumberByIndex.size());
    presetNumberByIndex[user] = -1;
    indexByPresetNumber[-1] = user;
    presetNameByNumber[-1] = "User";
    presetLabelByIndex[user] = "User";
    choices.push_back("User");

    AUPreset current{};
    size = sizeof(current);
    OSStatus status = AudioUnitGetProperty(audioUnit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                           &current, &size);
    // Units that do not know PresentPreset are asked through the older CurrentPreset. The answer
    // is kept in useCurrentPreset, since selecting and listening must use the same property later.
    if (status == kAudioUnitErr_InvalidProperty) {
        useCurrentPreset = true;
        logInfo() << getName() << " uses kAudioUnitProperty_CurrentPreset";
        size = sizeof(current);
        status = AudioUnitGetProperty(audioUnit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, &current,
                                      &size);
    } else if (status == noErr) {
        // Only a name obtained through PresentPreset is released, here as in presetChangedByUnit;
        // one from CurrentPreset is left alone.
        plistRelease(current.presetName);
    }
    // A failed query or a number missing from the tables shows the first entry.
    int32_t index = 0;
    if (status == noErr)
        if (auto found = indexByPresetNumber.find(current.presetNumber); found != indexByPresetNumber.end())
            index = found->second;
    if (selector != nullptr) {
        selector->setListed(true);
        selector->setHostListed(true);
        selector->clearChoices();
        selector->setChoices(choices);
        selector->setHardMax(static_cast<double>(choices.size() - 1));
        selector->setValue(index);
    }
}

// An empty result means failure; the code behind it is available through status, which may be
// null.
std::string DorvelAU::presetFolder(bool create, int32_t* status) const {
    std::string folder;
    const int32_t result = getAUPresetFolder(audioUnit, auDomainUser, create, folder);
    if (status != nullptr) *status = result;
    return result == 0 ? folder : std::string();
}

void DorvelAU::addUserPresets() {
    // The order matters for equal file names: indexByFileName keeps the last one added, so a
    // preset in the user folder wins over one in the network or local folder.
    for (int32_t domain : {auDomainLocal, auDomainNetwork, auDomainUser}) {
        PresetTree* tree = buildAUPresetTree(audioUnit, domain);
        if (tree == nullptr) continue;
        std::string folder;
        // presetRoot is a side input of addPresetFile, needed to build labels relative to the
        // folder. It is cleared after each domain, so a domain whose folder cannot be found does
        // not use the previous one.
        if (getAUPresetFolder(audioUnit, domain, false, folder) == 0 && !folder.empty()) presetRoot = folder + "/";
        for (const std::string& path : presetTreeFiles(*tree)) addPresetFile(path);
        presetRoot.clear();
        delete tree;
    }
}

// Appends one file at the next free index. buildPresetList calls this before the User entry
// exists, savePresetFile afterwards, and the latter must then move the entry to its place.
void DorvelAU::addPresetFile(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string name = file.stem().string().substr(0, 2047);
    const auto n = static_cast<int32_t>(presetNumberByIndex.size());
    // The files share the number -2, so it is not entered in indexByPresetNumber; a file is found
    // by name or index.
    presetNumberByIndex[n] = -2;
    presetFileByIndex[n] = path;
    fileNameByIndex[n] = name;
    indexByFileName[name] = n;
    if (!presetRoot.empty() && path.rfind(presetRoot, 0) == 0) {
        // With the root "/P/", the file "/P/Bass/Deep.aupreset" is labelled "Bass/Deep", while
        // "/P/Deep.aupreset" is just "Deep".
        const std::string relative = file.parent_path().string() + "/";
        presetLabelByIndex[n] = relative.size() > presetRoot.size() ? relative.substr(presetRoot.size()) + name : name;
    }
    // The name inside the file can differ from the file name, and the unit may report either. A
    // file that cannot be read stays in the list without an inner name.
    if (PlistObject* info = readAUPresetFile(path)) {
        if (const PlistObject* inner = info->find("name"); inner != nullptr && inner->is(PlistObject::Kind::string))
            indexByInnerName[inner->text().substr(0, 511)] = n;
        plistRelease(info);
    }
}

// Names are tried before the number, the file name first. -99 means not found; it can be neither
// an index nor one of the preset numbers -1 and -2.
int32_t DorvelAU::findPresetIndex(int32_t number, const std::string& name) const {
    if (auto found = indexByFileName.find(name); found != indexByFileName.end()) return found->second;
    if (auto found = indexByInnerName.find(name); found != indexByInnerName.end()) return found->second;
    if (auto found = indexByPresetNumber.find(number); found != indexByPresetNumber.end()) return found->second;
    return -99;
}

// Applies the selector's value to the unit. Two flags break the loop between selector and unit:
// settingPreset marks a change that we are making, presetFromUnit one that the unit has already
// made. currentPresetNumber remembers the kind of the entry being left.
void DorvelAU::selectPreset(Parameter* parameter) {
    if (parameter == nullptr || audioUnit == nullptr) return;
    int32_t index = 0;
    parameter->getValue(index);
    // The value was set by our own code and the unit is up to date, so nothing is sent.
    if (settingPreset) {
        presetFromUnit = false;
        return;
    }
    settingPreset = true;
    auto entry = presetNumberByIndex.find(index);
    // An index outside the table becomes -99, matches none of the number branches and ends in the
    // log message at the bottom.
    const int32_t number = entry != presetNumberByIndex.end() ? entry->second : -99;
    // Leaving the User entry: the unit's present state is kept in userState, so that choosing
    // "User" again brings the edits back. This must happen before the new preset is applied, as
    // that overwrites the state.
    if (currentPresetNumber == -1) {
        if (number == -1) {
            settingPreset = false;
            logError() << "//workaround weirdo infinite loop";
            return;
        }
        plistRelease(userState);
        userState = nullptr;
        CFPropertyListRef info = nullptr;
        uint32_t size = sizeof(info);
        if (AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size) ==
                noErr &&
            info != nullptr) {
            // The copy is owned by this object until the next time the User entry is left; the
            // unit's own answer is released right away.
            userState = info->deepCopy();
            if (userState->is(PlistObject::Kind::dictionary))
                userState->setTaking("name", PlistObject::makeString(presetNameByNumber[-1]));
            plistRelease(info);
        }
    }
    if (number == -1) {
        // Without a kept state the unit stays as it is and just the bookkeeping changes.
        if (userState != nullptr) {
            AudioUnitSetProperty(audioUnit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &userState,
                                 sizeof(userState));
            announceAnyParameter();
        }
        settingPreset = false;
        currentPresetNumber = -1;
        presetFromUnit = false;
        return;
    }
    if (number >= 0) {
        // The unit reported this preset itself; setting it again would discard whatever it has
        // done since.
        if (presetFromUnit) {
            settingPreset = false;
        } else {
            CFStringRef name = PlistObject::makeString(presetNameByNumber[number]);
            const AUPreset preset{number, name};
            const AudioUnitPropertyID property =
                useCurrentPreset ? kAudioUnitProperty_CurrentPreset : kAudioUnitProperty_PresentPreset;
            // On success settingPreset stays set when this method returns. The notification that
            // follows finds it in presetChangedByUnit and clears it there, which is why the
            // failure branch has to clear it by hand.
            const OSStatus status =
                AudioUnitSetProperty(audioUnit, property, kAudioUnitScope_Global, 0, &preset, sizeof(preset));
            plistRelease(name);
            if (status != noErr) {
                logError() << getName() << " kAudioUnitProperty_PresentPreset failed: " << status;
                // No notification will come to clear it: later selections would all be ignored.
                settingPreset = false;
            } else {
                announceAnyParameter();
            }
        }
        currentPresetNumber = number;
        presetFromUnit = false;
        // The unit has a new state, so the next save reads it instead of writing back the stored
        // one.
        keepStoredClassInfo = false;
        return;
    }
    // Looked up by index because the number -2 is the same for the files.
    if (auto file = presetFileByIndex.find(index); file != presetFileByIndex.end()) {
        const int32_t status = restoreAUPresetFile(audioUnit, file->second);
        if (status != 0) logError() << "Error with CustomRestoreAUPresetFile: " << status;
        announceAnyParameter();
        currentPresetNumber = -2;
        keepStoredClassInfo = false;
    } else {
        logError() << getName() << " can't find url for: " << index;
    }
    // Unlike the factory branch, this one does not wait for a notification to clear the flag.
    settingPreset = false;
    presetFromUnit = false;
}

// Moves the selector, and an open editor, to the preset the unit reports. The name and number are
// turned into an index by findPresetIndex; a preset unknown to the tables changes nothing in the
// selector.
void DorvelAU::presetChangedByUnit(AudioUnitPropertyID id) {
    // A unit that handles PresentPreset may announce the older property as well; that second
    // report is ignored.
    if (id == kAudioUnitProperty_CurrentPreset && !useCurrentPreset) return;
    logInfo() << getName()
              << (id == kAudioUnitProperty_PresentPreset ? " AudioUnitProperty_PresentPreset has changed"
                                                          : " kAudioUnitProperty_CurrentPreset has changed");
    AUPreset preset{};
    uint32_t size = sizeof(preset);
    if (AudioUnitGetProperty(audioUnit, id, kAudioUnitScope_Global, 0, &preset, &size) != noErr) return;
    const std::string name = preset.presetName != nullptr ? preset.presetName->text().substr(0, 511) : std::string();
    if (id == kAudioUnitProperty_PresentPreset) plistRelease(preset.presetName);
    // The answer to a preset we set ourselves: it uses up the flag, and the selector already shows
    // the right entry.
    if (settingPreset) {
        settingPreset = false;
        return;
    }
    const int32_t index = findPresetIndex(preset.presetNumber, name);
    if (index == -99) {
        presetFromUnit = false;
        return;
    }
    Parameter* selector = getParameter(idPresetNumber);
    if (selector == nullptr) return;
    int32_t current = -1;
    selector->getValue(current);
    if (id == kAudioUnitProperty_PresentPreset && current == index) return;
    // Must be set before the selector changes, so that selectPreset records the preset without
    // sending it back to the unit.
    presetFromUnit = true;
    selector->setValue(index);
    fireParameterUpdate(selector, true);
    if (editor == nullptr) return;
    if (editor->selectedPreset() != index) {
        // Selecting in the editor may come back as a selection by the user; the flag suppresses
        // that, and its earlier value is put back afterwards.
        const bool wasSetting = settingPreset;
        settingPreset = true;
        editor->selectPreset(index);
        settingPreset = wasSetting;
    }
    if (preset.presetNumber != -1 && name != editor->presetLabel()) editor->setPresetLabel(name);
}

// Gives the entry with number -1 a new name. The name is kept even if the selector cannot be
// updated, and selectPreset writes it into the state it stores when that entry is left.
void DorvelAU::renameUserPreset(const std::string& name) {
    presetNameByNumber[-1] = name;
    const auto user = indexByPresetNumber.find(-1);
    Parameter* selector = getParameter(idPresetNumber);
    if (user == indexByPresetNumber.end() || selector == nullptr) return;
    std::vector<std::string> choices = selector->getChoices();
    // The table and the choices are separate lists, so the index is checked before it is used on
    // the choices.
    if (user->second < 0 || user->second >= static_cast<int32_t>(choices.size())) return;
    choices[static_cast<size_t>(user->second)] = name;
    selector->clearChoices();
    selector->setChoices(choices);
}

// Takes the name from the "name" entry of the unit's state and makes it the name of the User
// entry. "User" remains when there is no unit, no dictionary or no such string.
std::string DorvelAU::takeLoadedPresetName() {
    std::string name = "User";
    CFPropertyListRef info = nullptr;
    uint32_t size = sizeof(info);
    if (audioUnit != nullptr &&
        AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size) == noErr &&
        info != nullptr) {
        const PlistObject* stored = info->is(PlistObject::Kind::dictionary) ? info->find("name") : nullptr;
        if (stored != nullptr && stored->is(PlistObject::Kind::string)) {
            std::string ascii;
            // Bytes outside ASCII are dropped, not replaced, so a name without any ASCII character
            // ends up empty rather than as "User".
            for (unsigned char c : stored->text())
                if (c < 128) ascii += static_cast<char>(c);
            name = ascii.substr(0, 511);
        }
    }
    plistRelease(info);
    presetNameByNumber[-1] = name;
    announceAnyParameter();
    return name;
}

// ---- Preset files and commands ------------------------------------------------------------------

int32_t DorvelAU::savePresetFile(const std::string& path) {
    // Written first: if that fails, the tables and the selector are still unchanged.
    const int32_t result = saveAUPresetFile(audioUnit, path);
    if (result != 0) {
        logError() << "Error with SaveAUStateToPresetFile: " << result;
        return result;
    }
    std::string folder;
    if (getAUPresetFolder(audioUnit, auDomainUser, false, folder) == 0) presetRoot = folder.empty() ? folder : folder + "/";
    addPresetFile(path);
    presetRoot.clear();
    Parameter* selector = getParameter(idPresetNumber);
    if (selector == nullptr) return 0;
    // The new entry was appended behind the User entry; move it to its sorted place.
    const std::string name = std::filesystem::path(path).stem().string();
    const std::vector<std::string> choices = selector->getChoices();
    // The selector has not heard of the new file yet, so its last choice is still "User". That is
    // also where the file goes if no name sorts behind it.
    const auto last = static_cast<int32_t>(choices.size()) - 1;
    int32_t pos = last;
    // The search covers the files only, ignoring case, and leaves the factory presets in front
    // alone.
    for (int32_t i = factoryPresetCount; i < last; ++i)
        if (strcasecmp(choices[static_cast<size_t>(i)].c_str(), name.c_str()) >= 0) {
            pos = i;
            break;
        }
    std::vector<std::string> updated = choices;
    updated.insert(updated.begin() + pos, name);
    // The count already includes the new entry. Example: 2 factory presets, files b and d, "User"
    // at 4. Saving c appends index 5, so s is 6; d stops the search at pos 3.
    const auto s = static_cast<int32_t>(presetNumberByIndex.size());
    presetNumberByIndex[s - 2] = -2;
    presetNumberByIndex[s - 1] = -1;
    indexByPresetNumber[-1] = s - 1;
    // In that example index 5 goes to 3, d from 3 to 4 and "User" from 4 to 5, while 0 to 2 stay.
    auto moved = [&](int32_t index) { return index < pos ? index : index == s - 1 ? pos : index + 1; };
    // Built in a second map, because changing keys in place would overwrite neighbours that have
    // not moved yet.
    auto remapKeys = [&](std::map<int32_t, std::string>& table) {
        std::map<int32_t, std::string> next;
        for (auto& [index, value] : table) next[moved(index)] = value;
        table.swap(next);
    };
    remapKeys(presetFileByIndex);
    remapKeys(fileNameByIndex);
    remapKeys(presetLabelByIndex);
    presetLabelByIndex[s - 1] = "User";
    // These two tables hold the index as the value, so it can be changed in place.
    for (auto* table : {&indexByFileName, &indexByInnerName})
        for (auto& [key, index] : *table) index = moved(index);
    selector->clearChoices();
    selector->setChoices(updated);
    selector->setHardMax(static_cast<double>(updated.size() - 1));
    if (editor != nullptr) editor->setPresetLabels(presetLabelByIndex);
    settingPreset = true;  // the file is the unit's state already
    selector->setValue(pos);
    if (editor != nullptr) editor->markParameterChanged(idPresetNumber);
    fireParameterUpdate(selector, true);
    settingPreset = false;
    currentPresetNumber = -2;
    return 0;
}

std::vector<HostedPluginDorvel::PluginCommand> DorvelAU::pluginCommands() const {
    std::vector<PluginCommand> commands = {
        {savePresetOSC, "Save an aupreset file (preset name only):\n [string]", savePresetCommand}};
    // The impulse command is offered just for a unit recognised as SIR2.
    if (sir2) commands.push_back({impulseOSC, "Set SIR2 impulse file:\n [string]", impulseCommand});
    return commands;
}

void DorvelAU::runPluginCommand(const PluginCommand& command, const std::string& argument) {
    // There are two commands, so whatever is not the preset command is the impulse command.
    if (std::strcmp(command.moduleCommand, savePresetCommand) == 0)
        saveNamedPreset(argument);
    else
        setImpulse(argument);
}

// Writes the unit's state into the user preset folder under the given name. Unlike savePresetFile,
// it does not add the file to the preset list.
void DorvelAU::saveNamedPreset(const std::string& name) {
    if (audioUnit == nullptr || name.empty()) return;
    // One path component: the name may not leave the unit's user preset folder.
    if (name.find('/') != std::string::npos || name == "." || name == "..") return;
    // 255 bytes of a file name, the extension and its dot included.
    std::string file = name.substr(0, 255 - 9);
    const std::string folder = presetFolder(true);
    if (folder.empty()) return;
    // The comparison ignores case, so "Lead.AUPRESET" is kept as it is. A name consisting of
    // nothing but the extension counts as having none. With the cut above, 246 bytes plus 9 make
    // 255 at most.
    const bool hasExtension = file.size() > 9 && strcasecmp(file.c_str() + file.size() - 9, ".aupreset") == 0;
    if (!hasExtension) file += ".aupreset";
    CFPropertyListRef info = nullptr;
    uint32_t size = sizeof(info);
    if (AudioUnitGetProperty(audioUnit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &info, &size) != noErr ||
        info == nullptr)
        return;
    // The state carries the name as it was given, not the shortened file name. The dictionary
    // takes over the new string, so it is not released here.
    if (info->is(PlistObject::Kind::dictionary)) info->setTaking("name", PlistObject::makeString(name));
    writeAUPresetFile(folder + "/" + file, *info);
    plistRelease(info);
}

// The impulse is handed over twice, as a file URL and as a plain path, through two properties of
// the unit. The size 8 is that of the string pointer on a 64-bit system; both strings are released
// after the calls.
void DorvelAU::setImpulse(const std::string& path) {
    CFStringRef url = PlistObject::makeString("file://" + path);
    AudioUnitSetProperty(audioUnit, propertySIR2ImpulseURL, kAudioUnitScope_Global, 0, &url, 8);
    CFStringRef text = PlistObject::makeString(path);
    AudioUnitSetProperty(audioUnit, propertySIR2ImpulsePath, kAudioUnitScope_Global, 0, &text, 8);
    plistRelease(url);
    plistRelease(text);
}

}  // namespace quorel
