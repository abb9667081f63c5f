// The plug-in's editor against a stand-in editor runtime: when there is an editor at all, the
// rectangle and the host size asked, opening and closing with the host quirks, and the keys.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Preferences.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "platform/ui/EditorRuntime.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/wxDelayEditor.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/support/VstPluginTestAccess.h"

namespace {

using quorel::test::FakeVstHost;
using quorel::test::ScopedFakeVstHost;
using quorel::ui::EditorRequest;

// What the fake editors were told to do. It is kept apart from them because it must outlast each
// one: a close destroys the editor, and the count of those closes is read afterwards.
struct FakeEditorLog {
    int destroyed = 0;
    int focused = 0;
    std::vector<std::pair<int32_t, int32_t>> resizes;
    struct Key {
        quorel::ui::HostKey key;
        bool pressed = false;
    };
    std::vector<Key> keys;
    // The answer key() gives. A test sets it to play an editor that did or did not use the key.
    bool keysUsed = false;
};

class FakeHostEditor : public quorel::ui::HostEditor {
public:
    FakeHostEditor(unsigned long window, FakeEditorLog& log) : window(window), log(log) {}
    // Closing has no call of its own in this fake, so the tests recognise a closed editor by its
    // destruction.
    ~FakeHostEditor() override { ++log.destroyed; }
    bool isAlive() const override { return true; }
    unsigned long hostWindow() const override { return window; }
    void focus() override { ++log.focused; }
    void resize(int32_t width, int32_t height) override { log.resizes.push_back({width, height}); }
    bool key(const quorel::ui::HostKey& key, bool pressed) override {
        log.keys.push_back({key, pressed});
        return log.keysUsed;
    }

private:
    unsigned long window;
    FakeEditorLog& log;
};

// Stands in for the toolkit: its public fields are either answers a test chooses before acting or
// records it reads afterwards. The fixture owns it, so the same object serves all plug-in objects
// of one test.
class FakeRuntime : public quorel::ui::EditorRuntime {
public:
    bool editorPossible() override { return possible; }
    std::string editorUnavailableReason() override { return possible ? std::string() : "not possible in this test"; }
    bool start() override {
        ++starts;
        return startResult;
    }
    std::unique_ptr<quorel::ui::HostEditor> open(const EditorRequest& request, quorel::DorvelInstance* instance) override {
        requests.push_back(request);
        // Plays an editor whose main window registers itself with the engine instance. With
        // mainWindow left null the editor opens without one, which the key test needs to tell
        // apart.
        if (instance != nullptr && mainWindow != nullptr) instance->mainWindow = mainWindow;
        // Hands over ownership; the editor keeps a reference to editors, so this runtime must
        // outlive every editor it opened.
        return std::make_unique<FakeHostEditor>(request.hostWindow, editors);
    }
    void pump() override { ++pumps; }
    double contentScale() override { return scale; }

    bool possible = true;
    bool startResult = true;
    double scale = 1.0;
    int starts = 0;
    int pumps = 0;
    quorel::MainWindowInterface* mainWindow = nullptr;
    std::vector<EditorRequest> requests;
    FakeEditorLog editors;
};

// The tests need only its address, as a main window that exists; no call on it has an effect.
class FakeMainWindow : public quorel::MainWindowInterface {
public:
    void onPlayToggleKey() override {}
    void close() override {}
    quorel::WindowPlacement getWindowPlacement() override { return {}; }
    wxWindow* getParentWindow() override { return nullptr; }
};

// With stopNothing below, replaces the real application start and stop, so plug-in objects can be
// made without bringing up the services.
bool startOk() { return true; }
void stopNothing() {}

// The dispatcher takes the host's window as a pointer; going through uintptr_t gives the number
// the pointer's width before the cast.
void* windowOf(unsigned long xid) { return reinterpret_cast<void*>(static_cast<uintptr_t>(xid)); }

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Hooks and runtime are set before any plug-in object exists, because whether an editor is
        // possible already shows in the flags of a newly made object.
        DorvelVSTPlugin::setApplicationHooks(&startOk, &stopNothing);
        quorel::ui::setEditorRuntime(&runtime);
    }
    void TearDown() override {
        // The plug-in objects go first, while the runtime they may hold editors from and the
        // application hooks are still registered.
        plugins.clear();
        quorel::ui::setEditorRuntime(nullptr);
        DorvelVSTPlugin::setApplicationHooks(nullptr, nullptr);
    }

    // A plug-in object with a never-initialised engine instance of the editor size given.
    DorvelVSTPlugin& make(bool withInstance = true, int32_t width = 800, int32_t height = 600) {
        // Held through unique_ptr, so references returned earlier stay valid when a later make()
        // grows the vector. That lets one test use several plug-in objects.
        plugins.push_back(std::make_unique<DorvelVSTPlugin>(FakeVstHost::callback, findBuildIdentity(false, 2)));
        DorvelVSTPlugin& plugin = *plugins.back();
        if (withInstance) {
            auto* instance = new quorel::DorvelInstance();
            instance->editorWidth = width;
            instance->editorHeight = height;
            DorvelVSTPluginTestAccess::attach(plugin, instance);
            // Marks the lazy start as done, so the attached instance with its chosen size is used
            // as it is.
            DorvelVSTPluginTestAccess::setInitialized(plugin, true);
        }
        return plugin;
    }
    static VstIntPtr dispatch(DorvelVSTPlugin& plugin, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                              void* ptr = nullptr, float opt = 0.0f) {
        // Goes through the function pointer in the effect record, the way a host calls, and not
        // through the class's own methods.
        AEffect* effect = plugin.getAeffect();
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    static bool rect(DorvelVSTPlugin& plugin, int& width, int& height) {
        ERect* r = nullptr;
        // The plug-in answers with the address of its own rectangle, written through ptr. A zero
        // result or a null address gives false and leaves width and height unchanged.
        if (dispatch(plugin, effEditGetRect, 0, 0, &r) == 0 || r == nullptr) return false;
        width = r->right - r->left;
        height = r->bottom - r->top;
        return true;
    }
    bool logged(const std::string& text) const {
        for (const std::string& line : log.texts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Declared first and so destroyed last: messages are still captured while the other members
    // are torn down.
    quorel::test::LogCapture log;
    quorel::test::ScopedPreferences preferences;
    ScopedFakeVstHost host;
    FakeRuntime runtime;
    std::vector<std::unique_ptr<DorvelVSTPlugin>> plugins;
};

TEST_F(EditorTest, EditorFlagOnlyWhereAnEditorCanOpen) {
    EXPECT_NE(make().getAeffect()->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(runtime.starts, 0) << "the toolkit starts at the first get-rect or open, not with the object";

    // Affects objects made from now on; the first one above was built while an editor was
    // possible.
    runtime.possible = false;
    DorvelVSTPlugin& noDisplay = make();
    EXPECT_EQ(noDisplay.getAeffect()->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(noDisplay.getEditor(), nullptr);
    int width = 0, height = 0;
    EXPECT_FALSE(rect(noDisplay, width, height));
    // A host may ignore the missing flag and ask all the same, so both calls have to answer 0 and
    // not only the flag be right.
    EXPECT_EQ(dispatch(noDisplay, effEditOpen, 0, 0, windowOf(5)), 0);

    quorel::ui::setEditorRuntime(nullptr);
    EXPECT_EQ(make().getAeffect()->flags & effFlagsHasEditor, 0) << "a build without the runtime";
}

TEST_F(EditorTest, FailedStartAnswersNothingAndDropsTheFlag) {
    DorvelVSTPlugin& plugin = make();
    // Changed after the object was made: the flag was set at construction and can be withdrawn
    // only when the first request tries to start the toolkit.
    runtime.startResult = false;
    int width = 0, height = 0;
    EXPECT_FALSE(rect(plugin, width, height));
    EXPECT_EQ(dispatch(plugin, effEditOpen, 0, 0, windowOf(5)), 0);
    EXPECT_TRUE(runtime.requests.empty());
    EXPECT_EQ(plugin.getAeffect()->flags & effFlagsHasEditor, 0);
}

TEST_F(EditorTest, RectangleIsThePreferenceSizeLessOneUntilTheMainWindowResizes) {
    struct Case {
        int32_t prefWidth, prefHeight;  // 0: not stored
        double scale;
        int width, height;
    };
    // One is taken off before scaling: at scale 2, 800 gives (800 - 1) * 2 = 1598, not 1599, and
    // 600 gives 1198. The row with nothing stored must stay first, since sizes written by a later
    // row remain in the preferences.
    const Case cases[] = {{0, 0, 1.0, 799, 599}, {1024, 700, 1.0, 1023, 699}, {800, 600, 2.0, 1598, 1198}};
    for (const Case& c : cases) {
        if (c.prefWidth > 0) {
            quorel::writeConfigInt("MainWindow.pluginModeWidth", c.prefWidth);
            quorel::writeConfigInt("MainWindow.pluginModeHeight", c.prefHeight);
        }
        runtime.scale = c.scale;
        DorvelVSTPlugin& plugin = make();
        int width = 0, height = 0;
        ASSERT_TRUE(rect(plugin, width, height));
        EXPECT_EQ(width, c.width) << c.prefWidth << " at scale " << c.scale;
        EXPECT_EQ(height, c.height) << c.prefWidth << " at scale " << c.scale;
    }

    runtime.scale = 1.0;
    DorvelVSTPlugin& plugin = make();
    ASSERT_EQ(dispatch(plugin, effEditOpen, 0, 0, windowOf(7)), 1);
    // From here the size asked for replaces the stored one and is reported in full: 640 by 480,
    // with nothing taken off, although 800 by 600 is still stored. The editor view and the host
    // each hear of it once.
    plugin.sizeWindow(640, 480);
    int width = 0, height = 0;
    ASSERT_TRUE(rect(plugin, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    ASSERT_EQ(runtime.editors.resizes.size(), 1u);
    EXPECT_EQ(runtime.editors.resizes[0], std::make_pair(640, 480));
    ASSERT_EQ(host->count(audioMasterSizeWindow), 1u);
    EXPECT_EQ(host->requests.back().index, 640);
    EXPECT_EQ(host->requests.back().value, 480);

    runtime.scale = 2.0;
    // 300 by 200 at scale 2 reaches the host as 600 by 400.
    plugin.sizeWindow(300, 200);
    EXPECT_EQ(host->requests.back().index, 600) << "the host sizes its window in physical pixels";
    EXPECT_EQ(host->requests.back().value, 400);
    // A zero in either direction is tried here with a valid other side; the call returns false and
    // the count of host requests stays at two.
    EXPECT_FALSE(plugin.sizeWindow(0, 200));
    EXPECT_EQ(host->count(audioMasterSizeWindow), 2u) << "no empty size reaches the host";
}

TEST_F(EditorTest, OpenBuildsOneEditorAtTheInstanceSizeWithTheHostsQuirks) {
    struct Case {
        std::string product;
        int32_t hostMode;
    };
    for (const Case& c : {Case{"Test Host", -1}, Case{"Live", 11}, Case{"Product string", -1}}) {
        host->product = c.product;
        // The runtime is shared by all rounds, so requests from the round before would spoil the
        // size check and the index below.
        runtime.requests.clear();
        DorvelVSTPlugin& plugin = make(true, 900, 640);
        // The host strings are read by the lazy start.
        DorvelVSTPluginTestAccess::setInitialized(plugin, false);
        plugin.init();
        ASSERT_EQ(dispatch(plugin, effEditOpen, 0, 0, windowOf(0x400001)), 1) << c.product;
        ASSERT_EQ(runtime.requests.size(), 1u);
        const EditorRequest& request = runtime.requests[0];
        EXPECT_EQ(request.hostWindow, 0x400001u);
        EXPECT_EQ(request.width, 900);
        EXPECT_EQ(request.height, 640);
        // Only the second product has a mode of its own; the others get -1, while the product
        // string itself is passed on unchanged in all three rounds.
        EXPECT_EQ(request.hostMode, c.hostMode) << c.product;
        EXPECT_EQ(request.hostProduct, c.product);
        EXPECT_EQ(request.hostVendor, "Test Vendor");
        EXPECT_TRUE(plugin.getEditor()->isOpen());
    }
    EXPECT_TRUE(logged("effEditIdle coming from a secondary thread, non merci!"));
}

TEST_F(EditorTest, OpeningAgainKeepsTheSameWindowAndMovesToAnotherOne) {
    DorvelVSTPlugin& plugin = make();
    ASSERT_EQ(dispatch(plugin, effEditOpen, 0, 0, windowOf(11)), 1);
    // A repeated open for the same window still answers 1, as the editor is there, but must
    // neither build a second one nor destroy the first.
    EXPECT_EQ(dispatch(plugin, effEditOpen, 0, 0, windowOf(11)), 1);
    EXPECT_TRUE(logged("BUT I'M ALREADY OPENED #?!?!"));
    EXPECT_EQ(runtime.requests.size(), 1u);
    EXPECT_EQ(runtime.editors.destroyed, 0);

    // Another window: the old editor closes first, the new one lives in the new window.
    EXPECT_EQ(dispatch(plugin, effEditOpen, 0, 0, windowOf(12)), 1);
    ASSERT_EQ(runtime.requests.size(), 2u);
    EXPECT_EQ(runtime.requests[1].hostWindow, 12u);
    // One destroyed against two requests shows that the first editor is gone and the second still
    // lives.
    EXPECT_EQ(runtime.editors.destroyed, 1);
    auto* editor = static_cast<wxDelayEditor*>(plugin.getEditor());
    ASSERT_NE(editor->getView(), nullptr);
    EXPECT_EQ(editor->getView()->hostWindow(), 12u);

    dispatch(plugin, effEditClose);
    EXPECT_EQ(runtime.editors.destroyed, 2);
    EXPECT_FALSE(editor->isOpen());
    // Closing twice is allowed: the count stays at two because there is no view left to destroy.
    dispatch(plugin, effEditClose);
    EXPECT_EQ(runtime.editors.destroyed, 2);
    EXPECT_TRUE(logged("PluginEditor::close"));
    ASSERT_EQ(dispatch(plugin, effEditOpen, 0, 0, windowOf(11)), 1) << "reopens after a close";
    EXPECT_EQ(runtime.requests.size(), 3u);
}

TEST_F(EditorTest, OpenWithoutAnEngineInstanceBuildsNothing) {
    DorvelVSTPlugin& plugin = make(false);
    // The lazy start ran and left no instance behind.
    DorvelVSTPluginTestAccess::setInitialized(plugin, true);
    // The object counts as started but has no instance, so there is nothing an editor could show;
    // the open is refused before the runtime is asked.
    EXPECT_EQ(dispatch(plugin, effEditOpen, 0, 0, windowOf(5)), 0);
    EXPECT_TRUE(logged("GUI opened before plugin??"));
    EXPECT_TRUE(runtime.requests.empty());
    EXPECT_FALSE(plugin.getEditor()->isOpen());
    EXPECT_EQ(dispatch(plugin, effEditOpen, 0, 0, nullptr), 0) << "no window";
}

TEST_F(EditorTest, KeysTheHostPassesOnGoIntoTheEditorWhichSaysWhetherItUsedThem) {
    DorvelVSTPlugin& plugin = make();
    // Sent before any open, this key is answered by the plug-in alone and never reaches an editor;
    // that is why only three keys are recorded below.
    EXPECT_EQ(dispatch(plugin, effEditKeyDown, 'a', 0, nullptr, 0.0f), 1) << "no main window: the key counts as used";
    FakeMainWindow main;
    runtime.mainWindow = &main;
    ASSERT_EQ(dispatch(plugin, effEditOpen, 0, 0, windowOf(5)), 1);
    EXPECT_EQ(runtime.editors.focused, 1) << "the main window takes the focus";
    // A character with Shift, the Delete key (the interface's virtual key 22) with Control.
    EXPECT_EQ(dispatch(plugin, effEditKeyDown, 'a', 0, nullptr, 1.0f), 0) << "a key the editor did not use";
    runtime.editors.keysUsed = true;
    EXPECT_EQ(dispatch(plugin, effEditKeyDown, 0, 22, nullptr, 4.0f), 1);
    EXPECT_EQ(dispatch(plugin, effEditKeyUp, 0, 22, nullptr, 4.0f), 1);
    ASSERT_EQ(runtime.editors.keys.size(), 3u);
    const auto& keys = runtime.editors.keys;
    EXPECT_EQ(keys[0].key.character, 'a');
    EXPECT_EQ(keys[0].key.virtualKey, 0);
    EXPECT_EQ(keys[0].key.modifiers, 1);
    EXPECT_TRUE(keys[0].pressed);
    EXPECT_EQ(keys[1].key.virtualKey, 22);
    EXPECT_EQ(keys[1].key.modifiers, 4);
    EXPECT_TRUE(keys[1].pressed);
    EXPECT_FALSE(keys[2].pressed);
    EXPECT_EQ(dispatch(plugin, effSetEditKnobMode, 0, 1), 0);
    dispatch(plugin, effEditClose);
    // The instance's main window pointer is still set here, so the 0 comes from the editor being
    // closed, in contrast to the 1 answered at the start.
    EXPECT_EQ(dispatch(plugin, effEditKeyDown, 'a', 0, nullptr, 0.0f), 0) << "a closed editor uses no key";
    EXPECT_EQ(runtime.editors.keys.size(), 3u);
    // The instance lives until TearDown but main ends with this test, so the pointer is cleared
    // before it would dangle.
    plugin.getInstance()->mainWindow = nullptr;
}

TEST_F(EditorTest, IdleRunsTheRuntimesPumpOnTheGuiThreadOnly) {
    DorvelVSTPlugin& plugin = make();
    dispatch(plugin, effEditIdle);
    dispatch(plugin, effEditIdle);
    EXPECT_EQ(runtime.pumps, 2);
    std::thread other([&plugin] { dispatch(plugin, effEditIdle); });
    // Joining first makes sure the other thread's idle has ended before pumps is read, so an
    // unwanted call can't be missed or race with the check.
    other.join();
    EXPECT_EQ(runtime.pumps, 2) << "an idle from another thread touches nothing";
}

}  // namespace
