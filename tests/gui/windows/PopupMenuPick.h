#pragma once
// A real pick in a pull-up button's popup menu through X Test: a click on the button opens the
// menu, whose loop runs until it goes; a timer in that loop rests the pointer on each submenu's
// item until the submenu opens, then clicks the item. A menu the clicks do not reach is cancelled after three seconds, so a test fails rather
// than hangs. GUI thread; GTK 3.

#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <vector>

#include "gui/widgets/QToggleButtons.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {

// The items from the root menu down to the item of that id: the submenus' items, then the item.
inline std::vector<wxMenuItem*> menuPathTo(wxMenu* menu, int id) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (wxMenu* sub = item->GetSubMenu()) {
            std::vector<wxMenuItem*> below = menuPathTo(sub, id);
            if (below.empty()) continue;
            below.insert(below.begin(), item);
            return below;
        }
        if (item->GetId() == id) return {item};
    }
    return {};
}

// Where the shown item lies on the screen; empty while it is not shown.
inline wxRect menuItemScreenRect(wxMenuItem* item) {
    GtkWidget* widget = item->GetMenuItem();
    if (widget == nullptr || !gtk_widget_get_mapped(widget)) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    GtkAllocation area;
    gtk_widget_get_allocation(widget, &area);
    return wxRect(x + area.x, y + area.y, area.width, area.height);
}

class MenuPicker : public wxTimer {
public:
    MenuPicker(wxMenu* root, std::vector<wxMenuItem*> items) : menu(root), path(std::move(items)) {}
    void Notify() override {
        if (++ticks > 150) {
            if (menu->m_menu != nullptr) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu->m_menu));
            Stop();
            return;
        }
        if (step >= path.size()) {
            Stop();
            return;
        }
        // A submenu opens a moment after the pointer rests on its item.
        if (waiting > 0) {
            --waiting;
            return;
        }
        const wxRect rect = menuItemScreenRect(path[step]);
        if (rect.IsEmpty()) return;
        wxUIActionSimulator pointer;
        pointer.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        if (path[step]->IsSubMenu()) {
            waiting = 25;
        } else {
            waiting = 2;
            pointer.MouseClick();
        }
        ++step;
    }
    bool clickedAll() const { return step == path.size(); }
    size_t clicked() const { return step; }

private:
    wxMenu* menu;
    std::vector<wxMenuItem*> path;
    size_t step = 0;
    int ticks = 0, waiting = 0;
};

// Opens the button's menu with a click and picks the item of that id (through its submenus).
inline void pickFromPullUp(QPullUpButton* button, int itemId) {
    ASSERT_NE(button->m_menu, nullptr);
    std::vector<wxMenuItem*> path = menuPathTo(button->m_menu, itemId);
    ASSERT_FALSE(path.empty()) << "no item " << itemId;
    MenuPicker picker(button->m_menu, path);
    picker.Start(20);
    pointerClick(button);
    for (int i = 0; i < 150 && picker.IsRunning(); ++i) pump(20);
    picker.Stop();
    EXPECT_TRUE(picker.clickedAll()) << "the menu did not show item " << itemId << ": " << picker.clicked() << " of "
                                     << path.size() << " clicks made";
    pump(30);
}

}  // namespace quorel::test
