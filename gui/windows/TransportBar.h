#pragma once
// The Begin / Stop / Play buttons of a player's panel and what they show: Stop is enabled while
// the player plays, Play while it stands with something to play, and the window's status line
// says "Playing" or "Stopped". The panel hands the buttons' clicks on; the bar sets the player's
// play and home parameters and tells the window. GUI thread.

#include <cstdint>

class wxBitmapButton;
class wxBoxSizer;
class wxWindow;

namespace quorel {

class ContainedGUI;
class Dorvel;
class ModuleWindow;

class TransportBar {
public:
    enum Click { none, begin, stop, play };

    // The buttons on the panel under the three control ids, in a row of their own; playId and
    // homeId are the player's parameters.
    TransportBar(wxWindow* panel, ContainedGUI& gui, ModuleWindow& window, Dorvel& player, int32_t playId,
                 int32_t homeId, const int (&controlIds)[3]);

    // The row of the buttons, for the panel's sizer (which owns it from then on).
    wxBoxSizer* row() const { return buttons; }
    // What a click on the control did: none when it is no button of the bar.
    Click click(int controlId);
    // The buttons as the player plays or stands; playable: there is something to play.
    void showPlaying(bool playing, bool playable);
    // With something loaded Begin and Play are enabled and Stop is not; without, none is.
    void showLoaded(bool loaded);

private:
    void setPlay(bool on);

    ContainedGUI& gui;
    ModuleWindow& window;
    Dorvel& player;
    int32_t playId;
    int32_t homeId;
    wxBitmapButton* beginButton = nullptr;
    wxBitmapButton* stopButton = nullptr;
    wxBitmapButton* playButton = nullptr;
    wxBoxSizer* buttons = nullptr;
};

}  // namespace quorel
