/*
 * Builds a row of three picture buttons and turns a click on one of them into a parameter change
 * on the player. The panel passes a control id to click, which sets the play or home parameter,
 * announces the edit through the GUI and, for Play and Stop, updates the buttons at once.
 * showPlaying and showLoaded both set Stop and Play, so the later call decides what they show.
 */
#include "gui/windows/TransportBar.h"

#include <wx/bmpbuttn.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGUI.h"
#include "gui/widgets/ImageFiles.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

TransportBar::TransportBar(wxWindow* panel, ContainedGUI& gui, ModuleWindow& window, Dorvel& player, int32_t playId,
                           int32_t homeId, const int (&controlIds)[3])
    : gui(gui), window(window), player(player), playId(playId), homeId(homeId) {
    ensureImageHandlers();
    buttons = new wxBoxSizer(wxHORIZONTAL);
    const char* const images[3] = {"VCRBegin.gif", "VCRStop.gif", "VCRPlay.gif"};
    // The loop fills the three members through their addresses. The images, the members and
    // controlIds share one order (0 Begin, 1 Stop, 2 Play), so a change to one list must be made
    // in the others too.
    wxBitmapButton** made[3] = {&beginButton, &stopButton, &playButton};
    for (int k = 0; k < 3; ++k) {
        *made[k] = new wxBitmapButton(panel, controlIds[k], bundleGIF(images[k]), wxDefaultPosition, wxDefaultSize);
        buttons->Add(*made[k], 0, wxRIGHT, 2);
    }
}

TransportBar::Click TransportBar::click(int controlId) {
    if (controlId == playButton->GetId()) {
        setPlay(true);
        showPlaying(true, true);
        return play;
    }
    if (controlId == stopButton->GetId()) {
        setPlay(false);
        showPlaying(false, true);
        return stop;
    }
    if (controlId == beginButton->GetId()) {
        // Begin leaves the buttons and the status text as they are, since going home does not
        // change whether the player plays.
        Parameter* home = player.getParameter(homeId);
        player.setParameterValue(home, true);
        gui.notifyParameterEdited(&player, home);
        return begin;
    }
    return none;
}

void TransportBar::setPlay(bool on) {
    Parameter* parameter = player.getParameter(playId);
    player.setParameterValue(parameter, on);
    gui.notifyParameterEdited(&player, parameter);
}

void TransportBar::showPlaying(bool playing, bool playable) {
    stopButton->Enable(playing);
    // While playing, Play is disabled whatever playable says.
    playButton->Enable(!playing && playable);
    if (window.GetStatusBar() != nullptr)
        window.SetStatusText(wxString::FromUTF8(translate(playing ? "Playing" : "Stopped")), 0);
}

void TransportBar::showLoaded(bool loaded) {
    beginButton->Enable(loaded);
    playButton->Enable(loaded);
    stopButton->Enable(false);
}

}  // namespace quorel
