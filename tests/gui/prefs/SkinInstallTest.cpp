/*
 * Checks the way of a skin from a zip archive into the "Skins" folder and on to the skin choice,
 * using real archives in temporary folders. Small helpers build source trees and archives, the
 * latter with the zip program or entry by entry with the wx writer. The first fixture calls
 * findSkinInArchive and extractSkin directly: the name found by one is what the other extracts.
 * The second runs installArchives on the dialog's first page, with a callback registered
 * beforehand to answer the modal confirmation. Most results are compared as whole folder listings,
 * so a stray file fails a test just as a missing one does.
 */
#include "gui/prefs/SkinArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Skin.h"
#include "gui/prefs/PrefDialog.h"
#include "gui/prefs/PrefPanes.h"
#include "gui/prefs/SkinInstallDialog.h"
#include "gui/widgets/ParameterControls.h"
#include "plugin/DorvelApp.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and replaces an existing file. Binary mode keeps the bytes as
// given, so contents can be compared exactly after extraction.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every path under root, relative, sorted.
std::vector<std::string> listing(const fs::path& root) {
    // Folders are listed as well as files, so a skin gives "Dark" and "Dark/skin". A missing root
    // gives the same empty list as an empty one. Sorting is needed because directory iteration has
    // no fixed order.
    std::vector<std::string> paths;
    if (!fs::exists(root)) return paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(fs::relative(entry.path(), root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// An archive made by Info-ZIP from the files of a folder ("zip -r" run inside it).
std::string zipFolder(const fs::path& source, const fs::path& archive, const std::string& options = "") {
    // Changing into the folder first makes the entry names relative to it. If the archive already
    // exists, zip updates it and keeps entries whose files are gone, so a test that wants a new
    // archive removes the old one.
    const std::string command = "cd '" + source.string() + "' && zip -q -r " + options + " '" + archive.string() + "' .";
    return std::system(command.c_str()) == 0 ? archive.string() : std::string();
}

// For a link entry, content holds the path the link points to, which is how zip archives store
// symbolic links.
struct Entry {
    std::string name;
    std::string content;
    bool link = false;
};

// An archive with any entry names, as a hostile maker would write it. Names starting with "/"
// are written as "X..." and patched afterwards: the toolkit's writer drops leading slashes.
std::string writeArchive(const fs::path& archive, const std::vector<Entry>& entries) {
    {
        // The inner scope matters: the zip stream writes the central directory when it is
        // destroyed, and the file closes after it. Reading the archive back any earlier would give
        // an incomplete one.
        wxFFileOutputStream file(archive.string());
        wxZipOutputStream zip(file);
        for (const Entry& entry : entries) {
            std::string name = entry.name;
            // The placeholder has the same length as the slash, so patching it later leaves the
            // sizes and offsets in the archive correct.
            if (!name.empty() && name[0] == '/') name[0] = 'X';
            auto* made = new wxZipEntry(wxString::FromUTF8(name));
            if (entry.link) {
                made->SetSystemMadeBy(wxZIP_SYSTEM_UNIX);
                // For entries made by Unix, the upper 16 bits of the external attributes hold the
                // file mode. Octal 0120777 is the symbolic link type 0120000 with permissions
                // 0777.
                made->SetExternalAttributes(0120777u << 16);
            }
            zip.PutNextEntry(made);
            zip.Write(entry.content.data(), entry.content.size());
        }
    }
    std::string bytes = readFile(archive);
    for (const Entry& entry : entries) {
        if (entry.name.empty() || entry.name[0] != '/') continue;
        const std::string written = "X" + entry.name.substr(1);
        // A zip archive stores a name twice, in the local header and in the central directory, so
        // all occurrences are patched: "Xetc/escaped" becomes "/etc/escaped" in both. The checksum
        // covers the content and not the name, so it still matches.
        for (size_t at = bytes.find(written); at != std::string::npos; at = bytes.find(written, at + 1)) bytes[at] = '/';
    }
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    return archive.string();
}

class SkinArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::hasDisplay()) GTEST_SKIP() << "no X display: the toolkit is not started";
        // The folder has to exist beforehand, since extractSkin refuses a destination that is
        // missing.
        fs::create_directories(skins());
    }
    fs::path skins() const { return fs::path(data.str()) / "Skins"; }
    // Source trees sit under "src", apart from the archives, so zip does not pack an archive into
    // itself.
    fs::path source(const std::string& name) const { return fs::path(work.str()) / "src" / name; }
    fs::path archive(const std::string& name) const { return fs::path(work.str()) / name; }

    test::LogCapture log;
    // Separate from the work folder, so a listing of it shows just what an installation has
    // written.
    test::TempFolder data;
    test::TempFolder work;
};

TEST_F(SkinArchiveTest, ArchivesFromZipInstallAFolderSkinOrARootSkin) {
    writeFile(source("dark") / "Dark/skin", "name=Dark\n");
    writeFile(source("dark") / "Dark/bg.png", "PNG");
    writeFile(source("dark") / "Dark/sub/deep.png", "deep");
    const std::string dark = zipFolder(source("dark"), archive("Dark.zip"));
    writeFile(source("blue") / "SKIN", "name=Blue\n");
    writeFile(source("blue") / "mute.png", "mute");
    const std::string blue = zipFolder(source("blue"), archive("Blue.zip"));
    ASSERT_FALSE(dark.empty() || blue.empty()) << "zip failed";

    EXPECT_EQ(findSkinInArchive(dark), "Dark");
    EXPECT_EQ(findSkinInArchive(blue), "Blue");
    std::string reason;
    ASSERT_TRUE(extractSkin(dark, skins().string(), "Dark", reason)) << reason;
    ASSERT_TRUE(extractSkin(blue, skins().string(), "Blue", reason)) << reason;
    // Three rules show in this listing: a root skin gets a folder of its own, "SKIN" is written as
    // "skin", and files in deeper folders, here "Dark/sub/deep.png", are left out.
    EXPECT_EQ(listing(skins()), (std::vector<std::string>{"Blue", "Blue/mute.png", "Blue/skin", "Dark", "Dark/bg.png", "Dark/skin"}));
    EXPECT_EQ(readFile(skins() / "Blue/skin"), "name=Blue\n");
    EXPECT_EQ(readFile(skins() / "Dark/bg.png"), "PNG");

    // Installing again overwrites file by file; files the archive lacks stay.
    writeFile(skins() / "Dark/old.png", "old");
    writeFile(source("dark") / "Dark/bg.png", "PNG2");
    fs::remove(archive("Dark.zip"));
    zipFolder(source("dark"), archive("Dark.zip"));
    ASSERT_TRUE(extractSkin(dark, skins().string(), "Dark", reason)) << reason;
    EXPECT_EQ(readFile(skins() / "Dark/bg.png"), "PNG2");
    EXPECT_TRUE(fs::exists(skins() / "Dark/old.png"));
}

TEST_F(SkinArchiveTest, ArchivesWithoutASkinAreNoSkinFiles) {
    // A folder without a skin file next to a root skin file: the folder is examined, not the root.
    writeFile(source("mixed") / "Folder/readme", "x");
    writeFile(source("mixed") / "skin", "name=Root\n");
    EXPECT_EQ(findSkinInArchive(zipFolder(source("mixed"), archive("Mixed.zip"))), "");
    writeFile(archive("text.zip"), "this is no zip archive");
    EXPECT_EQ(findSkinInArchive(archive("text.zip").string()), "");
    EXPECT_EQ(findSkinInArchive(archive("missing.zip").string()), "");
}

// Archives from outside: whatever their entries say, nothing is written outside the skin's own
// folder, and a refused archive writes nothing at all.
TEST_F(SkinArchiveTest, HostileArchivesAreRefusedAndWriteNothing) {
    const std::string skin = "name=Evil\n";
    // Where a row also contains a proper "Evil/skin", the refusal must come from the other entry.
    // "Evil/../../escaped" shows the path arithmetic: starting in Skins, the first ".." leads back
    // from Evil to Skins and the second to the data folder, giving "escaped" beside Skins.
    const std::vector<std::pair<std::string, std::vector<Entry>>> hostile = {
        {"climbing entry", {{"Evil/skin", skin}, {"Evil/../../escaped", "x"}}},
        {"root folder ..", {{"../skin", skin}, {"../x.png", "x"}}},
        {"entry named ..", {{"Evil/skin", skin}, {"..", "x"}}},
        {"absolute path", {{"/tmp/Evil/skin", skin}}},
        {"absolute skin folder", {{"Evil/skin", skin}, {"/etc/escaped", "x"}}},
        {"symbolic link", {{"Evil/skin", skin}, {"Evil/passwd", "/etc/passwd", true}}},
        {"backslash name", {{"Evil\\..\\..\\skin", skin}}},
    };
    for (const auto& [what, entries] : hostile) {
        const std::string path = writeArchive(archive("hostile.zip"), entries);
        const std::string name = findSkinInArchive(path);
        std::string reason;
        // Extraction is tried even if the search found no skin, with "Evil" as the name.
        // extractSkin therefore has to check the entries itself and cannot rely on the search
        // having run.
        const bool extracted = extractSkin(path, skins().string(), name.empty() ? "Evil" : name, reason);
        EXPECT_TRUE(name.empty() || !extracted) << what << ": found " << name;
        EXPECT_FALSE(extracted) << what;
        EXPECT_EQ(listing(skins()), std::vector<std::string>{}) << what;
        // Looks one level higher than the skin folder, where the climbing entry would have landed.
        EXPECT_EQ(listing(data.str()), std::vector<std::string>{"Skins"}) << what;
    }
    // The toolkit's reader gives absolute names as relative ones; Info-ZIP's own links too are refused.
    writeFile(source("linked") / "Evil/skin", skin);
    // With the --symlinks option zip stores the link itself; without it, the archive would hold
    // the content of the target.
    fs::create_symlink("/etc/passwd", source("linked") / "Evil/passwd");
    EXPECT_EQ(findSkinInArchive(zipFolder(source("linked"), archive("linked.zip"), "--symlinks")), "");
}

TEST_F(SkinArchiveTest, TooManyEntriesOrBytesAreRefused) {
    std::vector<Entry> many = {{"Many/skin", "name=Many\n"}};
    // The skin file comes on top of this loop, so the archive has exactly one entry more than the
    // maximum.
    for (size_t i = 0; i < skinArchiveMaximumEntries; ++i) many.push_back({"Many/f" + std::to_string(i), ""});
    EXPECT_EQ(findSkinInArchive(writeArchive(archive("many.zip"), many)), "");
    // One byte over the limit. Zeros compress to very little, so the refusal has to depend on the
    // unpacked size and not on the size of the archive file.
    const std::string huge(skinArchiveMaximumBytes + 1, '\0');
    EXPECT_EQ(findSkinInArchive(writeArchive(archive("huge.zip"), {{"Huge/skin", "name=Huge\n"}, {"Huge/big", huge}})), "");
    EXPECT_EQ(listing(skins()), std::vector<std::string>{});
}

TEST_F(SkinArchiveTest, ALinkOrAFileInPlaceOfTheSkinFolderIsNotFollowed) {
    writeFile(source("dark") / "Dark/skin", "name=Dark\n");
    const std::string dark = zipFolder(source("dark"), archive("Dark.zip"));
    fs::create_directories(fs::path(work.str()) / "elsewhere");
    // The destination "Skins/Dark" is a link to another folder. Extraction must fail, and the
    // listing below proves that nothing was written through the link.
    fs::create_directory_symlink(fs::path(work.str()) / "elsewhere", skins() / "Dark");
    std::string reason;
    EXPECT_FALSE(extractSkin(dark, skins().string(), "Dark", reason));
    EXPECT_EQ(listing(fs::path(work.str()) / "elsewhere"), std::vector<std::string>{});
    EXPECT_FALSE(extractSkin(dark, (skins() / "none").string(), "Dark", reason));
    // The explicit length 3 keeps the zero byte inside the string; built from the literal alone it
    // would end after "a" and be a plain name.
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)}) EXPECT_FALSE(isPlainSkinName(bad)) << bad;
}

// The whole installation from the User Interface page: archives checked, the confirmation,
// extraction into the chosen data folder, the "Skin: " choice and the messages.
class SkinInstallationTest : public SkinArchiveTest {
protected:
    void SetUp() override {
        SkinArchiveTest::SetUp();
        // GTEST_SKIP in the base class returns from that SetUp alone, so the skip has to be
        // checked again here before any window is made.
        if (IsSkipped()) return;
        app = createDorvelApp();
        // The first slot is offered as "Current user" and the second as "All users"; an empty slot
        // is not offered. The same folder serves as a skin root below, so that a freshly installed
        // skin is found.
        app->userDataFolders = {data.str(), "", ""};
        Skin::destroy();
        Skin::setRoots(SkinRoots{std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2", {data.str(), "", ""}});
        dialog = makePreferencesDialog(frame.frame(), nullptr, nullptr);
        // Borrowed from the dialog, so the pointer is valid until TearDown resets it.
        pane = dynamic_cast<UIPane*>(dialog->getPanes().at(0));
        test::shownMessages().clear();
    }
    void TearDown() override {
        dialog.reset();
        delete app;
        Skin::destroy();
        Skin::setRoots(SkinRoots{});
        test::shownMessages().clear();
    }
    // Answers the confirmation: remembers its text and entries, then OK or Cancel.
    void answerConfirmation(bool ok) {
        // Must be registered before installArchives, which blocks in the modal dialog. The flag is
        // captured by value because the callback runs after this function has returned.
        test::whenModalShown([this, ok](wxWindow* window) {
            auto* confirm = dynamic_cast<SkinInstallDialog*>(window);
            ASSERT_NE(confirm, nullptr);
            for (unsigned i = 0; i < confirm->radioBox->GetCount(); ++i)
                entries.push_back(confirm->radioBox->GetString(i).utf8_string());
            for (wxWindow* child : confirm->GetChildren())
                if (auto* text = dynamic_cast<wxStaticText*>(child)) confirmation = text->GetLabel().utf8_string();
            shot = test::saveScreenshot(test::captureWindow(confirm), "skin_install_confirmation", 1);
            if (ok) {
                wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                confirm->onOK(click);
            } else {
                confirm->EndModal(wxID_CANCEL);
            }
        });
    }
    std::vector<std::string> choiceEntries() const {
        std::vector<std::string> out;
        for (unsigned i = 0; i < pane->skin->control->GetCount(); ++i) out.push_back(pane->skin->control->GetString(i).utf8_string());
        return out;
    }

    test::ScopedPreferences prefs;
    test::TestFrame frame{wxSize(300, 200), "host"};
    DorvelApp* app = nullptr;
    std::unique_ptr<PrefDialog> dialog;
    UIPane* pane = nullptr;
    std::vector<std::string> entries;
    std::string confirmation, shot;
};

TEST_F(SkinInstallationTest, ThreeArchivesOneWithoutASkinInstallTwoAndOfferThem) {
    writeFile(source("dark") / "Dark/skin", "name=Dark\n");
    writeFile(source("blue") / "SKIN", "name=Blue\n");
    writeFile(source("none") / "readme.txt", "no skin");
    const std::vector<std::string> archives = {zipFolder(source("dark"), archive("Dark.zip")),
                                               zipFolder(source("none"), archive("None.zip")),
                                               zipFolder(source("blue"), archive("Blue.zip"))};
    answerConfirmation(true);
    pane->installArchives(archives);
    EXPECT_EQ(entries, std::vector<std::string>{"Current user"});
    // The archives were passed as Dark, None, Blue, but the confirmation lists the names sorted
    // and leaves out the one without a skin.
    EXPECT_EQ(confirmation, "The following skins will be installed: \nBlue\nDark");
    EXPECT_EQ(test::shownMessages(), (std::vector<std::string>{archives[1] + " is not a proper skin file",
                                                                "Skin files have been installed."}));
    EXPECT_EQ(listing(skins()), (std::vector<std::string>{"Blue", "Blue/skin", "Dark", "Dark/skin"}));
    // "default" keeps the first place, and the installed skins follow it in sorted order.
    EXPECT_EQ(choiceEntries(), (std::vector<std::string>{"default", "Blue", "Dark"}));
    EXPECT_EQ(Skin::instance()->skins().at("Dark"), 0);
    const auto lines = log.texts("I:");
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.find("installed new skin: Dark") != std::string::npos; }),
              lines.end());
    // Installing Dark again lists it once.
    answerConfirmation(true);
    pane->installArchives({archives[0]});
    EXPECT_EQ(choiceEntries(), (std::vector<std::string>{"default", "Blue", "Dark"}));
}

TEST_F(SkinInstallationTest, ACancelledConfirmationWritesNothingAndAFailedSkinIsReported) {
    writeFile(source("dark") / "Dark/skin", "name=Dark\n");
    const std::string dark = zipFolder(source("dark"), archive("Dark.zip"));
    answerConfirmation(false);
    pane->installArchives({dark});
    EXPECT_EQ(listing(skins()), std::vector<std::string>{});
    EXPECT_TRUE(test::shownMessages().empty());

    // All users known, but without a "Skins" folder to write into.
    const fs::path shared = fs::path(work.str()) / "shared";
    fs::create_directories(shared);
    // Filling the second slot is enough to make "All users" appear in the next confirmation.
    app->userDataFolders[1] = shared.string();
    // The callback appends to this list, so the entry from the cancelled run is removed first.
    entries.clear();
    test::whenModalShown([this](wxWindow* window) {
        auto* confirm = dynamic_cast<SkinInstallDialog*>(window);
        ASSERT_NE(confirm, nullptr);
        for (unsigned i = 0; i < confirm->radioBox->GetCount(); ++i) entries.push_back(confirm->radioBox->GetString(i).utf8_string());
        confirm->radioBox->SetSelection(1);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        confirm->onOK(click);
    });
    pane->installArchives({dark});
    EXPECT_EQ(entries, (std::vector<std::string>{"Current user", "All users"}));
    ASSERT_EQ(test::shownMessages().size(), 1u);
    // Searching backwards from position 0 is a test for a prefix. The reason after "Dark: " is
    // left open, and the text is printed if the check fails.
    EXPECT_EQ(test::shownMessages()[0].rfind("These skins could not be installed:\nDark: ", 0), 0u) << test::shownMessages()[0];
    // The failed installation must not create a "Skins" folder on its own.
    EXPECT_EQ(listing(shared), std::vector<std::string>{});
    EXPECT_EQ(choiceEntries(), std::vector<std::string>{"default"});
}

// Stands in for the file dialog and notes how it was set up. OnInvoked is const in wx, so the
// recorded fields have to be mutable.
class ArchiveChoice : public wxExpectModalBase<wxFileDialog> {
public:
    mutable std::string message, wildcard;
    mutable long style = 0;

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        message = dialog->GetMessage().utf8_string();
        wildcard = dialog->GetWildcard().utf8_string();
        style = dialog->GetWindowStyle();
        // Becomes the result of the modal call without the dialog being shown, as if the user had
        // cancelled.
        return wxID_CANCEL;
    }
};

TEST_F(SkinInstallationTest, TheButtonAsksForZipArchivesAndACancelDoesNothing) {
    ArchiveChoice choice;
    wxCommandEvent click(wxEVT_MENU, UIPane::installSkinsId);
    // The macro answers the dialog opened by this statement with the given expectation, and
    // reports a failure if no such dialog appears.
    wxTEST_DIALOG(pane->GetEventHandler()->ProcessEvent(click), choice);
    EXPECT_EQ(choice.message, "Select a file");
    EXPECT_EQ(choice.wildcard, "Zip files (*.zip)|*.zip");
    EXPECT_NE(choice.style & wxFD_MULTIPLE, 0);
    EXPECT_TRUE(test::shownMessages().empty());
}

}  // namespace
}  // namespace quorel
