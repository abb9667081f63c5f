// The Audio Unit factory: cache and blacklist files, the palette list and the two scans.

#include "hosting/au/AUFactory.h"

#include <cctype>
#include <cstdio>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/ProgressReport.h"
#include "base/Translation.h"
#include "core/PreferenceKeys.h"
#include "hosting/au/DorvelAU.h"
#include "platform/audiounit/AUUnit.h"
#include "platform/audiounit/SpeechSynthesis.h"
#include "registry/FactoryHooks.h"

namespace quorel {

namespace {

// Tried where a channel table leaves a count open; nine fixed values keep the number of format
// calls per open side small.
constexpr int32_t candidateCounts[] = {1, 2, 4, 6, 8, 10, 16, 24, 32};
constexpr size_t textLimit = 510;

// Appends a piece while the text is below the limit, cutting the piece to fit.
void appendBounded(std::string& text, const std::string& piece) {
    // Returning here also keeps the subtraction below from wrapping.
    if (text.size() >= textLimit) return;
    text += piece.substr(0, textLimit - text.size());
}

std::string formatted(const char* pattern, int32_t a) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), pattern, a);
    return buffer;
}

// Gives the four characters of a code for the log, high byte first: 0x61756678 becomes "aufx". The
// cast to unsigned char matters, as isprint is undefined for negative values.
std::string codeText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(code >> shift);
        text += std::isprint(c) ? static_cast<char>(c) : '_';
    }
    return text;
}

// The component name in the system encoding, at most 255 bytes ("" when longer).
std::string componentName(AudioComponent component) {
    CFStringRef name = nullptr;
    if (AudioComponentCopyName(component, &name) != noErr || name == nullptr) return std::string();
    std::string text = name->text().size() <= 255 ? name->text() : std::string();
    plistRelease(name);
    return text;
}

// Tells a component without a name from one whose name is too long; componentName answers "" for
// both.
bool hasName(AudioComponent component) {
    CFStringRef name = nullptr;
    const bool present = AudioComponentCopyName(component, &name) == noErr && name != nullptr;
    plistRelease(name);
    return present;
}


using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Appends (1, 1), (2, 2) and so on up to (32, 32), nine pairs.
void equalPairs(Pairs& pairs) {
    for (int32_t n : candidateCounts) pairs.emplace_back(n, n);
}

// The pairs one channel-table entry asks to test (test) or records as they are (take).
void pairsOfEntry(int32_t in, int32_t out, Pairs& test, Pairs& take) {
    // A count of 1 or more is literal, -1 stands for the candidate counts, and -3 or lower mostly
    // for 1 up to its absolute value. Pairs in take reach the records without a format test, so
    // they may hold values that are no channel counts: (-2, 2) is recorded with ins -2.
    // Combinations without a branch, such as (0, 0) or (-1, 0), add nothing.
    if (in == -2) {
        if (out == -1) equalPairs(test);
        else if (out <= -3) take.emplace_back(99999, 99999);
        else if (out >= 1) take.emplace_back(-2, out);
    } else if (in == -1) {
        // (-1, -4) pairs the nine candidate inputs with 1 to 4 outputs, 36 tests; (-1, 2) gives
        // nine tests with 2 outputs.
        if (out == -1 || out == -2) equalPairs(test);
        else if (out <= -3)
            for (int32_t k = 1; k <= -out; ++k)
                for (int32_t n : candidateCounts) test.emplace_back(n, k);
        else if (out >= 1)
            for (int32_t n : candidateCounts) test.emplace_back(n, out);
    } else if (in <= -3) {
        // (-4, -1) tests 1 to 4 inputs against the nine candidate outputs, while (-4, 2) tests
        // just (1, 2), (2, 2), (3, 2) and (4, 2).
        if (out == -1) {
            for (int32_t k = 1; k <= -in; ++k)
                for (int32_t n : candidateCounts) test.emplace_back(k, n);
        } else if (out >= 1) {
            for (int32_t k = 1; k <= -in; ++k) test.emplace_back(k, out);
        } else if (out <= -3) {
            // Large equal limits get a thinned grid. For (-64, -64) that is 32 x 32 pairs plus 8 x
            // 8 pairs in steps of 4 from 36 to 64, so 1088 tests instead of 4096. Mixed pairs such
            // as (2, 36) are not tried in this case.
            if (in == out && (-in) % 4 == 0 && -in >= 36) {
                for (int32_t k = 1; k <= 32; ++k)
                    for (int32_t l = 1; l <= 32; ++l) test.emplace_back(k, l);
                for (int32_t x = 36; x <= -in; x += 4)
                    for (int32_t y = 36; y <= -in; y += 4) test.emplace_back(x, y);
            } else {
                // The full grid for other limits: (-4, -6) makes 24 pairs.
                for (int32_t i = 1; i <= -in; ++i)
                    for (int32_t k = 1; k <= -out; ++k) test.emplace_back(i, k);
            }
        }
    } else if (in == 0) {
        // No inputs, as with a generator: -1 tries the candidate outputs, -2 tries one and two, a
        // literal count is taken untested, and -8 tries 1 to 8.
        if (out == -1)
            for (int32_t n : candidateCounts) test.emplace_back(0, n);
        else if (out == -2) {
            test.emplace_back(0, 1);
            test.emplace_back(0, 2);
        } else if (out >= 1) {
            take.emplace_back(0, out);
        } else if (out <= -3) {
            for (int32_t k = 1; k <= -out; ++k) test.emplace_back(0, k);
        }
    } else {
        // With a literal input, (2, -1) tests nine outputs and (2, -6) tests 1 to 6, while (2, 2)
        // is recorded as it stands.
        if (out == -1)
            for (int32_t n : candidateCounts) test.emplace_back(in, n);
        else if (out <= -3)
            for (int32_t k = 1; k <= -out; ++k) test.emplace_back(in, k);
        else
            take.emplace_back(in, out);
    }
}

}  // namespace

// Fills infos from the cache file without loading a unit and builds the palette from it. Scanning
// is left to internalUpdate and rescan.
AUFactory::AUFactory(const std::string& cacheFolder) {
    logInfo() << "AUFactory init";
    // Kept from here on for saveBlacklist, whereas the sort preference is read again at each
    // describe.
    blacklisting = readPreference(pref::auBlacklisting) == 1;
    const std::string folder = scanCacheFolder(cacheFolder);
    if (folder.empty()) {
        logError() << "AU cache location fallback";
    } else {
        cacheFile = RecordFile<AUInfoCoder>(folder + "/" + auCacheFileName);
        blacklistFile = RecordFile<AUBlacklistCoder>(folder + "/" + auBlacklistFileName);
        if (!cacheFile.exists()) {
            // No scan has written one yet: the factory starts empty.
            logInfo() << "Can't stat AU cache file?!: " << cacheFile.path();
        } else {
            logInfo() << "pre-load AU cache";
            // Records are filed under their key, which probeComponent sets to the component
            // subtype, so the layouts of one unit share a key.
            cacheFile.read([&](AUInfo&& info) { infos.emplace(info.key, std::move(info)); });
        }
        // Read on its own: without it a missing cache would let the next probe rewrite the list
        // empty and units that crashed a probe would be probed again.
        if (blacklisting && blacklistFile.exists())
            blacklistFile.read([&](AUComponentInfo&& entry) { blacklist.push_back(std::move(entry)); });
        logInfo() << "post-load AU cache";
    }
    describe();
}

AUFactory::~AUFactory() { clear(); }

// The type codes serve as case labels, so auCode has to be a compile-time function. Another type
// gives "", which leaves the first level of its menu path empty.
const char* AUFactory::categoryOf(uint32_t type) {
    switch (type) {
    case auCode("aufx"): return "AU Effects";
    case auCode("aumu"): return "AU Music Devices";
    case auCode("aumf"): return "AU Music Effects";
    case auCode("aupn"): return "AU Panners";
    case auCode("augn"): return "AU Generators";
    case auCode("aumi"): return "AU MIDI Processors";
    default: return "";
    }
}

// Identifies one channel layout of a unit: manufacturer 10, type 20, subtype 30 with 2 ins and 2
// outs gives "10_20_30_2_2". The version is left out, so a layout keeps its id when the unit is
// updated. At most 56 characters come out, which fits the buffer.
std::string AUFactory::typeIdOf(const AUInfo& info) {
    char buffer[127];
    std::snprintf(buffer, sizeof(buffer), "%u_%u_%u_%d_%d", info.manufacturer, info.type, info.subtype, info.ins,
                  info.outs);
    return buffer;
}

std::string AUFactory::displayNameOf(const AUInfo& info) {
    std::string text;
    appendBounded(text, info.name);
    if (info.multi) {
        // The layout is part of the name just for units with several. "Echo" with 2 and 2 becomes
        // "Echo  2 ins  2 outs"; with ins at 0 or -2 the input part shrinks to a space.
        appendBounded(text, info.ins > 0 ? formatted(" %2d ins ", info.ins) : std::string(" "));
        appendBounded(text, formatted("%2d outs", info.outs));
    }
    return text;
}

// Tabs separate the menu levels: category, company when sorting by company, unit name, then the
// layout for units with several. The layout is padded with zeros, "02 ins 16 outs", so that text
// order follows number order for two-digit counts.
std::string AUFactory::menuPathOf(const AUInfo& info, int32_t sortByCompany) {
    std::string text;
    appendBounded(text, info.category);
    appendBounded(text, "\t");
    if (sortByCompany > 0) {
        appendBounded(text, info.company);
        appendBounded(text, "\t");
    }
    appendBounded(text, info.name);
    if (info.multi) {
        appendBounded(text, "\t");
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%02d ins %02d outs", info.ins, info.outs);
        appendBounded(text, buffer);
    }
    return text;
}

// Builds typeInfos and the palette together from infos, and must run after infos changes. As it
// reads the sort preference anew, a rebuildList is enough to apply a change of it.
void AUFactory::describe() {
    typeInfos.clear();
    clearPalette();
    logInfo() << "AUFactory::buildList in";
    const int32_t sortByCompany = readPreference(pref::auSortCompanyNames);
    logInfo() << "AUFactory.sortByCompanyNames: " << sortByCompany;
    logInfo() << "m_auInfos.size(): " << infos.size();
    for (const auto& entry : infos) {
        const AUInfo& info = entry.second;
        const std::string typeId = typeIdOf(info);
        // Overlapping table entries can yield one layout twice, for example (2, 2) and (-1, -1).
        // The first record is kept here, matching newInstance, which takes the first palette entry
        // of an id.
        typeInfos.emplace(typeId, info);
        addInOrder(ModuleInfo(typeId, displayNameOf(info), menuPathOf(info, sortByCompany), "", false), std::string());
    }
    logInfo() << "AUFactory::buildList out";
}

Dorvel* AUFactory::create(const PaletteEntry& entry) {
    // at throws for an unknown id, so this relies on describe having filled typeInfos along with
    // the palette.
    const AUInfo& info = typeInfos.at(entry.info.typeId);
    return new DorvelAU(entry.info.typeId, info.type, info.subtype, info.manufacturer, info.name, info.ins, info.outs,
                        this);
}

// Drops what is in memory; the blacklist and both files on disk stay as they are.
void AUFactory::clear() {
    PluginFormat::clear();
    infos.clear();
    typeInfos.clear();
}

// Appends to list, so callers can gather several types in one. Zero fields in the description
// match anything, and passing the last component back continues the search after it.
void AUFactory::enumerateComponents(uint32_t type, std::vector<AUComponentInfo>& list) const {
    const AudioComponentDescription wanted{type, 0, 0, 0, 0};
    for (AudioComponent component = AudioComponentFindNext(nullptr, &wanted); component != nullptr;
         component = AudioComponentFindNext(component, &wanted)) {
        AudioComponentDescription description{};
        if (AudioComponentGetDescription(component, &description) != noErr || !hasName(component)) continue;
        const std::string name = componentName(component);
        // "Company: Unit" gives "Company", and a name without ": " counts as the company whole.
        // probeComponent splits the same way, which internalUpdate needs when it compares
        // companies.
        const size_t colon = name.find(": ");
        uint32_t version = 0;
        // A component without a readable version is passed over here, while probeComponent records
        // version 0 for it.
        if (AudioComponentGetVersion(component, &version) != noErr) continue;
        list.push_back({description.componentManufacturer, description.componentType, description.componentSubType,
                        version, colon == std::string::npos ? name : name.substr(0, colon)});
    }
}

bool AUFactory::isBlacklisted(const AUComponentInfo& component) const {
    for (const AUComponentInfo& entry : blacklist)
        if (entry == component) return true;
    return false;
}

// Probes the components that are not blacklisted and adds their layouts to infos and to the end of
// the cache file. It removes no old records and does not touch the palette: callers drop stale
// records and save first, and call describe afterwards.
void AUFactory::updateCache(const std::vector<AUComponentInfo>& components) {
    std::vector<AUComponentInfo> kept;
    for (const AUComponentInfo& component : components)
        if (!isBlacklisted(component)) kept.push_back(component);
    if (kept.empty()) return;
    // probeComponent counts this up, so units that are not found again or have no name do not move
    // the bar.
    progress = 0;
    uint32_t found = 0;
    const std::unique_ptr<ProgressReport> dialog =
        openScanProgress("Updating Audio Units cache", std::string(), static_cast<int>(kept.size()));
    for (const AUComponentInfo& unit : kept) {
        // On the list before anything of the unit is loaded: a crash leaves it there.
        blacklist.push_back(unit);
        saveBlacklist();
        logInfo() << "about to load AU: " << codeText(unit.manufacturer) << " - " << codeText(unit.type) << " - "
                  << codeText(unit.subtype);
        // AUComponentInfo carries no component handle, so the unit is looked up again by its three
        // codes. If it is gone by now, results stays empty.
        const AudioComponentDescription wanted{unit.type, unit.subtype, unit.manufacturer, 0, 0};
        std::vector<AUInfo> results;
        if (AudioComponent component = AudioComponentFindNext(nullptr, &wanted)) {
            if (dialog) dialog->update(static_cast<int>(progress), translate("Processing: ") + componentName(component));
            probeComponent(component, results);
        }
        for (const AUInfo& info : results) {
            infos.emplace(info.key, info);
            // Appended unit by unit, so that a crash in a later unit does not lose what was learnt
            // up to here.
            cacheFile.append(info);
        }
        // A unit that gave at least one layout comes off the list again. One without a result
        // stays on it and is skipped by later updates and rescans.
        if (!results.empty()) {
            for (auto it = blacklist.begin(); it != blacklist.end(); ++it)
                if (*it == unit) {
                    blacklist.erase(it);
                    // The erase has invalidated the iterator, so the loop has to end here.
                    break;
                }
            saveBlacklist();
            // Counts units, not layouts: a unit accepted in nine layouts adds one to the report.
            ++found;
        }
    }
    if (found > 0) {
        lastReport = std::to_string(found) + translate(" Audio Unit(s) found");
        showMessage(lastReport, MessageInformation);
    }
}

// Sets stream formats on an opened but not yet initialized unit, the state in which they may be
// changed, and copies model for each pair the unit accepts. The unit keeps the last formats set,
// so one pair is tried after another on the same instance.
void AUFactory::tryChannelPairs(AudioUnit unit, const AudioComponentDescription&,
                                const std::vector<std::pair<int32_t, int32_t>>& candidates, std::vector<AUInfo>& out,
                                const AUInfo& model) {
    for (const auto& [ins, outs] : candidates) {
        bool accepted = true;
        // A side of 0 channels is not asked about: for (0, 2) the output format alone decides.
        if (ins > 0) {
            const AudioStreamBasicDescription format = floatStreamFormat(44100.0, static_cast<uint32_t>(ins));
            accepted = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                            sizeof(format)) == noErr;
        }
        if (outs > 0) {
            if (accepted) {
                const AudioStreamBasicDescription format = floatStreamFormat(44100.0, static_cast<uint32_t>(outs));
                accepted = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                                &format, sizeof(format)) == noErr;
            } else {
                accepted = false;
            }
        }
        if (!accepted) continue;
        AUInfo info = model;
        info.ins = ins;
        info.outs = outs;
        out.push_back(info);
    }
}

// Opens the unit, works out which channel layouts it takes and appends one record per layout.
// Every early return leaves results as it was, which updateCache reads as a failed probe.
void AUFactory::probeComponent(AudioComponent component, std::vector<AUInfo>& results) {
    if (!hasName(component)) return;
    AudioComponentDescription description{};
    AudioComponentGetDescription(component, &description);
    const std::string fullName = componentName(component);
    const size_t colon = fullName.find(": ");
    const std::string company = colon == std::string::npos ? fullName : fullName.substr(0, colon);
    // "Company: Echo" gives "Echo"; without ": " the whole text went to the company and the unit
    // name stays empty.
    const std::string unitName = colon == std::string::npos ? std::string() : fullName.substr(colon + 2);
    ++progress;
    AUInfo model;
    model.key = description.componentSubType;
    model.subtype = description.componentSubType;
    model.type = description.componentType;
    model.manufacturer = description.componentManufacturer;
    model.category = categoryOf(description.componentType);
    model.company = company;
    model.name = unitName;
    logInfo() << unitName << " by " << company << " begin";
    uint32_t version = 0;
    if (AudioComponentGetVersion(component, &version) != noErr) version = 0;
    model.version = version;
    AudioUnit unit = nullptr;
    if (AudioComponentInstanceNew(component, &unit) != noErr || unit == nullptr) {
        logError() << "OpenAComponent/AudioComponentInstanceNew FAILED!!!";
        return;
    }
    std::vector<AUInfo> found;
    uint32_t size = 0;
    const OSStatus sizeStatus = AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_SupportedNumChannels,
                                                         kAudioUnitScope_Global, 0, &size, nullptr);
    // A table entry is two 16-bit counts, 4 bytes, so a smaller size means there is no table. The
    // layouts then depend on the component type.
    if (sizeStatus != noErr || size < 4) {
        // MIDI processors are recorded with 0 ins and 0 outs and no format test.
        if (description.componentType == auCode("aumi")) {
            AUInfo info = model;
            info.ins = info.outs = 0;
            found.push_back(info);
        } else if (description.componentType == auCode("aumu")) {
            logInfo() << "not implemented for MusicDevice, take current streamformat";
            // Asked with 4 bytes, not the record's 40: a unit that honours the size leaves the
            // channel count alone, and stored layouts carry the counts this gives.
            AudioStreamBasicDescription format{};
            format.mChannelsPerFrame = 0;
            uint32_t formatSize = 4;
            if (AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                     &formatSize) != noErr)
                logError() << "AudioUnitGetProperty input kAudioUnitProperty_StreamFormat failed";
            const auto ins = static_cast<int32_t>(format.mChannelsPerFrame);
            // Cleared again so that a failed output query cannot pass on the input's count.
            format.mChannelsPerFrame = 0;
            formatSize = 4;
            if (AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                     &formatSize) != noErr)
                logError() << "AudioUnitGetProperty output kAudioUnitProperty_StreamFormat failed";
            auto outs = static_cast<int32_t>(format.mChannelsPerFrame);
            if (outs == 0) {
                logError() << "numOuts is still 0! what the @?!#!@#, forcing it to 2";
                outs = 2;
            }
            AUInfo info = model;
            info.ins = ins;
            info.outs = outs;
            found.push_back(info);
        } else {
            logInfo() << "not implemented -> pairs of anything";
            // Other types without a table are tested with equal counts from 1 to 32. If none is
            // accepted, found stays empty and the unit counts as failed.
            Pairs test;
            equalPairs(test);
            tryChannelPairs(unit, description, test, found, model);
        }
    } else {
        std::vector<AUChannelInfo> table(size / 4);
        uint32_t bytes = static_cast<uint32_t>(table.size() * 4);
        AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, table.data(),
                             &bytes);
        // The unit may return fewer bytes than it announced; entries it did not fill are cut off.
        table.resize(bytes / 4);
        for (size_t i = 0; i < table.size(); ++i) {
            Pairs test, take;
            pairsOfEntry(table[i].inChannels, table[i].outChannels, test, take);
            // Literal layouts come first, followed by those that pass the test, so found follows
            // the order of the unit's table.
            for (const auto& [ins, outs] : take) {
                AUInfo info = model;
                info.ins = ins;
                info.outs = outs;
                found.push_back(info);
            }
            tryChannelPairs(unit, description, test, found, model);
            logInfo() << "infos[ " << i << "] ins: " << table[i].inChannels << " outs: " << table[i].outChannels;
        }
    }
    // Known only after the whole table is through, hence the second pass. A single layout leaves
    // multi false, and its name and menu path then carry no channel counts.
    const bool multi = found.size() != 1;
    for (AUInfo& info : found) {
        info.multi = multi;
        results.push_back(info);
    }
    AudioComponentInstanceDispose(unit);
    logInfo() << unitName << " by " << company << " ok";
}

void AUFactory::saveCache() {
    logInfo() << "Saving AU Cache";
    cacheFile.save(infos);
    logInfo() << "Saving AU Cache done";
}

// With blacklisting off nothing is written, yet units that fail are still skipped for as long as
// this factory lives, since updateCache fills the list in memory either way.
void AUFactory::saveBlacklist() {
    if (blacklisting) blacklistFile.saveList(blacklist);
}

// Compares the installed components with infos in both directions, then removes, saves, probes and
// describes in that order. Units are matched by type, subtype and manufacturer. The answer is true
// as soon as something was to be added or removed, even when probing gave no layout.
bool AUFactory::internalUpdate() {
    logInfo() << "AUFactory::internalUpdate in";
    std::vector<AUComponentInfo> installed;
    for (uint32_t type : scannedTypes) enumerateComponents(type, installed);
    logInfo() << "AUFactory::internalUpdate 1";
    std::vector<AUComponentInfo> toAdd, toRemove;
    for (const AUComponentInfo& component : installed) {
        // A unit that is on the blacklist is never in the cache; it is not new at every update.
        if (isBlacklisted(component)) continue;
        const AUInfo* cached = nullptr;
        // The first layout found is enough, as the records of one probe share version and company.
        for (const auto& entry : infos) {
            const AUInfo& info = entry.second;
            if (info.type == component.type && info.subtype == component.subtype &&
                info.manufacturer == component.manufacturer) {
                cached = &info;
                break;
            }
        }
        if (cached == nullptr) {
            // A new version goes on both lists: with version 1 cached and 2 installed, the old
            // layouts are erased and the unit is probed afresh. If the company text differs as
            // well, the cached records stay.
            toAdd.push_back(component);
        } else if (cached->version != component.version && cached->company == component.company) {
            toAdd.push_back(component);
            toRemove.push_back(component);
        }
    }
    logInfo() << "AUFactory::internalUpdate 2";
    for (const auto& entry : infos) {
        const AUInfo& info = entry.second;
        bool present = false;
        for (const AUComponentInfo& component : installed)
            if (info.type == component.type && info.subtype == component.subtype &&
                info.manufacturer == component.manufacturer)
                present = true;
        // A unit with several layouts is listed once per layout; the repeats find nothing left to
        // erase.
        if (!present) toRemove.push_back({info.manufacturer, info.type, info.subtype, info.version, info.company});
    }
    logInfo() << "AUFactory::internalUpdate 3";
    logInfo() << "AUFactory::internalUpdate toAdd: " << toAdd.size();
    logInfo() << "AUFactory::internalUpdate toRemove: " << toRemove.size();
    bool changed = false;
    if (!toAdd.empty() || !toRemove.empty()) {
        logInfo() << "AUFactory::internalUpdate 4";
        for (const AUComponentInfo& gone : toRemove) {
            // Takes out every layout of the unit, continuing from the iterator that erase returns.
            for (auto it = infos.begin(); it != infos.end();) {
                const AUInfo& info = it->second;
                if (info.type == gone.type && info.subtype == gone.subtype && info.manufacturer == gone.manufacturer)
                    it = infos.erase(it);
                else
                    ++it;
            }
        }
        logInfo() << "AUFactory::internalUpdate 5";
        // Must come before updateCache, which appends to the file: otherwise the erased records
        // would still stand in it ahead of the new ones.
        saveCache();
        logInfo() << "AUFactory::internalUpdate 6";
        updateCache(toAdd);
        logInfo() << "AUFactory::internalUpdate 7";
        changed = true;
    }
    logInfo() << "AUFactory::internalUpdate out";
    if (changed) describe();
    return changed;
}

// Starts from an empty cache file, because updateCache appends to it. Blacklisted units are left
// out here too, and the name counters of newInstance survive, as the palette alone is cleared.
void AUFactory::rescan() {
    infos.clear();
    typeInfos.clear();
    clearPalette();
    saveCache();
    std::vector<AUComponentInfo> installed;
    for (uint32_t type : scannedTypes) enumerateComponents(type, installed);
    updateCache(installed);
    // Replaces the appended lines with the same records in the order of infos.
    saveCache();
    describe();
}

// Maps the short ids, without manufacturer and type, to the present ones: "30_2_2" leads to
// "10_20_30_2_2". Where two units share subtype and layout, the later one in infos wins. The
// entries point to this factory, so the table must not be used after it is gone.
LegacyTable AUFactory::buildLegacyIdMap() {
    LegacyTable table;
    for (const auto& entry : infos) {
        const AUInfo& info = entry.second;
        char key[31];
        std::snprintf(key, sizeof(key), "%u_%d_%d", info.subtype, info.ins, info.outs);
        // An id has at most 56 characters, so the cut at 62 leaves it whole.
        std::string current = typeIdOf(info).substr(0, 62);
        table[key] = {current, this};
    }
    return table;
}

void installAUHooks() {
    // The unit the system ships.
    registerSpeechSynthesisUnit();
    FactoryHooks& hooks = factoryHooks();
    // The caller receives a new factory that has already read its cache.
    hooks.makeAUFactory = []() -> DorvelFactory* { return new AUFactory(); };
    // Replaces the table's content rather than merging into it; a factory of another kind leaves
    // the table as it was.
    hooks.auLegacyIds = [](DorvelFactory& factory, LegacyTable& table) {
        if (auto* au = dynamic_cast<AUFactory*>(&factory)) table = au->buildLegacyIdMap();
    };
}

}  // namespace quorel
