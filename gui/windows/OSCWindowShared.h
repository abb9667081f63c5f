#pragma once
// What the OSC server and client windows share: their frame's geometry in the preferences, the
// floating style, translated labels and the port field's number rule. GUI thread.

#include <wx/frame.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "base/Translation.h"
#include "gui/windows/WindowHelpers.h"
#include "plugin/DorvelApp.h"
#include "plugin/WindowGeometry.h"

namespace quorel::oscwindow {

inline wxString tr(const char* text) { return wxString::FromUTF8(translate(text)); }

class FrameGeometry : public GeometryWindow {
public:
    explicit FrameGeometry(wxFrame& frame) : frame(frame) {}
    std::string getWindowName() const override { return frame.GetName().ToStdString(); }
    bool isMaximizedFrame() const override { return frame.IsMaximized(); }
    void getPosition(int& x, int& y) const override { frame.GetPosition(&x, &y); }
    void getSize(int& width, int& height) const override { frame.GetSize(&width, &height); }
    void setPositionAndSize(int x, int y, int width, int height) override { frame.SetSize(x, y, width, height); }

private:
    wxFrame& frame;
};

// Caption buttons, no task-bar entry, floating unless "Plugin.UI.NoFloatingWindows" is 1.
inline long frameStyle(bool resizable) {
    long style = (resizable ? wxDEFAULT_FRAME_STYLE : (wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER)) | wxFRAME_NO_TASKBAR;
    if (!noFloatingWindows) style |= wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;
    return style;
}

// Closing a window hides it (leaving full screen first); only a close that cannot be refused
// destroys it.
inline void hideOnClose(wxFrame& frame, wxCloseEvent& event) {
    if (event.CanVeto()) {
        event.Veto();
        hideLeavingFullScreen(frame);
        return;
    }
    frame.Destroy();
}

// A whole decimal number: at least one digit, nothing after it, no overflow.
inline bool wholeNumber(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        return false;
    value = int32_t(number);
    return true;
}

}  // namespace quorel::oscwindow
