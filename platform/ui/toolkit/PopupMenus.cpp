#include "platform/ui/toolkit/PopupMenus.h"

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace quorel::ui {

namespace {

// The last choice the toolkit sent itself, until the handler after its own has seen it.
struct MenuChoice {
    const wxMenu* menu = nullptr;
    int id = wxID_NONE;
};
MenuChoice s_sentChoice;

class SentChoiceFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_MENU)
            if (auto* menu = dynamic_cast<wxMenu*>(event.GetEventObject())) s_sentChoice = {menu, event.GetId()};
        return Event_Skip;
    }
};

// Runs after the toolkit's own handler of the item's activation.
extern "C" void chosenAfterTheToolkit(GtkWidget* /*widget*/, gpointer data) {
    auto* item = static_cast<wxMenuItem*>(data);
    wxMenu* menu = item->GetMenu();
    const MenuChoice sent = s_sentChoice;
    s_sentChoice = MenuChoice();
    if (menu == nullptr || (sent.menu == menu && sent.id == item->GetId())) return;
    if (!item->IsEnabled() || item->IsSubMenu() || item->IsSeparator()) return;
    // A radio item that goes off is announced too; only the one that comes on is a choice.
    if (item->GetKind() == wxITEM_RADIO && !item->IsChecked()) return;
    menu->SendEvent(item->GetId(), item->IsCheckable() ? item->IsChecked() : -1);
    s_sentChoice = MenuChoice();
}

void watchTheChoices(wxMenu& menu) {
    static const char* const watched = "dorvel-choice-watched";
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSubMenu()) {
            watchTheChoices(*item->GetSubMenu());
            continue;
        }
        GtkWidget* widget = item->GetMenuItem();
        if (widget == nullptr || g_object_get_data(G_OBJECT(widget), watched) != nullptr) continue;
        g_object_set_data(G_OBJECT(widget), watched, item);
        g_signal_connect_after(widget, "activate", G_CALLBACK(chosenAfterTheToolkit), item);
    }
}

}  // namespace

bool popUpMenu(wxWindow& window, wxMenu& menu, const wxPoint& position) {
    static const bool filtering = [] {
        wxEvtHandler::AddFilter(new SentChoiceFilter);  // lives as long as the toolkit
        return true;
    }();
    (void)filtering;
    watchTheChoices(menu);
    s_sentChoice = MenuChoice();
    return window.PopupMenu(&menu, position);
}

}  // namespace quorel::ui
