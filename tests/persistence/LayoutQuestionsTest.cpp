// What loading a layout asks the user and tells the editor, while the editor shows: the media pool's
// missing files (one question a load, then a file dialog per file), a file a module loads that is
// gone, and a module that cannot be made (a notice for the status line). Without an editor the
// load asks nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "core/Preferences.h"
#include "engine/EditorInterfaces.h"
#include "engine/MediaPoolInterface.h"
#include "tests/persistence/DocumentTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel {
namespace {

// Stands in for the editor's main window and keeps the status messages; the rest does nothing.
struct NoticeWindow : MainWindowInterface {
    void onPlayToggleKey() override {}
    void close() override {}
    WindowPlacement getWindowPlacement() override { return {}; }
    wxWindow* getParentWindow() override { return nullptr; }
    void postStatusMessage(const std::string& text) override { notices.push_back(text); }
    std::vector<std::string> notices;
};

// Accepts each path and notes it, so the list shows what the loader handed over and in which
// order.
struct LoadingPool : MediaPoolInterface {
    bool load(const std::string& path) override {
        loaded.push_back(path);
        return true;
    }
    bool unload(const std::string&) override { return true; }
    std::vector<std::string> loaded;
    // One pool serves the whole test program, so its list outlives a test and SetUp has to empty
    // it.
    static LoadingPool& the() {
        static LoadingPool pool;
        return pool;
    }
};

class LayoutQuestionsTest : public test::DocumentFixture {
protected:
    void SetUp() override {
        LoadingPool::the().loaded.clear();
        setMediaPoolProvider([]() -> MediaPoolInterface* { return &LoadingPool::the(); });
        setQuestionPresenter([this](const std::string& caption, const std::string& text) {
            questions.push_back(caption + ": " + text);
            return answer;
        });
        // The chooser hands out the prepared answers from the front, one for each dialog. An empty
        // string, or no answer left, stands for a cancelled dialog.
        setFileChooser([this](const OpenFileRequest& request) {
            dialogs.push_back(request);
            const std::string chosen = choices.empty() ? std::string() : choices.front();
            if (!choices.empty()) choices.erase(choices.begin());
            return chosen;
        });
        // The process id keeps two runs of the tests at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("dorvel-questions-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "found");
        // Neither setting names a folder that exists, so the loader can't find a missing file by
        // itself and has to ask.
        writeConfigString("Application.mediaDir", (folder / "nowhere").string());
        writeConfigString("Application.baseDir", (folder / "nowhere").string());
    }
    // The presenter and the chooser hold this fixture's pointer, so they must be taken out before
    // it is destroyed; a later load would otherwise call into a dead object.
    void TearDown() override {
        setMediaPoolProvider(nullptr);
        setQuestionPresenter(nullptr);
        setFileChooser(nullptr);
        instance->mainWindow = nullptr;
        // With an error code, remove_all reports a failure instead of throwing out of the
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::unique_ptr<DorvelGroup> load(const std::string& body, bool editor) {
        // The window pointer is what makes the loader see an editor. It is set for the time of the
        // load alone and cleared again before the group is returned.
        instance->mainWindow = editor ? &window : nullptr;
        const std::string path = (folder / "layout.dorvel").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n" << body << "</BoardLayout>\n";
        XMLSerializer reader;
        std::unique_ptr<DorvelGroup> group(reader.load(path, instance.get(), nullptr));
        instance->mainWindow = nullptr;
        return group;
    }
    // Makes a real file for the user to pick, and returns its path.
    std::string found(const std::string& name) {
        const std::string path = (folder / "found" / name).string();
        std::ofstream(path) << "x";
        return path;
    }
    std::string missingPool() const {
        // The empty group is needed: a layout without one is refused, and the load would give null
        // however the media files were dealt with.
        return "\t<MediaPool>\n\t\t<MediaEntry filename =\"/gone/a.wav\" />\n"
               "\t\t<MediaEntry filename =\"/gone/b.wav\" />\n\t</MediaPool>\n\t<DorvelGroup id=\"G_top\"/>\n";
    }

    test::layout::RegistryScope registry;
    NoticeWindow window;
    std::filesystem::path folder;
    bool answer = true;
    // Used up from the front by the chooser, so the order here is the order of the dialogs.
    std::vector<std::string> choices;
    std::vector<std::string> questions;
    std::vector<OpenFileRequest> dialogs;
};

TEST_F(LayoutQuestionsTest, MissingPoolFilesAreAskedForOnceAndEachOneLookedFor) {
    const std::string picked = found("a.wav");
    choices = {picked, ""};  // the second dialog is cancelled
    ASSERT_NE(load(missingPool(), true), nullptr);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Quorel Dorvel: Cannot find some Mediapool files. Browse for them?");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, "Locate media file: a.wav");
    EXPECT_EQ(dialogs[0].fileName, "a.wav");
    EXPECT_EQ(dialogs[0].folder, "") << "the media folder does not exist";
    EXPECT_EQ(dialogs[1].title, "Locate media file: b.wav");
    // The cancelled file is left out of the pool, and its absence does not fail the load.
    EXPECT_EQ(LoadingPool::the().loaded, std::vector<std::string>{picked});
    std::string mediaFolder;
    readConfigString("Application.mediaDir", &mediaFolder);
    // SetUp had set this to a folder that does not exist, so the new value comes from the file
    // picked in the first dialog.
    EXPECT_EQ(mediaFolder, (folder / "found").string()) << "the dialog's folder is kept";
}

TEST_F(LayoutQuestionsTest, NoToTheQuestionOrNoEditorLooksForNothing) {
    // The first load has an editor and is answered No; the second has no editor, so the answer is
    // never asked for. The question list is cleared in between to tell the two apart, while the
    // pool's list is checked once for both.
    answer = false;
    ASSERT_NE(load(missingPool(), true), nullptr);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(dialogs.empty()) << "No stops the looking";
    questions.clear();
    ASSERT_NE(load(missingPool(), false), nullptr);
    EXPECT_TRUE(questions.empty()) << "asked without an editor";
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(LoadingPool::the().loaded.empty());
}

TEST_F(LayoutQuestionsTest, AGoneFileAModuleLoadsIsLookedForAndAModuleThatCannotBeMadeLeavesANotice) {
    const std::string picked = found("take.wav");
    choices = {picked};
    // Two troubles in one group: a probe whose parameter 1 names a file that is gone, and a type
    // the registry refuses to make.
    const std::string body = std::string("\t<DorvelGroup id=\"G_top\">\n") + "\t\t<Dorvel type=\"" +
                             test::layout::probeType +
                             "\" id=\"D_probe\">\n\t\t\t<Parameter id=\"1\">/gone/take.wav</Parameter>\n\t\t</Dorvel>\n" +
                             "\t\t<Dorvel type=\"" + test::layout::refusedType + "\" id=\"D_refused\"/>\n" +
                             "\t</DorvelGroup>\n";
    auto group = load(body, true);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Locate file take.wav");
    Dorvel* probe = group->findDorvel("D_probe");
    ASSERT_NE(probe, nullptr);
    // The picked path replaces the one from the layout, so saving the group would write the new
    // place.
    EXPECT_EQ(probe->getParameter(1)->getStringValue(), picked);
    EXPECT_EQ(group->findDorvel("D_refused"), nullptr);
    // The refused module costs one notice and its own place in the group; the probe beside it
    // still loads.
    EXPECT_EQ(window.notices, std::vector<std::string>{"Cannot create dorvel"});

    // Without an editor the stale path stays and nobody is told.
    group.reset();
    // The choices are used up by now, so a dialog would come back empty and leave the path as it
    // was. The emptied list is what shows that none was opened.
    dialogs.clear();
    window.notices.clear();
    auto quiet = load(body, false);
    ASSERT_NE(quiet, nullptr);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(window.notices.empty());
    EXPECT_EQ(quiet->findDorvel("D_probe")->getParameter(1)->getStringValue(), "/gone/take.wav");
}

}  // namespace
}  // namespace quorel
