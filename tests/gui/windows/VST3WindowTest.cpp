// The window around a hosted VST3 plug-in's editor, with our editor test plug-in: the view
// embedded in the panel's X11 window, resized through the frame's resizeView, ticked through the
// run loop, hidden, closed and opened again, the real frame geometry; the toolbar's program menu,
// Load and Save.

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/testing.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/windows/VST3GUI.h"
#include "gui/windows/HostedPluginWindow.h"
#include "hosting/vst3/DorvelVST3.h"
#include "platform/ui/toolkit/EmbeddedView.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/gui/windows/PopupMenuPick.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/hosting/PluginWatchSupport.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

using Steinberg::ViewRect;

struct EditorRig {
    EditorRig() : folder({"Editor"}), probe(probeOf("Editor")) {
        probe = TestVST3Probe{};
        module = std::make_unique<DorvelVST3>(testClassId(7), "Test VST3 Editor", "Dorvel Tests", folder.bundle("Editor"));
    }
    bool load() {
        // Wider than the toolbars, which the toolkit never lets a frame cut.
        probe.viewWidth = 560;
        return module->init(&context, &settings);
    }
    VST3GUI* window() const { return dynamic_cast<VST3GUI*>(module->editorWindow()); }
    // Loads the plug-in and opens its editor window; null when either fails.
    VST3GUI* open() {
        if (!load()) return nullptr;
        module->openUI(nullptr);
        return window();
    }
    // One GUI tick of the module and of its windows.
    void tick() {
        for (GuiIdleListener* listener : std::vector<GuiIdleListener*>(context.guiIdleListeners))
            listener->onGuiIdle(20.0);
    }
    ScopedPreferences preferences;
    VST3Folder folder;
    TestVST3Probe& probe;
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    std::unique_ptr<DorvelVST3> module;
};



TEST(VST3EditorWindow, EmbedsResizesHidesClosesAndOpensAgain) {
    REQUIRE_DISPLAY();
    setUpWindows();
    EditorRig rig;
    VST3GUI* window = rig.open();
    ASSERT_NE(window, nullptr);
    DorvelVST3& module = *rig.module;
    EXPECT_EQ(window->GetId(), 199);
    EXPECT_EQ(window->programBarControl()->GetId(), 0);
    EXPECT_EQ(window->syncChoiceControl()->GetMinSize().GetWidth(), 150);

    // The view is attached to the panel's X11 window and opened its own window there; the frame
    // holds the toolbars and the view (no window manager here: no borders).
    EXPECT_EQ(rig.probe.viewsCreated, 1);
    EXPECT_EQ(rig.probe.viewsAttached, 1);
    EXPECT_EQ(rig.probe.frame, static_cast<Steinberg::IPlugFrame*>(&module.callbacks()));
    EXPECT_EQ(rig.probe.viewParent, ui::nativeWindowId(window->pluginPanel()));
    const int viewTop = window->viewTop();
    EXPECT_GE(viewTop, 50);
    EXPECT_EQ(window->pluginPanel()->GetPosition(), wxPoint(0, viewTop));
    EXPECT_EQ(window->pluginPanel()->GetSize(), wxSize(560, 200));
    EXPECT_EQ(window->GetSize(), wxSize(560, viewTop + 200));
    EXPECT_TRUE(window->IsShown());
    int32_t viewWidth = 0, viewHeight = 0;
    ASSERT_TRUE(ui::firstChildView(rig.probe.viewParent, viewWidth, viewHeight, false));
    EXPECT_EQ(viewWidth, 560);
    EXPECT_EQ(viewHeight, 200);

    // The geometry is the frame's own.
    EXPECT_EQ(window->getWidth(), window->GetSize().GetWidth());
    EXPECT_EQ(window->getHeight(), viewTop + 200);
    EXPECT_EQ(window->getX(), window->GetPosition().x);
    EXPECT_EQ(window->getY(), window->GetPosition().y);
    EXPECT_GE(window->getY(), 50);

    // The view's timer runs on the run loop the frame offers, from the GUI tick.
    EXPECT_TRUE(rig.probe.runLoopFound);
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
        rig.tick();
    }
    EXPECT_GE(rig.probe.timerCalls, 3);

    pump(100);
    const wxImage shown = captureWindow(window);
    saveScreenshot(shown, "vst3-editor-window", 1);
    ASSERT_EQ(shown.GetSize(), window->GetSize());
    EXPECT_EQ(pixelAt(shown, 2, viewTop + 2), (Rgb{0x2a, 0x8f, 0x4f}));
    EXPECT_EQ(pixelAt(shown, 557, viewTop + 197), (Rgb{0x2a, 0x8f, 0x4f}));
    EXPECT_NE(pixelAt(shown, 2, viewTop - 2), (Rgb{0x2a, 0x8f, 0x4f}));

    // The plug-in asks for 640 x 480: panel and frame follow with the top edge kept, then onSize.
    const int top = window->GetPosition().y;
    ViewRect wanted{0, 0, 640, 480};
    EXPECT_EQ(rig.probe.frame->resizeView(rig.probe.view, &wanted), Steinberg::kResultOk);
    EXPECT_EQ(window->pluginPanel()->GetSize(), wxSize(640, 480));
    EXPECT_EQ(window->GetSize(), wxSize(640, viewTop + 480));
    EXPECT_EQ(window->GetPosition().y, top);
    EXPECT_EQ(rig.probe.onSizeCalls, 1);
    EXPECT_EQ(rig.probe.lastOnSize.getWidth(), 640);
    ASSERT_TRUE(ui::firstChildView(rig.probe.viewParent, viewWidth, viewHeight, false));
    EXPECT_EQ(viewWidth, 640);
    pump(100);
    const wxImage resized = captureWindow(window);
    saveScreenshot(resized, "vst3-editor-window-resized", 1);
    ASSERT_EQ(resized.GetSize(), window->GetSize());
    EXPECT_EQ(pixelAt(resized, 637, viewTop + 477), (Rgb{0x2a, 0x8f, 0x4f}));
    // Another view's request is ignored.
    ViewRect other{0, 0, 100, 100};
    EXPECT_EQ(module.callbacks().resizeView(nullptr, &other), Steinberg::kResultOk);
    EXPECT_EQ(rig.probe.onSizeCalls, 1);
    EXPECT_EQ(window->GetSize(), wxSize(640, viewTop + 480));

    // Hidden and shown again: the same window and view.
    module.hideUI();
    EXPECT_FALSE(window->IsShown());
    EXPECT_FALSE(window->isShown());
    module.openUI(nullptr);
    EXPECT_EQ(rig.window(), window);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(rig.probe.viewsCreated, 1);

    // Marked Mode and program reach their controls on the next tick; plug-in ids change nothing.
    const auto& [lastSlot, lastName] = *module.presetDisplayNames().rbegin();
    module.getParameter(Dorvel::idMode)->setValue(int32_t{1});
    module.getParameter(Dorvel::idPresetNumber)->setValue(lastSlot);
    window->markParameterChanged(Dorvel::idPresetNumber);
    window->markParameterChanged(Dorvel::idMode);
    window->markParameterChanged(3);
    rig.tick();
    EXPECT_EQ(window->modeChoiceControl()->GetSelection(), 1);
    EXPECT_EQ(window->programButtonLabel(), lastName);

    // While the window is the module's learn listener, a parameter the plug-in's editor edits
    // becomes the learn target.
    module.setLearnListener(window);
    ASSERT_NE(rig.probe.handler, nullptr);
    rig.probe.handler->performEdit(1, 0.3);
    EXPECT_EQ(window->currentParameter, module.getParameter(1));
    module.setLearnListener(nullptr);
    window->parameterTouched(nullptr);

    // Closed through the module: the view removed and released, no window.
    module.closeUI();
    EXPECT_EQ(rig.probe.viewsRemoved, 1);
    EXPECT_EQ(rig.probe.viewsReleased, 1);
    EXPECT_EQ(module.editorWindow(), nullptr);
    EXPECT_EQ(module.plugView(), nullptr);

    // Opened again: a new view in a new window, of the view's last size.
    module.openUI(nullptr);
    window = rig.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(rig.probe.viewsCreated, 2);
    EXPECT_EQ(rig.probe.viewParent, ui::nativeWindowId(window->pluginPanel()));
    EXPECT_EQ(window->GetSize(), wxSize(640, viewTop + 480));

    // The close box: the frame goes, the view with it, "Open UI" false and the position kept
    // with no size.
    module.getParameter(Dorvel::idOpenUI)->setValue(true);
    const wxPoint at = window->GetPosition();
    window->Close();
    ASSERT_TRUE(pumpUntil([&] { return module.editorWindow() == nullptr; }));
    EXPECT_EQ(rig.probe.viewsRemoved, 2);
    EXPECT_EQ(rig.probe.viewsReleased, 2);
    EXPECT_EQ(module.plugView(), nullptr);
    bool open = true;
    module.getParameter(Dorvel::idOpenUI)->getValue(open);
    EXPECT_FALSE(open);
    const WindowPlacement kept = module.getWindowPosition();
    EXPECT_EQ(kept.x, static_cast<float>(at.x));
    EXPECT_EQ(kept.y, static_cast<float>(at.y));
    EXPECT_EQ(kept.width, 0.0f);
    EXPECT_EQ(kept.height, 0.0f);
    module.closeUI();
    EXPECT_EQ(rig.probe.viewsRemoved, 2);
}

TEST(VST3EditorWindow, AViewThatGrowsWhenAttachedGetsItsNewSizeBeforeItShows) {
    REQUIRE_DISPLAY();
    setUpWindows();
    EditorRig rig;
    LogCapture log;
    rig.probe.grownWidth = 600;
    rig.probe.grownHeight = 150;
    VST3GUI* window = rig.open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->pluginPanel()->GetSize(), wxSize(600, 150));
    EXPECT_EQ(window->GetSize(), wxSize(600, window->viewTop() + 150));
    const auto lines = log.texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("view changed size to w x h : 600 x 150") != std::string::npos;
    }));
    rig.module->closeUI();
    // Each call into the view came after a line naming the plug-in: its last line when it crashes there.
    const auto calls = enteredCalls(log, "Test VST3 Editor", rig.folder.bundle("Editor"));
    std::vector<std::string> editor;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(editor),
                 [](const std::string& call) { return call.rfind("editor", 0) == 0; });
    EXPECT_EQ(editor, (std::vector<std::string>{"editor open", "editor attach", "editor close"}));
}

// The labels of a menu's items, submenus as "name>" followed by their own items in brackets.
std::string menuText(wxMenu* menu) {
    std::string text;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (!text.empty()) text += ",";
        text += item->GetItemLabel().utf8_string();
        if (wxMenu* sub = item->GetSubMenu()) text += ">[" + menuText(sub) + "]";
    }
    return text;
}

TEST(VST3EditorWindow, ProgramMenuLoadAndSave) {
    REQUIRE_DISPLAY();
    setUpWindows();
    EditorRig rig;
    VST3GUI* window = rig.open();
    ASSERT_NE(window, nullptr);
    DorvelVST3& module = *rig.module;

    // The plug-in's programs fill the menu; the current one labels the button.
    ASSERT_FALSE(module.presetDisplayNames().empty());
    ASSERT_NE(window->programMenu(), nullptr);
    EXPECT_TRUE(window->programButton()->IsEnabled());
    const auto& [firstSlot, firstName] = *module.presetDisplayNames().begin();
    EXPECT_EQ(window->programButtonLabel(), firstName);
    EXPECT_EQ(window->programMenu()->GetMenuItemCount(), module.presetDisplayNames().size());

    // Choosing an item: "Preset Number" and the button's label follow; its id is of its own range.
    const auto& [lastSlot, lastName] = *module.presetDisplayNames().rbegin();
    ASSERT_NE(window->programMenu()->FindItem(VST3GUI::firstProgramItem + lastSlot), nullptr);
    pickFromPullUp(window->programButton(), VST3GUI::firstProgramItem + lastSlot);
    int32_t number = -1;
    module.getParameter(Dorvel::idPresetNumber)->getValue(number);
    EXPECT_EQ(number, lastSlot);
    EXPECT_EQ(window->programButtonLabel(), lastName);

    // Save proposes the shown program's name and writes the typed one into the user folder; the
    // new preset is listed, current and in the menu.
    std::string proposed, title;
    whenModalShown([&](wxWindow* dialog) {
        auto* entry = dynamic_cast<SelectedTextEntryDialog*>(dialog);
        ASSERT_NE(entry, nullptr);
        proposed = entry->entryField()->GetValue().utf8_string();
        title = entry->GetTitle().utf8_string();
        entry->entryField()->SetValue("Warm Pad");
        wxCommandEvent button(wxEVT_BUTTON, wxID_OK);
        button.SetEventObject(entry->FindWindow(wxID_OK));
        entry->GetEventHandler()->ProcessEvent(button);
    });
    clickChild(window, vstWindowIds::save);
    EXPECT_EQ(title, "Save VST3 Preset");
    EXPECT_EQ(proposed, lastName);
    std::string folder;
    module.presetFolder(0, folder);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Warm Pad.vstpreset"));
    EXPECT_EQ(window->programButtonLabel(), "Warm Pad");
    EXPECT_NE(menuText(window->programMenu()).find("Warm Pad"), std::string::npos);

    // Load offers the user preset folder and .vstpreset files; cancelled, nothing happens.
    class PresetChoice : public wxExpectModalBase<wxFileDialog> {
    public:
        mutable std::string folder, wildcard, message;
        mutable long style = 0;

    protected:
        int OnInvoked(wxFileDialog* dialog) const override {
            folder = dialog->GetDirectory().utf8_string();
            wildcard = dialog->GetWildcard().utf8_string();
            message = dialog->GetMessage().utf8_string();
            style = dialog->GetWindowStyle();
            return wxID_CANCEL;
        }
    } choice;
    wxTEST_DIALOG(clickChild(window, vstWindowIds::load), choice);
    EXPECT_EQ(choice.folder, folder);
    EXPECT_EQ(choice.wildcard, "VST3 Preset files (*.vstpreset)|*.vstpreset");
    EXPECT_EQ(choice.message, "Select a file");
    EXPECT_NE(choice.style & wxFD_OPEN, 0);
    // The saved file loads back through the module, as the dialog's OK would do.
    EXPECT_TRUE(module.loadVSTPreset(folder + "/Warm Pad.vstpreset"));

    pump(100);
    saveScreenshot(captureWindow(window), "vst3-editor-window-programs", 1);
    module.closeUI();
}

TEST(VST3EditorWindow, ProgramMenuTree) {
    REQUIRE_DISPLAY();
    setUpWindows();
    EditorRig rig;
    VST3GUI* window = rig.open();
    ASSERT_NE(window, nullptr);
    // Slots far above the plug-in's own; 9000 would have been the Load button's id once.
    const std::pair<int32_t, const char*> presets[] = {{9000, "User"},        {9001, "Factory/Lead"},
                                                       {9002, "Factory/Bass/Sub 1"}, {9003, "factory/x"},
                                                       {9004, "&Init"},       {9005, "User"},
                                                       {9006, "/X"}};
    for (const auto& [slot, name] : presets) window->presetSaved(slot, name);
    EXPECT_EQ(window->programLabels().at("User"), 9000);  // the first slot of a name stays
    wxMenu* root = window->programMenu();
    ASSERT_NE(root, nullptr);
    const std::string text = menuText(root);
    // Capitals before small letters, in the byte order of the full labels (the plug-in's own
    // programs are among them).
    const size_t ampersand = text.find("&&Init,"), rooted = text.find(",X,"),
                 factory = text.find("Factory>[Bass>[Sub 1],Lead]"), user = text.find(",User,"),
                 small = text.find("factory>[x]");
    ASSERT_NE(ampersand, std::string::npos) << text;
    ASSERT_NE(rooted, std::string::npos) << text;
    ASSERT_NE(factory, std::string::npos) << text;
    ASSERT_NE(user, std::string::npos) << text;
    ASSERT_NE(small, std::string::npos) << text;
    EXPECT_TRUE(ampersand < rooted && rooted < factory && factory < user && user < small) << text;
    wxMenuItem* factoryItem = nullptr;
    for (wxMenuItem* item : root->GetMenuItems())
        if (item->GetItemLabel() == "Factory") factoryItem = item;
    ASSERT_NE(factoryItem, nullptr);
    EXPECT_EQ(factoryItem->GetId(), VST3GUI::topSubmenu);
    EXPECT_EQ(factoryItem->GetSubMenu()->GetMenuItems().front()->GetId(), VST3GUI::innerSubmenu);
    // The item of slot 9000 is a program item, not Load.
    pickFromPullUp(window->programButton(), VST3GUI::firstProgramItem + 9002);
    EXPECT_EQ(window->programButtonLabel(), "Sub 1");
    int32_t number = -1;
    rig.module->getParameter(Dorvel::idPresetNumber)->getValue(number);
    EXPECT_EQ(number, 9002);
    rig.module->closeUI();
}

}  // namespace
}  // namespace quorel::test
