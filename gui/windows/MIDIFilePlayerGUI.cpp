/*
 * Builds the player's panel and links it to the player both ways. User events reach onControl and
 * onPositionScroll, which set parameters or seek, while updateParameters and onTimer bring the
 * player's state back into the controls. Two flags guard the position slider that both directions
 * share: dragging holds back refreshes while the user moves it, and programmaticMove keeps a move
 * made by refresh from being taken as a seek. The panel is registered with the media pool while it
 * lives, so that the file choice follows the pool.
 */
#include "gui/windows/MIDIFilePlayerGUI.h"

#include <wx/dnd.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/PathDropTarget.h"
#include "gui/windows/TransportBar.h"
#include "gui/windows/WindowHelpers.h"
#include "media/MIDIFile.h"
#include "media/MediaPool.h"
#include "modules/midi/MIDIFilePlayer.h"

namespace quorel {

namespace {

using P = MIDIFilePlayer;

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Maps the parameter onto the slider's range of 0 to 255, cutting off the fraction: 0.5 gives 127.
int sliderPosition(Parameter* parameter) { return static_cast<int>(parameter->toNormalized() * 255.0); }

}  // namespace

MIDIFilePlayerGUI::MIDIFilePlayerGUI(MIDIFilePlayer& module, ModuleWindow& window)
    : wxPanel(&window, wxID_ANY), player(module), container(window) {
    // Control starts at 1, so firstId lies one below the first id taken. If that id is 500,
    // firstId is 499, home is 500 and reset is 499 + 12 = 511. This relies on the window handing
    // out consecutive ids.
    firstId = container.takeControlId() - 1;
    // One id is already taken above, so 11 more turns make up the 12.
    for (int k = 1; k < controlCount; ++k) container.takeControlId();

    Parameter* choiceParameter = player.getParameter(P::idFileChoice);
    Parameter* speedParameter = player.getParameter(P::idSpeed);
    auto* column = new wxFlexGridSizer(1, 2, 2);

    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(new StaticText(this, -1, wx(choiceParameter->getName())), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    std::vector<wxString> names;
    for (const std::string& name : choiceParameter->getChoices()) names.push_back(wx(name));
    choice = new Choice(this, idOf(fileChoice), wxSize(180, -1), static_cast<int>(names.size()), names.data());
    choice->SetMinSize(wxSize(180, std::max(20, choice->GetBestSize().GetHeight())));
    choice->SetStringSelection(wx(choiceParameter->getStringValue()));
    choice->listener = this;
    fileRow->Add(choice, 0, wxRIGHT, 4);
    addButton = new QButton(this, idOf(addFiles), wx(translate("Add files")), false);
    fileRow->Add(addButton, 0);
    column->Add(fileRow);

    infoText = new StaticText(this, idOf(info), wx(player.getInfoText()), wxSize(280, 30));
    infoText->SetFont(wxFont(11, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    column->Add(infoText);

    positionSlider = new Slider(this, idOf(position), 0, 1000, wxSize(280, -1), wxSL_HORIZONTAL);
    column->Add(positionSlider, 0, wxEXPAND);

    auto* speedRow = new wxBoxSizer(wxHORIZONTAL);
    speedRow->Add(new StaticText(this, -1, wx(speedParameter->getName())), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    speed = new Slider(this, idOf(speedSlider), sliderPosition(speedParameter), 255, wxSize(160, -1), wxSL_HORIZONTAL);
    speedRow->Add(speed, 1);
    speedField = new TextBox(this, idOf(speedText), wx(speedParameter->getStringValue()), wxSize(90, -1),
                             wxTE_PROCESS_ENTER);
    // The player's own formatting replaces the plain parameter string, so the field starts out in
    // the form that later updates use.
    std::string speedShown;
    player.formatValue(speedParameter, speedShown);
    speedField->SetValue(wx(speedShown));
    speedRow->Add(speedField, 0, wxLEFT, 4);
    column->Add(speedRow, 0, wxEXPAND);

    const int transportIds[3] = {idOf(home), idOf(stop), idOf(play)};
    transport = std::make_unique<TransportBar>(this, *this, container, player, P::idPlay, P::idHome, transportIds);
    column->Add(transport->row());

    auto* boxes = new wxFlexGridSizer(2, 2, 4);
    // Adds a label and a check box as one grid row and stores the box through the reference, since
    // onControl and updateParameters use the member later.
    auto addBox = [&](int32_t id, Control which, CheckBox*& box) {
        Parameter* parameter = player.getParameter(id);
        boxes->Add(new StaticText(this, -1, wx(parameter->getName())), 0, wxALIGN_CENTER_VERTICAL);
        box = new CheckBox(this, idOf(which), "");
        bool on = false;
        parameter->getValue(on);
        box->SetValue(on);
        box->listener = this;
        boxes->Add(box);
    };
    addBox(P::idLoopMode, loopMode, loopBox);
    addBox(P::idFollowTransport, follow, followBox);
    addBox(P::idResetAtEnd, reset, resetBox);
    column->Add(boxes, 0, wxBOTTOM, 12);
    SetSizerAndFit(column);

    // Command events travel up from the child controls, so binding them on the panel is enough.
    // onControl tells them apart by id alone, which is why Enter and loss of focus in the speed
    // field end up in the same case.
    Bind(wxEVT_BUTTON, &MIDIFilePlayerGUI::onControl, this);
    Bind(wxEVT_COMMAND_MENU_SELECTED, &MIDIFilePlayerGUI::onControl, this);
    Bind(wxEVT_CHOICE, &MIDIFilePlayerGUI::onControl, this);
    Bind(wxEVT_CHECKBOX, &MIDIFilePlayerGUI::onControl, this);
    Bind(wxEVT_TEXT_ENTER, &MIDIFilePlayerGUI::onControl, this);
    Bind(EVT_TEXTBOX_FOCUS_LOST, &MIDIFilePlayerGUI::onControl, this);
    Bind(wxEVT_SLIDER, &MIDIFilePlayerGUI::onControl, this);
    // The scroll events get a handler of their own because the plain slider event does not tell a
    // moving thumb from a released one.
    for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                             wxEVT_SCROLL_THUMBRELEASE})
        positionSlider->Bind(type, &MIDIFilePlayerGUI::onPositionScroll, this);

    applySkinBackground(this);
    // Registered only now because fileAdded and fileRemoved use the choice, which has to exist by
    // then.
    MediaPool::instance()->addUser(MediaKind::MIDI, this);
    refresh(0.0);
    SetDropTarget(new PathDropTarget([this](const std::vector<std::string>& paths) { return dropFiles(paths); }));
}

MIDIFilePlayerGUI::~MIDIFilePlayerGUI() {
    // Without this the pool would keep a pointer to a destroyed panel. The pool itself may already
    // be gone, hence the test.
    if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::MIDI, this);
    // The drop target's callback captures this panel, so the target is dropped while the panel's
    // members still exist.
    SetDropTarget(nullptr);
}

wxWindow* MIDIFilePlayerGUI::control(Control which) const { return FindWindow(idOf(which)); }

Parameter* MIDIFilePlayerGUI::getParameterForControl(int controlId) {
    if (controlId == idOf(loopMode)) return player.getParameter(P::idLoopMode);
    if (controlId == idOf(fileChoice)) return player.getParameter(P::idFileChoice);
    return nullptr;
}

void MIDIFilePlayerGUI::setStatus(const std::string& text) {
    // A window without a status bar simply shows no status text.
    if (container.GetStatusBar() != nullptr) container.SetStatusText(wx(text), 0);
}

void MIDIFilePlayerGUI::announce(int32_t id) { notifyParameterEdited(&player, player.getParameter(id)); }

// Divides the player's position by the length of the chosen file, which is looked up in the pool
// by the unique name in the file parameter. Position 30 in a length of 120 gives 0.25. With no
// file, no pool, an entry that is not a MIDI file or a length of 0 the result is 0, which also
// avoids a division by zero.
double MIDIFilePlayerGUI::normalizedPosition() const {
    const MIDIFile* file = nullptr;
    if (player.hasFile())
        if (MediaPool* pool = MediaPool::existingInstance())
            file = dynamic_cast<const MIDIFile*>(
                pool->findFile(pool->pathOfUniqueName(player.getParameter(P::idFileChoice)->getStringValue())));
    return file != nullptr && file->m_length > 0.0 ? player.getPosition() / file->m_length : 0.0;
}

void MIDIFilePlayerGUI::refresh(double normalized) {
    const wxString text = wx(player.getInfoText());
    // The label is set only when the text differs, which spares needless repaints as this runs
    // again and again during playback.
    if (infoText->GetLabel() != text) infoText->SetLabel(text);
    if (!player.hasFile()) return;
    // Marks the move as the panel's own, so that the position case in onControl ignores an event
    // raised by it instead of seeking. A normalized 0.25 puts the slider at 250.
    programmaticMove = true;
    positionSlider->SetValue(static_cast<int>(normalized * 1000.0));
    programmaticMove = false;
}

void MIDIFilePlayerGUI::showPlaying(bool playing) { transport->showPlaying(playing, player.hasFile()); }

void MIDIFilePlayerGUI::onControl(wxCommandEvent& event) {
    const int id = event.GetId() - firstId;
    auto setBool = [&](int32_t parameterId, bool value) {
        player.setParameterValue(player.getParameter(parameterId), value);
        announce(parameterId);
    };
    // The transport bar sees the event first. If the click belongs to one of its buttons nothing
    // below may run; a return to the beginning also takes the slider to 0, unless the user is
    // dragging it.
    const TransportBar::Click clicked = transport->click(event.GetId());
    if (clicked == TransportBar::begin && !dragging) refresh(0.0);
    if (clicked != TransportBar::none) return;
    switch (id) {
        case fileChoice:
            // The parameter is set by the entry's text, not by its index, so the order of the list
            // does not matter here.
            player.setParameterValue(player.getParameter(P::idFileChoice), choice->GetStringSelection().utf8_string());
            announce(P::idFileChoice);
            if (!dragging) refresh(0.0);
            setStatus("Stopped");
            return;
        case addFiles: chooseMediaFile(this, MediaPoolUser::kindMIDI); return;
        case loopMode: setBool(P::idLoopMode, loopBox->GetValue()); return;
        case follow: setBool(P::idFollowTransport, followBox->GetValue()); return;
        case reset: setBool(P::idResetAtEnd, resetBox->GetValue()); return;
        case speedText: {
            Parameter* parameter = player.getParameter(P::idSpeed);
            double value = 0.0;
            std::string shown;
            // A typed speed counts only if it parses and lies within the user range. Otherwise the
            // parameter stays as it was, and the lines after this block put its current value back
            // into the field.
            if (QStringToDouble(speedField->GetValue().utf8_string(), value) && value >= parameter->getUserMin() &&
                value <= parameter->getUserMax()) {
                parameter->setValue(static_cast<float>(value));
                speed->SetValue(sliderPosition(parameter));
                announce(P::idSpeed);
            }
            player.formatValue(parameter, shown);
            // ChangeValue sends no text event, unlike SetValue, so writing the field does not set
            // off another edit.
            speedField->ChangeValue(wx(shown));
            setStatus(parameter->getName() + ": " + shown);
            return;
        }
        case speedSlider: {
            Parameter* parameter = player.getParameter(P::idSpeed);
            // The reverse of sliderPosition: slider value 51 gives 51 / 255 = 0.2. The field is
            // then filled from the parameter, not from the slider.
            notifyParameterEditedWithStatus(&player, parameter, &container, speed->GetValue() / 255.0);
            std::string shown;
            player.formatValue(parameter, shown);
            speedField->ChangeValue(wx(shown));
            setStatus(parameter->getName() + ": " + shown);
            return;
        }
        case position:
            if (programmaticMove) return;
            // Held during the seek so that an update the seek sets off does not move the slider
            // under the user's hand.
            dragging = true;
            player.seekNormalized(static_cast<float>(positionSlider->GetValue()) * 0.001f);
            // Also ends the state that onPositionScroll raised. Page and line steps raise it too,
            // and this clears it without waiting for a thumb release.
            dragging = false;
            return;
        default: return;
    }
}

void MIDIFilePlayerGUI::onPositionScroll(wxScrollEvent& event) {
    event.Skip();  // the slider still reports the value change
    const float at = static_cast<float>(positionSlider->GetValue()) * 0.001f;
    // Letting go ends the drag before the final seek, so refreshes caused by that seek may move
    // the slider again.
    if (event.GetEventType() == wxEVT_SCROLL_THUMBRELEASE) {
        dragging = false;
        player.seekNormalized(at);
        return;
    }
    // Raised before refresh and left on, so that timer ticks do not pull the thumb back to the
    // playing position during the drag.
    dragging = true;
    refresh(at);
}

void MIDIFilePlayerGUI::updateParameters(const std::set<int>& ids) {
    for (int id : ids) {
        Parameter* parameter = player.getParameter(id);
        if (parameter == nullptr) continue;
        bool on = false;
        switch (id) {
            case P::idPlay:
                // With the first entry or nothing selected (index 0 or -1) the transport buttons
                // are left alone.
                if (choice->GetSelection() > 0) showPlaying(player.isPlaying());
                break;
            case P::idSpeed: {
                speed->SetValue(sliderPosition(parameter));
                std::string shown;
                player.formatValue(parameter, shown);
                speedField->ChangeValue(wx(shown));
                break;
            }
            case P::idLoopMode:
                // The loop box follows whether the parameter can be edited as well as its value.
                loopBox->Enable(parameter->isEditable());
                parameter->getValue(on);
                loopBox->SetValue(on);
                break;
            case P::idFileChoice: {
                const int index = choice->FindString(wx(parameter->getStringValue()));
                // After a pick in this panel the choice already shows the new entry, so the equal
                // index skips a second reset. Only changes from elsewhere go on.
                if (index != wxNOT_FOUND && index != choice->GetSelection()) {
                    choice->SetSelection(index);
                    if (!dragging) refresh(0.0);
                    // Asks onTimer to set the slider to 0 once more at its next due tick, which
                    // also helps if a drag blocked the refresh just now.
                    positionReset = true;
                    setStatus("Stopped");
                }
                break;
            }
            case P::idFollowTransport:
            case P::idResetAtEnd:
                parameter->getValue(on);
                (id == P::idFollowTransport ? followBox : resetBox)->SetValue(on);
                break;
            default: break;
        }
    }
    // Asked once after all ids, whichever they were. The slider then goes to the player's real
    // position, not simply to 0.
    if (player.takeHomePressed() && !dragging) refresh(normalizedPosition());
}

void MIDIFilePlayerGUI::onTimer(double elapsedMilliseconds) {
    elapsed += elapsedMilliseconds;
    const int32_t state = player.fileState();
    // A change of file state shows on the very next tick, ahead of the time gate below. Only state
    // 1 counts as loaded; in any other state the slider goes to 0 and is disabled.
    if (state != shownFileState) {
        shownFileState = state;
        const bool loaded = state == 1;
        transport->showLoaded(loaded);
        if (!loaded) positionSlider->SetValue(0);
        positionSlider->Enable(loaded);
        if (player.hasFile()) showPlaying(player.isPlaying());
        refresh(0.0);
    }
    // Ticks add up until more than 950 ms have passed. With ticks of 100 ms the tenth gets through
    // at 1000, and the count starts again from 0.
    if (elapsed <= 950.0) return;
    elapsed = 0.0;
    // The player is asked first, so its own report is taken at each due tick even when
    // positionReset is set as well. A reset wins over showing the playing position.
    if (player.takePositionReset() || positionReset) {
        positionReset = false;
        if (!dragging) refresh(0.0);
    } else if (player.isPlaying() && !dragging) {
        refresh(normalizedPosition());
    }
}

void MIDIFilePlayerGUI::fileAdded(const std::string&, const std::string& uniqueName, int32_t kind) {
    if (kind == MediaPoolUser::kindMIDI) choice->Append(wx(uniqueName));
}

void MIDIFilePlayerGUI::fileRemoved(const std::string&, const std::string& uniqueName, int32_t kind) {
    if (kind != MediaPoolUser::kindMIDI) return;
    // The search ignores case, and a name that is not listed leaves the choice untouched.
    const int index = choice->FindString(wx(uniqueName), false);
    if (index != wxNOT_FOUND) choice->Delete(static_cast<unsigned int>(index));
}

bool MIDIFilePlayerGUI::dropFiles(const std::vector<std::string>& dropped) {
    // The set drops paths given twice and sorts the rest, which makes the file chosen below
    // independent of the drop order.
    const std::set<std::string> names(dropped.begin(), dropped.end());
    std::set<std::string> accepted;
    MediaPool* pool = MediaPool::instance();
    for (const std::string& name : names) {
        const int32_t result = pool->load(name);
        // Files the pool reports with any other result are not candidates for the choice. The name
        // is compared in lower case, so .MID passes, and .midi does too because it contains .mid.
        if (result == MediaPool::loaded && lower(name).find(".mid") != std::string::npos) accepted.insert(name);
    }
    if (accepted.empty()) return true;
    const std::string unique = pool->getUniqueName(*accepted.begin());
    const int index = choice->FindString(wx(unique), false);
    // The entry gets into the choice through fileAdded. If it is not there, the files stay loaded
    // but the selection does not change.
    if (index == wxNOT_FOUND) return true;
    choice->SetSelection(index);
    // Selecting an entry from code sends no choice event, so the parameter is set and announced
    // here, as onControl does for a pick by the user.
    player.setParameterValue(player.getParameter(P::idFileChoice), choice->GetString(index).utf8_string());
    announce(P::idFileChoice);
    return true;
}

}  // namespace quorel
