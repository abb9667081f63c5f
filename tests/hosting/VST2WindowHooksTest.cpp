// What the hosted VST2 module does with the windows of its plug-in, through the window makers it
// is given (here a recording stand-in, so no display is needed): which window it makes and how
// big, the program list, the marks of changed parameters, size requests, idle calls and closing.

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/VSTWindows.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/hosting/PluginWatchSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Drives a hosted DorvelVST through opening, hiding, showing and closing its window, while two
// factory functions hand it a RecordingWindow that stores what the module tells it. The makers
// note the kind and size asked for in the file-wide made, and the tests read both that record and
// the window. Calls run from the test into the module and on into a maker or the window's
// overrides; in the editor test they also start from the plug-in's host callback. A Makers object
// has to exist before openUI, and a window pointer is good only until the window is destroyed.
class RecordingWindow : public VSTPluginWindow, public DorvelGUI, public GuiIdleListener {
public:
    // DorvelGUI
    bool isShown() const override { return shownFlag; }
    WindowPlacement getWindowRect() const override { return {}; }
    bool restoreGeometry(const WindowPlacement& rect) override {
        restored = rect;
        return true;
    }
    // VSTPluginWindow
    DorvelGUI& gui() override { return *this; }
    GuiIdleListener& idleListener() override { return *this; }
    void onGuiIdle(double) override {}
    void markParameterChanged(int32_t id) override { marks.push_back(id); }
    void updateTitle(const std::string& text) override { title = text; }
    int32_t selectedProgram() const override { return selected; }
    // Gives an empty text while selected is still -1, or when clearing the names has left the
    // index past the end.
    std::string selectedProgramText() const override {
        return selected >= 0 && selected < static_cast<int32_t>(programs.size()) ? programs[selected] : std::string();
    }
    void place(const WindowPlacement&) override { ++placed; }
    void bringToFront() override { showWindow(true); }
    void destroy() override;
    void parameterTouched(Parameter* parameter) override { touched = parameter; }
    void enableProgramControls(bool enable) override { programsEnabled = enable; }
    void addProgramName(const std::string& name) override { programs.push_back(name); }
    void clearProgramNames() override { programs.clear(); }
    // An index outside the names added so far is dropped and the old selection stays. With
    // selected starting at -1, it reaches 0 only if the module adds the names before it selects
    // one.
    void setCurrentProgram(int32_t index) override {
        if (index >= 0 && index < static_cast<int32_t>(programs.size())) selected = index;
    }
    void setCurrentProgramName(const std::string&) override {}
    void fitToEditor(int32_t width, int32_t height) override { fitted = {width, height}; }
    void sizeWindowRequest(int32_t width, int32_t height) override { requested = {width, height}; }

    // Ids in call order, repeats included, so a test can compare the exact sequence.
    std::vector<int32_t> marks;
    std::vector<std::string> programs;
    int32_t selected = -1;
    bool programsEnabled = true;
    int placed = 0;
    std::string title;
    Parameter* touched = nullptr;
    // -1 by -1 means no call came yet, which keeps it apart from a real call with 0 by 0.
    std::pair<int32_t, int32_t> fitted{-1, -1}, requested{-1, -1};
    WindowPlacement restored{};
};

// File-wide because the makers are plain functions with nowhere else to leave their results.
struct Made {
    bool generic = false;
    int32_t width = 0, height = 0;
    RecordingWindow* window = nullptr;
    int destroyed = 0;
} made;

// The record is updated before the delete, since the object is gone afterwards. The comparison
// keeps the pointer to a newer window if an older one is destroyed late.
void RecordingWindow::destroy() {
    ++made.destroyed;
    if (made.window == this) made.window = nullptr;
    delete this;
}

VSTPluginWindow* makeGeneric(DorvelVST&, const WindowPlacement&, wxWindow*) {
    made.generic = true;
    return made.window = new RecordingWindow;
}

// Keeps the size the module worked out; the two unnamed integers before it are not recorded.
VSTPluginWindow* makeEditor(DorvelVST&, wxWindow*, int32_t, int32_t, int32_t width, int32_t height) {
    made.generic = false;
    made.width = width;
    made.height = height;
    return made.window = new RecordingWindow;
}

// Installs the recording makers for one test, and none again afterwards.
struct Makers {
    // Reset first, so that a window or count from an earlier test cannot pass for this one's.
    Makers() {
        made = Made{};
        setVSTWindowFactory({&makeGeneric, &makeEditor});
    }
    ~Makers() { setVSTWindowFactory({}); }
};

// Opening a path that is already loaded gives the same library, so the function found works on the
// same globals as the hosted plug-in. The handle is not closed, which keeps the pointer valid; an
// unknown name gives null.
template <typename Fn>
Fn symbol(const std::string& path, const char* name) {
    return reinterpret_cast<Fn>(dlsym(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), name));
}

// The context and settings stand before the module because init() gets their addresses: members
// are destroyed in reverse order, so the module goes first.
struct Rig {
    Rig(const std::string& file, VstInt32 uniqueId) : path(file) {
        dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        module = std::make_unique<DorvelVST>(std::to_string(uniqueId), "Hosted", "Dorvel; Tests", path);
    }
    std::string path;
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    std::unique_ptr<DorvelVST> module;
};

const std::string passPath = std::string(DORVEL_TEST_VST) + "/Testpass.so";
const std::string editorPath = std::string(DORVEL_TEST_VST_EDITOR) + "/Testeditor.so";

TEST(VST2WindowHooks, WithoutMakersNothingOpens) {
    ScopedPreferences preferences;
    // Cleared here as well, so the result does not hang on what ran before.
    setVSTWindowFactory({});
    Rig rig(passPath, fourCharCode('D', 't', 'P', 'a'));
    ASSERT_TRUE(rig.module->init(&rig.context, &rig.settings));
    rig.module->openUI(nullptr);
    EXPECT_EQ(rig.module->getWindowGUI(), nullptr);
    // Both calls find no window to act on; coming through them is the check.
    rig.module->hideUI();
    rig.module->closeUI();
}

TEST(VST2WindowHooks, APluginWithoutEditorGetsTheGenericWindowWithEveryMark) {
    ScopedPreferences preferences;
    // Declared before the Rig and so destroyed after it: the makers stay installed as long as the
    // module lives.
    Makers makers;
    Rig rig(passPath, fourCharCode('D', 't', 'P', 'a'));
    DorvelVST& module = *rig.module;
    ASSERT_TRUE(module.init(&rig.context, &rig.settings));
    module.openUI(nullptr);
    ASSERT_TRUE(made.generic);
    RecordingWindow* window = made.window;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(module.getWindowGUI(), static_cast<DorvelGUI*>(window));
    EXPECT_TRUE(window->isShown());
    EXPECT_EQ(window->programs, (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(window->selected, 0);
    EXPECT_TRUE(window->programsEnabled);

    // Every id changed through the module is marked, plug-in ids included; a program change marks
    // every plug-in parameter.
    module.setParameterValue(module.getParameter(2), 0.5);
    module.setParameterValue(module.getParameter(Dorvel::idMode), int32_t{1});
    EXPECT_FALSE(module.setParameterValue(static_cast<Parameter*>(nullptr), 0.5));
    // 2 is the plug-in parameter and -2 is Dorvel::idMode; the refused null call between the
    // checks leaves no mark.
    EXPECT_EQ(window->marks, (std::vector<int32_t>{2, -2}));
    window->marks.clear();
    module.setParameterValue(module.getParameter(Dorvel::idPresetNumber), int32_t{1});
    module.fireParameterUpdate(module.getParameter(Dorvel::idPresetNumber), true);
    // -5 is the preset number, 0 to 2 are the plug-in's parameters. Two calls name the preset
    // number, yet its mark comes once.
    EXPECT_EQ(window->marks, (std::vector<int32_t>{-5, 0, 1, 2}));

    // Renaming gives the window the new title; hiding and showing keep the window.
    module.applyName("Renamed");
    EXPECT_EQ(window->title, "Renamed");
    module.hideUI();
    EXPECT_FALSE(window->isShown());
    module.openUI(nullptr);
    // Another call to a maker would have replaced made.window, so equal pointers show that the
    // hidden window was used again.
    EXPECT_EQ(made.window, window);
    EXPECT_TRUE(window->isShown());

    module.closeUI();
    // From here on window points to a deleted object, so the remaining checks ask the module.
    EXPECT_EQ(made.destroyed, 1);
    EXPECT_EQ(module.getWindowGUI(), nullptr);
    // Starts as true, so a getValue that wrote nothing would fail the check.
    bool open = true;
    module.getParameter(Dorvel::idOpenUI)->getValue(open);
    EXPECT_FALSE(open);
}

TEST(VST2WindowHooks, AnEditorWindowIsSizedFromTheRectangleAndTakesStandardMarksOnly) {
    ScopedPreferences preferences;
    LogCapture log;
    Makers makers;
    auto setRect = symbol<void (*)(int, int)>(editorPath, "dorvelEditorRect");
    auto idles = symbol<int (*)()>(editorPath, "dorvelEditorIdles");
    auto closes = symbol<int (*)()>(editorPath, "dorvelEditorCloses");
    auto reset = symbol<void (*)()>(editorPath, "dorvelEditorReset");
    ASSERT_NE(setRect, nullptr);
    // The plug-in library keeps its counters between tests in one process, so they start over
    // before the module is made.
    reset();
    Rig rig(editorPath, fourCharCode('D', 't', 'E', 'd'));
    DorvelVST& module = *rig.module;
    ASSERT_TRUE(module.init(&rig.context, &rig.settings));
    struct Case {
        int width, height, madeWidth, madeHeight;
    };
    // Each side is judged by itself: 0 by 0 becomes 400 by 400, 6000 by 300 loses only its width
    // and becomes 400 by 300, and 240 by 160 passes unchanged.
    for (const Case& c : {Case{0, 0, 400, 400}, Case{6000, 300, 400, 300}, Case{240, 160, 240, 160}}) {
        // Has to come before openUI, since the size is settled when the maker is called.
        setRect(c.width, c.height);
        module.openUI(nullptr);
        ASSERT_NE(made.window, nullptr);
        EXPECT_FALSE(made.generic);
        EXPECT_EQ(made.width, c.madeWidth) << c.width;
        EXPECT_EQ(made.height, c.madeHeight) << c.height;
        EXPECT_TRUE(module.isEditorOpen());
        // Without a view the editor's size is 0 by 0.
        EXPECT_EQ(made.window->fitted, std::make_pair(0, 0));
        // Without the close, the next round would show the same window again instead of making one
        // of the new size.
        module.closeUI();
        EXPECT_FALSE(module.isEditorOpen());
    }
    EXPECT_EQ(closes(), 3);

    module.openUI(nullptr);
    RecordingWindow* window = made.window;
    EXPECT_EQ(window->programs, (std::vector<std::string>{"Soft", "Loud"}));
    module.setParameterValue(module.getParameter(1), 0.5);
    module.setParameterValue(module.getParameter(Dorvel::idMode), int32_t{1});
    // The change to plug-in parameter 1 leaves no mark here, while the generic window was told of
    // such ids too.
    EXPECT_EQ(window->marks, (std::vector<int32_t>{-2}));

    // The plug-in's size request reaches the window; it is answered 1.
    EXPECT_EQ(DorvelVST::hostCallback(module.getEffect(), audioMasterSizeWindow, 300, 200, nullptr, 0.0f), 1);
    // The callback's index carries the width and its value the height.
    EXPECT_EQ(window->requested, std::make_pair(300, 200));

    // Idle calls only while the window shows.
    const int before = idles();
    module.onGuiIdle(20.0);
    EXPECT_EQ(idles(), before + 1);
    module.hideUI();
    module.onGuiIdle(20.0);
    EXPECT_EQ(idles(), before + 1);

    // Automation from the plug-in reaches the learn listener first.
    module.setLearnListener(window);
    // Index 0 picks the parameter and 0.75 is its value; the listener is given the Parameter
    // object, not the id.
    DorvelVST::hostCallback(module.getEffect(), audioMasterAutomate, 0, 0, nullptr, 0.75f);
    EXPECT_EQ(window->touched, module.getParameter(0));
    // Taken off before the window is deleted below, or the module would keep a dangling listener.
    module.setLearnListener(nullptr);

    // The window going away on its own: "Open UI" off, the editor closed once.
    const int closed = closes();
    module.onEditorWindowClosed();
    EXPECT_EQ(closes(), closed + 1);
    EXPECT_EQ(module.getEditorWindow(), nullptr);
    // The module has dropped its pointer without calling destroy(), so the test must free the
    // window itself.
    delete window;
    module.closeUI();
    EXPECT_EQ(closes(), closed + 1);

    // Each open and close of the editor came after a line naming the plug-in: its last line when
    // it crashes there.
    const auto calls = enteredCalls(log, "Hosted", editorPath);
    std::vector<std::string> editor;
    // The log also names calls such as loading; only those that begin with "editor" count here.
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(editor),
                 [](const std::string& call) { return call.rfind("editor", 0) == 0; });
    std::vector<std::string> expected;
    // Four openings: the three sizes and the one ended by onEditorWindowClosed. The closeUI after
    // that adds no line.
    for (int opened = 0; opened < 4; ++opened) expected.insert(expected.end(), {"editor open", "editor close"});
    EXPECT_EQ(editor, expected);
}

}  // namespace
}  // namespace quorel::test
