#include "platform/ui/toolkit/NativeChoice.h"

#include <gtk/gtk.h>

namespace quorel::ui {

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

}  // namespace quorel::ui
