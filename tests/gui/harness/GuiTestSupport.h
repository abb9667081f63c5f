#pragma once
// The GUI test harness: whether the toolkit runs on an X display, a frame to build widgets on,
// event pumping, screenshots for review and pixel read-backs.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <functional>
#include <string>
#include <vector>

// Skips a test that needs the toolkit on a display.
#define REQUIRE_DISPLAY()                                                         \
    do {                                                                          \
        if (!::quorel::test::hasDisplay()) GTEST_SKIP() << "no X display";         \
    } while (0)

namespace quorel::test {

// What a GUI test binary says when it skips all its tests for want of a display (CTest reports
// such a run as skipped by it).
inline constexpr const char* noDisplaySkip = DORVEL_NO_DISPLAY_SKIP;

// True once the harness started wxWidgets on an X display.
bool hasDisplay();

// Runs the toolkit's pending events and GTK's main context for about the given time.
void pump(int milliseconds = 0);

// A shown top-level frame with a panel to build widgets on; destroyed with the object.
class TestFrame {
public:
    explicit TestFrame(const wxSize& size = wxSize(320, 200), const std::string& title = "test");
    ~TestFrame();
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;
    wxFrame* frame() const { return window; }
    wxWindow* panel() const { return content; }

private:
    wxFrame* window = nullptr;
    wxWindow* content = nullptr;
};

// What the window shows on screen now (read back from the X server), after a repaint.
wxImage captureWindow(wxWindow* window);
// What the window shows on screen now, without a repaint first: a drawing left stale stays so.
wxImage captureShown(wxWindow* window);
// Paints with draw into a bitmap of the size and returns its pixels.
wxImage renderToImage(const wxSize& size, const std::function<void(wxDC&)>& draw,
                      const wxColour& background = *wxWHITE);
// Writes the image as a PNG under the build folder's "screenshots" for review, enlarged zoom
// times (nearest pixel) so small widgets can be looked at; returns the path.
std::string saveScreenshot(const wxImage& image, const std::string& name, int zoom = 4);

struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};
Rgb pixelAt(const wxImage& image, int x, int y);
std::ostream& operator<<(std::ostream& out, const Rgb& colour);

// Mouse events as the toolkit delivers them, straight to the window's handler. modifiers is a
// wxMOD_ mask.
void sendMouse(wxWindow* window, wxEventType type, int x, int y, int modifiers = 0);
void sendWheel(wxWindow* window, int rotation, bool horizontal = false, int modifiers = 0);
// Left press and release at the point (a click).
void click(wxWindow* window, int x, int y, int modifiers = 0);
// A click (synthesised press and release) in the middle of the self-drawn control of that id
// among the window's children, such as a skinned button; fails the test when there is none.
void clickChild(wxWindow* window, int id);
// A real left click through the X server (X Test) on the shown control, at the client point (the
// middle by default), as a user makes it: focus moves and native controls react. Raises the
// control's window first and pumps settleMs (half of it before the press) until the click has
// arrived and the events it makes are handled.
void pointerClick(wxWindow* control, const wxPoint& at = wxDefaultPosition, int settleMs = 60);

// From the first call on, GTK's, GDK's and GLib's warnings and criticals are kept (and still
// printed); takeToolkitWarnings answers those since the last take.
void recordToolkitWarnings();
std::vector<std::string> takeToolkitWarnings();

// Messages shown through the shared message box while a test runs (nothing is shown on screen).
std::vector<std::string>& shownMessages();

// Ends the next modal dialog (or message box) the code under test shows: action runs on it
// from a timer once it is shown, and must end it.
void whenModalShown(std::function<void(wxWindow* dialog)> action);

}  // namespace quorel::test
