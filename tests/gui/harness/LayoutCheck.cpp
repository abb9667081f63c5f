/*
 * Walks the window tree below a top-level window and collects layout faults as readable sentences;
 * an empty result means that none was found. For each parent it compares the shown children with
 * the room they have, the height and contents they need and their siblings' places, then looks at
 * the parent's own scrolling, and only then descends. All levels append to one list, so a parent's
 * problems come before those inside its children. Cached best sizes are dropped once before the
 * walk, because the height checks depend on current ones.
 */
#include "tests/gui/harness/LayoutCheck.h"

#include <gtk/gtk.h>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <sstream>

#include "gui/widgets/QButton.h"
#include "gui/windows/WindowHelpers.h"
#include "platform/ui/toolkit/ControlMetrics.h"

namespace quorel::test {

namespace {

// A pixel of slack for rounding in the toolkit's allocations.
constexpr int slack = 1;

std::string text(const wxRect& r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
    return out.str();
}

bool inside(const wxRect& outer, const wxRect& inner) {
    // GetRight and GetBottom name the last pixel inside. For an outer rectangle at 0 with width
    // 100 the right edge is 99, so an inner edge of 100 still passes and 101 does not.
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.GetRight() <= outer.GetRight() + slack && inner.GetBottom() <= outer.GetBottom() + slack;
}

bool shownUpTo(wxWindow* window, wxWindow* top) {
    // The walk stops before top, so top's own visibility does not count and a frame that is not
    // shown can be checked too.
    for (wxWindow* at = window; at != nullptr && at != top; at = at->GetParent())
        if (!at->IsShown()) return false;
    return true;
}

// The scroll helper is a mixin and not a wxWindow, so only a dynamic cast can get from one to the
// other.
wxScrollHelperBase* scrollerOf(wxWindow* window) { return dynamic_cast<wxScrollHelperBase*>(window); }

// The room a parent gives its children, in its client coordinates: a scrolled one its whole
// virtual area where its view now is.
wxRect roomOf(wxWindow* parent) {
    if (wxScrollHelperBase* scroller = scrollerOf(parent)) {
        int x = 0, y = 0;
        // Gives the place of the virtual origin in client coordinates: scrolled down by 40 pixels,
        // y is -40. Children's rectangles use the same coordinates, so one scrolled out of view
        // still lies within the room.
        scroller->CalcScrolledPosition(0, 0, &x, &y);
        const wxSize virtualSize = parent->GetVirtualSize();
        const wxSize client = parent->GetClientSize();
        return wxRect(x, y, std::max(virtualSize.x, client.x), std::max(virtualSize.y, client.y));
    }
    return wxRect(parent->GetClientSize());
}

bool holdsScroller(wxWindow* window) {
    // The window itself counts, and then its children at any depth, except separate top-level
    // windows.
    if (scrollerOf(window) != nullptr) return true;
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel() && holdsScroller(child)) return true;
    return false;
}

// Controls whose text or face must have the room they ask for; others (lists, canvases, text
// areas) scroll or draw at any size.
bool needsItsHeight(wxWindow* window) {
    // Text boxes are settled first: a single-line one needs its height, a multi-line one does not.
    if (auto* box = dynamic_cast<wxTextCtrl*>(window)) return !box->IsMultiLine();
    return dynamic_cast<wxChoice*>(window) != nullptr || dynamic_cast<wxComboBox*>(window) != nullptr ||
           dynamic_cast<wxAnyButton*>(window) != nullptr || dynamic_cast<wxCheckBox*>(window) != nullptr ||
           dynamic_cast<wxRadioButton*>(window) != nullptr || dynamic_cast<wxStaticText*>(window) != nullptr ||
           dynamic_cast<wxSlider*>(window) != nullptr || dynamic_cast<QButton*>(window) != nullptr;
}

void check(wxWindow* parent, wxWindow* top, std::vector<std::string>& problems) {
    std::vector<wxWindow*> shown;
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || !shownUpTo(child, top)) continue;
        // A frame's status bar lies outside the client area that roomOf returns, so it would be
        // reported each time. It is left out only at the top level, where it is a direct child.
        if (auto* frame = dynamic_cast<wxFrame*>(top); parent == top && frame && child == frame->GetStatusBar()) continue;
        shown.push_back(child);
    }
    const wxRect room = roomOf(parent);
    for (wxWindow* child : shown) {
        const wxRect place = child->GetRect();
        if (!inside(room, place))
            problems.push_back(describe(child) + " lies outside " + describe(parent) + " (room " + text(room) + ")");
        // wxWidgets' own best height of a GTK text box grows with every size it was given.
        const int needed = dynamic_cast<wxTextCtrl*>(child) != nullptr ? ui::naturalHeight(*child) : child->GetBestSize().y;
        // Only the height is compared. With 30 needed, 29 passes within the slack and 28 is
        // reported.
        if (needsItsHeight(child) && place.height < needed - slack)
            problems.push_back(describe(child) + " is squashed below its height of " + std::to_string(needed));
        // Short of room, a panel that holds a scrolled area lets that area scroll.
        if (wxSizer* sizer = child->GetSizer(); sizer != nullptr && !holdsScroller(child)) {
            // This is the minimum of the child's own sizer, compared with its client area, so
            // borders do not count as room. One dimension falling short is enough.
            const wxSize needed = sizer->GetMinSize();
            const wxSize client = child->GetClientSize();
            if (client.x < needed.x - slack || client.y < needed.y - slack)
                problems.push_back(describe(child) + " is smaller than its contents (" + std::to_string(needed.x) +
                                   " x " + std::to_string(needed.y) + ")");
        }
    }
    // Starting at i + 1 looks at each pair once and never compares a child with itself.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            // A static box may be a sibling of the controls it surrounds, where lying over them is
            // intended.
            if (dynamic_cast<wxStaticBox*>(shown[i]) || dynamic_cast<wxStaticBox*>(shown[j])) continue;
            const wxRect overlap = shown[i]->GetRect().Intersect(shown[j]->GetRect());
            // Both dimensions must exceed the slack, so neighbours that share a one-pixel edge are
            // not reported, however long that edge is.
            if (overlap.width > slack && overlap.height > slack)
                problems.push_back(describe(shown[i]) + " lies over " + describe(shown[j]));
        }
    if (scrollerOf(parent) != nullptr) {
        const wxSize virtualSize = parent->GetVirtualSize();
        const wxSize client = parent->GetClientSize();
        GtkWidget* handle = parent->GetHandle();
        // GTK's overlay scrollbars float over the content and take no room of their own, so
        // HasScrollbar alone would not tell them from permanent ones.
        const bool overlay = handle != nullptr && GTK_IS_SCROLLED_WINDOW(handle) &&
                             gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(handle));
        for (int orientation : {wxHORIZONTAL, wxVERTICAL}) {
            const bool beyond = orientation == wxHORIZONTAL ? virtualSize.x > client.x + slack
                                                            : virtualSize.y > client.y + slack;
            // A direction in which everything fits needs no scrollbar, and is passed over.
            if (!beyond) continue;
            const char* way = orientation == wxHORIZONTAL ? "across" : "down";
            if (!parent->HasScrollbar(orientation))
                problems.push_back(describe(parent) + " holds more than it shows " + way + " and has no scrollbar");
            else if (overlay)
                problems.push_back(describe(parent) + " scrolls " + way + " only with an overlay scrollbar");
        }
    }
    // Only shown children are followed, so nothing inside a hidden branch is measured.
    for (wxWindow* child : shown) check(child, top, problems);
}

}  // namespace

std::string describe(wxWindow* window) {
    std::ostringstream out;
    out << wxString(window->GetClassInfo()->GetClassName()).utf8_string();
    const wxString label = window->GetLabel();
    // Long labels are left out to keep a report on one line. A short one reads like: wxButton "OK"
    // (10, 20, 80 x 30), with the position relative to the parent.
    if (!label.empty() && label.size() < 40) out << " \"" << label.utf8_string() << "\"";
    out << " " << text(window->GetRect());
    return out.str();
}

std::vector<std::string> layoutProblems(wxTopLevelWindow* frame) {
    std::vector<std::string> problems;
    // The sizes GTK gives now, not ones the toolkit kept from before the controls were styled.
    forgetBestSizes(frame);
    // Passing the frame as both parent and top is what makes the status bar exception apply at
    // this level.
    check(frame, frame, problems);
    return problems;
}

}  // namespace quorel::test
