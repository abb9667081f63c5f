/*
 * Checks reading, writing and flushing of preferences against a scoped store on disk. Writes go to
 * memory and are visible to reads at once; flushConfig merges them into the file, and setting the
 * preferences root again drops the memory, which is how the tests stand in for a new process. That
 * makes the order write, flush, set root, read essential wherever persistence is tested. Values
 * the normal writers cannot produce are put in directly through the domain layer or by rewriting
 * the file, and the log capture shows which failures are reported.
 */
#include "core/Preferences.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/FileSystem.h"
#include "platform/cf/PreferenceDomain.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened gives an empty
// string, not an error.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole content. The stream closes when the function returns, so the bytes are in the
// file before the next preference call looks at it.
void writeWhole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Simulates a value put into the domain by another program, of a kind our writers never make.
void storeRaw(const std::string& key, const cf::PreferenceValue& value) {
    // Goes past writeConfigInt and writeConfigString but into the same domain they use, so the
    // readers find the value under the same key.
    cf::setPreferenceValue(preferenceDomain, key, value);
}

// The caller puts its default into the variable first, and a failed read must not touch it. An
// absent key is normal and logs nothing.
TEST(Preferences, AbsentKeyLeavesTheCallersDefault) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    int32_t size = 512;
    EXPECT_FALSE(readConfigInt("DSP.FFTSize", &size));
    EXPECT_EQ(size, 512);
    std::string skin = "default";
    // The string reader is judged by the variable alone: still "default" means that nothing was
    // found.
    readConfigString("Application.skinName", &skin);
    EXPECT_EQ(skin, "default");
    EXPECT_TRUE(capture.texts().empty());
}

TEST(Preferences, WritesAreSeenAtOnceAndReachTheDiskOnlyAtFlush) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    writeConfigInt("Plugin.autoProcess", 7);
    writeConfigString("Application.skinName", "Dark Steel");
    int32_t value = 0;
    EXPECT_TRUE(readConfigInt("Plugin.autoProcess", &value));
    EXPECT_EQ(value, 7);
    std::string skin;
    readConfigString("Application.skinName", &skin);
    EXPECT_EQ(skin, "Dark Steel");
    // The two writes above were already readable, so this shows that they live in memory only
    // until the flush.
    EXPECT_FALSE(pathExists(prefs.file()));

    flushConfig();
    EXPECT_TRUE(pathExists(prefs.file()));
    EXPECT_EQ(capture.texts("I:"), std::vector<std::string>{"flushConfig called"});
    EXPECT_TRUE(capture.texts("E:").empty());

    // A new process (the same root, nothing in memory) reads the flushed values.
    cf::setPreferencesRoot(prefs.root());
    // Cleared first, so the 7 from the earlier read cannot make this check pass.
    value = 0;
    EXPECT_TRUE(readConfigInt("Plugin.autoProcess", &value));
    EXPECT_EQ(value, 7);
    skin.clear();
    readConfigString("Application.skinName", &skin);
    EXPECT_EQ(skin, "Dark Steel");
}

// The same sequence as a restart, but without the flush: setting the root again discards the
// write.
TEST(Preferences, UnflushedWritesAreLostWithTheProcess) {
    test::ScopedPreferences prefs;
    writeConfigInt("DSP.useOldResetDSP", 1);
    cf::setPreferencesRoot(prefs.root());
    int32_t value = 0;
    EXPECT_FALSE(readConfigInt("DSP.useOldResetDSP", &value));
}

// "12" and 12 look alike as text, so this fails if the file format loses the kind of a value.
// Neither reader converts, and a refused read leaves -1 or "unchanged" in place.
TEST(Preferences, IntegersAndStringsStayApartAcrossAFlush) {
    test::ScopedPreferences prefs;
    writeConfigString("A.text", "12");
    writeConfigInt("A.number", 12);
    flushConfig();
    cf::setPreferencesRoot(prefs.root());

    int32_t number = -1;
    EXPECT_FALSE(readConfigInt("A.text", &number));
    EXPECT_EQ(number, -1);
    std::string text = "unchanged";
    readConfigString("A.number", &text);
    EXPECT_EQ(text, "unchanged");
    readConfigString("A.text", &text);
    EXPECT_EQ(text, "12");
    EXPECT_TRUE(readConfigInt("A.number", &number));
    EXPECT_EQ(number, 12);
}

// A value is taken only if an int32_t can hold it exactly. 2.5 would lose its fraction, 4294967296
// would become 0 if cut to 32 bits, and -2147483649 is one below the minimum; the real 7.0 is
// whole and is accepted as 7. Booleans and strings are refused by kind.
TEST(Preferences, ReadConfigIntTakesOnlyExactSigned32BitNumbers) {
    test::ScopedPreferences prefs;
    struct Case {
        const char* what;
        cf::PreferenceValue stored;
        bool accepted;
        int32_t expected;
    };
    const Case cases[] = {
        {"fraction", cf::PreferenceValue::ofReal(2.5), false, 0},
        {"2^32", cf::PreferenceValue::ofInteger(4294967296LL), false, 0},
        {"below int32", cf::PreferenceValue::ofInteger(-2147483649LL), false, 0},
        {"real above int32", cf::PreferenceValue::ofReal(2147483648.0), false, 0},
        {"boolean true", cf::PreferenceValue::ofBoolean(true), false, 0},
        {"string 12", cf::PreferenceValue::ofString("12"), false, 0},
        {"whole real", cf::PreferenceValue::ofReal(7.0), true, 7},
        {"int32 minimum", cf::PreferenceValue::ofInteger(INT32_MIN), true, INT32_MIN},
        {"int32 maximum", cf::PreferenceValue::ofInteger(INT32_MAX), true, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeRaw("Test.value", c.stored);
        // 99 is none of the expected numbers, so it shows clearly whether a refused read left the
        // variable alone.
        int32_t value = 99;
        EXPECT_EQ(readConfigInt("Test.value", &value), c.accepted);
        EXPECT_EQ(value, c.accepted ? c.expected : 99);
    }
}

TEST(Preferences, StringValuesHoldAtMost2047Bytes) {
    test::ScopedPreferences prefs;
    // Two-byte characters: the limit counts UTF-8 bytes, not characters.
    std::string longest;
    // 1023 characters of two bytes make 2046, and the final "a" brings it to 2047 bytes in only
    // 1024 characters. Adding "b" gives 2048, which is refused although the character count is far
    // below the limit.
    for (int i = 0; i < 1023; ++i) longest += "\xC3\xA9";
    longest += "a";
    ASSERT_EQ(longest.size(), 2047u);
    writeConfigString("Test.longest", longest);
    writeConfigString("Test.tooLong", longest + "b");

    std::string value = "default";
    readConfigString("Test.longest", &value);
    EXPECT_EQ(value, longest);
    value = "default";
    // The over-long value is refused as a whole at reading; it is not cut down to fit.
    readConfigString("Test.tooLong", &value);
    EXPECT_EQ(value, "default");
}

TEST(Preferences, Latin1KeysAndValuesReadAndWriteThroughTheSystemEncoding) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    // The single byte E9 followed by a dot is not valid UTF-8, so the key has to be taken through
    // the other encoding, where it means the same letter as C3 A9 in UTF-8.
    const std::string latin1Key = "Caf\xE9.size";  // not UTF-8
    writeConfigInt(latin1Key, 42);
    int32_t value = 0;
    EXPECT_TRUE(readConfigInt(latin1Key, &value));
    EXPECT_EQ(value, 42);
    // The key is stored as text: its UTF-8 spelling names the same setting.
    value = 0;
    EXPECT_TRUE(readConfigInt("Caf\xC3\xA9.size", &value));
    EXPECT_EQ(value, 42);

    // The two bytes FC and DF are stored as text and come back as two bytes each, so the value
    // read is longer than the one written.
    writeConfigString("Names.owner", "Gr\xFC\xDF");
    std::string owner;
    readConfigString("Names.owner", &owner);
    EXPECT_EQ(owner, "Gr\xC3\xBC\xC3\x9F");  // read back as UTF-8
    EXPECT_TRUE(capture.texts("E:").empty());
}

TEST(Preferences, TextsWithANulByteAreRefusedWithAnErrorLine) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    // Length 12 counts seven bytes, the NUL and four more; without it the string would end at
    // "DSP.FFT".
    const std::string badKey("DSP.FFT\0Size", 12);
    // Stored under the key that badKey would become if cut at the NUL. Were the next write to go
    // there, the final check would find 1 instead of 5.
    writeConfigInt("DSP.FFT", 5);
    writeConfigInt(badKey, 1);
    int32_t value = 0;
    EXPECT_FALSE(readConfigInt(badKey, &value));
    std::string text = "kept";
    readConfigString(badKey, &text);
    writeConfigString("Good.key", "old");
    writeConfigString("Good.key", std::string("new\0value", 9));
    writeConfigString(badKey, "x");

    // The lines follow the order of the calls and show the text only up to the NUL. The fourth one
    // names the refused value, "new", and not its key.
    EXPECT_EQ(capture.texts("E:"), (std::vector<std::string>{
                                       "Could not create write config int key for: DSP.FFT",
                                       "Could not create read config int key for: DSP.FFT",
                                       "Could not create read config string key for: DSP.FFT",
                                       "Could not create write config string value for: new",
                                       "Could not create write config string key for: DSP.FFT",
                                   }));
    // Nothing was written under the truncated key, and the failed write kept the old value.
    EXPECT_TRUE(readConfigInt("DSP.FFT", &value));
    EXPECT_EQ(value, 5);
    // The variable still holds "kept" from the refused read, so "old" can only come from the
    // store.
    readConfigString("Good.key", &text);
    EXPECT_EQ(text, "old");
}

TEST(Preferences, NullResultVariablesAreRefusedWithoutACrash) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    writeConfigInt("A.b", 1);
    EXPECT_FALSE(readConfigInt("A.b", nullptr));
    readConfigString("A.b", nullptr);
    // One error line for each of the two null calls.
    EXPECT_EQ(capture.texts("E:").size(), 2u);
}

// The calling convention for settings kept under a plug-in key and an application key.
int32_t fftSizeAsTheEngineReadsIt() {
    int32_t size = 512;
    // The second read runs only if the first returns false, and a failed read leaves size alone,
    // so 512 survives when both keys are absent.
    if (!readConfigInt("Plugin.DSP.FFTSize", &size)) readConfigInt("DSP.FFTSize", &size);
    return size;
}

TEST(Preferences, PluginKeyIsReadBeforeTheApplicationKey) {
    test::ScopedPreferences prefs;
    EXPECT_EQ(fftSizeAsTheEngineReadsIt(), 512);
    writeConfigInt("DSP.FFTSize", 1024);
    EXPECT_EQ(fftSizeAsTheEngineReadsIt(), 1024);
    writeConfigInt("Plugin.DSP.FFTSize", 256);
    EXPECT_EQ(fftSizeAsTheEngineReadsIt(), 256);
}

// A flush must merge with the file as it is now. Writing out only what this process remembers
// would delete Theirs.key, which was added after the first flush.
TEST(Preferences, FlushKeepsWhatAnotherProcessWroteMeanwhile) {
    test::ScopedPreferences prefs;
    writeConfigInt("Ours.first", 1);
    flushConfig();
    // Another instance of the plug-in, in another host, flushes its own key.
    cf::PreferenceMap onDisk;
    size_t badLine = 0;
    ASSERT_TRUE(cf::parsePreferences(readWhole(prefs.file()), onDisk, badLine));
    onDisk["Theirs.key"] = cf::PreferenceValue::ofString("from the other host");
    writeWhole(prefs.file(), cf::formatPreferences(onDisk));

    writeConfigInt("Ours.second", 2);
    flushConfig();
    std::string theirs;
    // Read before the root is set again: the other program's value has to be visible right after
    // the flush, not only after a restart.
    readConfigString("Theirs.key", &theirs);
    EXPECT_EQ(theirs, "from the other host");

    cf::setPreferencesRoot(prefs.root());
    int32_t first = 0, second = 0;
    EXPECT_TRUE(readConfigInt("Ours.first", &first));
    EXPECT_TRUE(readConfigInt("Ours.second", &second));
    readConfigString("Theirs.key", &theirs);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(theirs, "from the other host");
}

TEST(Preferences, DamagedFileGivesOneErrorLineAndAnEmptyStore) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    writeConfigInt("Kept.value", 3);
    flushConfig();
    std::string damaged = "dorvel-preferences 1\ninteger\tKept.value\t3\n\xFF\xFE garbage";
    // Added separately because building the string from a literal would stop at an embedded NUL.
    damaged += '\0';
    writeWhole(prefs.file(), damaged);
    cf::setPreferencesRoot(prefs.root());

    int32_t value = -1;
    EXPECT_FALSE(readConfigInt("Kept.value", &value));
    // A second read of the damaged store must not log the damage again, hence the single error
    // line below.
    EXPECT_FALSE(readConfigInt("Other.value", &value));
    EXPECT_EQ(value, -1);
    const auto errors = capture.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("damaged at line 3"), std::string::npos) << errors[0];

    // Writing again replaces the file with a sound one and sets the damaged one aside.
    writeConfigInt("New.value", 4);
    flushConfig();
    EXPECT_TRUE(pathExists(prefs.file() + ".damaged"));
    cf::setPreferencesRoot(prefs.root());
    EXPECT_TRUE(readConfigInt("New.value", &value));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(capture.texts("E:").size(), 1u);
}

TEST(Preferences, FlushThatCannotWriteIsReportedAndKeepsTheValues) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    // The store's folder cannot exist: its parent is a plain file.
    writeWhole(prefs.root() + "/blocker", "");
    // The root now points at a plain file, so no folder or preference file can be made beneath it.
    cf::setPreferencesRoot(prefs.root() + "/blocker");
    writeConfigInt("Lost.value", 9);
    flushConfig();
    const auto errors = capture.texts("E:");
    // Two lines come out of the one flush; only the wording of the last is fixed here.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors.back(), "CFPreferencesSynchronize failed!");
    // The value is still readable from memory, so a failed flush does not discard it.
    int32_t value = 0;
    EXPECT_TRUE(readConfigInt("Lost.value", &value));
    EXPECT_EQ(value, 9);
}

TEST(Preferences, ConcurrentWritersAndReadersLoseNothing) {
    test::ScopedPreferences prefs;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by copy, because the loop variable changes while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                const std::string key = "Thread" + std::to_string(t) + ".key" + std::to_string(i);
                writeConfigInt(key, i);
                int32_t back = -1;
                readConfigInt(key, &back);
                // Flushes at i = 0, 50, 100 and 150, so 16 flushes from four threads overlap with
                // writes of the others.
                if (i % 50 == 0) flushConfig();
            }
        });
    }
    // The final flush has to wait for the join, or late writes could miss the file. After it, 800
    // distinct keys must be read back from disk.
    for (auto& thread : threads) thread.join();
    flushConfig();
    cf::setPreferencesRoot(prefs.root());
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 200; ++i) {
            int32_t value = -1;
            ASSERT_TRUE(readConfigInt("Thread" + std::to_string(t) + ".key" + std::to_string(i), &value));
            ASSERT_EQ(value, i);
        }
    }
}

}  // namespace
}  // namespace quorel
