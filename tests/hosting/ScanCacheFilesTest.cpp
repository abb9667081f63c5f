// The scan caches each format writes over our own test plug-ins, byte for byte against files kept
// in the fixtures, and what a factory reads back from those files. The fixtures name the plug-in
// folder "@PLUGINS@" and a file's stamps "@SIZE@" and "@TIME@", which differ from build to build.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "hosting/au/AUFactory.h"
#include "hosting/vst2/VSTFactory.h"
#include "hosting/vst3/VST3Factory.h"
#include "tests/hosting/AUTestSupport.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/support/FileText.h"

namespace quorel::test {
namespace {

// Runs a real scan for each plug-in format and compares the cache files it writes with the
// fixtures, after expectedText has put this build's folder and stamps into them. A second factory
// then starts on a folder of copies and has to arrive at the same records without scanning. The
// VST2 and VST3 tests also save from that second factory and compare the bytes once more, so that
// what is read is enough to write again. The AU test compares the written file just for the units
// the fixture names. Replacement goes on behind the inserted text, so inserted text is not
// searched again.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The fixture with the folder put in and, on each line, the stamps of the file that line names
// (the text before the separator that precedes "@SIZE@").
std::string expectedText(const std::string& fixture, const std::string& plugins) {
    std::string text = readFile(std::string(DORVEL_FIXTURES) + "/scancache/" + fixture);
    // The folder has to go in before the lines are looked at, because the stat below needs a real
    // path in front of "@SIZE@".
    replaceAll(text, "@PLUGINS@", plugins);
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        // In "/tmp/x/Testpass.so,@SIZE@,@TIME@" the placeholder is at 19, and the first 18
        // characters are the path. Dropping one character rather than looking for a certain one
        // lets the same code serve lists separated by ',' and by ':'.
        const size_t size = line.find("@SIZE@");
        if (size != std::string::npos && size > 0) {
            // stat follows links, so for the plug-ins linked by VST2Folder these are the size and
            // time of the built library, not of the link.
            struct stat info {};
            stat(line.substr(0, size - 1).c_str(), &info);
            replaceAll(line, "@SIZE@", std::to_string(static_cast<long long>(info.st_size)));
            replaceAll(line, "@TIME@", std::to_string(static_cast<long long>(info.st_mtim.tv_sec)));
        }
        // The line end is put back on the last line too, so a text that is not empty ends with a
        // newline here.
        out += line + "\n";
    }
    return out;
}

std::string vst2Plugin(const std::string& kind) { return std::string(DORVEL_TEST_VST) + "/Test" + kind + ".so"; }

// A VST2 folder with two plug-ins at its top and one a folder deeper, named VST_PATH.
struct VST2Folder {
    // Members are built in the order they are declared, and path takes its value from plugins, so
    // plugins has to stay above it.
    TempFolder plugins;
    TempFolder caches;
    ScopedEnvironment path{"VST_PATH", plugins.str()};
    VST2Folder() {
        std::filesystem::create_symlink(vst2Plugin("pass"), plugins.file("Testpass.so"));
        std::filesystem::create_symlink(vst2Plugin("shell"), plugins.file("Testshell.so"));
        // Sub itself holds no plug-in, so the third one is found only if the scan goes on down
        // through a folder without any.
        std::filesystem::create_directories(plugins.file("Sub/Deeper"));
        std::filesystem::create_symlink(vst2Plugin("synth"), plugins.file("Sub/Deeper/Testsynth.so"));
    }
};

TEST(ScanCacheFiles, VST2CachesAreWrittenAsTheFixturesAndReadBack) {
    ScopedPreferences preferences;
    LogCapture log;
    VST2Folder folder;
    VSTFactory factory(folder.caches.str());
    // The scan itself leaves the three files in the cache folder; no save is called before they
    // are compared.
    factory.rescan();
    const char* files[] = {"vst_x64.cache", "vstfilelist_x64.cache", "vstfilelist2_x64.cache"};
    for (const char* file : files)
        EXPECT_EQ(readFile(folder.caches.file(file)), expectedText(file, folder.plugins.str())) << file;

    // The fixtures read into the same records; saved again, they are the same bytes.
    TempFolder copies;
    // The copies are made from the fixtures and not from the files just written, so the second
    // factory is tested against the kept format even where the comparison above has failed.
    for (const char* file : files) writeFile(copies.file(file), expectedText(file, folder.plugins.str()));
    VSTFactory reread(copies.str());
    EXPECT_EQ(reread.getIndexes().records, factory.getIndexes().records);
    EXPECT_EQ(reread.getIndexes().typeIndex, factory.getIndexes().typeIndex);
    EXPECT_EQ(reread.getIndexes().idTextIndex, factory.getIndexes().idTextIndex);
    // The loop below looks up the paths of the first factory and would miss an extra one in the
    // second. The fixed count, one for each linked plug-in, catches that.
    ASSERT_EQ(reread.getIndexes().fileList.size(), 3u);
    for (const auto& [path, stamp] : factory.getIndexes().fileList) {
        ASSERT_EQ(reread.getIndexes().fileList.count(path), 1u) << path;
        EXPECT_EQ(reread.getIndexes().fileList.at(path).size, stamp.size);
        EXPECT_EQ(reread.getIndexes().fileList.at(path).modified, stamp.modified);
    }
    reread.getCaches().saveCache(reread.getIndexes());
    reread.getCaches().saveFileListCache(reread.getIndexes());
    for (const char* file : files) EXPECT_EQ(readFile(copies.file(file)), readFile(folder.caches.file(file))) << file;
}

// The tuple holds references, so nine fields are compared at once without copies. It must not
// outlive the record; here it lives for one expression.
auto vst3Fields(const VST3ClassRecord& r) {
    return std::tie(r.bundlePath, r.className, r.vendor, r.classId, r.instrument, r.configured, r.inputs, r.outputs,
                    r.simpleMode);
}

TEST(ScanCacheFiles, VST3CachesAreWrittenAsTheFixturesAndReadBack) {
    ScopedPreferences preferences;
    LogCapture log;
    VST3Folder folder({"Effect", "Synth", "Single", "Buses", "Throw"});
    VST3Factory factory(folder.caches.str());
    factory.rescan();
    const char* files[] = {VST3Factory::classCacheName, VST3Factory::fileListName};
    for (const char* file : files)
        EXPECT_EQ(readFile(folder.caches.file(file)), expectedText(file, folder.plugins.str())) << file;

    TempFolder copies;
    for (const char* file : files) writeFile(copies.file(file), expectedText(file, folder.plugins.str()));
    VST3Factory reread(copies.str());
    // This has to stop the test on a difference: the loop below checks the end of the first
    // container alone, and with fewer classes in the other one b would run past its end.
    ASSERT_EQ(reread.getClasses().size(), factory.getClasses().size());
    for (auto a = reread.getClasses().begin(), b = factory.getClasses().begin(); a != reread.getClasses().end(); ++a, ++b)
        EXPECT_TRUE(vst3Fields(a->second) == vst3Fields(b->second)) << a->second.className;
    EXPECT_EQ(reread.getFileList(), factory.getFileList());
    reread.saveCache();
    reread.saveFileListCache();
    for (const char* file : files) EXPECT_EQ(readFile(copies.file(file)), readFile(folder.caches.file(file))) << file;
}

// Gives references like vst3Fields, so the unit has to live as long as the tuple is used.
auto auFields(const AUInfo& i) {
    return std::tie(i.key, i.version, i.type, i.subtype, i.manufacturer, i.ins, i.outs, i.category, i.company, i.name,
                    i.multi);
}

// The lines of the units the fixture names: other tests of the process register units of their own.
std::string linesOfUnitsIn(const std::string& text, const std::string& fixture) {
    // The key is the text before the first ';'. A line without one is its own key, since substr
    // then takes the whole line.
    auto keyOf = [](const std::string& line) { return line.substr(0, line.find(';')); };
    std::set<std::string> keys;
    std::istringstream expected(fixture);
    for (std::string line; std::getline(expected, line);) keys.insert(keyOf(line));
    std::istringstream lines(text);
    std::string out;
    // The lines keep the order they have in the text, so the comparison with the fixture also
    // notices units that changed places or were written twice.
    for (std::string line; std::getline(lines, line);)
        if (keys.count(keyOf(line)) != 0) out += line + "\n";
    return out;
}

TEST(ScanCacheFiles, AUCacheIsWrittenAsTheFixtureAndReadBack) {
    AUScanned scan;
    const std::string written = readFile(scan.factory->getCachePath());
    // No plug-in folder goes in, because the units come from registrations in this process.
    const std::string fixture = expectedText(auCacheFileName, std::string());
    EXPECT_EQ(linesOfUnitsIn(written, fixture), fixture);
    EXPECT_EQ(readFile(scan.factory->getBlacklistPath()), "");

    TempFolder copies;
    // The whole written text is copied, not the fixture: the comparison below is with all units of
    // the first factory, those of other tests included.
    writeFile(copies.file(auCacheFileName), written);
    AUFactory reread(copies.str());
    // Stops the test for the same reason as with VST3: the loop steps through two containers and
    // checks the end of one.
    ASSERT_EQ(reread.getInfos().size(), scan.factory->getInfos().size());
    for (auto a = reread.getInfos().begin(), b = scan.factory->getInfos().begin(); a != reread.getInfos().end(); ++a, ++b)
        EXPECT_TRUE(auFields(a->second) == auFields(b->second)) << a->second.name;
    std::vector<ModuleInfo> before, after;
    scan.factory->getModuleInfos(before);
    reread.getModuleInfos(after);
    // Vectors are compared element by element, so the order in which the units are offered has to
    // survive the cache as well.
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace quorel::test
