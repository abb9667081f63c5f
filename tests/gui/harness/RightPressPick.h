#pragma once
// A right press on a control through the X server and a pick in the context menu it opens, as a
// user makes them: a click, or a slow press that moves onto the item and lets go there. GUI
// thread; GTK 3.

#include <gtk/gtk.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <string>
#include <vector>

#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {

// The pop-up menu the toolkit shows now (a mapped pop-up window holding a menu), or null.
inline GtkWidget* shownMenu() {
    GtkWidget* shown = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr && shown == nullptr; window = window->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window->data));
        if (gtk_widget_get_mapped(GTK_WIDGET(window->data)) && child != nullptr && GTK_IS_MENU(child)) shown = child;
    }
    g_list_free(windows);
    return shown;
}

// The shown menu's item labels, and where the item of that label lies on the screen (empty
// where it is not shown); item, when given, receives that item.
inline std::vector<std::string> menuLabels(GtkWidget* menu, const std::string& label, wxRect& where,
                                           GtkWidget** item = nullptr) {
    std::vector<std::string> labels;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* entry = items; entry != nullptr; entry = entry->next) {
        if (!GTK_IS_MENU_ITEM(entry->data)) continue;
        const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(entry->data));
        labels.emplace_back(text != nullptr ? text : "");
        if (labels.back() != label || !gtk_widget_get_mapped(GTK_WIDGET(entry->data))) continue;
        GtkAllocation area;
        gtk_widget_get_allocation(GTK_WIDGET(entry->data), &area);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(entry->data)), &x, &y);
        where = wxRect(x + area.x, y + area.y, area.width, area.height);
        if (item != nullptr) *item = GTK_WIDGET(entry->data);
    }
    g_list_free(items);
    return labels;
}

// What a user does after a right press through the X server, once the menu shows: a click lets
// the button up at once and then clicks the item of that label in the menu, which stays; a
// slow press holds the button for a while, moves onto the item and lets the button up there.
// A menu that does not come, or lacks the item, is cancelled after three seconds.
class RightPressPick : public wxTimer {
public:
    RightPressPick(bool slowPress, std::string pickedLabel) : slow(slowPress), label(std::move(pickedLabel)) {}
    void Notify() override {
        GtkWidget* menu = shownMenu();
        if (++ticks > 150 || (done && menu == nullptr)) {
            if (menu != nullptr) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
            if (!released) pointer.MouseUp(wxMOUSE_BTN_RIGHT);
            Stop();
            return;
        }
        if (menu == nullptr || done) return;
        if (!slow && !released) {
            pointer.MouseUp(wxMOUSE_BTN_RIGHT);
            released = true;
            return;
        }
        if (slow && ++held < 35) return;
        wxRect item;
        labels = menuLabels(menu, label, item);
        if (item.IsEmpty()) return;
        pointer.MouseMove(item.GetPosition() + wxPoint(item.width / 2, item.height / 2));
        if (slow) {
            pointer.MouseUp(wxMOUSE_BTN_RIGHT);
            released = true;
        } else {
            pointer.MouseClick();
        }
        done = true;
    }
    std::vector<std::string> labels;  // the shown menu's items

private:
    wxUIActionSimulator pointer;
    bool slow;
    std::string label;
    int ticks = 0, held = 0;
    bool released = false, done = false;
};

// Presses the right button on the control at the client point and picks the item of that label
// (slowly or as a click); answers the labels of the menu that opened, empty when none did.
inline std::vector<std::string> rightPressAndPick(wxWindow* control, const wxPoint& at, bool slow, const std::string& label) {
    wxUIActionSimulator pointer;
    pointer.MouseMove(control->ClientToScreen(at));
    pump(40);
    RightPressPick pick(slow, label);
    pick.Start(20);
    pointer.MouseDown(wxMOUSE_BTN_RIGHT);
    for (int i = 0; i < 200 && pick.IsRunning(); ++i) pump(20);
    pick.Stop();
    pump(60);
    return pick.labels;
}

}  // namespace quorel::test
