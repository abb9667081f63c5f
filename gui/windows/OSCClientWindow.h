#pragma once
// The "OSC Client Config" window: the OSC client's list of target servers, edited row by row
// (a new row reaches the client only on Apply), and the client's three switches. Every window
// listens to the client, so a change made in one (or by a loaded layout) shows in the others.
// Closing only hides it. GUI thread.

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <map>
#include <string>

#include "osc/OSCClient.h"

class CheckBox;
class TextBox;

namespace quorel {

class QButton;

class OSCClientGUI : public wxFrame, public OSCClientListener {
public:
    static constexpr int idList = 10001;
    static constexpr int idAdd = 10002;
    static constexpr int idDelete = 10003;
    static constexpr int idApply = 10004;
    static constexpr int idEnable = 10005;
    static constexpr int idNormalize = 10006;
    static constexpr int idUpdateOnLoad = 10007;

    OSCClientGUI(wxWindow* parent, const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(330, 200));
    ~OSCClientGUI() override;

    void serverAdded(const std::string& name, int32_t id) override;
    void serverChanged(const std::string& name, int32_t id) override;
    void serverRemoved(int32_t id) override;

    void OnClose(wxCloseEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);
    void OnEnableClient(wxCommandEvent& event);
    void OnNormalizeOut(wxCommandEvent& event);
    void OnUpdateOnLoad(wxCommandEvent& event);

    // For tests and the main window.
    wxListCtrl* getList() const { return list; }
    TextBox* getNameField() const { return nameField; }
    TextBox* getAddressField() const { return addressField; }
    TextBox* getPortField() const { return portField; }
    long getSelectedRow() const { return selectedRow; }

private:
    long appendRow(const std::string& name, int32_t id);
    void deleteRow(long row);
    void clearFields();
    void enableFields(bool on);

    wxListCtrl* list = nullptr;
    QButton* deleteButton = nullptr;
    QButton* applyButton = nullptr;
    TextBox* nameField = nullptr;
    TextBox* addressField = nullptr;
    TextBox* portField = nullptr;
    CheckBox* enable = nullptr;
    CheckBox* normalize = nullptr;
    CheckBox* updateOnLoad = nullptr;
    long selectedRow = -1;
    std::map<int32_t, long> rows;  // server id to its row

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
