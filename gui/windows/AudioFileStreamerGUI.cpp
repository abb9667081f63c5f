/*
 * Turns the user's clicks, slider moves, drops and dialog choices into parameter edits and seeks
 * on the player, and shows the player's state in the labels, slider and buttons. An edit is
 * written to the player first and announced afterwards; changes come back through updateParameters
 * and onTimer. While dragging is set, position updates leave the slider and time alone, and
 * settingSlider marks the panel's own slider moves so that they cause no seek. A file change or
 * the end of playback only sets stoppedByModule: the next tick resets the time and records
 * fileState, and the tick after that enables or disables the controls.
 */
#include "gui/windows/AudioFileStreamerGUI.h"

#include <wx/bmpbuttn.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "gui/widgets/ImageFiles.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/PathDropTarget.h"
#include "gui/windows/TransportBar.h"
#include "gui/windows/WindowHelpers.h"
#include "media/MediaPath.h"
#include "media/StreamedAudioFile.h"
#include "modules/files/AudioFileStreamer.h"

namespace quorel {

namespace {

using P = AudioFileStreamer;

const char* const noFile = "No file loaded";
// The same layout as writeTime builds, so the label reads alike with and without a file.
const char* const noTime = "00:00:00 / 00:00:00";

// Takes the text as UTF-8; wxString gives an empty string for bytes that are not valid UTF-8.
wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

// Hours are not wrapped at a day or cut at two digits: 360000 seconds give "100:00:00". The buffer
// holds even the largest 64-bit count, whose hours take 16 digits.
std::string formatPlayTime(uint64_t seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds % 3600 / 60), static_cast<unsigned long long>(seconds % 60));
    return text;
}

AudioFileStreamerGUI::AudioFileStreamerGUI(AudioFileStreamer& module, ModuleWindow& window)
    : wxPanel(&window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      player(module),
      container(window) {
    // Control starts at 1, so the first id taken is idOf(begin). The loop takes the other seven,
    // and idOf then relies on the window handing out ids in sequence.
    firstId = container.takeControlId() - 1;
    for (int k = 1; k < controlCount; ++k) container.takeControlId();
    ensureImageHandlers();

    auto* column = new wxFlexGridSizer(1, 5, 5);
    fileLabel = new StaticText(this, idOf(fileName), wx(translate(noFile)));
    column->Add(fileLabel, 0, wxEXPAND | wxALL, 5);
    column->Add(1, 1);
    timeText = new StaticText(this, idOf(time), noTime);
    timeText->SetFont(wxFont(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    column->Add(timeText, 0, wxALIGN_CENTER_HORIZONTAL);
    positionSlider = new Slider(this, idOf(position), 0, 1000, wxDefaultSize, wxSL_HORIZONTAL);
    column->Add(positionSlider, 0, wxEXPAND | wxLEFT, 5);

    const int transportIds[3] = {idOf(begin), idOf(stop), idOf(play)};
    // The transport handles the ids of Begin, Stop and Play itself. It must exist before the Open
    // button is placed, because that button goes into the transport's own row, after a 30-pixel
    // gap.
    transport = std::make_unique<TransportBar>(this, *this, container, player, P::idPlay, P::idHome, transportIds);
    openButton = new wxBitmapButton(this, idOf(open), bundleGIF("VCROpen.gif"), wxDefaultPosition, wxDefaultSize);
    transport->row()->Add(30, 30);
    transport->row()->Add(openButton);
    column->Add(transport->row(), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* loopRow = new wxFlexGridSizer(2, 5, 5);
    Parameter* loopParameter = player.getParameter(P::idLoopMode);
    loopRow->Add(new StaticText(this, -1, wx(loopParameter->getName())), 1, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    loopBox = new CheckBox(this, idOf(loopMode), "");
    bool looping = false;
    loopParameter->getValue(looping);
    loopBox->SetValue(looping);
    loopBox->listener = this;
    loopRow->Add(loopBox, 1, wxALIGN_RIGHT);
    column->Add(loopRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    column->AddGrowableCol(0);
    column->SetMinSize(wxSize(160, 160));
    SetSizerAndFit(column);

    // Command events travel up from the child controls, so one binding on the panel serves all the
    // buttons, and onTransport tells them apart by id.
    Bind(wxEVT_BUTTON, &AudioFileStreamerGUI::onTransport, this);
    Bind(wxEVT_CHECKBOX, &AudioFileStreamerGUI::onTransport, this);
    for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                             wxEVT_SCROLL_THUMBRELEASE})
        positionSlider->Bind(type, &AudioFileStreamerGUI::onSliderScroll, this);
    positionSlider->Bind(wxEVT_SLIDER, &AudioFileStreamerGUI::onSliderUpdated, this);

    applySkinBackground(this);
    // The player may already have a file when its panel is opened, and no notice would come for it
    // then.
    if (fileOpen()) {
        showTime(0);
        fileLabel->SetLabel(wx(translate("File: ") + fileNameOfPath(player.getFile()->getPath())));
    }
    // Enabling the transport and the slider is left to the first tick, which applies this state.
    fileState = fileOpen() ? 1 : 0;
    SetDropTarget(new PathDropTarget([this](const std::vector<std::string>& paths) { return dropFiles(paths); }));
}

// Makes the window delete its drop target, whose callback holds this panel, while the panel is
// still whole.
AudioFileStreamerGUI::~AudioFileStreamerGUI() { SetDropTarget(nullptr); }

wxWindow* AudioFileStreamerGUI::control(Control which) const { return FindWindow(idOf(which)); }

// The loop box is the one control that maps straight to a parameter; other ids give null.
Parameter* AudioFileStreamerGUI::getParameterForControl(int controlId) {
    return controlId == idOf(loopMode) ? player.getParameter(P::idLoopMode) : nullptr;
}

bool AudioFileStreamerGUI::fileOpen() const { return player.getFile() != nullptr; }

void AudioFileStreamerGUI::announce(int32_t id) { notifyParameterEdited(&player, player.getParameter(id)); }

// Divides frames by the sample rate, dropping fractions: frame 66150 of 441000 at 44100 Hz gives
// "00:00:01 / 00:00:10". The rate is raised to at least 1 so that the division cannot be by zero,
// and a negative length counts as 0. The label is set only when its text changes, which spares
// needless repaints.
void AudioFileStreamerGUI::writeTime(uint64_t frame) {
    StreamedAudioFileRead* file = player.getFile();
    wxString text = noTime;
    if (file != nullptr) {
        const auto rate = static_cast<uint64_t>(std::max(1, file->info().sampleRate));
        const auto frames = static_cast<uint64_t>(std::max<int64_t>(0, file->info().frames));
        text = formatPlayTime(frame / rate) + " / " + formatPlayTime(frames / rate);
    }
    if (timeText->GetLabel() != text) timeText->SetLabel(text);
}

// The slider runs from 0 to 1000, so frame 44100 of 88200 puts it at 500. For a file of length 0
// it stays where it is, as there is nothing to divide by.
void AudioFileStreamerGUI::showTime(uint64_t frame) {
    writeTime(frame);
    StreamedAudioFileRead* file = player.getFile();
    if (file == nullptr) return;
    const auto frames = static_cast<uint64_t>(std::max<int64_t>(0, file->info().frames));
    // Raised around SetValue so that onSliderUpdated ignores an update event sent from within it.
    settingSlider = true;
    if (frames > 0) positionSlider->SetValue(static_cast<int>(std::trunc(static_cast<double>(frame) / frames * 1000.0)));
    settingSlider = false;
}

// The reverse of showTime's scaling: slider 250 in a file of 1000000 frames gives frame 250000.
// One slider step is a thousandth of the file, so seeks are no finer than that. Without a file the
// result is 0.
uint64_t AudioFileStreamerGUI::frameAtSlider() const {
    const StreamedAudioFileRead* file = player.getFile();
    const double frames = file != nullptr ? static_cast<double>(file->info().frames) : 0.0;
    return static_cast<uint64_t>(std::trunc(frames * 0.001 * positionSlider->GetValue()));
}

void AudioFileStreamerGUI::loadFile(const std::string& path) {
    // The edit makes the player open the file at once: this is the engine instance's thread.
    player.setParameterValue(player.getParameter(P::idAudioFile), path);
    announce(P::idAudioFile);
    // When the player has no file after the edit, this method leaves the time and the label as
    // they are.
    if (!fileOpen()) return;
    if (!dragging) showTime(0);
    fileLabel->SetLabel(wx(translate("File: ") + fileNameOfPath(path)));
}

// Stores the file's folder under the key of media kind 0, the kind the Open dialog is set up with.
// This comes before the load, so the folder is kept even if the file cannot be opened. A dropped
// file goes straight to loadFile and leaves the stored folder alone.
void AudioFileStreamerGUI::openChosenFile(const std::string& path) {
    writeConfigString(mediaKindInfo(0).folderKey, std::filesystem::path(path).parent_path().string());
    loadFile(path);
}

bool AudioFileStreamerGUI::dropFiles(const std::vector<std::string>& paths) {
    // Any file is handed on: one that is not audio fails in the player with its own message.
    if (!paths.empty()) loadFile(paths.front());
    return true;
}

void AudioFileStreamerGUI::onTransport(wxCommandEvent& event) {
    // The transport gets each event first. Anything but none means the click was one of its own;
    // Begin also takes the display back to 0 at once, without waiting for a notice.
    const TransportBar::Click clicked = transport->click(event.GetId());
    if (clicked == TransportBar::begin && !dragging) showTime(0);
    if (clicked != TransportBar::none) return;
    switch (event.GetId() - firstId) {
        case open: {
            const MediaKindInfo& kind = mediaKindInfo(0);
            wxFileDialog dialog(&container, wx(translate(kind.title)), wx(lastMediaFolder(0)), wxString(), kind.wildcard,
                                wxFD_OPEN, wxDefaultPosition, wxDefaultSize, "filedlg");
            if (dialog.ShowModal() == wxID_OK) openChosenFile(dialog.GetPath().utf8_string());
            return;
        }
        case loopMode:
            player.setParameterValue(player.getParameter(P::idLoopMode), loopBox->GetValue());
            announce(P::idLoopMode);
            return;
        default: return;
    }
}

void AudioFileStreamerGUI::onSliderUpdated(wxCommandEvent& event) {
    event.Skip();
    // The panel's own moves of the slider are no seeks.
    if (!fileOpen() || settingSlider) return;
    // Holds off showTime in onTimer and updateParameters, should the seek lead back into them.
    dragging = true;
    player.seek(frameAtSlider());
    dragging = false;
}

void AudioFileStreamerGUI::onSliderScroll(wxScrollEvent& event) {
    event.Skip();
    if (!fileOpen()) return;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLL_THUMBRELEASE) {
        // Cleared before the seek, so a position update arriving from then on is shown again.
        dragging = false;
        player.seek(frameAtSlider());
    } else {
        // Moving the thumb previews the time; the player stays where it is until release.
        dragging = true;
        writeTime(frameAtSlider());
    }
}

void AudioFileStreamerGUI::updateParameters(const std::set<int>& ids) {
    for (int id : ids) {
        Parameter* parameter = player.getParameter(id);
        if (parameter == nullptr) continue;
        bool on = false;
        switch (id) {
            case P::idAudioFile: {
                const std::string path = parameter->getStringValue();
                fileLabel->SetLabel(path.empty() ? wx(translate(noFile))
                                                 : wx(translate("File: ") + fileNameOfPath(path)));
                // Leaves the rest to the tick, which returns the time to 0 and looks again at
                // whether a file is open.
                stoppedByModule = true;
                break;
            }
            case P::idPlay:
                parameter->getValue(on);
                transport->showPlaying(on, fileOpen());
                break;
            case P::idHome:
                if (!dragging) showTime(0);
                break;
            case P::idLoopMode:
                parameter->getValue(on);
                loopBox->SetValue(on);
                break;
            default: break;
        }
    }
}

// Runs in three stages: apply a pending fileState, then either refresh the time or, after a stop
// or file change, reset the display. The order matters, because a fileState recorded at the end is
// applied by the following tick.
void AudioFileStreamerGUI::onTimer(double elapsedMilliseconds) {
    elapsed += elapsedMilliseconds;
    if (player.takePlaybackEnded()) stoppedByModule = true;
    if (fileState == 0 || fileState == 1) {
        const bool loaded = fileState == 1;
        transport->showLoaded(loaded);
        positionSlider->Enable(loaded);
        // Marks the state as applied, so the controls are not set again on every tick.
        fileState = -1;
    }
    if (!stoppedByModule) {
        // Ticks are summed until they pass 950 ms: with 100 ms ticks the time is refreshed on
        // every tenth one. A drag in progress keeps its previewed time.
        if (elapsed <= 950.0) return;
        elapsed = 0.0;
        if (player.isPlaying() && !dragging) showTime(player.getPosition());
        return;
    }
    if (elapsed > 950.0) elapsed = 0.0;
    if (!dragging) showTime(0);
    fileState = fileOpen() ? 1 : 0;
    stoppedByModule = false;
}

}  // namespace quorel
