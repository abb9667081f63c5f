#include "platform/cf/PreferenceDomain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::cf {
namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PreferenceFileFormat, EveryKindAndAwkwardTextRoundTrips) {
    PreferenceMap values;
    values["Plain.int"] = PreferenceValue::ofInteger(-2147483648LL);
    values["Big.int"] = PreferenceValue::ofInteger(4294967296LL);
    values["Real"] = PreferenceValue::ofReal(0.1);
    values["Flag"] = PreferenceValue::ofBoolean(true);
    values[""] = PreferenceValue::ofString("");
    values["Key\twith\ttabs\nand lines\\"] = PreferenceValue::ofString("value\r\n\t\\x41\x01\x7F end");
    values["Unicode.\xC3\xA9"] = PreferenceValue::ofString("\xE2\x82\xAC 10 # not a comment");

    const std::string text = formatPreferences(values);
    PreferenceMap back;
    size_t badLine = 0;
    ASSERT_TRUE(parsePreferences(text, back, badLine)) << "line " << badLine << "\n" << text;
    EXPECT_EQ(back, values);
    EXPECT_EQ(text.rfind("dorvel-preferences 1\n", 0), 0u);
}

TEST(PreferenceFileFormat, HandEditedFilesAreAccepted) {
    const std::string text =
        "# my settings\r\n"
        "\r\n"
        "dorvel-preferences 1\r\n"
        "integer\tDSP.FFTSize\t1024\r\n"
        "\n"
        "# a comment between entries\n"
        "string\tApplication.skinName\tDark\n"
        "integer\tDSP.FFTSize\t2048";  // the last of a key wins; no final line end
    PreferenceMap values;
    size_t badLine = 0;
    ASSERT_TRUE(parsePreferences(text, values, badLine)) << badLine;
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(values["DSP.FFTSize"], PreferenceValue::ofInteger(2048));
    EXPECT_EQ(values["Application.skinName"], PreferenceValue::ofString("Dark"));
    EXPECT_TRUE(parsePreferences("", values, badLine));
    EXPECT_TRUE(values.empty());
}

TEST(PreferenceFileFormat, DamagedTextIsRefusedAtItsLine) {
    struct Case {
        const char* what;
        std::string text;
        size_t line;
    };
    const std::string header = "dorvel-preferences 1\n";
    const Case cases[] = {
        {"no header", "integer\tA\t1\n", 1},
        {"other version", "dorvel-preferences 2\n", 1},
        {"unknown kind", header + "float\tA\t1\n", 2},
        {"no value field", header + "integer\tA\n", 2},
        {"extra field", header + "string\tA\tb\tc\n", 2},
        {"integer with junk", header + "integer\tA\t12x\n", 2},
        {"integer beyond 64 bits", header + "integer\tA\t99999999999999999999\n", 2},
        {"empty integer", header + "integer\tA\t\n", 2},
        {"real not finite", header + "real\tA\tinf\n", 2},
        {"boolean spelled otherwise", header + "boolean\tA\tyes\n", 2},
        {"unknown escape", header + "string\tA\tbad\\q\n", 2},
        {"escaped NUL", header + "string\tA\tbad\\x00\n", 2},
        {"cut escape", header + "string\tA\tbad\\x4\n", 2},
        {"not UTF-8", header + "string\tA\tGr\xFC\xDF\n", 2},
        {"binary", std::string("\x7F" "ELF\x02\x01\x01", 7), 1},
        {"good then bad", header + "integer\tA\t1\nstring\tB\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreferenceMap values;
        values["stale"] = PreferenceValue::ofInteger(1);
        size_t badLine = 0;
        EXPECT_FALSE(parsePreferences(c.text, values, badLine));
        EXPECT_EQ(badLine, c.line);
        EXPECT_TRUE(values.empty());
    }
}

TEST(PreferenceDomain, FileIsWrittenPrivatelyWithNoTemporaryLeftBehind) {
    test::ScopedPreferences prefs;
    setPreferenceValue("com.quorel.dorvel", "A", PreferenceValue::ofInteger(1));
    ASSERT_TRUE(synchronizePreferences("com.quorel.dorvel"));
    EXPECT_EQ(prefs.file(), prefs.root() + "/com.quorel.dorvel/preferences");
    struct stat info;
    ASSERT_EQ(::stat(prefs.file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((prefs.root() + "/com.quorel.dorvel").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(readWhole(prefs.file()), "dorvel-preferences 1\ninteger\tA\t1\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(prefs.root() + "/com.quorel.dorvel"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"preferences"});
}

TEST(PreferenceDomain, SynchronisingWithoutChangesWritesNothing) {
    test::ScopedPreferences prefs;
    ASSERT_TRUE(synchronizePreferences("com.quorel.dorvel"));
    EXPECT_NE(::access(prefs.file().c_str(), F_OK), 0);
}

TEST(PreferenceDomain, LinkedFileStaysALink) {
    test::ScopedPreferences prefs;
    test::TempFolder managed;
    const std::string real = managed.file("dorvel-preferences");
    std::ofstream(real) << "dorvel-preferences 1\ninteger\tOld\t1\n";
    ASSERT_EQ(::mkdir((prefs.root() + "/com.quorel.dorvel").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(real.c_str(), prefs.file().c_str()), 0);

    setPreferenceValue("com.quorel.dorvel", "New", PreferenceValue::ofInteger(2));
    ASSERT_TRUE(synchronizePreferences("com.quorel.dorvel"));
    struct stat info;
    ASSERT_EQ(::lstat(prefs.file().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readWhole(real), "dorvel-preferences 1\ninteger\tNew\t2\ninteger\tOld\t1\n");
}

TEST(PreferenceDomain, UnreadableFileGivesOneErrorLine) {
    test::LogCapture capture;
    test::ScopedPreferences prefs;
    // A folder where the file should be cannot be read as one.
    ASSERT_EQ(::mkdir((prefs.root() + "/com.quorel.dorvel").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(prefs.file().c_str(), 0700), 0);
    PreferenceValue value;
    EXPECT_FALSE(copyPreferenceValue("com.quorel.dorvel", "A", value));
    EXPECT_FALSE(copyPreferenceValue("com.quorel.dorvel", "B", value));
    EXPECT_EQ(capture.texts("E:").size(), 1u);
}

}  // namespace
}  // namespace quorel::cf
