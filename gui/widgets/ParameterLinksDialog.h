#pragma once
// Lists the links in which one parameter takes part and removes them one at a time; a removal
// takes effect in the parameter pool at once, OK and Cancel only close. GUI thread.

#include <string>
#include <vector>

#include "core/ParameterSource.h"
#include "gui/widgets/EntryDialogs.h"

class wxListCtrl;
class wxListEvent;

namespace quorel {

// "Mixer 1.Gain->Filter 2.Cutoff": owner name, parameter name, for source and destination.
std::string linkRowText(const ParameterLink& link);

class ParameterLinksManagementDialog : public ModalDialog {
public:
    static constexpr int listId = 6666;
    static constexpr int removeId = 6667;

    ParameterLinksManagementDialog(wxWindow* parent, const std::vector<ParameterLink>& links);
    ~ParameterLinksManagementDialog() override = default;

    void onItemSelected(wxListEvent& event);
    void onItemDeselected(wxListEvent& event);
    void onRemove(wxCommandEvent& event);
    wxListCtrl* linkList() const { return list; }

private:
    std::vector<ParameterLink> links;  // copied once; rows keep their index into it
    wxListCtrl* list = nullptr;
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
