#pragma once
// Small modal list choices: one entry of a caller's list, the MIDI device a parameter learns its
// controller from (with or without the controller's CC type), and the CC type alone for a known
// device. The CC type last confirmed for a device is kept in the preferences and proposed the
// next time. Callers show them modally and read the results only after OK (5100). GUI thread.

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/EntryDialogs.h"

class wxListBox;
class wxCommandEvent;
class Choice;

namespace quorel {

// How a learned controller's values are read; the code is the position in this list.
constexpr int32_t ccTypeCount = 5;
const char* ccTypeLabel(int32_t code);

// "MIDICCSources.<device>.DefaultCCType". The store's keys are dotted paths, so the name's own
// separators ('.', '/', '\\'), '%' and control bytes are written as %HH: a device name can never
// reach another key. Other names stay as they are.
std::string ccTypePreferenceKey(const std::string& deviceName);
// The device's stored CC type; 0 when none is stored or it is no CC type code.
int32_t readDefaultCCType(const std::string& deviceName);
void writeDefaultCCType(const std::string& deviceName, int32_t code);

// A list of the caller's items under a prompt; the first item starts selected. The caller's
// texts are shown as given.
class SingleChoiceDialog : public ModalDialog {
public:
    static constexpr int listId = 6666;
    SingleChoiceDialog(wxWindow* parent, const std::string& title, const std::string& prompt,
                       const std::vector<wxString>& items);
    ~SingleChoiceDialog() override = default;
    // The chosen index, or -1.
    int getSelection() const { return selection; }
    wxListBox* listControl() const { return list; }

    void onOK(wxCommandEvent& event);
    void onListDoubleClick(wxCommandEvent& event);

protected:
    // For the device dialog: its own title and prompt.
    SingleChoiceDialog(wxWindow* parent, const std::vector<wxString>& items, const std::string& title,
                       const std::string& prompt, bool translated);

    int selection = -1;
    wxListBox* list = nullptr;

private:
    void build(const std::string& prompt, const std::vector<wxString>& items);
    wxDECLARE_EVENT_TABLE();
};

// "Select MIDI device": which MIDI input a parameter learns from.
class SingleCCChoiceDialog : public SingleChoiceDialog {
public:
    SingleCCChoiceDialog(wxWindow* parent, const std::vector<wxString>& deviceNames);
    ~SingleCCChoiceDialog() override = default;
};

// The MIDI input and the CC type of its controller; the CC type follows the selected device's
// stored one, and OK stores the confirmed type for that device.
class SingleCCSourceChoiceDialog : public ModalDialog {
public:
    SingleCCSourceChoiceDialog(wxWindow* parent, const std::vector<wxString>& deviceNames);
    ~SingleCCSourceChoiceDialog() override = default;
    int getSelection() const { return selection; }
    int32_t getCCType() const { return ccType; }
    wxListBox* listControl() const { return list; }
    Choice* ccTypeControl() const { return ccTypeChoice; }

    void onOK(wxCommandEvent& event);
    void onListDoubleClick(wxCommandEvent& event);
    void onListSelect(wxCommandEvent& event);

private:
    void showStoredType();

    int selection = -1;
    int32_t ccType = 0;
    wxListBox* list = nullptr;
    Choice* ccTypeChoice = nullptr;
    wxDECLARE_EVENT_TABLE();
};

// "Select CCType" for one device; OK stores the confirmed type for it.
class CCTypeChoiceDialog : public ModalDialog {
public:
    CCTypeChoiceDialog(wxWindow* parent, const std::string& deviceName);
    ~CCTypeChoiceDialog() override = default;
    int32_t getCCType() const { return ccType; }
    Choice* ccTypeControl() const { return ccTypeChoice; }

    void onOK(wxCommandEvent& event);

private:
    int32_t ccType = 0;
    std::string device;
    Choice* ccTypeChoice = nullptr;
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
