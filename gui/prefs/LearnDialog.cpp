#include "gui/prefs/LearnDialog.h"

#include <wx/sizer.h>

#include "base/MessageBox.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "devices/MIDIParamsSource.h"
#include "gui/prefs/DialogSupport.h"
#include "gui/widgets/ChoiceDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"

namespace quorel {

using paramdialogs::shownText;
using paramdialogs::tr;

wxBEGIN_EVENT_TABLE(LearnDialog, ModalDialog)
    EVT_BUTTON(wxID_CANCEL, LearnDialog::OnCancel)
    EVT_CLOSE(LearnDialog::OnClose)
    EVT_IDLE(LearnDialog::OnIdle)
    EVT_CHOICE(LearnDialog::ccTypeId, LearnDialog::OnCCType)
wxEND_EVENT_TABLE()

LearnDialog::LearnDialog(wxWindow* parent, Parameter* target, MIDIParamsSource* source)
    : ModalDialog(parent, translate("Learning parameter..."), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      target(target), source(source), ccSource(dynamic_cast<MIDICCSource*>(source)) {
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
    wxPanel* panel = paramdialogs::makeDialogPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);

    wxString message = tr("Learning parameter: ");
    message << shownText(target ? target->getName() : std::string()) << "\n\n"
            << tr("Use the slider/knob/button on your MIDI controller") << "\n"
            << tr("that will control the parameter");
    column->Add(new StaticText(panel, -1, message), 0, wxALL, 5);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new StaticText(panel, -1, tr("CC Type")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    ccTypeChoice = new Choice(panel, ccTypeId, wxDefaultSize, 0, nullptr);
    for (int32_t code = 0; code < ccTypeCount; ++code) ccTypeChoice->Append(tr(ccTypeLabel(code)));
    row->Add(ccTypeChoice, 0, wxALL, 5);
    column->Add(row, 0, wxALL, 5);

    column->Add(paramdialogs::buttonRow(panel, {{wxID_CANCEL, "Cancel"}}), 0, wxALIGN_CENTER);

    if (ccSource != nullptr) {
        ccSource->setLearnCCType(0);
        const int32_t type = readDefaultCCType(source->getName());
        ccTypeChoice->SetSelection(type);
        ccSource->setLearnCCType(type);
    }
    paramdialogs::fitDialogToPanel(this, panel, column);
}

void LearnDialog::poll() {
    if (done || source == nullptr) return;
    Parameter* learned = nullptr;
    if (!source->pollLearnedParameter(&learned)) return;
    done = true;
    // The pool shows its own refusal ("Already linked", a circular link); only a link that was
    // made is reported as made.
    const bool linked = learned != nullptr && target != nullptr &&
                        ParameterPool::instance()->linkParameters(learned, target, nullptr, false);
    source->stopLearning();
    if (linked) {
        std::string text = "MIDI Learn\n";
        text += translate("Parameter ") + target->getName() + translate(" controlled by ") + learned->getName();
        showMessage(text, MessageInformation);
    }
    EndModal(wxID_CANCEL);
}

void LearnDialog::OnIdle(wxIdleEvent& event) {
    poll();
    event.Skip();
}

void LearnDialog::OnCCType(wxCommandEvent&) {
    if (ccSource == nullptr) return;
    const int32_t type = ccTypeChoice->GetSelection();
    if (type < 0) return;
    writeDefaultCCType(source->getName(), type);
    ccSource->setLearnCCType(type);
}

void LearnDialog::stopAndCancel() {
    if (source) source->stopLearning();
    if (IsModal()) EndModal(wxID_CANCEL);
}

void LearnDialog::OnCancel(wxCommandEvent&) { stopAndCancel(); }

void LearnDialog::OnClose(wxCloseEvent&) { stopAndCancel(); }

}  // namespace quorel
