// Scanning plug-in folders, the palette, creating modules by type id and running them: our own
// test plug-ins for the misbehaviour cases, Debian's plug-ins for the real ones.

#include <gtest/gtest.h>
#if defined(DORVEL_SANITIZE_ADDRESS)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/MessageBox.h"
#include "base/ServiceHooks.h"
#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/VSTFactory.h"
#include "hosting/vst2/VSTFxBank.h"
#include "hosting/vst2/VSTProbe.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/hosting/PluginWatchSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProgressRecorder.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Allocations made while it lives are not reported as leaks (under AddressSanitizer).
struct IgnoredLeaks {
#if defined(DORVEL_SANITIZE_ADDRESS)
    // The leak checker counts these calls per thread, so the object has to be destroyed on the
    // thread that made it, or reporting stays off there.
    IgnoredLeaks() { __lsan_disable(); }
    ~IgnoredLeaks() { __lsan_enable(); }
#endif
};

std::string testPlugin(const std::string& kind) { return std::string(DORVEL_TEST_VST) + "/Test" + kind + ".so"; }

// A plug-in folder of links to the given files, named VST_PATH for the test.
class PluginFolder {
public:
    // Each link gets the name of its file, so two files of one name cannot go in together. The
    // variable points at the folder as long as the object lives, and a factory that is to scan it
    // has to do so within that time.
    explicit PluginFolder(const std::vector<std::string>& files) {
        for (const std::string& file : files)
            std::filesystem::create_symlink(file, plugins.file(std::filesystem::path(file).filename().string()));
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // getenv gave.
        previous = std::getenv("VST_PATH") ? std::getenv("VST_PATH") : "";
        setenv("VST_PATH", plugins.str().c_str(), 1);
    }
    // An unset variable and an empty one were both kept as "", and both end up unset here.
    ~PluginFolder() {
        if (previous.empty())
            unsetenv("VST_PATH");
        else
            setenv("VST_PATH", previous.c_str(), 1);
    }
    const std::string& path() const { return plugins.str(); }
    TempFolder caches;

private:
    TempFolder plugins;
    std::string previous;
};

// Keeps the order in which the factory gives its modules, so two factories can be compared by
// their lists.
std::vector<std::string> typeIds(VSTFactory& factory) {
    std::vector<ModuleInfo> infos;
    factory.getModuleInfos(infos);
    std::vector<std::string> ids;
    for (const ModuleInfo& info : infos) ids.push_back(info.typeId);
    return ids;
}

// Gives null for an id that is not in the palette. The result points at the entry's info, so it is
// to be used before the factory scans again.
const ModuleInfo* infoOf(VSTFactory& factory, const std::string& typeId) {
    for (const VSTModuleEntry& entry : factory.getPalette())
        if (entry.info.typeId == typeId) return &entry.info;
    return nullptr;
}

// Type ids are the decimal text of the four characters read as one number, the first being the
// highest byte: 'D', 't', 'P', 'a' gives "1148473441".
std::string decimal(char a, char b, char c, char d) { return std::to_string(fourCharCode(a, b, c, d)); }

TEST(VST2Scan, RecordsPaletteAndCachesOfOurTestPlugins) {
    ScopedPreferences preferences;
    LogCapture log;
    // A shell yields several records from one file, so the number of files here, four, is what the
    // progress below counts, not the number of modules.
    PluginFolder folder({testPlugin("pass"), testPlugin("shell"), testPlugin("magic"), testPlugin("endless")});
    VSTFactory factory(folder.caches.str());
    EXPECT_TRUE(typeIds(factory).empty());
    // Starting without caches scans nothing and tells the user how to scan.
    const auto says = [](const LogCapture& capture, const std::string& part) {
        const auto lines = capture.texts("I:");
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(says(log, "choose \"Scan plugins\" (or \"Update plugins and groups\") in the editor's Edit menu"));
    EXPECT_TRUE(says(log, folder.path()));
    ProgressRecorder progress;
    factory.rescan();
    // Where the GUI shows progress windows: one over the four plug-ins, a step before each probe.
    ASSERT_EQ(progress.opened.size(), 1u);
    EXPECT_EQ(progress.opened[0].title, "Updating VST plugins cache");
    EXPECT_EQ(progress.opened[0].maximum, 4);
    EXPECT_EQ(progress.opened[0].width, 600);
    ASSERT_EQ(progress.updates.size(), 4u);
    // The steps count from 0, because each is reported before its probe: with four plug-ins the
    // last one is 3.
    EXPECT_EQ(progress.updates[3].first, 3);
    EXPECT_EQ(progress.updates[0].second.rfind("Processing : ", 0), 0u) << progress.updates[0].second;
    const std::string pass = decimal('D', 't', 'P', 'a');
    const auto ids = typeIds(factory);
    // Mono to mono and mono to stereo accepted: the default record and two configurations.
    for (const std::string& id : {pass, pass + "_1_1", pass + "_1_2", std::string("5001"), std::string("5002")})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "5003"), ids.end());  // the sub-plug-in without a name
    // The endless shell ends at the bound.
    EXPECT_NE(std::find(ids.begin(), ids.end(), std::to_string(1000 + maxShellPlugins - 1)), ids.end());
    // The endless shell numbers its plug-ins from 1000, so this is the first id past the bound. It
    // must be missing while the one before it is there.
    EXPECT_EQ(std::find(ids.begin(), ids.end(), std::to_string(1000 + maxShellPlugins)), ids.end());
    const ModuleInfo* info = infoOf(factory, pass);
    ASSERT_NE(info, nullptr);
    // Tabs separate the menu levels. A plug-in with several configurations gets a level of its
    // own, in which the default record and the configured ones lie side by side.
    EXPECT_EQ(info->menuPath, "VST\tDorvel, Tests\tTest Effect\tdefault ins default outs");
    EXPECT_EQ(infoOf(factory, pass + "_1_2")->displayName, "Test Effect 1 ins 2 outs");

    // What a new factory reads back from the caches, and an update with nothing changed.
    LogCapture rereadLog;
    // The log capture above has to exist before this line, since the advice to scan is given while
    // a factory is constructed.
    VSTFactory reread(folder.caches.str());
    EXPECT_EQ(typeIds(reread), ids);
    EXPECT_FALSE(says(rereadLog, "no VST scan cache yet")) << "with caches, no advice";
    // False means that nothing had to be probed or dropped. A plug-in that gave no module must
    // count as known too, or each update would probe it again.
    EXPECT_FALSE(reread.internalUpdate());

    // The id text is an alias of the plug-in's type.
    const LegacyTable aliases = reread.buildAliasMap();
    ASSERT_EQ(aliases.count("DtPa"), 1u);
    EXPECT_EQ(aliases.at("1886151033_0_2").first, "1886151033_2_2");
}

TEST(VST2Scan, APluginThatAbortsIsContainedAndNotProbedAgain) {
    ScopedPreferences preferences;
    LogCapture log;
    PluginFolder folder({testPlugin("abort"), testPlugin("pass")});
    {
        VSTFactory factory(folder.caches.str());
        factory.rescan();
        // By default a probe is contained: the abort ends up as a line of the report, and the
        // plug-in next to it is still recorded.
        EXPECT_NE(factory.getLastReport().find("crashed while being probed"), std::string::npos)
            << factory.getLastReport();
        EXPECT_FALSE(typeIds(factory).empty());
    }
    // Probed in this process (here a forked child stands for it), the abort takes everything down:
    // the file list already names the plug-in, the record cache does not.
    TempFolder caches;
    // The child inherits VST_PATH and so scans the same links, but writes to a cache folder the
    // parent can read after its death.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        VSTFactory factory(caches.str());
        // Without containment the plug-in is loaded into the calling process, so its abort ends
        // the child before it gets to _exit.
        factory.setContainedProbing(false);
        factory.rescan();
        // Reached only if the abort did not end the child. _exit leaves out the destructors of the
        // objects copied from the parent, which would otherwise remove the parent's folders.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that got through to _exit(0) fails here, so this proves that the abort really
    // happened in it.
    ASSERT_TRUE(WIFSIGNALED(status));
    VSTFactory after(caches.str());
    const auto& files = after.getIndexes().fileList;
    EXPECT_EQ(files.count(folder.path() + "/Testabort.so"), 1u);
    // There is no record at all, so the abort came before the pass-through plug-in was reached.
    // That is why the next update still has it to probe.
    EXPECT_TRUE(after.getIndexes().records.empty());
    // The next update probes only what was never listed: the pass-through plug-in.
    after.setContainedProbing(false);
    EXPECT_TRUE(after.internalUpdate());
    EXPECT_FALSE(typeIds(after).empty());
}

TEST(VST2Scan, LongReportsAreCutAndFailuresAloneShowNoBox) {
    ScopedPreferences preferences;
    LogCapture log;
    PluginFolder folder({});
    // The links are made by hand, because PluginFolder names a link after its file and here four
    // names have to lead to the same library.
    for (const char* name : {"a1.so", "a2.so", "a3.so", "a4.so"})
        std::filesystem::create_symlink(testPlugin("abort"), folder.path() + "/" + name);
    int boxes = 0;
    // The comma operator counts the box and then answers 0, so the number of boxes shows without
    // any window.
    setMessagePresenter([&](const std::string&, int) { return ++boxes, 0; });
    VSTFactory factory(folder.caches.str());
    factory.rescan();
    // The presenter refers to the local counter and must not stay installed after the test.
    setMessagePresenter(nullptr);
    EXPECT_EQ(boxes, 0);
    const std::string& report = factory.getLastReport();
    // The cut keeps the beginning of the report, with the count of plug-ins found, and adds the
    // pointer to the log behind it. The total is therefore exactly the limit plus the length of
    // that text.
    ASSERT_EQ(report.size(), VSTFactory::reportCut + std::strlen("... [more in dorvel.log file]"));
    EXPECT_EQ(report.substr(VSTFactory::reportCut), "... [more in dorvel.log file]");
    EXPECT_EQ(report.rfind("0 VST plugin(s) found\n\nThese VST problems were encountered: \n\n", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// The hosted module

class Hosted : public DorvelVST {
public:
    using DorvelVST::DorvelVST;
    // Fills the module's own buffer for a whole block and points the input at it, as a cable would
    // with the buffer of another module. The module has to be initialised first, since the block
    // size and the buffers are used here, and the port has to exist.
    void feed(uint32_t port, double value) {
        std::fill(m_sampleIn[port], m_sampleIn[port] + dspInfo->blockSize, value);
        sampleInputs[port] = m_sampleIn[port];
    }
    // Points into the module's own buffer, so a later block changes what is seen through it.
    const double* out(uint32_t port) { return m_sampleOut[port]; }
    std::vector<MIDIEvent>& midiIn(uint32_t port) { return midiInputs[port]; }
    std::vector<MIDIEvent>& midiOut(uint32_t port) { return midiOutputs[port]; }
    uint32_t sampleOutputs() const { return numSampleOut; }
};

// RTLD_NOLOAD gives a handle only for a library that is already loaded, so the function found
// belongs to the very copy the module uses. A library not loaded or a name not found gives null.
// The handle is not closed: each call that succeeds keeps the library in memory, and pointers
// obtained here stay valid.
template <class Fn>
Fn testSymbol(const std::string& path, const char* name) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

struct ModuleRig {
    // Without a type the module gets the id of the pass-through plug-in. Constructing it does not
    // load the plug-in; that is left to load(), so a test can set values or switches before.
    explicit ModuleRig(const std::string& kind, const std::string& type = "")
        : path(testPlugin(kind)),
          module(std::make_unique<Hosted>(type.empty() ? decimal('D', 't', 'P', 'a') : type, "Test Effect",
                                          "Dorvel, Tests", path)) {
        // Loaded here already, so that its control functions are there before the module loads it.
        dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    bool load() { return module->init(&context, &settings); }
    // The list lives in the library, not in the module, so all rigs of one plug-in in this process
    // share it. A test that counts from the start has to clear it first.
    std::vector<int>& calls() { return *testSymbol<std::vector<int>* (*)()>(path, "dorvelTestCalls")(); }
    // The context and the settings stay above the module: load() hands it their addresses, and
    // members are destroyed in reverse order, so both are still there while the module closes.
    FakeContext context;
    // The block size is 64, so the last sample of a block in these tests is number 63.
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    std::string path;
    // Takes path in its initialiser, so it also has to stay below that member.
    std::unique_ptr<Hosted> module;
};

TEST(VST2Palette, CollisionsSubFoldersAliasesAndNames) {
    ScopedPreferences preferences;
    LogCapture log;
    TempFolder caches;
    {
        // The caches are written directly, without a scan. The paths under /v need not exist,
        // since this test only builds the palette and makes modules without initialising them.
        VSTScanCaches files(caches.str());
        VSTScanIndexes indexes;
        // Three plug-ins of one name and vendor in three files, an instrument in a sub-folder.
        indexes.addRecord({"/v/a/Echo.so", "Echo", "Echo", "Acme", "a", "11", "AAAA", false, false, 0, 0});
        indexes.addRecord({"/v/b/Echo.so", "Echo", "Echo", "Acme", "b", "12", "BBBB", false, false, 0, 0});
        indexes.addRecord({"/v/c/Echo.so", "Echo", "Echo", "Acme", "c", "13", "CCCC", false, false, 0, 0});
        indexes.addRecord({"/v/Reverbs/Hall/Big.so", "Big", "", "Acme", "Reverbs/Hall", "14", "DDDD", true, false, 0, 0});
        // A cache folder without any file list is read as empty, records included. One entry is
        // enough to have all four records read.
        indexes.fileList["/v/a/Echo.so"] = {"1", "1"};
        files.saveCache(indexes);
        files.saveFileListCache(indexes);
    }
    {
        VSTFactory factory(caches.str());
        // The first of the three keeps its plain name. The second adds its file name in brackets,
        // and as the third would get the same text from that, it is numbered instead.
        const std::map<std::string, std::pair<std::string, std::string>> expected = {
            {"11", {"VST\tAcme\tEcho", "Echo"}},
            {"12", {"VST\tAcme\tEcho (Echo)", "Echo (Echo)"}},
            {"13", {"VST\tAcme\tEcho_1", "Echo_1"}},
            {"14", {"VST Instruments\tAcme\tBig", "Big"}},  // no effect name: the file name
        };
        for (const auto& [id, names] : expected) {
            const ModuleInfo* info = infoOf(factory, id);
            ASSERT_NE(info, nullptr) << id;
            EXPECT_EQ(info->menuPath, names.first) << id;
            EXPECT_EQ(info->displayName, names.second) << id;
        }
        // Made by id text, named with a count per type.
        FakeContext context;
        // "BBBB" is the id text of type 12, so this and the next line make two modules of one
        // type, and the names count on from _0 to _1. Nothing is loaded yet, so the missing file
        // does not matter.
        std::unique_ptr<Dorvel> first(factory.newInstance(&context, "BBBB"));
        std::unique_ptr<Dorvel> second(factory.newInstance(&context, "12"));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->getTypeId(), "12");
        ASSERT_EQ(context.count(InstanceEvent::renameModule), 2u);
        EXPECT_STREQ(context.events[0].record.payload.text, "Echo (Echo)_0");
        EXPECT_STREQ(context.events[1].record.payload.text, "Echo (Echo)_1");
        EXPECT_EQ(factory.newInstance(&context, "unknown"), nullptr);
    }
    writeConfigInt("VST.sortCompanyNames", 0);
    VSTFactory bySubFolder(caches.str());
    // The setting needs a new factory built after it was written. Menus then follow the folders
    // instead of the vendor, one level for each part: "Reverbs/Hall" becomes two.
    EXPECT_EQ(infoOf(bySubFolder, "14")->menuPath, "VST Instruments\tReverbs\tHall\tBig");
    EXPECT_EQ(infoOf(bySubFolder, "11")->menuPath, "VST\ta\tEcho");
}

TEST(VST2Debian, ScansAVendorSubFolderOfLSPPlugins) {
    const std::string lsp = "/usr/lib/vst/lsp-plugins";
    if (!std::filesystem::exists(lsp + "/comp-delay-mono.so"))
        GTEST_SKIP() << "lsp-plugins-vst is not installed (scripts/install-deps.sh installs it)";
    ScopedPreferences preferences;
    LogCapture log;
    PluginFolder folder({});
    // The plug-ins go one folder down, because the name of that folder is what the record has to
    // show as its sub-folder.
    std::filesystem::create_directory(folder.path() + "/lsp");
    for (const char* name : {"comp-delay-mono.so", "lsp-plugins-vst2-1.2.5.so"})
        std::filesystem::create_symlink(lsp + "/" + name, folder.path() + "/lsp/" + name);
    VSTFactory factory(folder.caches.str());
    factory.rescan();
    ASSERT_FALSE(factory.getIndexes().records.empty()) << factory.getLastReport();
    const VSTPluginRecord& record = factory.getIndexes().records.begin()->second;
    // What these plug-ins keep for the life of the process is theirs, not a leak of ours.
    [[maybe_unused]] IgnoredLeaks theirs;
    EXPECT_EQ(record.subFolder, "lsp");
    EXPECT_EQ(record.fileName, "comp-delay-mono");
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    Hosted module(record.typeId, record.effName, record.vendor, record.dll);
    ASSERT_TRUE(module.init(&context, &settings));
    module.start();
    module.feed(0, 0.25);
    // Gathers the verdict over 8 * 64 = 512 samples, so that a bad one is reported once and not in
    // hundreds of lines.
    bool finite = true;
    for (int block = 0; block < 8; ++block) {
        module.process();
        for (uint32_t s = 0; s < 64; ++s) finite = finite && std::isfinite(module.out(0)[s]);
    }
    EXPECT_TRUE(finite);
    module.stop();
}

TEST(VST2Module, CallbackAnswersBeforeAndAfterLinking) {
    // A plug-in may call back while its entry point is still running, when there is no effect yet.
    // These two values are what such a call is answered with.
    DorvelVST::setLoadingPlugin(77, "/x/y.so");
    // With a null effect no module can be asked, so the rate and the block size are fixed
    // defaults, 44100 and 256.
    EXPECT_EQ(DorvelVST::hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 2400);
    EXPECT_EQ(DorvelVST::hostCallback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0), 44100);
    EXPECT_EQ(DorvelVST::hostCallback(nullptr, audioMasterGetBlockSize, 0, 0, nullptr, 0), 256);
    EXPECT_EQ(DorvelVST::hostCallback(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0), 77);
    EXPECT_STREQ(reinterpret_cast<const char*>(DorvelVST::hostCallback(nullptr, audioMasterGetDirectory, 0, 0, nullptr, 0)),
                 "/x/y.so");
    char text[64];
    // The answer is 1 for what the host offers and 0 otherwise; a text it does not know gets the
    // same 0 as one it declines.
    for (auto [cap, answer] : {std::pair{"supportShell", 0}, {"shellCategory", 1}, {"sendVstTimeInfo", 1},
                               {"offline", 0}, {"startStopProcess", 0}, {"nothing", 0}}) {
        // The callback takes a pointer to memory that is not const, so the literal is copied into
        // a buffer first.
        std::snprintf(text, sizeof(text), "%s", cap);
        EXPECT_EQ(DorvelVST::hostCallback(nullptr, audioMasterCanDo, 0, 0, text, 0), answer) << cap;
    }
    EXPECT_EQ(DorvelVST::hostCallback(nullptr, 5, 0, 0, nullptr, 0), 0);

    ScopedPreferences preferences;
    LogCapture log;
    ModuleRig rig("pass");
    ASSERT_TRUE(rig.load());
    AEffect* effect = rig.module->getEffect();
    ASSERT_NE(effect, nullptr);
    // With an effect the answers come from its module: its block size of 64 in place of 256, and
    // the effect's own id in place of the 77 set above.
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterGetBlockSize, 0, 0, nullptr, 0), 64);
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterCurrentId, 0, 0, nullptr, 0), fourCharCode('D', 't', 'P', 'a'));
    // Time info asked without the capability: one report, from then on a time receiver.
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterGetTime, 0, 0, nullptr, 0),
              reinterpret_cast<VstIntPtr>(&rig.module->getTimeInfo()));
    DorvelVST::hostCallback(effect, audioMasterGetTime, 0, 0, nullptr, 0);
    EXPECT_EQ(rig.module->getReportedProblems().count("wants vstTimeInfo, but no cando(receiveVstTimeInfo)"), 1u);
    EXPECT_TRUE(rig.module->canDo(DorvelVST::receiveVstTimeInfo));
    // The answer is the tempo times 10000, so 1200000 stands for 120 beats per minute.
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterTempoAt, 0, 0, nullptr, 0), 1200000);
    // Unchanged counts and latency: the pin names are read again, answer 0.
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterIOChanged, 0, 0, nullptr, 0), 0);
}

// A layout's value for a plug-in parameter not loaded yet beyond 0..1 reaches the plug-in at the
// nearer end, told once per parameter; one inside goes as it is.
TEST(VST2Module, ALayoutsValueBeyondTheRangeIsHeldForThePlugin) {
    // 1e308 fits a double but not a float. It has to come out as 1, so the range must be applied
    // before the value can turn into infinity.
    const struct {
        const char* text;
        float expected;
        bool held;
    } cases[] = {{"1.5", 1.0f, true}, {"-3", 0.0f, true}, {"1e308", 1.0f, true}, {"0.75", 0.75f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedPreferences preferences;
        LogCapture log;
        ModuleRig rig("pass");
        // Set twice before loading, so that a line for each call, and not for each parameter,
        // would be counted as two below.
        ASSERT_TRUE(rig.module->setParameter(2, c.text));
        ASSERT_TRUE(rig.module->setParameter(2, c.text));
        ASSERT_TRUE(rig.load());
        // Starts outside the range, so a getValue that wrote nothing could not pass for a result.
        double value = -1.0;
        rig.module->getParameter(2)->getValue(value);
        EXPECT_EQ(value, static_cast<double>(c.expected));
        size_t lines = 0;
        // Each comparison adds 1 or 0. The line has to hold both the module's id and the
        // parameter's name, so other errors in the log do not count.
        for (const std::string& line : log.texts("E:"))
            lines += line.find("(" + rig.module->getUID() + "), parameter \"Parameter 2\"") != std::string::npos;
        EXPECT_EQ(lines, c.held ? 1u : 0u) << ::testing::PrintToString(log.texts("E:"));
    }
}

TEST(VST2Module, LoadCallOrderParametersAndPrograms) {
    ScopedPreferences preferences;
    LogCapture log;
    ModuleRig rig("pass");
    // Earlier tests in this process may have filled the shared list, and the order below is read
    // from its beginning.
    rig.calls().clear();
    ASSERT_TRUE(rig.module->setParameter(2, "0.25"));
    // Text that is no number is still accepted with true, as a layout with a bad value must not
    // stop loading.
    ASSERT_TRUE(rig.module->setParameter(1, "not a number"));
    // Before the plug-in is loaded there is nothing to pass the value to, so it is kept by
    // parameter number until then.
    EXPECT_EQ(rig.module->getPendingValues().at(2), 0.25f);
    ASSERT_TRUE(rig.load());
    // The rate, the block size and the precision have to be set before the first effMainsChanged,
    // because a plug-in prepares its buffers when it is resumed. The two calls of it in a row
    // resume and suspend once during loading.
    const std::vector<int> start(rig.calls().begin(), rig.calls().begin() + 8);
    EXPECT_EQ(start, (std::vector<int>{effOpen, effSetSampleRate, effSetBlockSize, effSetProcessPrecision,
                                       effGetProductString, effMainsChanged, effMainsChanged, effGetVendorVersion}));
    EXPECT_TRUE(rig.module->usesDoublePrecision());
    EXPECT_EQ(rig.module->getParameterCount(), 3);
    Parameter* unused = rig.module->getParameter(1);
    ASSERT_NE(unused, nullptr);
    EXPECT_FALSE(unused->isListed());
    double value = 0;
    rig.module->getParameter(2)->getValue(value);
    EXPECT_FLOAT_EQ(value, 0.25);  // the pending value reached the plug-in
    std::string display;
    rig.module->formatValue(rig.module->getParameter(0), display);
    // The plug-in's own text for the value, with its unit added in brackets.
    EXPECT_EQ(display, "0.10 (dB)");
    Parameter* preset = rig.module->getParameter(Dorvel::idPresetNumber);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->getChoices(), (std::vector<std::string>{"First", "Second", "Third"}));
    // Choosing the second program reads its values back.
    preset->setValue(static_cast<int32_t>(1));
    // setValue changes the parameter alone; this call hands the change to the module, which then
    // selects the program. Programs count from 0, so 1 is "Second".
    rig.module->fireParameterUpdate(preset, true);
    rig.module->getParameter(0)->getValue(value);
    EXPECT_FLOAT_EQ(value, 0.4);
}

// Our pass-through plug-in loaded and resumed.
class VST2Running : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use the module
    // without checking that it loaded.
    void SetUp() override {
        ASSERT_TRUE(rig.load());
        rig.module->start();
    }
    void TearDown() override { rig.module->stop(); }
    // Preferences and log stand above the rig, so they are in place before the module is made and
    // still there when it is closed and destroyed.
    ScopedPreferences preferences;
    LogCapture log;
    ModuleRig rig{"pass"};
};

// The detune is given in cents as a fraction; the module rounds it before the plug-in sees it.
MIDIEvent noteOn(uint8_t key, uint8_t velocity, float detune = 0.0f) {
    MIDIEvent note;
    note.status = 0x90;
    note.data1 = key;
    note.data2 = velocity;
    note.detune = detune;
    return note;
}

TEST_F(VST2Running, ProcessesAudioAndMIDIAndContainsExceptions) {
    Hosted& m = *rig.module;
    m.feed(0, 0.5);
    m.feed(1, -0.25);
    const MIDIEvent note = noteOn(60, 100, 12.6f);
    m.midiIn(0).push_back(note);
    m.process();
    EXPECT_EQ(m.out(0)[10], 0.5);
    EXPECT_EQ(m.out(1)[10], -0.25);
    // 12.6 cents arrive as 13, so the value is rounded and not cut to 12.
    EXPECT_EQ(testSymbol<int (*)()>(rig.path, "dorvelTestLastDetune")(), 13);
    EXPECT_GT(testSymbol<int (*)()>(rig.path, "dorvelTestDoubleCalls")(), 0);

    // Too many events: the first 2048 in time order reach the plug-in.
    const int before = testSymbol<int (*)()>(rig.path, "dorvelTestReceived")();
    // 2100 events are 52 more than the limit of 2048; the rest must not be written past the end of
    // the event list.
    m.midiIn(0).assign(2100, note);
    m.process();
    EXPECT_EQ(testSymbol<int (*)()>(rig.path, "dorvelTestReceived")() - before, DorvelVST::maxEvents);
    m.midiIn(0).clear();

    // MIDI the plug-in sends: offsets brought into the block.
    testSymbol<void (*)(int)>(rig.path, "dorvelTestSendMidi")(2);
    m.process();
    ASSERT_EQ(m.midiOut(0).size(), 2u);
    EXPECT_EQ(m.midiOut(0)[0].sampleOffset, 0);
    // Both offsets have to be positions in the block, so an event after its end is moved to the
    // last sample, 63.
    EXPECT_EQ(m.midiOut(0)[1].sampleOffset, 63);

    // A fault in processing: silent outputs, Bypass, one report.
    testSymbol<void (*)(int)>(rig.path, "dorvelTestThrow")(-2);
    m.process();
    // The input still carries 0.5, so the zero shows that the block was silenced and not passed
    // through or left half written.
    EXPECT_EQ(m.out(0)[0], 0.0);
    EXPECT_EQ(m.getMode(), Dorvel::modeBypass);
    // The text is looked for after the idle call: the audio side only notes the fault, and
    // reporting is left to the idle side.
    m.onNonGuiIdle();
    EXPECT_EQ(m.getReportedProblems().count("caused a test fault in processing and will be set to bypass!!"), 1u);
    // The Mode parameter follows, so the window and a saved layout show Bypass too.
    int32_t shownMode = -1;
    m.getParameter(Dorvel::idMode)->getValue(shownMode);
    EXPECT_EQ(shownMode, static_cast<int32_t>(Dorvel::modeBypass));
    // A throwing dispatcher call yields 0 and is reported once per text.
    testSymbol<void (*)(int)>(rig.path, "dorvelTestThrow")(effGetProgram);
    EXPECT_EQ(m.safeDispatch(effGetProgram, 0, 0, nullptr), 0);
    EXPECT_EQ(m.safeDispatch(effGetProgram, 0, 0, nullptr), 0);
    // The text after this beginning may differ, so entries are compared by their first characters.
    // Two failing calls have to leave one entry.
    EXPECT_EQ(std::count_if(m.getReportedProblems().begin(), m.getReportedProblems().end(),
                            [](const std::string& t) { return t.rfind("crashed on effGetProgram with 0 0", 0) == 0; }),
              1);
    // A number that is no opcode turns the fault off again. The switch lives in the library and
    // would otherwise reach the calls in TearDown and later tests.
    testSymbol<void (*)(int)>(rig.path, "dorvelTestThrow")(-1000);
}

// Blocks reach the plug-in only between start and stop, when it is resumed; a start of a running
// plug-in and new DSP settings resume it afresh. The others are silent.
TEST(VST2Module, ABlockReachesOnlyAResumedPlugin) {
    ScopedPreferences preferences;
    LogCapture log;
    ModuleRig rig("pass");
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    // The counter is in the plug-in, which notes blocks that arrive while it is suspended. Silence
    // alone would not show whether the host held them back.
    auto unresumed = testSymbol<int (*)()>(rig.path, "dorvelTestUnresumedBlocks");
    ASSERT_NE(unresumed, nullptr);
    const int before = unresumed();
    struct Step {
        const char* what;
        void (*apply)(Hosted&, DSPInfo&);
        double heard;
    };
    // The rows act on one module in turn, so their order matters: each begins in the state the row
    // before it left.
    const Step steps[] = {
        {"not started", [](Hosted&, DSPInfo&) {}, 0.0},
        {"started", [](Hosted& h, DSPInfo&) { h.start(); }, 0.5},
        {"started again", [](Hosted& h, DSPInfo&) { h.start(); }, 0.5},
        {"new settings while running", [](Hosted& h, DSPInfo& settings) { h.setDSPInfo(&settings); }, 0.5},
        {"stopped", [](Hosted& h, DSPInfo&) { h.stop(); }, 0.0},
    };
    // Only the rate differs. The block size stays at 64, so sample 63 remains the last one in the
    // loop.
    DSPInfo other{48000, 64, 512, 2, 0, false};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply(m, other);
        m.feed(0, 0.5);
        m.process();
        // The first and the last sample are both checked, so a block processed or silenced only in
        // part is noticed.
        EXPECT_EQ(m.out(0)[0], step.heard);
        EXPECT_EQ(m.out(0)[63], step.heard);
    }
    EXPECT_EQ(unresumed() - before, 0);
}

// ---------------------------------------------------------------------------------------------
// What the log says of a plug-in that takes the host down

TEST_F(VST2Running, AProcessCallThatHangsIsNamedOnceByTheIdleSideWhileItHangs) {
    Hosted& m = *rig.module;
    testSymbol<void (*)(int)>(rig.path, "dorvelTestHang")(hangMilliseconds());
    // The first function stays inside the plug-in while the second is what has to name it. However
    // often the idle side runs in that time, one line is expected.
    const HangSeen seen = watchHangingBlock(log, "Test Effect", [&] { m.process(); }, [&] { m.onNonGuiIdle(); });
    EXPECT_TRUE(seen.namedWhileHanging);
    EXPECT_EQ(seen.lines, 1u);
}

// A crash inside one of the calls the log names: the line written just before it names the
// plug-in and the call (in a forked child, which the crash ends).
TEST(VST2Module, TheLastLineBeforeACrashNamesThePluginAndTheCall) {
    struct Case {
        int opcode;  // -5: the entry point
        int value;   // -1: any
        const char* call;
    };
    const Case cases[] = {{-5, -1, "load"},         {effOpen, -1, "open"},     {effMainsChanged, 1, "resume"},
                          {effGetChunk, -1, "get state"}, {effSetChunk, -1, "set state"},
                          {effMainsChanged, 0, "suspend"}, {effClose, -1, "close"}};
    for (const Case& c : cases) {
        ScopedPreferences preferences;
        LogCapture log;
        // The chunk plug-in is used because it answers the calls that get and set its state. Its
        // id ends in 'g', six after the 'a' of the pass-through plug-in.
        ModuleRig rig("chunk", std::to_string(fourCharCode('D', 't', 'P', 'a') + 6));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set after the fork, so the switch changes the child's copy of the library and the
            // parent stays unaffected.
            testSymbol<void (*)(int, int)>(rig.path, "dorvelTestAbortAt")(c.opcode, c.value);
            if (rig.load()) {
                // Together these calls reach the rest of the table: start resumes, preSave gets
                // the state, postLoad sets it and stop suspends. Resume and suspend are met even
                // earlier, since load() already does both once.
                rig.module->start();
                rig.module->preSave();
                rig.module->postLoad();
                rig.module->stop();
            }
            // _exit runs no destructors, so the module has to be destroyed here for the close call
            // to happen.
            rig.module.reset();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << c.call;
        // The parent reads what the child logged. Each line must have left the child before the
        // call it names, since the crash gives it no chance to write out anything later.
        const auto lines = log.texts();
        ASSERT_FALSE(lines.empty()) << c.call;
        EXPECT_EQ(lines.back(), "Entering plug-in \"Test Effect\" (" + rig.path + "): " + c.call);
    }
}

TEST(VST2Module, EntryLinesComeBeforeTheLoadOpenStateAndCloseCallsInOrder) {
    ScopedPreferences preferences;
    LogCapture log;
    {
        // The inner block destroys the module before the log is read, or the last entry, "close",
        // would be missing.
        ModuleRig rig("chunk", std::to_string(fourCharCode('D', 't', 'P', 'a') + 6));
        ASSERT_TRUE(rig.load());
        rig.module->start();
        rig.module->preSave();
        rig.module->postLoad();
        rig.module->stop();
    }
    // The first resume and suspend belong to loading, the second resume to start and the last
    // suspend to stop. "(answered)" stands for the two log texts given here, which have to follow
    // the state calls.
    EXPECT_EQ(enteredCalls(log, "Test Effect", testPlugin("chunk"), {"Dorvel is fetching chunk", "Have sent chunks"}),
              (std::vector<std::string>{"load", "open", "resume", "suspend", "resume", "get state", "(answered)",
                                        "set state", "(answered)", "suspend", "close"}));
}

TEST(VST2Module, ChunkStateLatencyOutputAndFiles) {
    ScopedPreferences preferences;
    LogCapture log;
    TempFolder files;
    ModuleRig rig("chunk", std::to_string(fourCharCode('D', 't', 'P', 'a') + 6));
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    // One output and a latency of 64: a third port carries the latency.
    EXPECT_EQ(m.getPluginOutputCount(), 1u);
    // The plug-in's own output and the latency output make two, while the count of the plug-in's
    // outputs stays at 1.
    EXPECT_EQ(m.sampleOutputs(), 2u);
    m.start();
    m.feed(0, 0.3);
    m.process();
    // The latency output holds the number of samples itself, the same in all of the block, so any
    // sample would do.
    EXPECT_EQ(m.out(1)[5], 64.0);
    // Compared as floats, because 0.3 has no exact binary form and may have passed through single
    // precision in the plug-in.
    EXPECT_FLOAT_EQ(static_cast<float>(m.out(0)[5]), 0.3f);

    m.safeSetParameter(0, 0.625f);
    m.preSave();
    EXPECT_EQ(m.getAttribute("VSTChunkCompressed"), "yes");
    const std::string saved = m.getAttribute("VSTChunk");
    // The value is moved away between saving and restoring, so 0.625 can only come back out of the
    // saved attribute.
    m.safeSetParameter(0, 0.1f);
    m.postLoad();
    EXPECT_FLOAT_EQ(m.safeGetParameter(0), 0.625f);
    auto logged = [&](const std::string& text) {
        const auto lines = log.texts();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("Have sent chunks2 to " + m.getName() + " with result:1"));

    // A damaged chunk is refused with the checksum line and leaves the plug-in's state.
    m.preSave();
    std::string damaged = m.getAttribute("VSTChunk");
    // One character in the middle is exchanged, 'A' for 'B' and anything else for 'A'. The text is
    // therefore sure to change but keeps its length and stays readable as letters, which leaves
    // the damage to the checksum.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    m.setAttribute("VSTChunk", damaged);
    // The damaged state holds 0.625, so finding 0.2 afterwards shows that nothing of it reached
    // the plug-in.
    m.safeSetParameter(0, 0.2f);
    m.postLoad();
    EXPECT_FLOAT_EQ(m.safeGetParameter(0), 0.2f);
    EXPECT_TRUE(logged("has a chunk checksum failure") || logged("checksum")) << "the damage is logged";

    // A program file of a 10-or-so byte chunk: 60 + size bytes.
    m.saveFx(files.file("p.FXP"));
    const auto size = std::filesystem::file_size(files.file("p.FXP"));
    // The plug-in's chunk is the text "P0.200" with its closing zero, 7 bytes, so the file has 67.
    EXPECT_EQ(size, 60 + std::strlen("P0.200") + 1);
    m.safeSetParameter(0, 0.9f);
    m.loadFx(files.file("p.fxp"));  // any case of the extension
    m.loadFx(files.file("p.FXP"));
    EXPECT_FLOAT_EQ(m.safeGetParameter(0), 0.2f);
}

TEST(VST2Module, ParameterBankStateAndBankFiles) {
    ScopedPreferences preferences;
    LogCapture log;
    TempFolder files;
    ModuleRig rig("pass");
    ASSERT_TRUE(rig.load());
    Hosted& m = *rig.module;
    m.saveFx(files.file("b.fxb"));
    // Three programs of three parameters: 156 + 3 * 68 = 360 bytes.
    EXPECT_EQ(std::filesystem::file_size(files.file("b.fxb")), 156u + 3 * (56 + 4 * 3));
    m.safeSetParameter(1, 0.77f);
    m.preSave();
    EXPECT_EQ(m.getAttribute("curProg"), "0");
    // This plug-in's state is a bank of its parameter values, yet it is kept under the same
    // attribute as a chunk.
    EXPECT_FALSE(m.getAttribute("VSTChunk").empty());
    m.safeSetParameter(1, 0.0f);
    m.postLoad();
    EXPECT_FLOAT_EQ(m.safeGetParameter(1), 0.77f);
    m.loadFx(files.file("b.fxb"));
    // The file was saved before the parameter was set to 0.77, so loading it brings back the
    // earlier 0.2.
    EXPECT_FLOAT_EQ(m.safeGetParameter(1), 0.2f);
}

TEST(VST2Module, ChannelNegotiationOffersTheConfiguredArrangements) {
    ScopedPreferences preferences;
    LogCapture log;
    struct Case {
        int32_t ins, outs;
        std::vector<std::vector<int>> offers;
        uint32_t gotIns, gotOuts;
    };
    // An offer is four numbers: arrangement and channels of the input, then the same for the
    // output. A retry replaces the special arrangement and keeps the channel counts; in the last
    // row the inputs are therefore the same in both offers.
    const Case cases[] = {
        {1, 2, {{0, 1, 1, 2}}, 1, 2},
        // 5.1 refused, the plain six channels accepted on the retry.
        {6, 6, {{15, 6, 15, 6}, {1, 6, 1, 6}}, 6, 6},
        // Refused both times: the plug-in's own counts.
        {2, 8, {{1, 2, 23, 8}, {1, 2, 1, 8}}, 2, 2},
    };
    for (const Case& c : cases) {
        ModuleRig rig("pass");
        auto& offered = *testSymbol<std::vector<std::vector<int>>* (*)()>(rig.path, "dorvelTestOffered")();
        // The list belongs to the library, which stays loaded from case to case, so the offers of
        // the case before have to be removed.
        offered.clear();
        // Has to come before load(), since the arrangements are offered while the plug-in is being
        // loaded.
        rig.module->setRequestedIOConfig(true, c.ins, c.outs);
        ASSERT_TRUE(rig.load());
        EXPECT_EQ(offered, c.offers) << c.ins << " " << c.outs;
        EXPECT_EQ(rig.module->getPorts(0).size(), c.gotIns + 1) << c.ins << " " << c.outs;  // and the MIDI input
        EXPECT_EQ(rig.module->getPluginOutputCount(), c.gotOuts) << c.ins << " " << c.outs;
    }
}

TEST(VST2Module, ALatencyLearntAtResumeAddsAnOutputAndKeepsTheCables) {
    ScopedPreferences preferences;
    LogCapture log;
    ModuleRig rig("pass");
    ASSERT_TRUE(rig.load());
    // Declared after the rig, so the group and its modules go first, while the context and
    // settings they were given still exist.
    DorvelGroup top(nullptr);
    top.init(&rig.context, &rig.settings);
    auto* source = new TestModule(PortCounts{0, 2});
    auto* sink = new TestModule(PortCounts{3, 0});
    source->init(&rig.context, &rig.settings);
    sink->init(&rig.context, &rig.settings);
    top.addDorvel(source);
    top.addDorvel(sink);
    // The group takes the module over. The rig gives up its pointer, as otherwise both would
    // delete it.
    Hosted* hosted = rig.module.release();
    top.addDorvel(hosted);
    const std::string vst = hosted->getUID();
    // A link names the source module and its output, then the target and its input, with ports
    // counted from 0. Both outputs of the plug-in are used, so a cable lost or moved by the change
    // would be seen.
    ASSERT_TRUE(top.linkDorvels(LinkInfo{source->getUID(), 1, vst, 1}, true));
    ASSERT_TRUE(top.linkDorvels(LinkInfo{vst, 0, sink->getUID(), 0}, true));
    ASSERT_TRUE(top.linkDorvels(LinkInfo{vst, 1, sink->getUID(), 1}, true));
    // Set after loading, so the module had no latency to show when its ports were made and learns
    // of it when start resumes the plug-in.
    testSymbol<void (*)(int)>(rig.path, "dorvelTestLatency")(64);
    hosted->start();
    EXPECT_EQ(rig.context.count(InstanceEvent::pluginPinsChanged), 1u);
    // The ports must not change in the middle of start, while cables are attached. The module
    // posts an event and stays in Bypass until applyIOChange has run.
    EXPECT_EQ(hosted->getMode(), Dorvel::modeBypass);
    hosted->applyIOChange();  // what the instance does for the event
    EXPECT_EQ(hosted->sampleOutputs(), 3u);
    // The latency output is added behind the plug-in's two, at index 2, so outputs 0 and 1 keep
    // their numbers and their cables.
    EXPECT_EQ(hosted->getPort(1, 2)->name, "Latency in samples");
    EXPECT_EQ(top.getLinkList().size(), 3u);
    EXPECT_EQ(hosted->getMode(), Dorvel::modeProcessing);
    hosted->stop();
}

TEST_F(VST2Running, NotesOffTimeInfoParameterListAndCommands) {
    Hosted& m = *rig.module;
    m.process();
    EXPECT_EQ(m.getTimeInfo().flags, 0x2F00);
    EXPECT_EQ(m.getTimeInfo().tempo, 120.0);

    // Bypass with "Send Notes Off On Processing Changes" on: the next processed block has them.
    Parameter* mode = m.getParameter(Dorvel::idMode);
    ASSERT_NE(mode, nullptr);
    // The type of the value has to fit the parameter, int32_t for a choice and bool for a switch,
    // which is why the calls below cast the modes.
    auto change = [&](Parameter* parameter, auto value) {
        parameter->setValue(value);
        m.fireParameterUpdate(parameter, true);
    };
    change(mode, static_cast<int32_t>(Dorvel::modeBypass));
    EXPECT_TRUE(m.needsNotesOff());
    const int before = testSymbol<int (*)()>(rig.path, "dorvelTestReceived")();
    m.process();
    // No notes are waiting at the input, so the whole difference is the notes-off events. They go
    // out although the module is in Bypass by now.
    EXPECT_EQ(testSymbol<int (*)()>(rig.path, "dorvelTestReceived")() - before, DorvelVST::notesOffEvents);
    change(m.getParameter(DorvelVST::idSendNotesOff), false);
    change(mode, static_cast<int32_t>(Dorvel::modeMute));
    // The block above has used up the first request, and with the switch off the change to Mute
    // makes no new one.
    EXPECT_FALSE(m.needsNotesOff());

    // Detune in cents, rounded to the nearest.
    m.midiIn(0).assign(1, noteOn(0, 1, -12.6f));
    m.process();
    // -12.6 becomes -13, the nearest whole number; cutting off the fraction would give -12.
    EXPECT_EQ(testSymbol<int (*)()>(rig.path, "dorvelTestLastDetune")(), -13);

    // The parameter-list request waits for the instance's thread, then adds or removes.
    VstInt32 add[2] = {5, 2};
    rig.context.events.clear();
    // The request 5 and 2 means two parameters from number 5 on. The callback only posts it, as
    // the plug-in may call from any thread; parameter 5 is still missing right after.
    EXPECT_EQ(DorvelVST::hostCallback(m.getEffect(), audioMasterVendorSpecific, kVendorSpecificParameterList, 0, add, 0), 1);
    ASSERT_EQ(rig.context.count(InstanceEvent::moduleCommand), 1u);
    // A copy, because the event list may change while the command is handled, and the texts are
    // used twice.
    const InstanceEvent request = rig.context.events.back().record;
    EXPECT_EQ(m.getParameter(5), nullptr);
    m.handleCommand(request.payload.texts.text1, request.payload.texts.text2);
    EXPECT_NE(m.getParameter(5), nullptr);
    EXPECT_NE(m.getParameter(6), nullptr);
    // A negative count removes parameters: parameter 1 is gone afterwards, while parameter 0
    // stays.
    m.handleCommand(request.payload.texts.text1, "0 -2");
    EXPECT_NE(m.getParameter(0), nullptr);
    EXPECT_EQ(m.getParameter(1), nullptr);

    // The file commands over OSC: one text argument posts the module command, anything else nothing.
    OSCArgument path;
    path.type = OSCArgument::typeString;
    path.stringValue = "/tmp/x.fxb";
    rig.context.events.clear();
    m.executeCommand("/Dorvel/Test/patch_load", {path});
    ASSERT_EQ(rig.context.count(InstanceEvent::moduleCommand), 1u);
    EXPECT_STREQ(rig.context.events.back().record.payload.texts.text1, DorvelVST::loadCommand);
    EXPECT_STREQ(rig.context.events.back().record.payload.texts.text2, "/tmp/x.fxb");
    m.executeCommand("/Dorvel/Test/patch_load", {path, path});
    // The list was not cleared in between, so a count still at 1 means that the call with two
    // arguments posted nothing.
    EXPECT_EQ(rig.context.count(InstanceEvent::moduleCommand), 1u);
    std::string help;
    EXPECT_TRUE(m.getCommandHelp("bank_save", help));
    EXPECT_EQ(help, "Save a VST Bank (fxb) file (complete path):\n [string]");
}

TEST_F(VST2Running, FileChooserPinsAndOversizedState) {
    Hosted& m = *rig.module;
    AEffect* effect = m.getEffect();
    // A confirmed save into a request without a buffer: the host allocates the whole path.
    const std::string chosen = "/" + std::string(299, 'p');
    int32_t asked = -1;
    // Takes the place of the file dialog: true stands for a confirmed choice. It refers to locals
    // of this test and so has to be taken out again before the end.
    DorvelVST::setFileChooser([&](const VstFileSelect& request, std::vector<std::string>& paths) {
        asked = request.command;
        paths.push_back(chosen);
        return true;
    });
    VstFileSelect select{};
    select.command = kVstFileSave;
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterOpenFileSelector, 0, 0, &select, 0), 1);
    EXPECT_EQ(asked, kVstFileSave);
    ASSERT_NE(select.returnPath, nullptr);
    EXPECT_EQ(std::string(select.returnPath), chosen);
    // The slash and 299 letters make 300; the closing zero is not counted in the size given back.
    EXPECT_EQ(select.sizeReturnPath, 300);
    // Closing releases what the host allocated and clears the pointer, so the plug-in cannot go on
    // using it. An open into a request without a buffer needs this call to follow.
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterCloseFileSelector, 0, 0, &select, 0), 1);
    EXPECT_EQ(select.returnPath, nullptr);
    // Into a plug-in's own buffer: cut to its size.
    char buffer[16] = {};
    VstFileSelect own{};
    own.command = kVstFileLoad;
    own.returnPath = buffer;
    own.sizeReturnPath = sizeof(buffer);
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterOpenFileSelector, 0, 0, &own, 0), 1);
    // Of the 16 bytes one is kept for the closing zero, so 15 characters of the path fit.
    EXPECT_EQ(std::string(buffer), chosen.substr(0, 15));
    // Here the buffer is the plug-in's own, on the stack in this test, so closing must not free
    // it. The host has to know which of the two cases it is in.
    DorvelVST::hostCallback(effect, audioMasterCloseFileSelector, 0, 0, &own, 0);
    DorvelVST::setFileChooser(nullptr);
    // With no chooser set, as when there is no window, the answer is 0 and the plug-in sees a
    // cancelled choice.
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterOpenFileSelector, 0, 0, &own, 0), 0);

    // Without the connection trick and an I/O configuration, pins answer 0.
    EXPECT_EQ(DorvelVST::hostCallback(effect, audioMasterPinConnected, 0, 1, nullptr, 0), 0);

    // A saved state claiming a huge size is refused before anything is allocated.
    m.preSave();
    // Only the claimed size is changed and the saved chunk stays as it was, so it is this number
    // that the refusal depends on.
    m.setAttribute("VSTChunkSize", "999999999999");
    m.safeSetParameter(1, 0.5f);
    m.postLoad();
    // The 0.5 was set after saving, so it would have been overwritten had the state been restored.
    EXPECT_FLOAT_EQ(m.safeGetParameter(1), 0.5f);
}

TEST(VST2Module, FilesOfOtherPluginsAndBadFilesAreRefused) {
    ScopedPreferences preferences;
    LogCapture log;
    TempFolder files;
    ModuleRig rig("pass");
    ASSERT_TRUE(rig.load());
    VSTFxBank other;
    // Three parameters per program, as many as the plug-in has, so that the id is what makes the
    // bank foreign and not its parameter count.
    ASSERT_TRUE(other.createImage(1, 3, false));
    other.writeInt(VSTFxBank::offFxID, 1234);
    std::vector<uint8_t> bytes = other.bigEndianCopy();
    std::ofstream(files.file("other.fxb"), std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), bytes.size());
    // The version is the fourth word, bytes 12 to 15, and its lowest byte comes last in the file.
    // The id is still the foreign one, so the message also shows that the version is checked
    // first.
    bytes[15] = 2;  // version 2
    std::ofstream(files.file("v2.fxb"), std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), bytes.size());
    const float kept = rig.module->safeGetParameter(0);
    for (auto [file, message] : {std::pair{"other.fxb", "This bank is not made for this plugin!"},
                                 {"v2.fxb", "Bank could not be loaded!"}}) {
        // Clearing the events makes the count below the number of messages for this file alone.
        rig.context.events.clear();
        rig.module->loadFx(files.file(file));
        ASSERT_EQ(rig.context.count(InstanceEvent::errorMessage), 1u) << file;
        EXPECT_STREQ(rig.context.events.back().record.payload.text, message);
    }
    EXPECT_EQ(rig.module->safeGetParameter(0), kept);
}

// ---------------------------------------------------------------------------------------------
// Debian's plug-ins

std::string debianPlugin(const std::string& name) {
    // An empty text means that the plug-in is not installed, and the test is then skipped instead
    // of failing.
    const std::string path = "/usr/lib/vst/" + name;
    return std::filesystem::exists(path) ? path : std::string();
}

TEST(VST2Debian, ScanCreateRunAndRestoreRealPlugins) {
    const std::string effectPath = debianPlugin("MaBitcrush-vst.so");
    const std::string synthPath = debianPlugin("Kars-vst.so");
    if (effectPath.empty() || synthPath.empty())
        GTEST_SKIP() << "dpf-plugins-vst is not installed (scripts/install-deps.sh installs it)";
    ScopedPreferences preferences;
    LogCapture log;
    PluginFolder folder({effectPath, synthPath});
    VSTFactory factory(folder.caches.str());
    factory.rescan();
    std::string effectType;
    std::string synthType;
    for (const VSTModuleEntry& entry : factory.getPalette()) {
        // A plug-in can have several entries, one for each channel configuration; the first one
        // found is taken.
        if (entry.path.find("MaBitcrush") != std::string::npos && effectType.empty()) effectType = entry.info.typeId;
        if (entry.path.find("Kars") != std::string::npos && synthType.empty()) synthType = entry.info.typeId;
    }
    ASSERT_FALSE(effectType.empty()) << factory.getLastReport();
    ASSERT_FALSE(synthType.empty());

    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    std::unique_ptr<Dorvel> effect(factory.newInstance(&context, effectType));
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->init(&context, &settings));
    // The factory gives the general module type, so the cast is needed to ask whether the plug-in
    // really loaded. A module can exist without that.
    auto* hosted = dynamic_cast<DorvelVST*>(effect.get());
    ASSERT_NE(hosted, nullptr);
    EXPECT_TRUE(hosted->isLoaded());
    effect->start();
    // Runs whole cycles, numbered from 1, and not process alone, so the module is driven as it is
    // within a group.
    for (int i = 0; i < 4; ++i) effect->processCycle(i + 1);
    effect->preSave();
    effect->postLoad();
    effect->stop();

    const VSTModuleEntry* synthEntry = nullptr;
    for (const VSTModuleEntry& entry : factory.getPalette())
        if (entry.info.typeId == synthType) synthEntry = &entry;
    ASSERT_NE(synthEntry, nullptr);
    EXPECT_EQ(synthEntry->info.menuPath.rfind("VST Instruments\t", 0), 0u);
    // Made directly from the palette entry and not by the factory, because feeding notes and
    // reading the output need the access that Hosted adds.
    auto synthModule = std::make_unique<Hosted>(synthType, synthEntry->info.displayName, synthEntry->info.extraText,
                                                synthEntry->path);
    Hosted* synth = synthModule.get();
    ASSERT_TRUE(synth->init(&context, &settings));
    synth->start();
    synth->midiIn(0).push_back(noteOn(69, 110));
    double energy = 0.0;
    bool finite = true;
    for (int block = 0; block < 20; ++block) {
        synth->process();
        // The note is for the first block only. Left in the list, it would be struck again in each
        // of the 20 blocks.
        synthModule->midiIn(0).clear();
        for (uint32_t s = 0; s < 64; ++s) {
            const double v = synthModule->out(0)[s];
            finite = finite && std::isfinite(v);
            // Squares cannot cancel each other out, so the sum is above 0 as soon as one sample is
            // not silent. The 20 blocks are 1280 samples, about 29 ms for the note to be heard in.
            energy += v * v;
        }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(energy, 0.0) << "the instrument stays silent on a note";
    synth->stop();
}

}  // namespace
}  // namespace quorel::test
