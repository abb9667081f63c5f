/*
 * Saves, opens and refuses patch documents as real files and checks what each step leaves behind.
 * A test builds a patch from placeholder modules, saves it in a private folder, opens it again and
 * compares members, cables, name, modified mark, undo history and log. The process's umask
 * function is replaced by one that counts its calls, and the default layout is steered through a
 * preference and an application object's user folders. The last part counts what an OSC client is
 * sent during opening. A successful open replaces the root group, so module pointers taken earlier
 * must not be used afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <utility>

#include "core/OSCClientInterface.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "engine/UndoProcessor.h"
#include "plugin/DorvelApp.h"
#include "tests/persistence/DocumentTestSupport.h"
#include "tests/support/FileText.h"

// The process's umask calls all come here (the program's own definition wins over the C
// library's), so a save that changes the umask even for a moment is seen.
namespace {
// Never reset: a test takes the value before and after a save and compares. Atomic, since a call
// may come from any thread.
std::atomic<int> g_umaskCalls{0};
}  // namespace
extern "C" mode_t umask(mode_t mask) noexcept {
    g_umaskCalls.fetch_add(1);
    // Goes straight to the kernel, because calling umask by name would end up here again without
    // end. The mask is still really set and the former one returned.
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace quorel {
namespace {

using test::readFileText;
using test::writeFileText;

class DorvelDocumentTest : public test::DocumentFixture {
protected:
    // Three modules in a chain: "com.example.A" -> "com.example.B" -> "com.example.C".
    void buildChain() {
        // The port counts make A a pure source and C a pure end; only B has both an input and an
        // output.
        a = addModule("com.example.A", 0, 1);
        b = addModule("com.example.B", 1, 1);
        c = addModule("com.example.C", 1, 0);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(link(root(), *a, 0, *b, 0));
        ASSERT_TRUE(link(root(), *b, 0, *c, 0));
    }
    // Directory order is unspecified, so the names are sorted to be comparable with a literal
    // list.
    std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Does nothing and reports success both ways; it only gives the undo history something to
    // hold.
    class NamedCommand : public UndoableCommand {
    public:
        NamedCommand() : UndoableCommand("edit") {}
        bool doCommand() override { return true; }
        bool undoCommand() override { return true; }
    };
    void recordAnEdit() {
        instance->undoProcessor->submit(new NamedCommand(), true);
        // Exactly one command is expected, so the history must be empty before the call. A test
        // that records in a loop has to clear it each round.
        ASSERT_EQ(instance->undoProcessor->commandCount(), 1u);
    }

    // The chain saved as the build's default layout in a program folder of the test's own,
    // which "Application.baseDir" names; answers that folder.
    std::string saveChainAsTheBuildsDefault() {
        // Replaces nothing: the three modules are added to the patch already open, so that patch
        // should be empty.
        buildChain();
        const std::string base = files.str() + "/program";
        std::filesystem::create_directories(base + "/layouts");
        EXPECT_TRUE(document().saveDocument(base + "/layouts/defaultVST.dorvel", nullptr, true, false, false, true));
        writeConfigString("Application.baseDir", base);
        return base;
    }

    // A data folder of the test's own as the application's first user folder.
    std::string makeUserFolder(DorvelApp& app) {
        const std::string user = files.str() + "/user";
        std::filesystem::create_directories(user);
        // Only the first of the three folders is filled, and it is the one the default layout is
        // looked for in.
        app.userDataFolders = {user, "", ""};
        return user;
    }

    // Set by buildChain and tied to the patch it built into. After a successful open or a close
    // they no longer point into the document.
    UnknownDorvel* a = nullptr;
    UnknownDorvel* b = nullptr;
    UnknownDorvel* c = nullptr;
};

TEST_F(DorvelDocumentTest, TheInstanceStartsWithAnEmptyUntitledPatchWhenNoDefaultLayoutExists) {
    ASSERT_NE(document().getRootGroup(), nullptr);
    EXPECT_TRUE(root().getMembers().empty());
    EXPECT_EQ(document().getFilePath(), "Untitled");
    // The instance has looked for its default layout in the fixture's constructor, before this
    // body runs. No base folder is set, so the logged path starts directly at /layouts.
    EXPECT_TRUE(logged("Default document not found:/layouts/defaultVST.dorvel"));
}

TEST_F(DorvelDocumentTest, ASavedPatchOpensAgainWithItsModulesAndCables) {
    buildChain();
    const std::string path = files.file("Song.dorvel");
    // Marked as modified first, so that the 0 below shows the save cleared it.
    instance->modified.store(1);
    ASSERT_TRUE(document().saveDocument(path, nullptr, true, true, false, false));
    EXPECT_EQ(document().getFilePath(), path);
    EXPECT_EQ(instance->modified.load(), 0);
    // rfind with position 0 can match only at the very start, so the result 0 means the file
    // begins with this text.
    EXPECT_EQ(readFileText(path).rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout", 0), 0u);

    // The uids are copied as strings while the modules still exist.
    const std::vector<std::string> uids = {a->getUID(), b->getUID(), c->getUID()};
    recordAnEdit();
    // The save has cleared the mark, so it is set again to show that opening clears it as well.
    instance->modified.store(1);
    ASSERT_TRUE(document().openDocument(path, nullptr));
    EXPECT_EQ(document().getFilePath(), path);
    EXPECT_EQ(instance->modified.load(), 0);
    EXPECT_EQ(instance->undoProcessor->commandCount(), 0u);
    EXPECT_EQ(typesOf(root()), (std::vector<std::string>{"com.example.A", "com.example.B", "com.example.C"}));
    // The old patch was gone before the new one was built, so the uids are the saved ones.
    for (const std::string& uid : uids) EXPECT_TRUE(root().containsUID(uid, false)) << uid;
    EXPECT_EQ(root().getLinkList().size(), 2u);
    EXPECT_EQ(root().getContext(), instance.get());
    EXPECT_EQ(root().getDSPInfo(), instance->getDSPInfo());
}

TEST_F(DorvelDocumentTest, AnOpenedPatchsParametersAreRegisteredUnderItsModulesAndTheOldOnesAreGone) {
    buildChain();
    const std::string path = files.file("Song.dorvel");
    ASSERT_TRUE(document().saveDocument(path, nullptr, false, false, false, false));
    // This open replaces the patch built by hand, the next one a patch that itself came from a
    // file.
    ASSERT_TRUE(document().openDocument(path, nullptr));
    ASSERT_TRUE(document().openDocument(path, nullptr));  // the first open's patch goes again
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_NE(pool, nullptr);

    std::vector<Parameter*> registered;
    pool->getParameters(registered);
    std::vector<std::string> owners;
    for (Parameter* parameter : registered) {
        const std::string owner = parameter->getOwner()->getSourceUID();
        EXPECT_TRUE(owner == root().getUID() || root().containsUID(owner, false)) << owner;
        // Only neighbours with the same owner are folded. Parameters of A, B and A again would
        // leave A, B, A, which fails the order check below, so that check also demands that each
        // module's parameters stand together.
        if (owners.empty() || owners.back() != owner) owners.push_back(owner);
    }
    EXPECT_TRUE(std::is_sorted(owners.begin(), owners.end()));
    std::vector<std::string> modules;
    for (const auto& [uid, module] : root().getMembers()) {
        // The saved uids are used again, so a stale entry would answer to the same uid; comparing
        // the pointer shows that it is the new module.
        EXPECT_EQ(Dorvel::findByUID(uid), module);
        modules.push_back(uid);
        std::vector<Parameter*> listed;
        module->collectParameters(listed);
        // Without this, a module that lists no parameters would pass the loop below unchecked.
        ASSERT_FALSE(listed.empty()) << uid;
        for (Parameter* parameter : listed)
            EXPECT_TRUE(pool->isRegistered(parameter)) << uid << " " << parameter->getId();
    }
    EXPECT_EQ(modules.size(), 3u);
    // Every module the process knows, the new patch's among them, in uid order.
    std::vector<std::string> known;
    // The register covers the whole process and may hold more than this patch, so the modules are
    // looked up in it and the lists are not compared. The binary search relies on the order
    // checked just before.
    for (Dorvel* module : Dorvel::registeredModules()) known.push_back(module->getUID());
    EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
    for (const std::string& uid : modules)
        EXPECT_TRUE(std::binary_search(known.begin(), known.end(), uid)) << uid;
}

TEST_F(DorvelDocumentTest, OpeningWithANameKeepsThatName) {
    buildChain();
    const std::string path = files.file("Song.dorvel");
    ASSERT_TRUE(document().saveDocument(path, nullptr, false, false, false, false));
    // With nullptr in place of a name, the document would be called by its path.
    const std::string name = "Shown Name";
    ASSERT_TRUE(document().openDocument(path, &name));
    EXPECT_EQ(document().getFilePath(), name);
}

TEST_F(DorvelDocumentTest, SavingReplacesTheFileWholeAndKeepsThePreviousOne) {
    buildChain();
    const std::string path = files.file("Song.dorvel");
    ASSERT_TRUE(document().saveDocument(path, nullptr, false, false, false, false));
    const std::string first = readFileText(path);
    // One more module makes the second file differ from the first, so that the two can be told
    // apart below.
    addModule("com.example.D");
    ASSERT_TRUE(document().saveDocument(path, nullptr, false, false, false, false));
    const std::string second = readFileText(path);
    EXPECT_NE(first, second);
    EXPECT_NE(second.find("com.example.D"), std::string::npos);
    // The file kept is the one from before the last save, byte for byte.
    EXPECT_EQ(readFileText(path + ".previous"), first);
    // The file beside the destination is renamed into place: nothing else is left behind.
    EXPECT_EQ(filesIn(files.str()), (std::vector<std::string>{"Song.dorvel", "Song.dorvel.previous"}));
}

TEST_F(DorvelDocumentTest, SkipBackupWritesNoPreviousFile) {
    buildChain();
    const std::string path = files.file("Song.dorvel");
    ASSERT_TRUE(document().saveDocument(path, nullptr, false, false, false, true));
    // Only the second save finds a file it could keep, so it is the one that tests the last
    // argument.
    ASSERT_TRUE(document().saveDocument(path, nullptr, false, false, false, true));
    EXPECT_EQ(filesIn(files.str()), (std::vector<std::string>{"Song.dorvel"}));
}

// The umask is the whole process's (a host thread creating a file meanwhile depends on it): a
// save never sets it, not even for a moment.
TEST_F(DorvelDocumentTest, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    buildChain();
    struct stat info;
    // A file of mode 0444 can still be replaced, since renaming over it needs write access to the
    // folder and not to the file. None of the three modes is the 0644 that a new file gets under
    // the mask used below.
    for (const mode_t mode : {mode_t{0640}, mode_t{0444}, mode_t{0600}}) {
        const std::string kept = files.file("Kept.dorvel");
        // Each round writes to the same path, which is why the round ends by making the file
        // writable again; otherwise the one left at 0444 could not be opened for writing.
        writeFileText(kept, "old");
        ::chmod(kept.c_str(), mode);
        const int callsBefore = g_umaskCalls.load();
        ASSERT_TRUE(document().saveDocument(kept, nullptr, false, false, false, true)) << std::oct << mode;
        EXPECT_EQ(g_umaskCalls.load(), callsBefore) << "the save touched the umask";
        ASSERT_EQ(::stat(kept.c_str(), &info), 0);
        // The mask 0777 drops the file type bits that st_mode carries as well.
        EXPECT_EQ(info.st_mode & 0777, mode) << std::oct << mode;
        ::chmod(kept.c_str(), 0600);
    }

    // Sets a known mask for the rest of the test and keeps the former one. This call is counted
    // too, so the count for the save is taken after it.
    const mode_t mask = ::umask(022);
    // The file being written is never more open than the one it replaces.
    for (const auto& [asked, made] : {std::pair{mode_t{0640}, mode_t{0640}}, std::pair{mode_t{0666}, mode_t{0644}}}) {
        // The mask takes bits away from what is asked: 0666 without 022 is 0644, while 0640 has
        // none of those bits and stays as it is.
        const std::string temporary = DorvelDocument::makeTemporaryFile(files.file(".Temp."), asked);
        ASSERT_FALSE(temporary.empty());
        ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, made) << std::oct << asked;
        ::unlink(temporary.c_str());
    }
    const std::string fresh = files.file("Fresh.dorvel");
    const int freshBefore = g_umaskCalls.load();
    // The result is held back and asserted only after the mask has been restored, so a failed save
    // does not leave the process with the test's mask.
    const bool saved = document().saveDocument(fresh, nullptr, false, false, false, false);
    // Worked out before the next line, whose own umask call would otherwise be counted as the
    // save's.
    const int freshCalls = g_umaskCalls.load() - freshBefore;
    // One call does both: it restores the former mask and returns the one in force, which must
    // still be 022.
    EXPECT_EQ(::umask(mask), 022u) << "the umask stays as it was";
    EXPECT_EQ(freshCalls, 0) << "the save touched the umask";
    ASSERT_TRUE(saved);
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(DorvelDocumentTest, ASaveThatCannotWriteLeavesTheDestinationTheNameAndTheModifiedMark) {
    buildChain();
    const std::string saved = files.file("Song.dorvel");
    // A good save first, which gives the document the name that the failing one must not replace.
    ASSERT_TRUE(document().saveDocument(saved, nullptr, true, true, false, false));
    instance->modified = 1;
    // The folder does not exist, so no file can be created there.
    const std::string path = files.file("missing-folder/Song.dorvel");
    EXPECT_FALSE(document().saveDocument(path, nullptr, true, true, false, false));
    // Nothing later may take the patch for saved.
    EXPECT_EQ(document().getFilePath(), saved);
    EXPECT_EQ(instance->modified.load(), 1);
    EXPECT_FALSE(pathExists(path));

    document().closeDocument();
    EXPECT_EQ(document().getRootGroup(), nullptr);
    // Without a root group there is nothing to write: the save answers false and must not leave an
    // empty file.
    EXPECT_FALSE(document().saveDocument(files.file("Other.dorvel"), nullptr, true, false, false, false));
    EXPECT_FALSE(pathExists(files.file("Other.dorvel")));
}

TEST_F(DorvelDocumentTest, AMissingFileGivesAnEmptyPatchUnderTheGivenName) {
    buildChain();
    const std::string path = files.file("Missing.dorvel");
    const std::string name = "Untitled";
    recordAnEdit();
    // The call reports failure and yet replaces the patch, unlike a file that exists but is
    // refused, where the open patch stays.
    EXPECT_FALSE(document().openDocument(path, &name));
    ASSERT_NE(document().getRootGroup(), nullptr);
    EXPECT_TRUE(root().getMembers().empty());
    EXPECT_EQ(document().getFilePath(), name);
    // The undo history goes together with the patch it was recorded on.
    EXPECT_EQ(instance->undoProcessor->commandCount(), 0u);
    EXPECT_TRUE(logged("openDocument file:" + path + " not found!"));
}

// Well-formed, but the top group has an input channel of its own. As a main layout it is refused
// in both tests that use it.
const char* const groupFile =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"UID_7001\" displayName=\"G\" zoom=\"1\" processingMode=\"process\" version=\"1.0\">\n"
    "\t\t<Channel index=\"0\" name=\"In\" direction=\"input\" type=\"samples\"/>\n"
    "\t</DorvelGroup>\n</BoardLayout>\n";

TEST_F(DorvelDocumentTest, AFileThatIsNoMainLayoutIsRefusedAndThePatchStays) {
    buildChain();
    const std::string name = "My Song";
    ASSERT_TRUE(document().saveDocument(files.file("Song.dorvel"), nullptr, false, false, false, true));
    // Opened under a name that is no path, so that a refused file taking over the name would show.
    ASSERT_TRUE(document().openDocument(files.file("Song.dorvel"), &name));
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"not XML", "this is no layout"},
        {"cut short", "<?xml version=\"1.0\"?>\n<BoardLayout>\n\t<DorvelGroup id=\"UID_1\">\n"},
        {"another document", "<?xml version=\"1.0\"?>\n<DorvelPresets/>\n"},
        {"a layout without a group", "<BoardLayout><Automation id=\"Automation\"/></BoardLayout>"},
        {"a group file", groupFile},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string path = files.file("Broken.dorvel");
        writeFileText(path, item.text);
        // The pointer is compared as well as the contents, so a patch torn down and rebuilt alike
        // would not pass.
        DorvelGroup* before = document().getRootGroup();
        // Recorded anew each round, to show that a refusal leaves the history alone, unlike a
        // missing file.
        recordAnEdit();
        EXPECT_FALSE(document().openDocument(path, nullptr));
        EXPECT_EQ(document().getRootGroup(), before);
        EXPECT_EQ(root().getMembers().size(), 3u);
        EXPECT_EQ(document().getFilePath(), name);
        EXPECT_EQ(instance->undoProcessor->commandCount(), 1u);
        // The mark must be back at 0 on the refusing path too.
        EXPECT_EQ(instance->documentOpening, 0);
        instance->undoProcessor->clearCommands();
    }
    // Six files are refused, but only the group file, the last one, brings up a message for the
    // user.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot open a group as main layout\nPlease add it as a regular dorvel from the palette");
}

TEST_F(DorvelDocumentTest, WithoutAPatchABadFileStillLeavesAnEmptyOne) {
    // With the patch closed there is nothing to keep, so the refusal has to leave a new empty one.
    document().closeDocument();
    const std::string path = files.file("Group.dgrp");
    writeFileText(path, groupFile);
    EXPECT_FALSE(document().openDocument(path, nullptr));
    ASSERT_NE(document().getRootGroup(), nullptr);
    EXPECT_TRUE(root().getMembers().empty());
    // The group file's In channel must not have found its way into the new root.
    EXPECT_TRUE(root().getPorts(portInput).empty());
    // No name was given, so the empty patch takes the path of the refused file.
    EXPECT_EQ(document().getFilePath(), path);
}

TEST_F(DorvelDocumentTest, TheDefaultLayoutIsLookedForInTheProgramFolderWithoutAnApplication) {
    writeConfigString("Application.baseDir", "/opt/dorvel");
    // There is no application and so no user folder to prefer: the program's path is the answer
    // either way, whether or not the file exists.
    for (bool mustExist : {true, false}) {
        std::string path;
        DorvelDocument::findDefaultLayout(path, mustExist);
        EXPECT_EQ(path, "/opt/dorvel/layouts/defaultVST.dorvel");
    }
}

TEST_F(DorvelDocumentTest, TheUsersOwnDefaultLayoutComesFirst) {
    std::unique_ptr<DorvelApp> app(createDorvelApp());
    const std::string user = files.str() + "/user";
    std::filesystem::create_directories(user);
    writeConfigString("Application.baseDir", "/opt/dorvel");
    const std::string program = "/opt/dorvel/layouts/defaultVST.dorvel";
    // One row per decision: the user folder to try, whether a layout lies in it, whether the
    // caller needs an existing file, and the path expected.
    struct Case {
        const char* what;
        std::string userFolder;
        bool fileThere;
        bool mustExist;
        std::string expected;
    };
    // A user folder equal to the program folder counts as none; otherwise that row would give
    // /opt/dorvel/defaultVST.dorvel, without the layouts folder. The same absent file is answered
    // when asking where to save, and passed over when it must exist to be opened.
    const Case cases[] = {
        {"no user folder", "", false, false, program},
        {"user folder is the program folder", "/opt/dorvel", false, false, program},
        {"where to save it", user, false, false, user + "/defaultVST.dorvel"},
        {"not there to open", user, false, true, program},
        {"there to open", user, true, true, user + "/defaultVST.dorvel"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        app->userDataFolders = {item.userFolder, "", ""};
        // Clears away the file of an earlier round, so that fileThere alone decides; removing a
        // file that is not there is no error.
        std::filesystem::remove(user + "/defaultVST.dorvel");
        if (item.fileThere) writeFileText(user + "/defaultVST.dorvel", "x");
        std::string path;
        DorvelDocument::findDefaultLayout(path, item.mustExist);
        EXPECT_EQ(path, item.expected);
    }
}

TEST_F(DorvelDocumentTest, TheDefaultLayoutOpensUntitled) {
    saveChainAsTheBuildsDefault();
    document().openDefaultDocument();
    // The default layout is only a starting point, so its path must not become the document's
    // name.
    EXPECT_EQ(document().getFilePath(), "Untitled");
    EXPECT_EQ(root().getMembers().size(), 3u);
}

TEST_F(DorvelDocumentTest, ADamagedUserDefaultLayoutGivesWayToTheBuildsOne) {
    const std::string base = saveChainAsTheBuildsDefault();
    std::unique_ptr<DorvelApp> app(createDorvelApp());
    const std::string user = makeUserFolder(*app);
    // The file exists, so the search picks it, and only reading it fails. That is the point where
    // the build's layout has to take over.
    writeFileText(user + "/defaultVST.dorvel", "<BoardLayout><DorvelGroup");
    document().openDefaultDocument();
    EXPECT_EQ(document().getFilePath(), "Untitled");
    // Three modules can only come from the build's layout, as the user's file is cut off within
    // its first group.
    EXPECT_EQ(root().getMembers().size(), 3u);
    EXPECT_TRUE(logged("Default document " + user + "/defaultVST.dorvel refused; opening the build's default " +
                       base + "/layouts/defaultVST.dorvel"));
    // A damaged file must not be reported as a missing one.
    EXPECT_FALSE(logged("Default document not found:" + user));
}

TEST_F(DorvelDocumentTest, NoiseAsALayoutOrAsTheDefaultIsToldAsNoLayout) {
    const std::string base = saveChainAsTheBuildsDefault();
    std::unique_ptr<DorvelApp> app(createDorvelApp());
    const std::string user = makeUserFolder(*app);
    const std::string opened = files.file("Noise.dorvel");
    const std::string userDefault = user + "/defaultVST.dorvel";
    // The fault is a piece of text the refusal must contain. For two of the noise cases it is just
    // "(", which the fixed opening already has, so there only that opening is checked. The cut-off
    // layout breaks off after two line breaks, hence row 3.
    struct Case {
        const char* what;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"noise", test::noiseBytes(4096), "("},
        {"noise without markup", test::noiseBytes(4096, 1, false), "(it holds no XML)"},
        {"noise after a '<'", "<" + test::noiseBytes(4096, 7, false), "("},
        {"cut short", "<?xml version=\"1.0\"?>\n<BoardLayout>\n\t<DorvelGroup id=\"UID_1\"", " at row 3, column "},
        {"another document", "<?xml version=\"1.0\"?>\n<DorvelPresets/>\n", "(it holds no BoardLayout element)"},
    };
    // Here c is the table row and hides the fixture's module pointer of the same name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same bytes go down both ways, as a file opened directly and as the user's default
        // layout.
        writeFileText(opened, c.bytes);
        writeFileText(userDefault, c.bytes);
        EXPECT_FALSE(document().openDocument(opened, nullptr));
        const std::string refusal = document().getOpenRefusal();
        // Position 0 again: the refusal must begin with these words, and the particular fault
        // follows in the brackets.
        EXPECT_EQ(refusal.rfind("it is not a layout file, or it is damaged (", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.fault), std::string::npos) << refusal;
        EXPECT_TRUE(logged("openDocument " + opened + " cannot be read: " + refusal));
        document().openDefaultDocument();
        EXPECT_TRUE(logged("openDocument " + userDefault + " cannot be read: it is not a layout file, or it is damaged"));
        EXPECT_TRUE(logged("Default document " + userDefault + " refused"));
        // Looks through the whole log so far, so none of the rounds before may have written it
        // either.
        EXPECT_FALSE(logged("Error document empty"));
        EXPECT_EQ(root().getMembers().size(), 3u);
    }
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

class DorvelDocumentOSCTest : public test::DocumentFixture {};

// Counts sends per module and parameter name as they happen (the parameters may go later).
class CountingOSCClient : public OSCClientInterface {
public:
    void sendParameter(Parameter* parameter) override {
        // The key is built as text at once, because the parameter may be gone when the counts are
        // read. A parameter without a module is counted as "/name".
        ++counts[(parameter->getModule() ? parameter->getModule()->getName() : "") + "/" + parameter->getName()];
    }
    std::map<std::string, int> counts;
};

TEST_F(DorvelDocumentOSCTest, UpdateOnLoadSendsEveryParameterOnce) {
    addModule("com.example.A", 0, 1);
    const std::string path = files.file("Song.dorvel");
    ASSERT_TRUE(document().saveDocument(path, nullptr, false, false, false, false));
    // Static, so that the lambda below can return its address without capturing anything, as a
    // plain function would.
    static CountingOSCClient osc;
    setOSCClientProvider([]() -> OSCClientInterface* { return &osc; });
    // Loading itself announces a few changes: the update adds one send per parameter.
    auto sendsOfOpening = [&](int32_t update) {
        // Each opening starts from zero, and the counts are returned as a copy, so the next
        // opening does not wipe the earlier result.
        osc.counts.clear();
        writeConfigInt("OSC.updateOnLoad", update);
        EXPECT_TRUE(document().openDocument(path, nullptr));
        return osc.counts;
    };
    sendsOfOpening(0);  // both measured openings start from the loaded patch
    std::map<std::string, int> plain = sendsOfOpening(0);
    std::map<std::string, int> updated = sendsOfOpening(1);
    // Withdrawn before the checks, so that later tests do not send to this client.
    setOSCClientProvider(nullptr);
    EXPECT_TRUE(logged("OSCUpdateAll"));
    std::vector<Parameter*> all;
    // The members' own lists are added to the root's, so the modules are checked as well as the
    // root group.
    root().collectAllParameters(all);
    for (const auto& [uid, module] : root().getMembers()) module->collectAllParameters(all);
    // Guards the loop against passing on a list that is empty or nearly so.
    ASSERT_GT(all.size(), 10u);
    for (Parameter* parameter : all) {
        std::string key = parameter->getModule()->getName() + "/" + parameter->getName();
        // If loading alone sends a parameter twice, the update must make it three. A key that was
        // never sent reads as 0, so a parameter untouched by loading must come to exactly 1. Two
        // parameters sharing a module and name would add up to 2 and fail.
        EXPECT_EQ(updated[key] - plain[key], 1) << key;
    }
}

}  // namespace
}  // namespace quorel
