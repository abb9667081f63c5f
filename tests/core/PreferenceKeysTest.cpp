/*
 * Checks the table of preference keys and the readers built on it: names, defaults, flag rules,
 * clamping, and the fall-back from a plug-in key to the application key. Most tests write values
 * into a scoped store by raw key name and read them back through the table's readers, so a
 * mismatch between stored form and reading rule shows as a wrong value. The round-trip test has to
 * flush before it reloads, because reloading drops whatever is only in memory. The last test does
 * not use the store: it scans the source folders as text for key names written outside the table.
 */
#include "core/PreferenceKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/Preferences.h"
#include "platform/cf/PreferenceDomain.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

// Forgets the values the process holds, so the next read comes from the file on disk.
void reloadFromDisk(const test::ScopedPreferences& prefs) { cf::setPreferencesRoot(prefs.root()); }

// Flags count as numbers because they are stored as integers; for them a stored string is the
// value of the other kind.
bool isNumberKind(const PreferenceKey& key) { return key.kind != PreferenceKind::text; }

// Reads the key the way its readers do: its number (flags as 1 or 0 by their rule), or its text.
std::string readAsItsReaders(const PreferenceKey& key) {
    if (key.kind == PreferenceKind::text) return readPreferenceText(key);
    if (key.kind == PreferenceKind::number) return std::to_string(readPreference(key));
    return preferenceOn(key) ? "on" : "off";
}

// Works out the expected reading from the table entry alone, without touching the store, in the
// same text form as readAsItsReaders so the two can be compared directly.
std::string defaultAsItsReaders(const PreferenceKey& key) {
    if (key.kind == PreferenceKind::text) return key.defaultText;
    if (key.kind == PreferenceKind::number) return std::to_string(key.defaultNumber);
    // The flag rule is repeated here on purpose: a default of 2 would be on for a nonZeroFlag but
    // off for the other flag kind, which needs exactly 1.
    const bool on = key.kind == PreferenceKind::nonZeroFlag ? key.defaultNumber != 0 : key.defaultNumber == 1;
    return on ? "on" : "off";
}

TEST(PreferenceKeys, TheTableHoldsEachKeyOnceInTheGroupDotNameForm) {
    // The size is pinned, so adding or removing a table key means changing this number as well.
    EXPECT_EQ(std::size(pref::tableKeys), 124u);
    std::set<std::string> names;
    int ungrouped = 0;
    // Both lists go through one set and one counter, so a key that stands in tableKeys and again
    // in platformKeys fails as a duplicate.
    auto check = [&](const PreferenceKey* key) {
        const std::string name = key->name;
        EXPECT_TRUE(names.insert(name).second) << name;
        // A first part of letters only, then any number of parts led by a dot. "DSP.FFTSize"
        // matches; a doubled dot, a trailing dot or a digit in the first part does not.
        EXPECT_TRUE(std::regex_match(name, std::regex("[A-Za-z]+(\\.[A-Za-z_0-9]+)*"))) << name;
        if (name.find('.') == std::string::npos) ++ungrouped;
    };
    for (const PreferenceKey* key : pref::tableKeys) check(key);
    for (const PreferenceKey* key : pref::platformKeys) check(key);
    // Counts the names without a dot over both lists together; a new key without a group changes
    // it.
    EXPECT_EQ(ungrouped, 10);
    EXPECT_EQ(preferenceDomain, "com.quorel.dorvel");
    EXPECT_STREQ(preferenceKeySeparator, ".");
    EXPECT_STREQ(defaultSkinName, "default");
}

// Every key: absent, holding the other kind, holding an over-long string: its readers keep the default.
TEST(PreferenceKeys, EveryKeyReadsItsDefaultWhenAbsentOfTheOtherKindOrTooLong) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    std::vector<const PreferenceKey*> all(std::begin(pref::tableKeys), std::end(pref::tableKeys));
    all.insert(all.end(), std::begin(pref::platformKeys), std::end(pref::platformKeys));
    for (const PreferenceKey* key : all) {
        // This read must come before the writes below, while nothing is stored under the key yet.
        EXPECT_EQ(readAsItsReaders(*key), defaultAsItsReaders(*key)) << key->name << " absent";
        if (isNumberKind(*key))
            writeConfigString(key->name, "1");
        else
            writeConfigInt(key->name, 1);
        EXPECT_EQ(readAsItsReaders(*key), defaultAsItsReaders(*key)) << key->name << " of the other kind";
        // 2048 bytes is one more than a reader accepts. For a number or flag key this is simply
        // another string, so the default still holds.
        writeConfigString(key->name, std::string(2048, 'a'));
        EXPECT_EQ(readAsItsReaders(*key), defaultAsItsReaders(*key)) << key->name << " too long";
        // For text keys the other side of the limit is checked too: 2047 bytes come back whole,
        // which shows that the default above was due to length and not to the write failing.
        if (!isNumberKind(*key)) {
            writeConfigString(key->name, std::string(2047, 'a'));
            EXPECT_EQ(readAsItsReaders(*key), std::string(2047, 'a')) << key->name;
        }
    }
}

TEST(PreferenceKeys, TheEmptyDomainGivesTheReadersDefaults) {
    test::ScopedPreferences prefs;
    EXPECT_EQ(readPluginPreference(pref::pluginDSPFFTSize, pref::dspFFTSize), 512);
    EXPECT_EQ(readPluginPreference(pref::pluginDSPFFTOverlap, pref::dspFFTOverlap), 2);
    EXPECT_EQ(readRefreshRate(), 35);
    EXPECT_EQ(readPreference(pref::glCableSteps), 30);
    EXPECT_EQ(readPreference(pref::midiVirtualPorts), 4);
    EXPECT_EQ(readPreference(pref::oscServerPortPlugin), 3211);
    EXPECT_EQ(readPreference(pref::mainWindowPluginModeWidth), 800);
    EXPECT_EQ(readPreference(pref::mainWindowPluginModeHeight), 600);
    EXPECT_EQ(readPreferenceText(pref::applicationSkinName), "default");
}

// Plain flags treat 2 and -1 as off, while nonZero flags treat 2 and -5 as on and only 0 as off.
TEST(PreferenceKeys, FlagsAreOnOnlyAtExactlyOneUnlessNonZero) {
    test::ScopedPreferences prefs;
    struct Case {
        const PreferenceKey& key;
        int32_t stored;
        bool on;
    };
    const Case cases[] = {
        {pref::midiReduceJitter, 1, true},    {pref::midiReduceJitter, 2, false},
        {pref::midiReduceJitter, -1, false},  {pref::reWireMixerEnabled, 2, true},
        {pref::reWireMixerEnabled, 0, false}, {pref::paletteShown, -5, true},
        {pref::vstDebug, 2, false},           {pref::vstDebug, 1, true},
    };
    // Several cases share a key, so a write replaces the value of the case before:
    // midiReduceJitter goes through 1, 2 and -1 in turn.
    for (const Case& c : cases) {
        writeConfigInt(c.key.name, c.stored);
        EXPECT_EQ(preferenceOn(c.key), c.on) << c.key.name << " = " << c.stored;
    }
}

// The steps build on each other: application key alone gives 1024, adding the plug-in key gives
// 256, spoiling the plug-in key falls back to 1024, and spoiling both leaves the default 512.
TEST(PreferenceKeys, ThePluginKeyIsReadFirstAndTheApplicationKeyOnlyWhenItIsAbsent) {
    test::ScopedPreferences prefs;
    writeConfigInt(pref::dspFFTSize.name, 1024);
    EXPECT_EQ(readPluginPreference(pref::pluginDSPFFTSize, pref::dspFFTSize), 1024);
    writeConfigInt(pref::pluginDSPFFTSize.name, 256);
    EXPECT_EQ(readPluginPreference(pref::pluginDSPFFTSize, pref::dspFFTSize), 256);
    // A plug-in key of the wrong kind counts as absent.
    writeConfigString(pref::pluginDSPFFTSize.name, "256");
    EXPECT_EQ(readPluginPreference(pref::pluginDSPFFTSize, pref::dspFFTSize), 1024);
    writeConfigString(pref::dspFFTSize.name, "1024");
    EXPECT_EQ(readPluginPreference(pref::pluginDSPFFTSize, pref::dspFFTSize), 512);
}

// Refresh rates are held to 10 to 60 and resampler qualities to 0 to 10. The pairs cover both
// ends, a value inside, and values beyond either end, such as 100 read as 60.
TEST(PreferenceKeys, RefreshRateAndResamplerQualityAreClamped) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    const std::pair<int32_t, int32_t> rates[] = {{5, 10}, {10, 10}, {35, 35}, {60, 60}, {100, 60}, {-3, 10}};
    for (const auto& [stored, used] : rates) {
        writeConfigInt(pref::applicationRefreshRate.name, stored);
        EXPECT_EQ(readRefreshRate(), used) << stored;
    }
    const std::pair<int32_t, int32_t> qualities[] = {{-1, 0}, {0, 0}, {4, 4}, {10, 10}, {11, 10}};
    for (const auto& [stored, used] : qualities) {
        writeConfigInt(pref::dspResamplerQuality.name, stored);
        EXPECT_EQ(readResamplerQuality(), used) << stored;
    }
    // The capture spans the whole test, and the value 11 is read once, so its correction line must
    // appear exactly once.
    const auto lines = capture.texts("I:");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("auto correcting resample quality from 11 to 10.") != std::string::npos;
                            }),
              1);
}

// Pins the spelling of the assembled keys. A changed separator, group or suffix would make values
// already saved under the old spelling unreachable.
TEST(PreferenceKeys, CompositeKeysAreAssembledFromTheTablesParts) {
    EXPECT_EQ(frameGeometryKey("CatalogGUI", 'w'), "CatalogGUI.w");
    EXPECT_EQ(vstHostKey("Ardour", pref::vstHostUseInitialDelay), "VSTHosts.Ardour.useInitialDelay");
    EXPECT_EQ(vstDoublePrecisionKey("LSP", "Compressor"), "LSP.Compressor.disablevstdoubleprecision");
    EXPECT_EQ(reWireDeviceKey("Dev", pref::reWireDeviceAutoLaunch), "ReWireDevices.Dev.AutoLaunch");
    EXPECT_EQ(midiCCSourceTypeKey("Keys"), "MIDICCSources.Keys.DefaultCCType");
}

// Outside texts in composite keys: "=", line ends, tabs, dots, backslashes survive the file and
// leave every other key alone; a key no platform string can carry (a NUL byte) is logged and never
// stored.
TEST(PreferenceKeys, CompositeKeysWithAnyCharactersRoundTripThroughTheFile) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    const std::string odd[] = {"a=b", "line\nbreak", "tab\there", "dots.in.name", "back\\slash", "#hash", " ", ""};
    writeConfigInt(pref::glCableSteps.name, 12);
    // The index is the stored value, so two host names that collapsed into one key would show up
    // as a wrong number.
    for (size_t i = 0; i < std::size(odd); ++i) writeConfigInt(vstHostKey(odd[i], pref::vstHostAdapterAlwaysOn), int32_t(i));
    // The length 8 is given explicitly because a std::string made from the bare literal would end
    // at the NUL and hold just "bad", which is a valid name.
    writeConfigInt(reWireDeviceKey(std::string("bad\0name", 8), pref::reWireDeviceMIDIChannels), 7);
    EXPECT_FALSE(capture.texts("E:").empty());
    // The flush must come first: the reload forgets the values in memory, and unflushed ones would
    // be gone.
    flushConfig();
    reloadFromDisk(prefs);
    for (size_t i = 0; i < std::size(odd); ++i) {
        // Starts at -1, which is no index, so a read that stores nothing cannot pass for a match.
        int32_t value = -1;
        EXPECT_TRUE(readConfigInt(vstHostKey(odd[i], pref::vstHostAdapterAlwaysOn), &value)) << odd[i];
        EXPECT_EQ(value, int32_t(i)) << odd[i];
    }
    EXPECT_EQ(readPreference(pref::glCableSteps), 12);
    std::ifstream file(prefs.file());
    std::stringstream text;
    text << file.rdbuf();
    cf::PreferenceMap parsed;
    size_t badLine = 0;
    ASSERT_TRUE(cf::parsePreferences(text.str(), parsed, badLine)) << badLine;
    // Eight odd names plus glCableSteps make nine entries. A tenth would mean that the key with
    // the NUL byte was stored after all.
    EXPECT_EQ(parsed.size(), std::size(odd) + 1);
}

// No reader or writer outside the table spells a key: a quoted key name in code (comments aside)
// anywhere in the source folders is a key the table no longer governs.
TEST(PreferenceKeys, NoSourceFileSpellsAKeyOutsideTheTable) {
    std::set<std::string> names;
    for (const PreferenceKey* key : pref::tableKeys) names.insert(key->name);
    for (const PreferenceKey* key : pref::platformKeys) names.insert(key->name);
    // The parts of the composite keys that no other text of the system shares.
    for (const char* part : {pref::vstHostsGroup, pref::vstHostAdapterAlwaysOn, pref::vstHostUseInitialDelay,
                             pref::vstHostDisableSetSpeakerArrangement, pref::reWireDevicesGroup,
                             pref::midiCCSourcesGroup, pref::midiCCSourceDefaultCCType}) {
        names.insert(part);
        // The form with a trailing dot catches code that glues a key together from a literal
        // prefix.
        names.insert(std::string(part) + ".");
    }
    const std::filesystem::path root = DORVEL_SOURCE_ROOT;
    std::vector<std::string> found;
    // Matches a literal only when its whole content looks like a key: a letter first, then
    // letters, digits, underscores or dots. Messages with spaces are passed over.
    const std::regex quoted("\"([A-Za-z][A-Za-z0-9_.]*)\"");
    for (const char* folder : {"base", "core", "engine", "registry", "persistence", "plugin", "platform", "modules",
                               "media", "devices", "osc", "hosting", "groups", "gui", "tools", "fuzz", "bench"}) {
        // A listed folder that does not exist is skipped, since the directory iterator would throw
        // on it.
        if (!std::filesystem::exists(root / folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string path = entry.path().string();
            // The table's own header and source have to spell the keys, so they are left out.
            if (!entry.is_regular_file() || path.find("core/PreferenceKeys.") != std::string::npos) continue;
            // Module attributes that share a key's spelling are named there once.
            if (path.find("modules/spectral/shared/GraphAttributes.h") != std::string::npos) continue;
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const size_t comment = line.find("//");
                const std::string code = comment == std::string::npos ? line : line.substr(0, comment);
                // Searched as a plain substring, not as a whole literal, so the suffix is also
                // found inside a longer string.
                if (code.find(pref::disableVSTDoublePrecisionSuffix) != std::string::npos)
                    found.push_back(path + ":" + std::to_string(number) + ": " + pref::disableVSTDoublePrecisionSuffix);
                for (std::sregex_iterator it(code.begin(), code.end(), quoted), end; it != end; ++it)
                    if (names.count((*it)[1].str()) != 0)
                        found.push_back(path + ":" + std::to_string(number) + ": " + (*it)[1].str());
            }
        }
    }
    // On failure prints the hits as path, line number and key, for instance "core/X.cpp:12:
    // DSP.FFTSize" after the root.
    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}

}  // namespace
}  // namespace quorel
