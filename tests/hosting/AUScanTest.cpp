// The Audio Unit factory: the scan of our own test units, the palette texts, the two cache
// files and their readers, the incremental update and the blacklist.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <tuple>
#include <sstream>

#include "core/Preferences.h"
#include "tests/hosting/AUTestSupport.h"

namespace quorel::test {
namespace {

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const ModuleInfo* findInfo(const std::vector<ModuleInfo>& infos, const std::string& typeId) {
    for (const ModuleInfo& info : infos)
        if (info.typeId == typeId) return &info;
    return nullptr;
}

TEST(AUScan, EveryConfigurationIsOnePaletteEntry) {
    AUScanned scan;
    // Where the GUI shows progress windows: one over the units, a step with its name before each.
    ASSERT_EQ(scan.progress.opened.size(), 1u);
    EXPECT_EQ(scan.progress.opened[0].title, "Updating Audio Units cache");
    EXPECT_EQ(scan.progress.opened[0].message, "");
    ASSERT_EQ(scan.progress.updates.size(), static_cast<size_t>(scan.progress.opened[0].maximum));
    for (size_t i = 0; i < scan.progress.updates.size(); ++i) EXPECT_EQ(scan.progress.updates[i].first, static_cast<int>(i));
    EXPECT_EQ(scan.progress.updates[0].second.rfind("Processing: ", 0), 0u) << scan.progress.updates[0].second;
    std::vector<ModuleInfo> infos;
    scan.factory->getModuleInfos(infos);
    // (-1, -1): the nine equal pairs, each with counts in both texts.
    const ModuleInfo* pass22 = findInfo(infos, AUScanned::typeOf("aufx", "Dpas", 2, 2));
    ASSERT_NE(pass22, nullptr);
    EXPECT_EQ(pass22->displayName, "Pass  2 ins  2 outs");
    EXPECT_EQ(pass22->menuPath, "AU Effects\tDorvel Tests\tPass\t02 ins 02 outs");
    for (int32_t n : {1, 4, 6, 8, 10, 16, 24, 32}) EXPECT_NE(findInfo(infos, AUScanned::typeOf("aufx", "Dpas", n, n)), nullptr) << n;
    // A single configuration has no counts; a music device without a table is 0 in, 2 out.
    const ModuleInfo* buses = findInfo(infos, AUScanned::typeOf("aufx", "Dmbs", 0, 2));
    ASSERT_NE(buses, nullptr);
    EXPECT_EQ(buses->displayName, "Buses");
    EXPECT_EQ(buses->menuPath, "AU Effects\tDorvel Tests\tBuses");
    EXPECT_NE(findInfo(infos, AUScanned::typeOf("aumu", "Dsyn", 0, 2)), nullptr);
    EXPECT_TRUE(logged(scan.log, "numOuts is still 0! what the @?!#!@#, forcing it to 2"));
    EXPECT_NE(findInfo(infos, AUScanned::typeOf("aumi", "Dmid", 0, 0)), nullptr);
    const ModuleInfo* pan = findInfo(infos, AUScanned::typeOf("aupn", "Dpan", 1, 2));
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->displayName, "Pan  1 ins  2 outs");
    // (other tests of the process may have registered units of their own)
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> units;
    for (const auto& [key, info] : scan.factory->getInfos()) units.emplace(info.type, info.subtype, info.manufacturer);
    EXPECT_GE(units.size(), 8u);
    EXPECT_EQ(scan.factory->getLastReport(), std::to_string(units.size()) + " Audio Unit(s) found");
    // One cache line per configuration, the codes as big-endian numbers.
    const std::vector<std::string> lines = fileLines(scan.factory->getCachePath());
    EXPECT_EQ(lines.size(), scan.factory->getInfos().size());
    const std::string expected = std::to_string(auCode("Dmbs")) + ";65536;" + std::to_string(auTestManufacturer) + ";1635083896;" +
                                 std::to_string(auCode("Dmbs")) + ";0;2;AU Effects;Dorvel Tests;Buses;0";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    EXPECT_TRUE(fileLines(scan.factory->getBlacklistPath()).empty());

    // Without the company level.
    writeConfigInt("AU.sortCompanyNames", 0);
    scan.factory->rebuildList();
    infos.clear();
    scan.factory->getModuleInfos(infos);
    EXPECT_EQ(findInfo(infos, AUScanned::typeOf("aufx", "Dmbs", 0, 2))->menuPath, "AU Effects\tBuses");

    // A restart lists everything from the cache without opening a unit.
    const size_t made = auTestUnitsMade().size();
    AUFactory again;
    std::vector<ModuleInfo> reread;
    again.getModuleInfos(reread);
    EXPECT_EQ(reread.size(), infos.size());
    EXPECT_EQ(auTestUnitsMade().size(), made);
    // Instances are numbered per type id, also past a failed lookup.
    FakeContext context;
    std::unique_ptr<Dorvel> first(again.newInstance(&context, AUScanned::typeOf("aufx", "Dmbs", 0, 2)));
    std::unique_ptr<Dorvel> second(again.newInstance(&context, AUScanned::typeOf("aufx", "Dmbs", 0, 2)));
    // The rename goes through the instance, which applies it on its own thread.
    std::vector<std::string> names;
    for (const auto& event : context.events)
        if (event.kind == InstanceEvent::renameModule) names.push_back(event.record.payload.text);
    EXPECT_EQ(names, (std::vector<std::string>{"Buses_0", "Buses_1"}));
    EXPECT_EQ(again.newInstance(&context, "1_2_3_4_5"), nullptr);
    const LegacyTable legacy = again.buildLegacyIdMap();
    auto old = legacy.find(std::to_string(auCode("Dmbs")) + "_0_2");
    ASSERT_NE(old, legacy.end());
    EXPECT_EQ(old->second.first, AUScanned::typeOf("aufx", "Dmbs", 0, 2));
}

TEST(AUScan, CacheLinesAreReadByTheirFields) {
    struct Case {
        std::string line;
        bool read;
        std::string name;
        bool multi;
    } cases[] = {
        {"1;2;3;4;1;2;2;AU Effects;Co;Name;1", true, "Name", true},
        {"1;2;3;4;1;2;2;AU Effects;Co;Name", false, "", false},
        {"1;2;3;4;1;2;2;AU Effects;Co;Name;0;extra;more", true, "Name", false},
        {"1;2;3;4;1;2;2;AU Effects;Co;Na;me;1", true, "Na", false},
        {"x;y;z;4;1;-2;99999;AU Effects;Co;Name;1", true, "Name", true},
    };
    for (const Case& c : cases) {
        AUInfo info;
        EXPECT_EQ(parseAUCacheLine(c.line, info), c.read) << c.line;
        if (!c.read) continue;
        EXPECT_EQ(info.name, c.name) << c.line;
        EXPECT_EQ(info.multi, c.multi) << c.line;
    }
    AUInfo info;
    ASSERT_TRUE(parseAUCacheLine("x;y;z;4;1;-2;99999;AU Effects;Co;Name;1", info));
    EXPECT_EQ(info.key, 0u);
    EXPECT_EQ(info.ins, -2);
    EXPECT_EQ(info.outs, 99999);
    std::istringstream crlf("1;2;3;4;1;2;2;A;B;C;0\r\n1;2;3;4;1;2;2;A;B;C;0\r2;2;3;4;2;1;1;A;B;C;0\n");
    AUInfoMap infos;
    readAUCache(crlf, infos);
    EXPECT_EQ(infos.size(), 3u);  // the same line twice is loaded twice
    std::istringstream blacklist("1;2;3;18446744073709551615;Co;\n1;2;3\n");
    std::vector<AUComponentInfo> entries;
    readAUBlacklist(blacklist, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].version, 18446744073709551615ull);
    EXPECT_EQ(auBlacklistLine(entries[0]), "1;2;3;18446744073709551615;Co\n");
}

TEST(AUScan, UpdatesProbeOnlyWhatChanged) {
    AUScanned scan;
    EXPECT_FALSE(scan.factory->internalUpdate());
    // A new unit is probed and listed; its removal drops it again.
    AudioComponent added = registerAUTestUnit(auTestCodes("aufx", "Dnew"), "Dorvel Tests: New", [](AUTestUnit& u) {
        u.channelTable = {{2, 2}};
    });
    EXPECT_TRUE(scan.factory->internalUpdate());
    std::vector<ModuleInfo> infos;
    scan.factory->getModuleInfos(infos);
    EXPECT_NE(findInfo(infos, AUScanned::typeOf("aufx", "Dnew", 2, 2)), nullptr);
    unregisterAudioComponent(added);
    EXPECT_TRUE(scan.factory->internalUpdate());
    infos.clear();
    scan.factory->getModuleInfos(infos);
    EXPECT_EQ(findInfo(infos, AUScanned::typeOf("aufx", "Dnew", 2, 2)), nullptr);
    EXPECT_FALSE(scan.factory->internalUpdate());
}

TEST(AUScan, AUnitThatCrashesItsProbeStaysOnTheBlacklist) {
    AUScanned scan;
    AudioComponent crashing = registerAUTestUnit(auTestCodes("aufx", "Dcrs"), "Dorvel Tests: Crash",
                                                 [](AUTestUnit&) { std::abort(); });
    // The probe runs in a child, which dies in it as a host would.
    const pid_t child = fork();
    if (child == 0) {
        AUFactory scanner;
        scanner.internalUpdate();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> lines = fileLines(scan.factory->getBlacklistPath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::to_string(auTestManufacturer) + ";1635083896;" + std::to_string(auCode("Dcrs")) +
                            ";65536;Dorvel Tests");
    // Read again at start-up, the unit is skipped, and its presence changes nothing.
    AUFactory restarted;
    ASSERT_EQ(restarted.getBlacklist().size(), 1u);
    EXPECT_FALSE(restarted.internalUpdate());
    // Also when the cache file is gone: the blacklist is read on its own.
    std::remove(restarted.getCachePath().c_str());
    AUFactory withoutCache;
    EXPECT_EQ(withoutCache.getBlacklist().size(), 1u);
    withoutCache.rescan();
    EXPECT_EQ(fileLines(withoutCache.getBlacklistPath()).size(), 1u);
    unregisterAudioComponent(crashing);
}

}  // namespace
}  // namespace quorel::test
