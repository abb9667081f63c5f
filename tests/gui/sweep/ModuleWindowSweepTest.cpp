// Every offered type's window, with the real module on the default skin: opened, painted a few
// times and ticked, laid out (every control inside what holds it and not squashed, a scrolled
// area that scrolls with scrollbars one can see), resized, its module bar driven, each of its
// buttons clicked through the X server, closed; no toolkit warning, no wx assertion. A picture
// of each goes to the build folder's screenshots/sweep. CTest runs the types in shards, each
// binary on an X server of its own.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/tglbtn.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/windows/ModuleWindow.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/LayoutCheck.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/support/OfferedTypes.h"

namespace quorel::test {
namespace {

// What a click made happen, gathered from every event the toolkit handles: the command events
// of a control, menus opened (closed again at once) and modal dialogs asked for (answered
// Cancel, never shown).
class Happenings : public wxEventFilter, public wxModalDialogHook {
public:
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_BUTTON || type == wxEVT_TOGGLEBUTTON || type == wxEVT_CHECKBOX ||
            type == wxEVT_RADIOBUTTON || type == wxEVT_MENU) {
            sources.insert(event.GetEventObject());
        } else if (type == wxEVT_MENU_OPEN) {
            ++menus;
            if (auto* menu = static_cast<wxMenuEvent&>(event).GetMenu()) closer.closeSoon(menu);
        }
        return Event_Skip;
    }
    int Enter(wxDialog*) override {
        ++dialogs;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

    void reset() {
        sources.clear();
        menus = dialogs = 0;
    }
    bool any() const { return !sources.empty() || menus > 0 || dialogs > 0; }

    std::set<wxObject*> sources;
    int menus = 0, dialogs = 0;

private:
    // A popup menu runs its own loop until it goes: it is cancelled from a timer in that loop.
    class MenuCloser : public wxTimer {
    public:
        void closeSoon(wxMenu* menu) {
            open = menu;
            StartOnce(30);
        }
        void Notify() override {
            if (open != nullptr && open->m_menu != nullptr) gtk_menu_shell_cancel(GTK_MENU_SHELL(open->m_menu));
            open = nullptr;
        }

    private:
        wxMenu* open = nullptr;
    };
    MenuCloser closer;
};

Happenings* g_happenings = nullptr;

std::vector<wxTopLevelWindow*> shownTopLevels() {
    std::vector<wxTopLevelWindow*> shown;
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShown() && !window->IsBeingDeleted())
            if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) shown.push_back(top);
    return shown;
}

bool isTopLevel(wxWindow* window) {
    return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), window) != wxTopLevelWindows.end();
}

void descendants(wxWindow* window, std::vector<wxWindow*>& out) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        out.push_back(child);
        descendants(child, out);
    }
}

bool isButton(wxWindow* window) {
    return dynamic_cast<QButton*>(window) != nullptr || dynamic_cast<wxAnyButton*>(window) != nullptr ||
           dynamic_cast<wxCheckBox*>(window) != nullptr || dynamic_cast<wxRadioButton*>(window) != nullptr;
}

// Shown with every parent up to the frame, and enabled.
bool clickable(wxWindow* window, wxWindow* frame) {
    for (wxWindow* at = window; at != nullptr && at != frame; at = at->GetParent())
        if (!at->IsShown()) return false;
    if (!window->IsEnabled()) return false;
    auto* button = dynamic_cast<QButton*>(window);
    return button == nullptr || button->state() != QButton::Disabled;
}

// Where a click hits the control: a self-drawn button answers only inside its face.
wxPoint clickPoint(wxWindow* window) {
    wxSize size = window->GetClientSize();
    if (auto* button = dynamic_cast<QButton*>(window))
        size = wxSize(std::min(size.x, button->faceWidth()), std::min(size.y, button->faceHeight()));
    return wxPoint(size.x / 2, size.y / 2);
}

// Whether the centre of the control shows on the frame's client area (not scrolled away or cut).
bool centreVisible(wxWindow* window, wxWindow* frame) {
    const wxPoint centre = frame->ScreenToClient(window->ClientToScreen(clickPoint(window)));
    if (!wxRect(frame->GetClientSize()).Contains(centre)) return false;
    for (wxWindow* at = window->GetParent(); at != nullptr && at != frame; at = at->GetParent()) {
        const wxPoint inside = at->ScreenToClient(window->ClientToScreen(clickPoint(window)));
        if (!wxRect(at->GetClientSize()).Contains(inside)) return false;
    }
    return true;
}

void paintAndTick(wxTopLevelWindow* frame, Dorvel& module, int times) {
    for (int i = 0; i < times; ++i) {
        frame->Refresh();
        frame->Update();
        if (auto* window = dynamic_cast<ModuleWindow*>(module.getWindowGUI())) window->onGuiIdle(20.0);
        pump(10);
    }
}

// The screen's pixels in the rectangle (screen coordinates, cut to the screen).
wxImage screenPixels(const wxRect& wanted) {
    GdkWindow* root = gdk_get_default_root_window();
    const wxRect rect = wanted.Intersect(wxRect(0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
    if (rect.IsEmpty()) return {};
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, rect.x, rect.y, rect.width, rect.height);
    if (pixbuf == nullptr) return {};
    wxImage image(rect.width, rect.height);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pixbuf);
    return image;
}

// Pixels of a band around the window that differ from the empty screen: drawn outside it.
int drawnAround(wxTopLevelWindow* frame, const wxImage& emptyScreen) {
    const wxRect inner = frame->GetScreenRect();
    const wxRect band = wxRect(inner).Inflate(12).Intersect(wxRect(emptyScreen.GetSize()));
    const wxImage now = screenPixels(band);
    if (!now.IsOk()) return 0;
    int drawn = 0;
    for (int y = 0; y < band.height; ++y)
        for (int x = 0; x < band.width; ++x) {
            if (inner.Contains(band.x + x, band.y + y)) continue;
            if (pixelAt(now, x, y) != pixelAt(emptyScreen, band.x + x, band.y + y)) ++drawn;
        }
    return drawn;
}

std::string screenshotName(const std::string& typeId) {
    std::string name = "sweep/" + typeId;
    for (char& c : name)
        if (c == '.' || c == ' ') c = '_';
    return name;
}

class ModuleWindowSweep : public testing::TestWithParam<std::string> {
public:
    static void SetUpTestSuite() {
        if (!hasDisplay()) return;
        setUpModuleWindows();
        recordToolkitWarnings();
        std::filesystem::create_directories(std::string(DORVEL_SCREENSHOTS) + "/sweep");
        pump(20);
        emptyScreen() = screenPixels(wxRect(0, 0, 4000, 4000));
        g_happenings = new Happenings;
        wxEvtHandler::AddFilter(g_happenings);
        g_happenings->Register();
    }
    static void TearDownTestSuite() {
        if (g_happenings == nullptr) return;
        g_happenings->Unregister();
        wxEvtHandler::RemoveFilter(g_happenings);
        delete g_happenings;
        g_happenings = nullptr;
    }

protected:
    // The screen with no window on it, from before the first type.
    static wxImage& emptyScreen() {
        static wxImage image;
        return image;
    }
    void SetUp() override { takeToolkitWarnings(); }
    void TearDown() override { warningsOf("closing"); }

    // The toolkit's warnings since the last step fail the test, named with the step.
    static void warningsOf(const char* step) {
        std::vector<std::string> warnings = takeToolkitWarnings();
        warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
        for (const std::string& warning : warnings) ADD_FAILURE() << step << ": " << warning;
    }

    // Clicks the control and answers whether something came of it within half a second.
    bool clickAndSee(wxWindow* control) {
        g_happenings->reset();
        const std::vector<wxTopLevelWindow*> before = shownTopLevels();
        pointerClick(control, clickPoint(control), 10);
        for (int i = 0; i < 50; ++i) {
            if (g_happenings->any() || shownTopLevels() != before) break;
            pump(10);
        }
        // Windows the click opened go again, so that they cover nothing the next click hits.
        for (wxTopLevelWindow* opened : shownTopLevels())
            if (std::find(before.begin(), before.end(), opened) == before.end()) opened->Hide();
        return g_happenings->any() || shownTopLevels() != before;
    }

    void driveModuleBar(ModuleWindow& window) {
        QToggleButton* learn = window.midiLearnControl();
        if (learn != nullptr && clickable(learn, &window)) {
            // Without a MIDI source to learn from (none here) learning ends at once.
            EXPECT_TRUE(clickAndSee(learn)) << "MIDI Learn answers a click";
            if (window.isLearning()) {
                clickAndSee(learn);
                EXPECT_FALSE(window.isLearning()) << "a second click ends learning";
            }
            EXPECT_EQ(learn->isDown(), window.isLearning()) << "the toggle shows whether the window learns";
        }
        auto* rename = dynamic_cast<QButton*>(wxWindow::FindWindowById(windowIds::rename, window.moduleBarControl()));
        ASSERT_NE(rename, nullptr);
        g_happenings->reset();
        clickAndSee(rename);
        EXPECT_EQ(g_happenings->dialogs, 1) << "Rename asks for the name";
    }

    void clickEveryButton(wxTopLevelWindow* frame, Dorvel& module) {
        auto* window = dynamic_cast<ModuleWindow*>(frame);
        std::vector<wxWindow*> all;
        descendants(frame, all);
        std::vector<wxWindow*> buttons;
        for (wxWindow* control : all) {
            if (!isButton(control)) continue;
            if (window != nullptr && control->GetParent() == window->moduleBarControl()) continue;
            buttons.push_back(control);
        }
        for (wxWindow* control : buttons) {
            // A click may rebuild the panel: only controls that are still there are clicked.
            if (!isTopLevel(frame) || module.getWindowGUI() == nullptr) return;
            std::vector<wxWindow*> now;
            descendants(frame, now);
            if (std::find(now.begin(), now.end(), control) == now.end()) continue;
            if (!clickable(control, frame) || !centreVisible(control, frame)) continue;
            const std::string name = describe(control);
            EXPECT_TRUE(clickAndSee(control)) << "nothing came of a click on " << name;
        }
    }
};

TEST_P(ModuleWindowSweep, OpensPaintsResizesClicksAndCloses) {
    REQUIRE_DISPLAY();
    const std::string typeId = GetParam();
    ModuleBench bench;
    Dorvel* module = bench.make(typeId);
    ASSERT_NE(module, nullptr);
    const std::vector<wxTopLevelWindow*> before = shownTopLevels();
    module->openUI(nullptr);
    pump(20);
    wxTopLevelWindow* frame = nullptr;
    for (wxTopLevelWindow* shown : shownTopLevels())
        if (std::find(before.begin(), before.end(), shown) == before.end()) frame = shown;
    if (module->getUIKind() == Dorvel::uiNone) {
        EXPECT_EQ(frame, nullptr) << "a module without a window shows none";
        return;
    }
    ASSERT_NE(frame, nullptr) << "no window opened";
    paintAndTick(frame, *module, 3);
    warningsOf("opened");

    const wxRect area = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(area.Contains(frame->GetScreenRect())) << "the window lies on the display";
    for (const std::string& problem : layoutProblems(frame)) ADD_FAILURE() << problem;
    saveScreenshot(captureWindow(frame), screenshotName(typeId), 1);
    if (emptyScreen().IsOk()) {
        EXPECT_EQ(drawnAround(frame, emptyScreen()), 0) << "pixels drawn outside the window";
    }

    // Larger, then smaller than it opened: it lays out and paints at both.
    const wxSize opened = frame->GetSize();
    frame->SetSize(opened + wxSize(120, 90));
    paintAndTick(frame, *module, 2);
    for (const std::string& problem : layoutProblems(frame)) ADD_FAILURE() << "made larger: " << problem;
    warningsOf("made larger");
    frame->SetSize(wxSize(std::max(120, opened.x * 2 / 3), std::max(100, opened.y * 2 / 3)));
    paintAndTick(frame, *module, 2);
    warningsOf("made smaller");
    frame->SetSize(opened);
    paintAndTick(frame, *module, 1);
    warningsOf("resized back");

    if (auto* window = dynamic_cast<ModuleWindow*>(frame)) driveModuleBar(*window);
    warningsOf("module bar");
    clickEveryButton(frame, *module);
    warningsOf("clicks");

    ASSERT_TRUE(isTopLevel(frame)) << "the window is still there after the clicks";
    frame->Close();
    pump(10);
    module->closeUI();
    pump(10);
    EXPECT_FALSE(isTopLevel(frame) && frame->IsShown()) << "closed, the window goes";
}

INSTANTIATE_TEST_SUITE_P(Every, ModuleWindowSweep, testing::ValuesIn(offeredTypeIds()), testNameOf);

}  // namespace
}  // namespace quorel::test
