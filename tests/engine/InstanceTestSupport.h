/*
 * Surrounds an engine instance with fakes that record what it asks of them. InstanceFixture
 * installs a document maker, a timer provider and a command maker for the whole process, and its
 * destructor destroys the instances before it takes these back. Each instance gets a FakeDocument
 * whose modules write into the fixture's one journal, so calls to different modules can be
 * compared in order. Fake windows and canvases are not installed here: a test creates one and
 * assigns it to the instance. Because the installed functions are shared, one fixture can be alive
 * at a time.
 */
#pragma once
// Stand-ins for what an engine instance talks to (document, host GUI timer, editor, canvas,
// editing commands) and a fixture that makes initialised instances with a small patch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/IdleListenerList.h"
#include "core/NonGuiIdleBroadcaster.h"
#include "core/Preferences.h"
#include "engine/DeviceManager.h"
#include "engine/DocumentInterface.h"
#include "engine/DorvelInstance.h"
#include "engine/EditingCommandMaker.h"
#include "engine/EditorInterfaces.h"
#include "engine/FileSystem.h"
#include "engine/HostGUITimerInterface.h"
#include "engine/UndoProcessor.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/HostedInstance.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {

// A module that writes what the instance asks of it into a journal shared by the test.
class JournalModule : public TestModule {
public:
    // The journal is borrowed, not owned, and has to outlive the module. It may be null, in which
    // case the notes are dropped.
    explicit JournalModule(std::vector<std::string>* journalOf, const std::string& label = "m",
                           const PortCounts& counts = {.sampleIn = 1, .sampleOut = 1})
        : TestModule(counts), journal(journalOf), tag(label) {}

    // Which module this is: a rebuilt one may sit at the address of the one it replaced.
    const int serial = ++serials;
    // Counts up over all tests in the process and is not reset, so compare serials with each other
    // rather than with fixed numbers.
    static inline int serials = 0;

    void start() override { note("start"); }
    void stop() override {
        note("stop");
        TestModule::stop();
    }
    void setOffline() override { note("setOffline"); }
    void resetStaticDSP() override { note("resetStaticDSP"); }
    void dspInfoChanged() override { note("dspInfoChanged"); }
    void applyConfig(const std::string& key, const std::string& value) override {
        note("applyConfig " + key + "=" + value);
    }
    bool handleCommand(const std::string& command, const std::string& argument) override {
        note("command " + command + " " + argument);
        // Each command counts as handled, whatever its name.
        return true;
    }
    void applyName(const std::string& newName) override {
        note("rename " + newName);
        // The base does the actual renaming. With the note alone, getName() would go on returning
        // the old name.
        TestModule::applyName(newName);
    }
    // The ports cannot be made under new settings (a module whose buffers cannot be had).
    bool failSetDSPInfo = false;
    // On failure the base is not reached, so the new settings are not passed on. A success leaves
    // no line in the journal.
    bool setDSPInfo(DSPInfo* settings) override {
        if (failSetDSPInfo) {
            note("setDSPInfo failed");
            return false;
        }
        return TestModule::setDSPInfo(settings);
    }
    const std::string& label() const { return tag; }

private:
    void note(const std::string& what) {
        // The label goes in front, so a rename of module "a" to "Lead" reads "a: rename Lead". The
        // label itself does not change with the module's name.
        if (journal) journal->push_back(tag + ": " + what);
    }
    std::vector<std::string>* journal;
    std::string tag;
};

// A patch document over a text file that lists the module labels, one a line.
class FakeDocument : public DocumentInterface {
public:
    struct Options {
        bool failSave = false;
        bool failOpen = false;           // refused before anything was read: the patch stays
        bool failOpenHalfWay = false;    // the patch replaced by an empty one, then false
        bool writeNothing = false;       // reports a save it did not make
    };
    // One saveDocument call as it was asked for. The placement is reduced to whether there was
    // one, as its pointer need not outlive the call.
    struct Save {
        std::string path;
        bool hadPlacement, rememberPath, clearModified, writerOption, noBackup;
    };

    FakeDocument(DorvelInstance& owner, std::vector<std::string>* journalOf, Options options)
        : instance(owner), journal(journalOf), options(options) {}
    // The document owns the patch, so group and module pointers taken from it end with it.
    ~FakeDocument() override { delete root; }

    DorvelGroup* getRootGroup() override { return root; }
    std::string getFilePath() override { return filePath; }
    void openDefaultDocument() override { build({"a", "b"}); }
    // A file with the lines "a" and "b" gives two modules. An empty file opens successfully as an
    // empty patch, while one that cannot be read leaves the patch, the path and the modified flag
    // alone. documentOpening is 1 for the length of the call and back at 0 on each outcome.
    bool openDocument(const std::string& path, const std::string* name) override {
        opened.push_back(path);
        instance.documentOpening = 1;
        bool read = false;
        std::vector<std::string> labels;
        if (!options.failOpen) {
            std::ifstream in(path);
            read = in.good();
            for (std::string line; std::getline(in, line);) labels.push_back(line);
        }
        if (read && options.failOpenHalfWay) {
            // The old modules are already deleted when this failure is reported, so the caller
            // cannot simply carry on with the former patch.
            build({});
            read = false;
        } else if (read) {
            build(labels);
            // When a name is given it is remembered instead of the path, so a file read from one
            // place can be recorded under another.
            filePath = name ? *name : path;
            instance.modified.store(0);
        }
        instance.documentOpening = 0;
        return read;
    }
    bool saveDocument(const std::string& path, const WindowPlacement* placement, bool rememberPath, bool clearModified,
                      bool writerOption, bool noBackup) override {
        // Recorded ahead of the failure checks, so refused saves are in the list too.
        saves.push_back({path, placement != nullptr, rememberPath, clearModified, writerOption, noBackup});
        // Must be looked up before the stream below opens the path, since that creates the file.
        savedFileExisted = pathExists(path);
        if (options.failSave) return false;
        if (!options.writeNothing) {
            std::ofstream out(path);
            // Writes labels, not current names, so opening the file again builds modules with the
            // same labels even after a rename. Members that are not journal modules are left out.
            for (const auto& entry : root->getMembers())
                if (auto* module = dynamic_cast<JournalModule*>(entry.second)) out << module->label() << "\n";
            // A path that cannot be opened puts the stream in a failed state, so the call returns
            // before the remembered path or the modified flag changes.
            if (!out) return false;
        }
        // Also reached with writeNothing, so the path and flag can change as after a real save
        // although no file was written.
        if (rememberPath) filePath = path;
        if (clearModified) instance.modified.store(0);
        return true;
    }
    bool openDocumentChunk(const uint8_t* bytes, uint64_t size) override {
        // Copies the bytes, because the buffer belongs to the caller. The patch is left as it is.
        chunks.emplace_back(reinterpret_cast<const char*>(bytes), size);
        return true;
    }

    // Replaces the patch by modules with these labels, built under the instance's settings.
    void build(const std::vector<std::string>& labels) {
        // Ends all pointers into the old patch, including those returned by module(). Fetch them
        // again after each build.
        delete root;
        root = new DorvelGroup(nullptr);
        root->init(&instance, instance.getDSPInfo());
        root->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        for (const std::string& label : labels) {
            auto* module = new JournalModule(journal, label);
            module->init(&instance, instance.getDSPInfo());
            root->addDorvel(module);
        }
    }
    // Looks at the direct members of the root group only, and gives null when no label matches. A
    // patch must have been built first, as root starts out null.
    JournalModule* module(const std::string& label) {
        for (const auto& entry : root->getMembers())
            if (auto* found = dynamic_cast<JournalModule*>(entry.second); found && found->label() == label) return found;
        return nullptr;
    }

    DorvelInstance& instance;
    std::vector<std::string>* journal;
    Options options;
    DorvelGroup* root = nullptr;
    std::string filePath = "/songs/Song.dorvel";
    std::vector<std::string> opened;
    std::vector<Save> saves;
    bool savedFileExisted = false;
    std::vector<std::string> chunks;
};

// The shell's timer as far as the instance uses it.
class FakeHostTimer : public HostGUITimerInterface {
public:
    IdleListenerList list{15.0};
    NonGuiIdleBroadcaster broadcaster;
    IdleListenerList* getGuiIdleListeners() override { return &list; }
    NonGuiIdleBroadcaster* getNonGuiIdleBroadcaster() override { return &broadcaster; }
    // One timer for the whole process, so a listener that stays registered after a test would
    // still be in the list for the next.
    static FakeHostTimer& shared() {
        static FakeHostTimer timer;
        return timer;
    }
    bool holds(GuiIdleListener* listener) const {
        return std::find(list.listeners.begin(), list.listeners.end(), listener) != list.listeners.end();
    }
};

class FakeMainWindow : public MainWindowInterface {
public:
    explicit FakeMainWindow(DorvelInstance& owner) : instance(owner) {}
    // Counts the call and then sets the opposite of the present play state. The count lets a test
    // tell a request that came through the window from one that went straight to the device
    // manager.
    void onPlayToggleKey() override {
        ++toggles;
        if (auto* manager = DeviceManager::instance())
            manager->setPlaying(&instance, !manager->isPlaying(&instance, true));
    }
    void close() override {
        ++closes;
        // Only detaches the window and canvas from the instance. The objects stay with the test
        // that made them.
        instance.mainWindow = nullptr;
        instance.patchbay = nullptr;
    }
    WindowPlacement getWindowPlacement() override { return WindowPlacement{10, 20, 800, 600}; }
    wxWindow* getParentWindow() override { return nullptr; }

    DorvelInstance& instance;
    int toggles = 0;
    int closes = 0;
};

class FakePatchbay : public PatchbayInterface {
public:
    void onPluginPinsChanged(Dorvel* module, const int32_t (&values)[4]) override {
        // Copies the four values, as the array may be part of an event record that is gone when
        // the test looks.
        pluginPins.push_back({module, std::vector<int32_t>(values, values + 4)});
    }
    void onDevicePinsChanged(Dorvel* module, const int32_t (&values)[4]) override {
        devicePins.push_back({module, std::vector<int32_t>(values, values + 4)});
    }
    void setGroup(DorvelGroup* group) override { current = group; }
    DorvelGroup* getGroup() override { return current; }

    // Null means that no group is on display.
    DorvelGroup* current = nullptr;
    std::vector<std::pair<Dorvel*, std::vector<int32_t>>> pluginPins;
    std::vector<std::pair<Dorvel*, std::vector<int32_t>>> devicePins;
};

// Commands that only say what they were made for.
class FakeCommandMaker : public EditingCommandMaker {
public:
    // Writes into the list of the maker that created it, so the maker has to outlive each of its
    // commands.
    class Command : public UndoableCommand {
    public:
        Command(std::string name, std::vector<std::string>* log, std::string what)
            : UndoableCommand(std::move(name)), journal(log), text(std::move(what)) {}
        bool doCommand() override {
            journal->push_back("do " + text);
            return true;
        }
        bool undoCommand() override {
            journal->push_back("undo " + text);
            return true;
        }
        std::vector<std::string>* journal;
        std::string text;
    };
    UndoableCommand* makeReplaceDorvelCommand(DorvelGroup* parent, Dorvel* module, const std::string& newTypeId,
                                              DorvelInstance&) override {
        // Making a command writes nothing. A "do" line appears only when doCommand() runs, so an
        // entry in made shows that the command was also carried out.
        return new Command("Replace Dorvel", &made,
                           "replace " + module->getUID() + " by " + newTypeId + (parent ? " in group" : ""));
    }
    UndoableCommand* makeChangeGroupCommand(DorvelGroup* from, DorvelGroup* to, DorvelInstance&) override {
        // Null groups are allowed on both sides: a null target reads "show none", and a null
        // starting group leaves out " from current".
        return new Command("Change active group", &made,
                           "show " + (to ? to->getUID() : std::string("none")) + (from ? " from current" : ""));
    }
    std::vector<std::string> made;
};

// Every test gets private preferences, a private data folder (so the temporary folder is its
// own), the stand-ins installed, and instances that do not start processing unless asked.
class InstanceFixture : public ::testing::Test {
protected:
    InstanceFixture() {
        // Copied into a string because the setenv below may invalidate the pointer. An optional
        // keeps "not set" apart from "set to empty", so the destructor can restore either.
        if (const char* old = std::getenv("XDG_DATA_HOME")) previousDataHome = old;
        setenv("XDG_DATA_HOME", dataFolder.str().c_str(), 1);
        // Has to follow the setenv, so that a temporary folder found under the former variable is
        // not used further.
        forgetTempFolderForTesting();
        writeConfigInt("Plugin.autoProcess", 0);
        // The document maker is a static function and reaches the journal and options through this
        // pointer, so it must be set before the first instance is made.
        current() = this;
        setDocumentMaker(&InstanceFixture::makeDocument);
        setHostGUITimerProvider([]() -> HostGUITimerInterface* { return &FakeHostTimer::shared(); });
        setEditingCommandMaker(&commands);
    }
    ~InstanceFixture() override {
        // Comes first, while the providers, the command maker and the environment are still in
        // place for anything an instance does as it ends. Left to the member destructors, this
        // would happen after all of them had been taken back.
        instances.clear();
        setEditingCommandMaker(nullptr);
        setHostGUITimerProvider(nullptr);
        setDocumentMaker(nullptr);
        current() = nullptr;
        if (previousDataHome)
            setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        forgetTempFolderForTesting();
    }

    // An initialised instance at 44100 Hz, block 512, with modules "a" and "b" in its patch.
    DorvelInstance& makeInstance(int32_t blockSize = 512) {
        instances.push_back(makeHostedInstance(blockSize));
        // The vector holds pointers, so this reference stays valid when more instances are added.
        return *instances.back();
    }
    // The cast relies on each document coming from makeDocument, which creates nothing but
    // FakeDocument.
    FakeDocument& documentOf(DorvelInstance& instance) { return *static_cast<FakeDocument*>(instance.document); }
    static bool playing(DorvelInstance& instance) { return DeviceManager::instance()->isPlaying(&instance, true); }
    // Matches whole lines, not parts of them. An empty level searches the lines of all levels.
    bool logged(const std::string& text, const std::string& level = "") const {
        const auto lines = level.empty() ? log.texts() : log.texts(level);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    size_t countLogged(const std::string& text) const {
        const auto lines = log.texts();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
    }
    std::string tempFolder() const { return dataFolder.str() + "/Quorel/Dorvel/Temp"; }

    // Members are built before the constructor body runs, so the writeConfigInt there already goes
    // to the private preferences.
    ScopedPreferences prefs;
    LogCapture log;
    TempFolder dataFolder;
    std::vector<std::string> journal;
    // Copied into a document when it is made. Set these before makeInstance(), or change the
    // options of the document itself afterwards.
    FakeDocument::Options documentOptions;
    FakeCommandMaker commands;
    std::vector<std::unique_ptr<DorvelInstance>> instances;

private:
    // Returns a reference to the pointer, so the constructor and destructor can assign through it.
    static InstanceFixture*& current() {
        static InstanceFixture* fixture = nullptr;
        return fixture;
    }
    static DocumentInterface* makeDocument(DorvelInstance& instance) {
        // With no fixture alive the document gets no journal and default options, and its modules
        // then drop their notes.
        InstanceFixture* fixture = current();
        return new FakeDocument(instance, fixture ? &fixture->journal : nullptr,
                                fixture ? fixture->documentOptions : FakeDocument::Options{});
    }
    std::optional<std::string> previousDataHome;
};

}  // namespace quorel::test
