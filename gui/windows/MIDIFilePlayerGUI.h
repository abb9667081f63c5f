#pragma once
// The MIDI File Player's panel: the file choice with "Add files", the file summary, the position
// slider, speed slider and field, Home / Stop / Play and three check boxes. It edits the player
// through its parameters and its normalized seek, and follows what the player reports on the
// window's tick (the summary and slider about once a second while playing). MIDI files dropped
// on it go into the media pool, and the first newly loaded one is chosen. GUI thread.

#include <wx/panel.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "engine/MediaPoolInterface.h"

class wxSlider;
class wxStaticText;
class wxCommandEvent;
class wxScrollEvent;
class CheckBox;
class Choice;
class Slider;
class StaticText;
class TextBox;

namespace quorel {

class MIDIFilePlayer;
class ModuleWindow;
class Parameter;
class QButton;
class TransportBar;

class MIDIFilePlayerGUI : public wxPanel, public ContainedGUI, public MediaPoolUser, public ControlListener {
public:
    // Control ids, as offsets from the first id taken from the window.
    enum Control { home = 1, stop, play, position, fileChoice, addFiles, info, speedSlider, speedText, loopMode,
                   follow, reset, controlCount = 12 };

    MIDIFilePlayerGUI(MIDIFilePlayer& player, ModuleWindow& container);
    ~MIDIFilePlayerGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void onTimer(double elapsedMilliseconds) override;
    Parameter* getParameterForControl(int controlId) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    // Loads every dropped file into the pool and chooses the first newly loaded MIDI file (in
    // sorted order). True: the drop is taken.
    bool dropFiles(const std::vector<std::string>& names);

    // The control with that offset (for tests).
    wxWindow* control(Control which) const;
    int idOf(Control which) const { return firstId + which; }
    void onControl(wxCommandEvent& event);
    void onPositionScroll(wxScrollEvent& event);

private:
    void refresh(double normalized);
    void showPlaying(bool playing);
    void setStatus(const std::string& text);
    void announce(int32_t id);
    double normalizedPosition() const;

    MIDIFilePlayer& player;
    ModuleWindow& container;
    int firstId = 0;
    bool dragging = false;
    bool programmaticMove = false;
    int32_t shownFileState = -1;
    double elapsed = 0.0;
    bool positionReset = false;

    std::unique_ptr<TransportBar> transport;
    Slider* positionSlider = nullptr;
    wxStaticText* infoText = nullptr;
    Choice* choice = nullptr;
    QButton* addButton = nullptr;
    Slider* speed = nullptr;
    TextBox* speedField = nullptr;
    CheckBox* loopBox = nullptr;
    CheckBox* followBox = nullptr;
    CheckBox* resetBox = nullptr;
};

}  // namespace quorel
