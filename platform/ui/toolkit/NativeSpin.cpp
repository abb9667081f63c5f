/*
 * Shows a callback the raw text through GTK's "input" signal and reads the number from the widget
 * itself, where the handle is a GtkSpinButton.
 */
#include "platform/ui/toolkit/NativeSpin.h"

#include <gtk/gtk.h>

namespace quorel::ui {

namespace {

using Watcher = std::function<void(const wxString&)>;

// Leaves the conversion to the toolkit (FALSE): the watcher only looks.
gint onInput(GtkSpinButton* spin, gdouble*, gpointer watcher) {
    (*static_cast<Watcher*>(watcher))(wxString::FromUTF8(gtk_entry_get_text(GTK_ENTRY(spin))));
    return FALSE;
}

// GLib calls this once the handler is gone, with the widget at the latest, so the heap copy lives
// as long as its connection.
void dropWatcher(gpointer watcher, GClosure*) { delete static_cast<Watcher*>(watcher); }

}  // namespace

void watchSpinInput(wxSpinCtrl& spin, std::function<void(const wxString& text)> typed) {
    GtkWidget* widget = spin.GetHandle();
    // An empty function would throw when called from inside GTK's signal emission.
    if (widget == nullptr || !GTK_IS_SPIN_BUTTON(widget) || !typed) return;
    g_signal_connect_data(widget, "input", G_CALLBACK(onInput), new Watcher(std::move(typed)), dropWatcher,
                          static_cast<GConnectFlags>(0));
}

double spinHeldValue(wxSpinCtrl& spin) {
    GtkWidget* widget = spin.GetHandle();
    if (widget == nullptr || !GTK_IS_SPIN_BUTTON(widget)) return spin.GetValue();
    // With 5 held and 12 typed but not yet taken in, this gives 5 and emits no "input".
    return gtk_spin_button_get_value(GTK_SPIN_BUTTON(widget));
}

}  // namespace quorel::ui
