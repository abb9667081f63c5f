#include "platform/ui/toolkit/ControlLooks.h"

#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/slider.h>

namespace quorel::ui {

namespace {

void drawAgain(GtkWidget* widget, GdkRectangle*, gpointer) { gtk_widget_queue_draw(widget); }

// The control's own GTK widget of that type: wxWidgets may wrap it in a box of its own.
GtkWidget* nativeOfType(GtkWidget* widget, GType type) {
    if (widget == nullptr || G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
        found = nativeOfType(GTK_WIDGET(child->data), type);
    g_list_free(children);
    return found;
}

}  // namespace

void redrawAfterEachLayout(wxSlider& slider) {
    if (GtkWidget* range = nativeOfType(slider.GetHandle(), GTK_TYPE_RANGE))
        g_signal_connect_after(range, "size-allocate", G_CALLBACK(drawAgain), nullptr);
}

void fadeWhenDisabled(wxCheckBox& box) {
    GtkWidget* button = nativeOfType(box.GetHandle(), GTK_TYPE_CHECK_BUTTON);
    if (button == nullptr) return;
    // One provider for every box of the process; it lives as long as the toolkit.
    static GtkCssProvider* faded = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, "checkbutton:disabled { opacity: 0.45; }", -1, nullptr);
        return provider;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(faded),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace quorel::ui
