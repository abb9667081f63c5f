#include "platform/ui/toolkit/ControlMetrics.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace quorel::ui {

int naturalHeight(const wxWindow& control) {
    GtkWidget* widget = control.GetHandle();
    if (widget == nullptr) return 0;
    // The size request holds the size the toolkit last gave the widget; GTK's answer includes it.
    int requestedWidth = -1, requestedHeight = -1;
    gtk_widget_get_size_request(widget, &requestedWidth, &requestedHeight);
    gtk_widget_set_size_request(widget, -1, -1);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(widget, &minimum, &natural);
    gtk_widget_set_size_request(widget, requestedWidth, requestedHeight);
    return natural;
}

void keepScrollbarsShown(wxWindow& window) {
    GtkWidget* widget = window.GetHandle();
    if (widget != nullptr && GTK_IS_SCROLLED_WINDOW(widget))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
}

}  // namespace quorel::ui
