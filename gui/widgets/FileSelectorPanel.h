#pragma once
// One file-name parameter in a module window: the chosen file's name above a "..." button that
// opens an open or save dialog for audio, MIDI or phase-vocoder files ("fileOperation" and
// "fileType" attributes of the parameter). The chosen path becomes the parameter's value and its
// owner is told. GUI thread.

#include <wx/panel.h>

#include <string>

class StaticText;

namespace quorel {

class Parameter;
class QButton;

class FileSelectorPanel : public wxPanel {
public:
    FileSelectorPanel(wxWindow* parent, int id, Parameter* parameter, bool skinBackground);
    bool Enable(bool enable = true) override;
    void setFileName(const std::string& path);
    void OnButton(wxCommandEvent& event);
    // What the button does once a path is chosen (filterIndex: the dialog's filter).
    void applyChosenPath(const std::string& path, int filterIndex);

    int m_buttonId = 10000;
    QButton* m_button = nullptr;
    StaticText* m_label = nullptr;
    Parameter* m_parameter = nullptr;
};

}  // namespace quorel
