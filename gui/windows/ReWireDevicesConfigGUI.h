#pragma once
// "ReWire Devices": per ReWire device, how many audio outputs and MIDI ports its module gets
// and whether its panel application starts and quits with the module. It edits only the
// device's preferences, which the device factory reads for modules made afterwards. The list is
// filled once: devices do not come and go while the window lives. GUI thread.

#include <wx/frame.h>

#include <cstdint>
#include <map>

class wxListCtrl;
class wxListEvent;
class wxSizer;
class TextBox;
class CheckBox;

namespace quorel {

class QButton;

class ReWireDevicesConfigGUI : public wxFrame {
public:
    static constexpr int idList = 10001;
    static constexpr int idApply = 10002;

    ReWireDevicesConfigGUI(wxWindow* parent, const wxPoint& position, const wxSize& size);
    ~ReWireDevicesConfigGUI() override;

    // The main window's menu command: hides a shown window, else shows and raises it.
    void toggle();

    wxListCtrl* getList() const { return list; }
    TextBox* getAudioField() const { return audioField; }
    TextBox* getMIDIField() const { return midiField; }
    CheckBox* getAutoLaunchBox() const { return autoLaunchBox; }
    QButton* getApplyButton() const { return applyButton; }
    int32_t getSelectedRow() const { return selectedRow; }

    void selectRow(int32_t row);
    void deselectRow();
    void apply();

private:
    void OnClose(wxCloseEvent& event);
    void OnSelected(wxListEvent& event);
    void OnDeselected(wxListEvent& event);
    void OnApply(wxCommandEvent& event);
    int32_t deviceOfRow(int32_t row) const;
    void enableFields(bool on);

    wxSizer* topSizer = nullptr;
    wxListCtrl* list = nullptr;
    QButton* applyButton = nullptr;
    TextBox* audioField = nullptr;
    TextBox* midiField = nullptr;
    CheckBox* autoLaunchBox = nullptr;
    int32_t selectedRow = -1;
    std::map<int32_t, int32_t> rowToDevice;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
