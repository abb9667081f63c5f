#include "platform/ui/toolkit/NativeChoice.h"

#include <wx/event.h>

#include <gtk/gtk.h>

namespace quorel::ui {

namespace {

// The combo box's pop-up menu: a menu attached to it that builds its items from a "model".
GtkWidget* choiceMenu(GtkWidget* combo) {
    for (GList* menu = gtk_menu_get_for_attach_widget(combo); menu != nullptr; menu = menu->next)
        if (GTK_IS_MENU(menu->data) && g_object_class_find_property(G_OBJECT_GET_CLASS(menu->data), "model") != nullptr)
            return GTK_WIDGET(menu->data);
    return nullptr;
}

void fillChoiceMenu(GtkWidget* combo) {
    GtkWidget* menu = choiceMenu(combo);
    if (menu == nullptr) return;
    GtkTreeModel* shown = nullptr;
    g_object_get(menu, "model", &shown, nullptr);
    if (shown != nullptr) {
        g_object_unref(shown);
        return;
    }
    // The menu places its current item over the list as it opens: its items must exist by then.
    g_object_set(menu, "model", gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), nullptr);
}

// Runs before the combo box's button handles a press, which opens the menu at once.
gboolean fillBeforePress(GtkWidget*, GdkEvent* event, gpointer combo) {
    if ((event->type == GDK_BUTTON_PRESS && event->button.button == GDK_BUTTON_PRIMARY) || event->type == GDK_TOUCH_BEGIN)
        fillChoiceMenu(GTK_WIDGET(combo));
    return FALSE;
}

// The combo box's button lies inside its internal box.
void findButton(GtkWidget* child, gpointer found) {
    if (GTK_IS_TOGGLE_BUTTON(child))
        *static_cast<GtkWidget**>(found) = child;
    else if (GTK_IS_CONTAINER(child) && !GTK_IS_CELL_VIEW(child))
        gtk_container_forall(GTK_CONTAINER(child), findButton, found);
}

// Runs before the button's own handlers. The toolkit opens a context menu on the press, so the
// list does too; the release that belongs to it is the button's no more than the press was.
gboolean contextBeforePress(GtkWidget*, GdkEvent* event, gpointer choice) {
    const bool press = event->type == GDK_BUTTON_PRESS;
    if ((!press && event->type != GDK_BUTTON_RELEASE) || event->button.button != GDK_BUTTON_SECONDARY) return FALSE;
    if (press) {
        auto* list = static_cast<wxChoice*>(choice);
        wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, list->GetId(),
                                wxPoint(static_cast<int>(event->button.x_root), static_cast<int>(event->button.y_root)));
        menu.SetEventObject(list);
        list->HandleWindowEvent(menu);
    }
    return TRUE;
}

// The keyboard's and the program's ways of opening the list; the signal's own handler runs last.
void fillBeforePopup(GtkComboBox* combo, gpointer) { fillChoiceMenu(GTK_WIDGET(combo)); }

}  // namespace

void fixChoiceSize(wxChoice& choice, const wxSize& size) {
    GtkWidget* combo = choice.GetHandle();
    if (combo == nullptr || !GTK_IS_COMBO_BOX(combo)) return;
    gtk_widget_set_size_request(combo, size.x, size.y);
    // The cell view of a combo box fits the whole model unless told otherwise.
    if (GtkWidget* shown = gtk_bin_get_child(GTK_BIN(combo)); shown != nullptr && GTK_IS_CELL_VIEW(shown))
        gtk_cell_view_set_fit_model(GTK_CELL_VIEW(shown), FALSE);
}

bool appendChoiceTexts(wxChoice& choice, const wxString* texts, unsigned count) {
    GtkWidget* combo = choice.GetHandle();
    if (combo == nullptr || !GTK_IS_COMBO_BOX_TEXT(combo) || choice.HasFlag(wxCB_SORT)) return false;
    GtkListStore* store = GTK_LIST_STORE(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)));
    if (store == nullptr) return false;
    // Column 0 holds a text list's texts.
    for (unsigned i = 0; i < count; ++i)
        gtk_list_store_insert_with_values(store, nullptr, -1, 0, static_cast<const char*>(texts[i].utf8_str()), -1);
    return true;
}

bool passContextClicks(wxChoice& choice) {
    GtkWidget* combo = choice.GetHandle();
    if (combo == nullptr || !GTK_IS_COMBO_BOX(combo)) return false;
    GtkWidget* button = nullptr;
    gtk_container_forall(GTK_CONTAINER(combo), findButton, &button);
    if (button == nullptr) return false;
    g_signal_connect(button, "event", G_CALLBACK(contextBeforePress), &choice);
    return true;
}

int choiceMenuItemCount(wxChoice& choice) {
    GtkWidget* menu = choice.GetHandle() != nullptr ? choiceMenu(choice.GetHandle()) : nullptr;
    if (menu == nullptr) return -1;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    const int count = static_cast<int>(g_list_length(items));
    g_list_free(items);
    return count;
}

wxRect choiceMenuItemRect(wxChoice& choice, unsigned index) {
    GtkWidget* menu = choice.GetHandle() != nullptr ? choiceMenu(choice.GetHandle()) : nullptr;
    if (menu == nullptr || !gtk_widget_get_mapped(menu)) return {};
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    wxRect rect;
    if (auto* item = static_cast<GtkWidget*>(g_list_nth_data(items, index)); item != nullptr && gtk_widget_get_mapped(item)) {
        // A menu item draws in the menu's scrolling window, at its allocation there.
        GtkAllocation allocation;
        gtk_widget_get_allocation(item, &allocation);
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
        rect = wxRect(x + allocation.x, y + allocation.y, allocation.width, allocation.height);
    }
    g_list_free(items);
    return rect;
}

bool deferChoiceMenu(wxChoice& choice) {
    GtkWidget* combo = choice.GetHandle();
    if (combo == nullptr || !GTK_IS_COMBO_BOX(combo)) return false;
    GtkWidget* menu = choiceMenu(combo);
    GtkWidget* button = nullptr;
    gtk_container_forall(GTK_CONTAINER(combo), findButton, &button);
    if (menu == nullptr || button == nullptr) return false;
    g_object_set(menu, "model", nullptr, nullptr);
    // The button's "event" comes before its own press handler.
    g_signal_connect(button, "event", G_CALLBACK(fillBeforePress), combo);
    g_signal_connect(combo, "popup", G_CALLBACK(fillBeforePopup), nullptr);
    return true;
}

}  // namespace quorel::ui
