// Scanning VST3 folders into the two caches, updates, the palette and module creation by type
// id, over our test bundles; a bundle that aborts is probed in a child process.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "base/MessageBox.h"
#include "hosting/vst3/DorvelVST3.h"
#include "hosting/vst3/VST3DLLCache.h"
#include "hosting/vst3/VST3Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/ProgressRecorder.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

const ModuleInfo* entryOf(const VST3Factory& factory, const std::string& typeId) {
    for (const auto& [info, path] : factory.getPalette())
        if (info.typeId == typeId) return &info;
    return nullptr;
}

TEST(VST3Scan, RecordsCachesPaletteAndUpdates) {
    ScopedPreferences preferences;
    LogCapture log;
    VST3Folder folder({"Effect", "Synth", "Single"});
    VST3Factory factory(folder.caches.str());
    EXPECT_TRUE(factory.getPalette().empty());  // nothing is probed at construction
    ProgressRecorder progress;
    factory.rescan();
    // Where the GUI shows progress windows: one over the three bundles, a step before each probe.
    ASSERT_EQ(progress.opened.size(), 1u);
    EXPECT_EQ(progress.opened[0].title, "Updating VST3 plugins cache");
    EXPECT_EQ(progress.opened[0].maximum, 3);
    EXPECT_TRUE(progress.opened[0].applicationModal);
    ASSERT_EQ(progress.updates.size(), 3u);
    EXPECT_EQ(progress.updates[2].first, 2);
    EXPECT_EQ(progress.updates[0].second.rfind("Processing : " + folder.plugins.str(), 0), 0u) << progress.updates[0].second;
    // The controller classes are not audio classes: one record per bundle.
    ASSERT_EQ(factory.getClasses().size(), 3u);
    EXPECT_EQ(factory.getLastReport(), "3 VST3 plugin(s) found");
    const ModuleInfo* effect = entryOf(factory, testClassId(1));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->menuPath, "VST3\tDorvel Tests\tTest VST3 Effect");
    EXPECT_EQ(effect->displayName, "Test VST3 Effect");
    EXPECT_EQ(effect->extraText, "Dorvel Tests");
    ASSERT_NE(entryOf(factory, testClassId(2)), nullptr);
    EXPECT_EQ(entryOf(factory, testClassId(2))->menuPath, "VST3 Instruments\tDorvel Tests\tTest VST3 Synth");
    const std::string classes = readFile(factory.classCachePath());
    EXPECT_NE(classes.find(folder.bundle("Effect") + ";Test VST3 Effect;Dorvel Tests;" + testClassId(1) + ";0;1;0;0;0;\n"),
              std::string::npos);
    EXPECT_NE(classes.find(";" + testClassId(2) + ";1;0;0;0;0;"), std::string::npos);
    const std::string files = readFile(factory.fileListPath());
    EXPECT_NE(files.find(folder.bundle("Synth") + ":"), std::string::npos);

    // A new factory reads the caches back; an update that finds nothing new changes nothing.
    VST3Factory reread(folder.caches.str());
    EXPECT_EQ(reread.getPalette().size(), 3u);
    EXPECT_FALSE(reread.internalUpdate());
    EXPECT_EQ(readFile(reread.classCachePath()), classes);

    // A bundle gone: its lines and entry go. A bundle changed: probed again.
    std::filesystem::remove(folder.bundle("Single"));
    std::filesystem::create_directory_symlink(testBundle("Buses"), folder.bundle("Buses"));
    EXPECT_TRUE(reread.internalUpdate());
    EXPECT_EQ(entryOf(reread, testClassId(3)), nullptr);
    EXPECT_NE(entryOf(reread, testClassId(4)), nullptr);
    EXPECT_EQ(readFile(reread.fileListPath()).find(folder.bundle("Single")), std::string::npos);

    // Created by type id, named with a running number, null for an unknown id (which still counts).
    // (The engine instance applies the name the module asks for.)
    FakeContext context;
    auto requestedName = [&] { return std::string(context.events.back().record.payload.text); };
    std::unique_ptr<Dorvel> first(reread.newInstance(&context, testClassId(1)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(requestedName(), "Test VST3 Effect_0");
    EXPECT_EQ(first->getTypeId(), testClassId(1));
    EXPECT_EQ(reread.newInstance(&context, "{00000000-0000-0000-0000-000000000000}"), nullptr);
    std::unique_ptr<Dorvel> second(reread.newInstance(&context, testClassId(1)));
    EXPECT_EQ(requestedName(), "Test VST3 Effect_1");
}

TEST(VST3Scan, DuplicatesAndNamesThatCollide) {
    ScopedPreferences preferences;
    LogCapture log;
    VST3Folder folder({"Effect"});
    // The same bundle twice (a second name of it, probed first): the other is the duplicate.
    const std::string code = folder.plugins.file("Again.vst3/Contents/x86_64-linux");
    std::filesystem::create_directories(code);
    std::filesystem::create_symlink(testBundle("Effect") + "/Contents/x86_64-linux/TestVST3Effect.so", code + "/Again.so");
    VST3Factory factory(folder.caches.str());
    factory.rescan();
    EXPECT_EQ(factory.getClasses().size(), 1u);
    EXPECT_NE(factory.getLastReport().find("Duplicate ID: " + testClassId(1) + " ( " + folder.bundle("Effect") + " )"),
              std::string::npos)
        << factory.getLastReport();
    // Records of one name in a cache get the suffixed palette entries.
    {
        std::ofstream classes(factory.classCachePath(), std::ios::trunc);
        classes << "/a.vst3;N;V;{A};0;0;0;0;0;\n/b.vst3;N;V;{B};0;0;0;0;0;\n/c.vst3;N;V;{C};0;0;1;2;2;\n";
    }
    VST3Factory reread(folder.caches.str());
    EXPECT_EQ(entryOf(reread, "{A}")->menuPath, "VST3\tV\tN");
    EXPECT_EQ(entryOf(reread, "{B}")->menuPath, "VST3\tV\tN_1");
    EXPECT_EQ(entryOf(reread, "{B}")->displayName, "N_1");
    EXPECT_EQ(entryOf(reread, "{C}")->displayName, "N 2 ins 2 outs");
    EXPECT_EQ(entryOf(reread, "{C}")->menuPath, "VST3\tV\tN\t2 ins 2 outs");
}

TEST(VST3Scan, ABundleThatAbortsIsNotProbedAgain) {
    ScopedPreferences preferences;
    LogCapture log;
    VST3Folder folder({"Abort", "Effect"});
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        VST3Factory factory(folder.caches.str());
        factory.rescan();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The bundle was entered in the file list before its probe took the process down.
    const std::string files = readFile(folder.caches.file(VST3Factory::fileListName));
    EXPECT_NE(files.find(folder.bundle("Abort") + ":"), std::string::npos);
    VST3Factory factory(folder.caches.str());
    EXPECT_TRUE(factory.internalUpdate());  // probes Effect only, which the child never reached
    EXPECT_NE(entryOf(factory, testClassId(1)), nullptr);
    EXPECT_EQ(entryOf(factory, testClassId(6)), nullptr);
}

TEST(VST3Scan, ABundleThatMakesNoFactoryIsRefusedAndGivenBack) {
    ScopedPreferences preferences;
    LogCapture log;
    VST3Folder folder({"NoFactory", "Effect"});
    const std::string path = folder.bundle("NoFactory");
    VST3Factory factory(folder.caches.str());
    factory.rescan();
    factory.rescan();
    EXPECT_EQ(factory.getClasses().size(), 1u);
    // The cache keeps a loaded bundle at one use: every probe gave its use back.
    EXPECT_EQ(VST3DLLCache::instance()->useCount(path), 1);

    // A cache record naming the bundle: the module loads it, finds no factory and has no plug-in.
    {
        std::ofstream classes(factory.classCachePath(), std::ios::app);
        classes << path << ";Made Up;Dorvel Tests;" << testClassId(9) << ";0;0;0;0;0;\n";
    }
    VST3Factory reread(folder.caches.str());
    FakeContext context;
    std::unique_ptr<Dorvel> module(reread.newInstance(&context, testClassId(9)));
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(static_cast<DorvelVST3&>(*module).isLoaded());
    EXPECT_EQ(VST3DLLCache::instance()->useCount(path), 1);
}

}  // namespace
}  // namespace quorel::test
