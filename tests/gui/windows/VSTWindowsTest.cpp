// The windows of hosted VST2 plug-ins: the shared toolbars, the generic window of parameter rows
// (our pass-through test plug-in, which has no editor), the editor window around a plug-in's own
// X11 editor (our editor test plug-in, then a real Debian plug-in), and the key table.

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <dlfcn.h>
#include <wx/panel.h>
#include <wx/statusbr.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <wx/filedlg.h>
#include <wx/testing.h>

#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "core/SyncSource.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/windows/VSTGUIGeneric.h"
#include "gui/windows/VSTGui2.h"
#include "gui/windows/VSTKeys.h"
#include "hosting/vst2/DorvelVST.h"
#include "platform/ui/toolkit/EmbeddedView.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

std::string decimal(char a, char b, char c, char d) { return std::to_string(fourCharCode(a, b, c, d)); }

template <typename Fn>
Fn symbol(const std::string& path, const char* name) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

class TestSource : public SyncSource {
public:
    TestSource(const std::string& name, const std::string& uidText) : uid(uidText) { NamedObject::setName(name); }
    std::string getSyncSourceUID() override { return uid; }
    std::string uid;
};

// A context with a sync-source manager, so the Sync choice has something to list.
class SyncContext : public FakeContext {
public:
    SyncSourceManager* getSyncSourceManager() override { return &manager; }
    SyncSourceManager manager;
};

// One hosted plug-in loaded into a module, with its windows on this display.
struct Rig {
    Rig(const std::string& path, const std::string& type) : path(path) {
        dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        module = std::make_unique<DorvelVST>(type, "Hosted", "Dorvel; Tests", path);
    }
    bool load() { return module->init(&context, &settings); }
    // One GUI tick of the module and of its window.
    void tick() {
        module->onGuiIdle(20.0);
        for (GuiIdleListener* listener : std::vector<GuiIdleListener*>(context.guiIdleListeners))
            if (listener != module.get()) listener->onGuiIdle(20.0);
    }
    std::string path;
    SyncContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    std::unique_ptr<DorvelVST> module;
};

// The file dialog Load and Save show: what it proposes. The user cancels (GTK's chooser takes no
// path from outside before it has run; the chosen-path side is loadFx, saveFx and fxPathForFilter).
class FxFileChoice : public wxExpectModalBase<wxFileDialog> {
public:
    mutable std::string folder, wildcard;
    mutable long style = 0;

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        folder = dialog->GetDirectory().utf8_string();
        wildcard = dialog->GetWildcard().utf8_string();
        style = dialog->GetWindowStyle();
        return wxID_CANCEL;
    }
};

void key(wxWindow* target, wxEventType type, int code, int modifiers = 0) {
    wxKeyEvent event(type);
    event.m_keyCode = code;
    event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
    event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
    event.SetAltDown((modifiers & wxMOD_ALT) != 0);
    event.SetId(target->GetId());
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Rules without a display

TEST(VSTWindowRules, KeysSidesAndFileNames) {
    struct Case {
        int code;
        int modifiers;
        int32_t character, virtualKey;
        float modifier;
    };
    const Case cases[] = {
        {WXK_LEFT, 0, 0, 11, 0.0f},
        {'A', wxMOD_CONTROL, 'a', 0, 8.0f},
        {WXK_RETURN, 0, 3, 4, 0.0f},
        {'Q', wxMOD_CONTROL | wxMOD_SHIFT, 'q', 0, 8.0f},
        {'z', wxMOD_SHIFT, 'z', 0, 1.0f},
        {WXK_NUMPAD7, wxMOD_ALT, 0, 31, 2.0f},
        {WXK_F12, 0, 0, 51, 0.0f},
        {WXK_NUMPAD_F3, 0, 0, 42, 0.0f},
        {WXK_NUMPAD_EQUAL, 0, 0, 57, 0.0f},
        {WXK_DELETE, 0, WXK_DELETE, 22, 0.0f},
        {WXK_F13, 0, 0, 0, 0.0f},
        {WXK_MENU, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const VSTKeyArguments got = vstKeyArguments(c.code, (c.modifiers & wxMOD_CONTROL) != 0,
                                                    (c.modifiers & wxMOD_SHIFT) != 0, (c.modifiers & wxMOD_ALT) != 0);
        EXPECT_EQ(got.character, c.character) << c.code;
        EXPECT_EQ(got.virtualKey, c.virtualKey) << c.code;
        EXPECT_EQ(got.modifier, c.modifier) << c.code;
    }
    EXPECT_EQ(editorSide(0), 400);
    EXPECT_EQ(editorSide(6000), 400);
    EXPECT_EQ(editorSide(300), 300);
    EXPECT_EQ(editorSide(-20), 400);
    EXPECT_EQ(fxPathForFilter("/b/sound.fxb", 1), "/b/sound.fxp");
    EXPECT_EQ(fxPathForFilter("/b/sound", 0), "/b/sound.fxb");
    EXPECT_EQ(fxPathForFilter("/b/sound.txt", 0), "/b/sound.fxb");
}

// ---------------------------------------------------------------------------------------------
// The generic window

std::string passPlugin() { return std::string(DORVEL_TEST_VST) + "/Testpass.so"; }

// Our pass-through test plug-in hosted, with its generic window open.
class VSTGenericWindow : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
        preferences.emplace();
        rig.emplace(passPlugin(), decimal('D', 't', 'P', 'a'));
        ASSERT_TRUE(rig->load());
        rig->module->openUI(nullptr);
        window = dynamic_cast<VSTGUIGeneric*>(rig->module->getGenericWindow());
        ASSERT_NE(window, nullptr);
    }

    std::optional<ScopedPreferences> preferences;
    std::optional<Rig> rig;
    VSTGUIGeneric* window = nullptr;
};

TEST_F(VSTGenericWindow, RowsProgramsEditsMarksAndClosing) {
    DorvelVST& module = *rig->module;
    EXPECT_EQ(module.getWindowGUI(), static_cast<DorvelGUI*>(window));
    EXPECT_EQ(window->GetId(), 199);
    EXPECT_TRUE(window->isShown());

    // One row per shown plug-in parameter, three ids each.
    for (int32_t id : {0, 1, 2}) {
        ASSERT_NE(window->sliderOf(id), nullptr) << id;
        EXPECT_EQ(window->sliderOf(id)->GetId(), 11000 + 3 * id);
        EXPECT_EQ(window->textBoxOf(id)->GetId(), 11001 + 3 * id);
        EXPECT_EQ(window->displayOf(id)->GetId(), 11002 + 3 * id);
    }
    EXPECT_EQ(window->getParameterForControl(11003), module.getParameter(1));
    EXPECT_EQ(window->getParameterForControl(9999), module.getParameter(Dorvel::idPresetNumber));
    EXPECT_EQ(window->getParameterForControl(10004), module.getParameter(Dorvel::idMode));
    EXPECT_EQ(window->getParameterForControl(11001), nullptr);

    // The plug-in's programs, the first selected; selecting one switches the plug-in.
    Choice* programs = window->programChoiceControl();
    ASSERT_EQ(programs->GetCount(), 3u);
    EXPECT_EQ(programs->GetString(1), "Second");
    EXPECT_EQ(programs->GetSelection(), 0);
    pickChoice(programs, 2);
    EXPECT_EQ(module.safeDispatch(effGetProgram, 0, 0, nullptr), 2);
    rig->tick();
    EXPECT_EQ(window->textBoxOf(0)->GetValue().ToStdString().substr(0, 4), "0.70");
    window->setCurrentProgram(3);
    window->setCurrentProgram(-1);
    EXPECT_EQ(programs->GetSelection(), 2);

    // Slider 128 sets the normalized 128/255; the display label shows the plug-in's text. A
    // click on the slider takes the focus (and moves it to about 64), the arrow key steps it to 128.
    Slider* gain = window->sliderOf(0);
    pointerClick(gain, wxPoint(gain->GetSize().x / 4, gain->GetSize().y / 2));
    EXPECT_LT(module.safeGetParameter(0), 0.4f) << "the click moved the slider";
    gain->SetValue(127);
    wxUIActionSimulator keys;
    keys.Char(WXK_RIGHT);
    ASSERT_TRUE(pumpUntil([&] { return gain->GetValue() == 128; })) << "the slider shows " << gain->GetValue();
    pump(30);
    EXPECT_NEAR(module.safeGetParameter(0), 128.0 / 255.0, 1e-6);
    EXPECT_EQ(window->displayOf(0)->GetLabel(), "0.50 (dB)");
    EXPECT_EQ(window->statusText(), "Gain: 0.50 (dB)");

    // Typed values outside the user range are refused and the text restored.
    keyInAndEnter(window->textBoxOf(2), "1.5");
    EXPECT_EQ(window->statusText().rfind("Tone: ", 0), 0u) << "the entry reached the box";
    EXPECT_NEAR(module.safeGetParameter(2), 0.9f, 1e-6);
    EXPECT_EQ(textOf(window->textBoxOf(2)).substr(0, 3), "0.9");
    keyInAndEnter(window->textBoxOf(2), "1");
    EXPECT_FLOAT_EQ(module.safeGetParameter(2), 1.0f);
    EXPECT_EQ(window->sliderOf(2)->GetValue(), 255);

    // Changes made elsewhere reach the rows on the next tick, the status line ends with the
    // highest id marked.
    module.setParameterValue(module.getParameter(1), 0.5);
    module.setParameterValue(module.getParameter(0), 0.25);
    EXPECT_EQ(window->sliderOf(1)->GetValue(), 204);  // program 2's value until the tick
    rig->tick();
    EXPECT_EQ(window->sliderOf(1)->GetValue(), 127);
    EXPECT_EQ(window->sliderOf(0)->GetValue(), 63);
    // The window's own edit of parameter 2 was marked as well: its row is the last refreshed.
    EXPECT_EQ(window->statusText().rfind("Tone: ", 0), 0u) << window->statusText();

    // Mode from its choice.
    pickChoice(window->modeChoiceControl(), 1);
    int32_t mode = 0;
    module.getParameter(Dorvel::idMode)->getValue(mode);
    EXPECT_EQ(mode, 1);

    // Random draws new values for the plug-in's parameters through the module.
    const float before[] = {module.safeGetParameter(0), module.safeGetParameter(1), module.safeGetParameter(2)};
    clickChild(window, vstWindowIds::random);
    int changed = 0;
    for (int i = 0; i < 3; ++i) changed += module.safeGetParameter(i) != before[i] ? 1 : 0;
    EXPECT_GT(changed, 0);

    pump(100);
    saveScreenshot(captureWindow(window), "vst-generic-window", 1);

    // The close box only asks the module to hide the window; the window stays.
    rig->context.events.clear();
    window->Close();
    EXPECT_EQ(rig->context.count(InstanceEvent::hideModuleWindow), 1u);
    EXPECT_EQ(module.getGenericWindow(), window);
    module.hideUI();
    EXPECT_FALSE(window->isShown());
    module.openUI(nullptr);
    EXPECT_EQ(module.getGenericWindow(), window);
    EXPECT_TRUE(window->IsShown());

    // A move updates the saved position at once.
    window->Move(300, 200);
    pump(50);
    module.closeUI();
    EXPECT_EQ(module.getGenericWindow(), nullptr);
    EXPECT_EQ(module.getWindowGUI(), nullptr);
}

// A value box entered through the X server: the value it shows, or the same number written
// otherwise, is no edit (no modified mark); a new value is one.
TEST_F(VSTGenericWindow, ReturnOnTheValueShownIsNoEdit) {
    DorvelVST& module = *rig->module;
    window->Move(40, 40);
    window->Raise();
    pump(200);
    TextBox* box = window->textBoxOf(2);
    const auto marks = [&] { return rig->context.count(InstanceEvent::modifiedMark); };
    const std::string shown = textOf(box);
    const struct {
        std::string typed;
        bool edit;
    } entries[] = {{shown, false}, {"0.3", false}, {"0.30", false}, {"0.5", true}, {"0.5", false}, {"2", false}};
    ASSERT_NEAR(module.safeGetParameter(2), 0.3f, 1e-6) << "the plug-in's first program";
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.typed);
        const size_t before = marks();
        keyInAndEnter(box, entry.typed);
        // An edit is waited for; where none may come, the entry has a while to make one.
        if (entry.edit)
            pumpUntil([&] { return marks() > before; });
        else
            pump(200);
        EXPECT_EQ(marks() > before, entry.edit);
    }
    EXPECT_NEAR(module.safeGetParameter(2), 0.5f, 1e-6);
    module.closeUI();
}

TEST_F(VSTGenericWindow, LoadAndSaveGoThroughTheModule) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dorvel-vstwin-fx";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    writeConfigString(pref::applicationVstBanksDir.name, folder.string());
    rig->module->safeSetParameter(0, 0.125f);
    FxFileChoice load;
    wxTEST_DIALOG(clickChild(window, vstWindowIds::load), load);
    EXPECT_EQ(load.folder, folder.string());
    EXPECT_EQ(load.wildcard, "Bank files (*.fxb)|*.fxb|Program files (*.fxp)|*.fxp");
    EXPECT_EQ(load.style & wxFD_SAVE, 0);
    FxFileChoice save;
    wxTEST_DIALOG(clickChild(window, vstWindowIds::save), save);
    EXPECT_NE(save.style & wxFD_SAVE, 0);
    EXPECT_NE(save.style & wxFD_OVERWRITE_PROMPT, 0);
    // Cancel changes nothing.
    EXPECT_FLOAT_EQ(rig->module->safeGetParameter(0), 0.125f);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // A folder that is gone is not proposed.
    std::filesystem::remove_all(folder);
    FxFileChoice again;
    wxTEST_DIALOG(clickChild(window, vstWindowIds::load), again);
    EXPECT_NE(again.folder, folder.string());
    rig->module->closeUI();
}

// ---------------------------------------------------------------------------------------------
// The editor window

std::string editorPlugin() { return std::string(DORVEL_TEST_VST_EDITOR) + "/Testeditor.so"; }

struct EditorCalls {
    explicit EditorCalls(const std::string& path)
        : opens(symbol<int (*)()>(path, "dorvelEditorOpens")),
          closes(symbol<int (*)()>(path, "dorvelEditorCloses")),
          idles(symbol<int (*)()>(path, "dorvelEditorIdles")),
          parent(symbol<unsigned long (*)()>(path, "dorvelEditorParent")),
          keyCount(symbol<int (*)()>(path, "dorvelEditorKeyCount")),
          keyAt(symbol<void (*)(int, int*, int*, long*, float*)>(path, "dorvelEditorKey")),
          reset(symbol<void (*)()>(path, "dorvelEditorReset")),
          rect(symbol<void (*)(int, int)>(path, "dorvelEditorRect")),
          growOnOpen(symbol<void (*)(int, int)>(path, "dorvelEditorGrowOnOpen")),
          askSize(symbol<void (*)(int, int)>(path, "dorvelEditorAskSize")),
          resizeView(symbol<void (*)(int, int)>(path, "dorvelEditorResizeView")),
          touch(symbol<void (*)(int, float)>(path, "dorvelEditorTouch")) {}
    int (*opens)();
    int (*closes)();
    int (*idles)();
    unsigned long (*parent)();
    int (*keyCount)();
    void (*keyAt)(int, int*, int*, long*, float*);
    void (*reset)();
    void (*rect)(int, int);
    void (*growOnOpen)(int, int);
    void (*askSize)(int, int);
    void (*resizeView)(int, int);
    void (*touch)(int, float);
};

TEST(VSTEditorWindow, EmbedsSizesIdlesForwardsKeysAndCloses) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ScopedPreferences preferences;
    Rig rig(editorPlugin(), decimal('D', 't', 'E', 'd'));
    EditorCalls plugin(editorPlugin());
    ASSERT_NE(plugin.touch, nullptr);
    plugin.reset();
    plugin.rect(240, 160);
    plugin.growOnOpen(0, 0);
    ASSERT_TRUE(rig.load());
    DorvelVST& module = *rig.module;
    module.openUI(nullptr);
    auto* window = dynamic_cast<VSTGui2*>(module.getEditorWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetId(), 199);
    EXPECT_EQ(window->programBarControl()->GetId(), 10005);
    EXPECT_EQ(window->moduleBarControl()->GetId(), 10006);
    EXPECT_EQ(window->syncChoiceControl()->GetSize().GetWidth(), 150);
    EXPECT_FALSE(window->syncChoiceControl()->IsShown());

    // The plug-in opened its view in the editor panel's X window; the view sits at the origin
    // and the frame holds the toolbars and the view.
    EXPECT_EQ(plugin.opens(), 1);
    EXPECT_TRUE(module.isEditorOpen());
    EXPECT_EQ(plugin.parent(), ui::nativeWindowId(window->editorPanel()));
    EXPECT_EQ(window->editorPanel()->GetSize(), wxSize(240, 160));
    EXPECT_EQ(window->editorPanel()->GetPosition().y, window->editorTop());
    EXPECT_GE(window->editorTop(), 48);
    EXPECT_EQ(window->GetClientSize(), wxSize(window->clientWidthFor(240), window->editorTop() + 160));
    int32_t viewWidth = 0, viewHeight = 0;
    ASSERT_TRUE(ui::firstChildView(plugin.parent(), viewWidth, viewHeight, false));
    EXPECT_EQ(viewWidth, 240);
    pump(100);
    const wxImage shown = captureWindow(window);
    saveScreenshot(shown, "vst-editor-window", 1);
    // The view's own colour fills the panel, from its top-left corner.
    EXPECT_EQ(pixelAt(shown, 2, window->editorTop() + 2), (Rgb{0x33, 0x66, 0xcc}));
    EXPECT_EQ(pixelAt(shown, 230, window->editorTop() + 150), (Rgb{0x33, 0x66, 0xcc}));

    // The programs fill the choice.
    ASSERT_EQ(window->programChoiceControl()->GetCount(), 2u);
    EXPECT_EQ(window->programChoiceControl()->GetString(1), "Loud");

    // Idle calls come on the GUI tick while the window shows; hiding stops them and keeps the
    // editor open.
    rig.tick();
    rig.tick();
    EXPECT_EQ(plugin.idles(), 2);
    module.hideUI();
    rig.tick();
    EXPECT_EQ(plugin.idles(), 2);
    module.openUI(nullptr);
    EXPECT_EQ(plugin.opens(), 1);
    EXPECT_EQ(plugin.closes(), 0);
    rig.tick();
    EXPECT_EQ(plugin.idles(), 3);

    // The plug-in asks for a size; then it resizes its own view.
    plugin.askSize(300, 200);
    EXPECT_EQ(window->editorPanel()->GetClientSize(), wxSize(300, 200));
    EXPECT_EQ(window->GetClientSize(), wxSize(window->clientWidthFor(300), window->editorTop() + 200));
    plugin.resizeView(320, 180);
    rig.tick();
    EXPECT_EQ(window->editorPanel()->GetClientSize(), wxSize(320, 180));
    pump(100);
    saveScreenshot(captureWindow(window), "vst-editor-window-resized", 1);

    // Keys reaching the frame go to the plug-in; character events do not.
    key(window, wxEVT_KEY_DOWN, WXK_LEFT);
    key(window, wxEVT_KEY_DOWN, 'A', wxMOD_CONTROL);
    key(window, wxEVT_KEY_UP, WXK_RETURN);
    key(window, wxEVT_CHAR, 'x');
    ASSERT_EQ(plugin.keyCount(), 3);
    struct Expected {
        int opcode, index;
        long value;
        float opt;
    };
    const Expected expected[] = {{59, 0, 11, 0.0f}, {59, 'a', 0, 8.0f}, {60, 3, 4, 0.0f}};
    for (int i = 0; i < 3; ++i) {
        int opcode = 0, index = 0;
        long value = 0;
        float opt = 0;
        plugin.keyAt(i, &opcode, &index, &value, &opt);
        EXPECT_EQ(opcode, expected[i].opcode) << i;
        EXPECT_EQ(index, expected[i].index) << i;
        EXPECT_EQ(value, expected[i].value) << i;
        EXPECT_EQ(opt, expected[i].opt) << i;
    }

    // A parameter moved in the plug-in's editor reaches the module, and while the window learns
    // it becomes the learn target.
    module.setLearnListener(window);
    plugin.touch(1, 0.75f);
    double width = 0.0;
    module.getParameter(1)->getValue(width);
    EXPECT_FLOAT_EQ(static_cast<float>(width), 0.75f);
    EXPECT_EQ(window->currentParameter, module.getParameter(1));
    EXPECT_EQ(window->pendingStatus(), "Width");
    module.setLearnListener(nullptr);

    // Marks of standard ids move the controls; plug-in ids are not marked in this window.
    module.setParameterValue(module.getParameter(Dorvel::idPresetNumber), int32_t{1});
    module.setParameterValue(module.getParameter(Dorvel::idMode), int32_t{2});
    rig.tick();
    EXPECT_EQ(window->programChoiceControl()->GetSelection(), 1);
    EXPECT_EQ(window->modeChoiceControl()->GetSelection(), 2);

    // Closing through the module closes the plug-in's editor once; opening again embeds anew.
    module.closeUI();
    EXPECT_EQ(plugin.closes(), 1);
    EXPECT_EQ(module.getEditorWindow(), nullptr);
    EXPECT_FALSE(module.isEditorOpen());
    module.openUI(nullptr);
    window = dynamic_cast<VSTGui2*>(module.getEditorWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(plugin.opens(), 2);
    EXPECT_EQ(plugin.parent(), ui::nativeWindowId(window->editorPanel()));

    // The close box destroys the window after the plug-in closed its editor, once.
    window->Close();
    EXPECT_EQ(plugin.closes(), 2);
    EXPECT_EQ(module.getEditorWindow(), nullptr);
    pump(100);
    bool open = true;
    module.getParameter(Dorvel::idOpenUI)->getValue(open);
    EXPECT_FALSE(open);
    module.closeUI();
    EXPECT_EQ(plugin.closes(), 2);
}

// Our editor plug-in of that size (growing to another while it opens), loaded and shown.
struct EditorRig : Rig {
    EditorRig(int width, int height, int grownWidth = 0, int grownHeight = 0)
        : Rig(editorPlugin(), decimal('D', 't', 'E', 'd')), plugin(editorPlugin()) {
        plugin.reset();
        plugin.rect(width, height);
        plugin.growOnOpen(grownWidth, grownHeight);
    }
    ~EditorRig() { plugin.growOnOpen(0, 0); }
    VSTGui2* open() {
        if (!load()) return nullptr;
        module->openUI(nullptr);
        return dynamic_cast<VSTGui2*>(module->getEditorWindow());
    }
    EditorCalls plugin;
};

TEST(VSTEditorWindow, AnEditorThatGrowsWhileOpeningGetsItsNewSize) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ScopedPreferences preferences;
    EditorRig rig(0, 0, 260, 140);
    VSTGui2* window = rig.open();
    ASSERT_NE(window, nullptr);
    // Made 400 by 400 for a 0 by 0 rectangle, then fitted to the view the plug-in made.
    EXPECT_EQ(window->editorPanel()->GetSize(), wxSize(260, 140));
    bool logged = false;
    for (const std::string& problem : rig.module->getReportedProblems())
        logged = logged || problem == "mysteriously resized from(l:0 r:0 t:0 b:0) to (l:0 r:260 t:0 b:140)";
    EXPECT_TRUE(logged);
    rig.module->closeUI();
    EXPECT_EQ(rig.plugin.closes(), 1);
}

// Beside an editor narrower than the tool strips, every control of both strips stays inside
// the window, also after the plug-in asks for another narrow size.
TEST(VSTEditorWindow, ANarrowEditorKeepsTheToolStripsWhole) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ScopedPreferences preferences;
    EditorRig rig(120, 90);
    VSTGui2* window = rig.open();
    ASSERT_NE(window, nullptr);
    const auto expectWhole = [&](const char* when) {
        for (wxWindow* strip : {static_cast<wxWindow*>(window->programBarControl()),
                                static_cast<wxWindow*>(window->moduleBarControl())}) {
            ASSERT_NE(strip, nullptr);
            for (wxWindow* child : strip->GetChildren()) {
                if (!child->IsShown()) continue;
                const int right = window->ScreenToClient(child->GetScreenPosition()).x + child->GetSize().GetWidth();
                EXPECT_LE(right, window->GetClientSize().GetWidth()) << when << ": " << child->GetName() << " cut off";
            }
        }
    };
    pump(100);
    EXPECT_EQ(window->editorPanel()->GetSize(), wxSize(120, 90));
    expectWhole("opened");
    saveScreenshot(captureWindow(window), "vst-editor-window-narrow", 1);
    rig.plugin.askSize(100, 80);
    pump(50);
    EXPECT_EQ(window->editorPanel()->GetClientSize(), wxSize(100, 80));
    expectWhole("asked for 100 x 80");
    rig.module->closeUI();
}

TEST(VSTEditorWindow, SyncLearnRenameAndGeometry) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ScopedPreferences preferences;
    TestSource clock("Clock", "UID_clock");
    EditorRig rig(200, 100);
    rig.context.manager.addSyncSource(&clock);
    VSTGui2* window = rig.open();
    ASSERT_NE(window, nullptr);
    DorvelVST& module = *rig.module;

    // The other source is listed; choosing it makes the module follow it; removing it selects None.
    Choice* sources = window->syncChoiceControl();
    ASSERT_EQ(sources->GetCount(), 2u);
    EXPECT_EQ(sources->GetString(1), "Clock");
    choose(sources, 1);
    EXPECT_EQ(module.getSyncSource(), &clock);
    module.setSyncSource(nullptr);
    rig.context.manager.removeSyncSource(&clock);
    ASSERT_EQ(sources->GetCount(), 1u);
    EXPECT_EQ(sources->GetSelection(), 0);

    // Sync shows once the plug-in asks for time without having said it would.
    Choice* sync = window->syncChoiceControl();
    EXPECT_FALSE(sync->IsShown());
    DorvelVST::hostCallback(module.getEffect(), audioMasterGetTime, 0, 0, nullptr, 0.0f);
    rig.tick();
    EXPECT_TRUE(sync->IsShown());
    EXPECT_EQ(sync->GetSelection(), 0);

    // MIDI learn without a MIDI source in the patch: the message, and the toggle up again.
    shownMessages().clear();
    clickChild(window, vstWindowIds::midiLearn);
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_NE(shownMessages().front().find("You need at least a MIDI input in the patchbay"), std::string::npos);
    EXPECT_FALSE(window->isLearning());
    EXPECT_FALSE(window->midiLearnControl()->isDown());
    EXPECT_EQ(module.getLearnListener(), nullptr);

    // Renaming the program renames it in the plug-in and in "Preset Number".
    whenModalShown([](wxWindow* dialog) {
        auto* entry = dynamic_cast<RenameDialog*>(dialog);
        ASSERT_NE(entry, nullptr);
        entry->entryField()->SetValue("Gentle");
        wxCommandEvent button(wxEVT_BUTTON, wxID_OK);
        button.SetEventObject(entry->FindWindow(wxID_OK));
        entry->GetEventHandler()->ProcessEvent(button);
    });
    clickChild(window, vstWindowIds::programRename);
    char name[128] = {};
    module.safeDispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "Gentle");
    EXPECT_EQ(window->programChoiceControl()->GetString(0), "Gentle");
    EXPECT_EQ(module.getParameter(Dorvel::idPresetNumber)->getChoices().front(), "Gentle");

    // A rectangle off the displays or too high up is not adopted; a positive size still is.
    const wxPoint at = window->GetPosition();
    EXPECT_FALSE(window->restoreGeometry({100.0f, 10.0f, 420.0f, 310.0f}));
    EXPECT_EQ(window->GetSize(), wxSize(420, 310));
    EXPECT_EQ(window->GetPosition(), at);
    EXPECT_FALSE(window->restoreGeometry({-5000.0f, 40.0f, 0.0f, 300.0f}));
    EXPECT_EQ(window->GetSize(), wxSize(420, 310));
    EXPECT_TRUE(window->restoreGeometry({100.0f, 40.0f, 0.0f, 300.0f}));
    module.closeUI();
}

// ---------------------------------------------------------------------------------------------
// A real plug-in's editor

TEST(VSTEditorWindow, ADebianPluginsEditorOpensDrawsAndReopens) {
    REQUIRE_DISPLAY();
    const std::string path = "/usr/lib/vst/3BandEQ-vst.so";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "dpf-plugins-vst is not installed (scripts/install-deps.sh installs it)";
    setUpWindows();
    ScopedPreferences preferences;
    Rig rig(path, "0");
    ASSERT_TRUE(rig.load());
    ASSERT_NE(rig.module->getEffect()->flags & effFlagsHasEditor, 0);
    for (int round = 0; round < 2; ++round) {
        rig.module->openUI(nullptr);
        auto* window = dynamic_cast<VSTGui2*>(rig.module->getEditorWindow());
        ASSERT_NE(window, nullptr);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(ui::firstChildView(ui::nativeWindowId(window->editorPanel()), width, height, false));
        EXPECT_GT(width, 50);
        EXPECT_GT(height, 50);
        for (int i = 0; i < 10; ++i) {
            rig.tick();
            pump(30);
        }
        EXPECT_EQ(window->editorPanel()->GetClientSize(), wxSize(width, height));
        const wxImage image = captureWindow(window);
        saveScreenshot(image, "vst-editor-debian-" + std::to_string(round), 1);
        // The plug-in drew: its view is not one flat colour.
        const Rgb corner = pixelAt(image, 1, window->editorTop() + 1);
        bool varied = false;
        for (int y = window->editorTop(); y < image.GetHeight() && !varied; y += 7)
            for (int x = 0; x < image.GetWidth() && !varied; x += 7) varied = !(pixelAt(image, x, y) == corner);
        EXPECT_TRUE(varied);
        // A size request reaches the frame.
        DorvelVST::hostCallback(rig.module->getEffect(), audioMasterSizeWindow, width + 20, height + 10, nullptr,
                                0.0f);
        EXPECT_EQ(window->editorPanel()->GetClientSize(), wxSize(width + 20, height + 10));
        rig.module->closeUI();
        EXPECT_EQ(rig.module->getEditorWindow(), nullptr);
        pump(50);
    }
}

}  // namespace
}  // namespace quorel::test
