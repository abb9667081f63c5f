/*
 * Finds VST3 bundles on disk, asks each for its audio classes and offers these as palette entries
 * from which modules are created. Classes and file stamps live in memory and in two cache files.
 * The constructor starts from the files, internalUpdate probes what changed and rescan starts from
 * nothing. New classes enter through updateCache, and describe has to follow a change because it
 * builds the palette from the class table.
 */
#include "hosting/vst3/VST3Factory.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/ProgressReport.h"
#include "base/Translation.h"
#include "engine/FileSystem.h"
#include "hosting/HostedModuleName.h"
#include "hosting/vst3/DorvelVST3.h"
#include "hosting/vst3/VST3DLLCache.h"
#include "platform/vst3/VST3Bundle.h"
#include "platform/vst3/VST3Interfaces.h"
#include "platform/vst3/VST3Text.h"
#include "registry/FactoryHooks.h"

namespace quorel {

using namespace Steinberg;

namespace {

// The SDK's info structs hold text in fixed arrays that may lack a closing zero. strnlen stops at
// the capacity, so a full 64-character name yields 64 characters and no read past the array.
std::string fixed(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

}  // namespace

VST3Factory::VST3Factory(const std::string& cacheFolder) : PluginFormat("VST3Factory") {
    logInfo() << "VST3Factory init";
    const std::string folder = scanCacheFolder(cacheFolder);
    if (folder.empty()) {
        logError() << "VST3 caches location fallback";
    } else {
        classCache = RecordFile<VST3ClassCoder>(folder + "/" + classCacheName);
        fileListFile = FileListFile(folder + "/" + fileListName, ':');
        readCaches();
    }
    describe();
}

VST3Factory::~VST3Factory() { clear(); }

void VST3Factory::readCaches() {
    // The files are useful only as a pair: classes without stamps, or stamps without classes,
    // would not describe the same set of bundles.
    if (!classCache.exists() || !fileListFile.exists()) return;
    if (const size_t skipped = classCache.read([&](VST3ClassRecord&& record) { addRecord(record); }))
        logError() << "skipped " << skipped << " malformed lines of " << classCache.path();
    if (const size_t skipped = fileListFile.read(fileList))
        logError() << "skipped " << skipped << " malformed lines of " << fileListFile.path();
}

std::vector<std::string> VST3Factory::pluginFolders() {
    // A search path from VST3_PATH replaces the standard folders; it is not added to them.
    if (auto listed = searchPathOf("VST3_PATH")) return *listed;
    std::vector<std::string> folders;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0)
        folders.push_back(std::string(home) + "/.vst3");
    folders.push_back("/usr/local/lib/vst3");
    folders.push_back("/usr/lib/vst3");
    return folders;
}

std::set<std::string> VST3Factory::findBundles() const {
    std::set<std::string> bundles;
    for (const std::string& folder : pluginFolders()) {
        std::set<std::string> found;
        findFilesInDirectory(folder, "*.vst3", found, false);
        for (const std::string& path : found)
            if (path.size() > 5 && path.compare(path.size() - 5, 5, ".vst3") == 0) bundles.insert(path);
    }
    // A bundle holds no bundles: entries found inside another (its resources) are not bundles.
    for (auto it = bundles.begin(); it != bundles.end();) {
        // The slash added to outer makes this a test for a real parent folder:
        // "/p/A.vst3/x/B.vst3" lies inside "/p/A.vst3", but "/p/A.vst3" does not match a neighbour
        // that merely starts with the same letters. Erasing early does no harm, since anything
        // inside an inner bundle also lies inside the outermost one.
        bool inner = false;
        for (const std::string& outer : bundles)
            if (outer != *it && it->compare(0, outer.size() + 1, outer + "/") == 0) inner = true;
        it = inner ? bundles.erase(it) : std::next(it);
    }
    return bundles;
}

void VST3Factory::removeBundle(const std::string& path) {
    auto range = classes.equal_range(path);
    for (auto it = range.first; it != range.second; ++it) {
        // The id is dropped only if it points to this bundle; another path may own it by now. The
        // index must be cleaned before the records go, because their ids are read here.
        auto owner = classIdIndex.find(it->second.classId);
        if (owner != classIdIndex.end() && owner->second == path) classIdIndex.erase(owner);
    }
    classes.erase(range.first, range.second);
    fileList.erase(path);
}

// Returns false, with palette and files untouched, when the plan is empty. Otherwise both files
// must be saved before updateCache runs, since it appends to them bundle by bundle.
bool VST3Factory::internalUpdate() {
    const UpdatePlan plan = planUpdate(findBundles(), fileList, false);
    if (plan.empty()) return false;
    for (const std::string& path : plan.toRemove) removeBundle(path);
    // The files are rewritten without the bundles that went or will be probed again.
    saveCache();
    saveFileListCache();
    updateCache(plan.toProbe);
    describe();
    return true;
}

// Saving the emptied tables first clears both files, so the appends of updateCache do not land
// behind old entries.
void VST3Factory::rescan() {
    classes.clear();
    classIdIndex.clear();
    fileList.clear();
    saveCache();
    saveFileListCache();
    updateCache(findBundles());
    describe();
}

// Returns one record per audio class, or none when the bundle or its factory cannot be had.
// Whatever the loader throws becomes a VST3LoadingException naming the path; exceptions from later
// calls go to updateCache unchanged.
std::vector<VST3ClassRecord> VST3Factory::probe(const std::string& path) {
    std::vector<VST3ClassRecord> records;
    VST3DLLCache* cache = VST3DLLCache::instance();
    vst3::Bundle* bundle = nullptr;
    try {
        bundle = cache->acquireLoaded(path);
    } catch (...) {
        throw VST3LoadingException(path + " caused an error while loading");
    }
    if (bundle == nullptr) return records;
    std::cout << "." << std::endl;
    IPluginFactory* factory = cache->openFactory(path, *bundle);
    // openFactory has already given the bundle back here, so returning before giveBack exists
    // keeps the count right.
    if (factory == nullptr) return records;
    // The factory and the bundle are given back on every way out, an exception included.
    struct GiveBack {
        IPluginFactory* factory;
        VST3DLLCache* cache;
        const std::string& path;
        ~GiveBack() {
            // The factory goes first because its release code lives in the bundle.
            factory->release();
            cache->release(path);
        }
    } giveBack{factory, cache, path};
    // Zeroed so that a factory which fills in nothing yields an empty vendor.
    PFactoryInfo info{};
    factory->getFactoryInfo(&info);
    const std::string vendor = fixed(info.vendor, sizeof info.vendor);
    logInfo() << "Factory Info, vendor = " << vendor << " url = " << fixed(info.url, sizeof info.url)
              << " email = " << fixed(info.email, sizeof info.email);
    const int32 count = factory->countClasses();
    // Each record takes the factory's vendor, also when the class info carries one of its own.
    auto recordOf = [&](const PClassInfo& classInfo) {
        VST3ClassRecord record;
        record.bundlePath = path;
        record.className = fixed(classInfo.name, sizeof classInfo.name);
        record.vendor = vendor;
        record.classId = vst3::classIdText(classInfo.cid);
        return record;
    };
    auto isAudioClass = [](const char* category, size_t size) {
        // Effects and instruments share this category; other exported classes, such as edit
        // controllers, are passed over.
        return fixed(category, size) == Vst::kVstAudioEffectClass;
    };
    void* asked = nullptr;
    // The second factory interface is preferred because it adds subcategories, flags and versions.
    // A successful query hands out a reference, which is released after the loop.
    if (factory->queryInterface(IPluginFactory2::iid, &asked) == kResultOk && asked != nullptr) {
        auto* factory2 = static_cast<IPluginFactory2*>(asked);
        for (int32 i = 0; i < count; ++i) {
            PClassInfo2 classInfo{};
            if (factory2->getClassInfo2(i, &classInfo) != kResultOk) continue;
            if (!isAudioClass(classInfo.category, sizeof classInfo.category)) continue;
            PClassInfo plain{};
            // PClassInfo2 begins with the same fields in the same layout as PClassInfo, so copying
            // that leading part lets recordOf serve both interfaces.
            std::memcpy(&plain, &classInfo, sizeof plain);
            VST3ClassRecord record = recordOf(plain);
            const std::string subCategories = fixed(classInfo.subCategories, sizeof classInfo.subCategories);
            // "Instrument|Synth" gives 1 and "Fx|Delay" gives 0; describe picks the top menu by
            // this value.
            record.instrument = subCategories.find("Instrument") != std::string::npos ? 1 : 0;
            logInfo() << "Class Info2 " << i << ": name = " << record.className
                      << " category = " << Vst::kVstAudioEffectClass << " subcategories = " << subCategories
                      << " version = " << fixed(classInfo.version, sizeof classInfo.version)
                      << " sdkversion = " << fixed(classInfo.sdkVersion, sizeof classInfo.sdkVersion)
                      << " cid = " << record.classId;
            if (classInfo.classFlags & kSimpleModeSupported) {
                record.simpleMode = 1;
                logInfo() << "Simple mode supported";
            }
            records.push_back(record);
        }
        factory2->release();
    } else {
        // The older interface tells nothing of subcategories or flags, so instrument and
        // simpleMode keep the record's defaults.
        for (int32 i = 0; i < count; ++i) {
            PClassInfo classInfo{};
            if (factory->getClassInfo(i, &classInfo) != kResultOk) continue;
            if (!isAudioClass(classInfo.category, sizeof classInfo.category)) continue;
            records.push_back(recordOf(classInfo));
            logInfo() << "Class Info " << i << ": name = " << records.back().className
                      << " category = " << Vst::kVstAudioEffectClass << " cid = " << records.back().classId;
        }
    }
    return records;
}

// Files the record under its bundle path and points its class id back to that path. The index
// holds one path per id, so a later record with the same id takes it over; updateCache therefore
// checks for duplicates before calling this.
void VST3Factory::addRecord(const VST3ClassRecord& record) {
    classes.emplace(record.bundlePath, record);
    classIdIndex[record.classId] = record.bundlePath;
}

void VST3Factory::updateCache(const std::set<std::string>& bundles) {
    if (bundles.empty()) return;
    const size_t before = classes.size();
    logInfo() << "Updating VST3 cache .. in " << classCache.path() << " with " << bundles.size() << " new entries.";
    ScanProblems problems;
    bool anyRecords = false;
    const std::unique_ptr<ProgressReport> dialog =
        openScanProgress("Updating VST3 plugins cache", translate("Processing : "), static_cast<int>(bundles.size()));
    int index = 0;
    for (const std::string& path : bundles) {
        if (dialog) dialog->update(index, translate("Processing : ") + path);
        ++index;
        VST3FileStamps stamps;
        // Stamps are stored before the bundle's code runs, so a bundle that throws, or takes the
        // process down, is already in the list.
        if (stampOf(path, stamps)) {
            fileList[path] = stamps;
            fileListFile.append(path, stamps);
        }
        std::cout << path << std::endl;
        std::vector<VST3ClassRecord> records;
        try {
            records = probe(path);
        } catch (const std::exception& e) {
            problems.withMessage += std::string(e.what()) + " in: " + path + "\n";
            // One failing bundle costs only its own classes; the scan goes on and the text ends up
            // in the report.
            continue;
        } catch (...) {
            problems.unknown += "Unknown exception while querying " + path + ". It will not be used.\n";
            continue;
        }
        if (!records.empty()) anyRecords = true;
        for (const VST3ClassRecord& record : records) {
            // The first holder of an id wins, whether it came from the cache file or from earlier
            // in this scan, and the later class is reported but not stored.
            if (classIdIndex.count(record.classId) != 0) {
                problems.duplicates += "Duplicate ID: " + record.classId + " ( " + path + " )\n";
                continue;
            }
            addRecord(record);
            classCache.append(record);
        }
    }
    const std::string report =
        problems.report(std::to_string(classes.size() - before) + " " + translate("VST3 plugin(s) found"), "VST3");
    logInfo() << report;
    lastReport = cutReport(report);
    if (anyRecords) showMessage(lastReport, MessageInformation);
}

void VST3Factory::saveCache() {
    logInfo() << "Saving VST3 Cache";
    classCache.save(classes);
    logInfo() << "Saving VST3 Cache done";
}

void VST3Factory::saveFileListCache() {
    logInfo() << "Saving VST3 Filelist Cache";
    fileListFile.save(fileList);
    logInfo() << "Saving VST3 Filelist Cache done";
}

// ---- Palette and creation -----------------------------------------------------------------------

void VST3Factory::describe() {
    // The palette is built anew each time, so numbering starts afresh and depends on the order of
    // the class table.
    clearPalette();
    usedPalettePaths.clear();
    for (const auto& [path, record] : classes) {
        std::string name = record.className;
        // Tabs separate the menu levels: kind, vendor, class name and, for a configured record,
        // its channels, such as "2 ins 2 outs".
        std::string menu = std::string(record.instrument == 1 ? "VST3 Instruments\t" : "VST3\t") + record.vendor + "\t" +
                           record.className;
        if (record.configured != 0) {
            char channels[64];
            if (record.inputs == -1 && record.outputs == -1)
                std::snprintf(channels, sizeof channels, "default ins default outs");
            else
                std::snprintf(channels, sizeof channels, "%d ins %d outs", record.inputs, record.outputs);
            menu += std::string("\t") + channels;
            name += std::string(" ") + channels;
        }
        if (usedPalettePaths.count(menu) != 0) {
            // Too long a text is cut before its suffix, so the search always ends.
            for (int n = 1;; ++n) {
                const std::string suffix = "_" + std::to_string(n);
                // Keeps the numbered text within 127 characters: a 130-character menu with "_1" is
                // cut to 125 and ends up at 127. A short menu stays whole, the second use getting
                // "_1" and the third "_2".
                const std::string candidate = menu.substr(0, 127 - suffix.size()) + suffix;
                if (usedPalettePaths.count(candidate) != 0) continue;
                menu = candidate;
                name = numberedModuleName(name, n);
                break;
            }
        }
        usedPalettePaths.insert(menu);
        addSorted(ModuleInfo(record.classId, name, menu, record.vendor, false), path);
    }
}

Dorvel* VST3Factory::create(const PaletteEntry& entry) {
    // Nothing here keeps the pointer, so the caller has to take charge of the module.
    return new DorvelVST3(entry.info.typeId, entry.info.displayName, entry.info.extraText, entry.path);
}

// Empties the tables in memory only; the cache files stay for the next start.
void VST3Factory::clear() {
    PluginFormat::clear();
    classes.clear();
    classIdIndex.clear();
    fileList.clear();
    usedPalettePaths.clear();
}

void installVST3Hooks() {
    // Installing the hook builds nothing. A factory, and with it the reading of the caches, comes
    // only when the hook is called.
    factoryHooks().makeVST3Factory = []() -> DorvelFactory* { return new VST3Factory(); };
}

}  // namespace quorel
