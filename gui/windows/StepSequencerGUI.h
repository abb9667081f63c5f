#pragma once
// The step sequencer's panel: file, zoom and transport buttons, the tempo field, the step,
// channel and sequence choices, the playlist switch and the playlist editor's button above the
// step grid. The grid (`SequencerCanvas`) draws what its model (`StepGridModel`) computes and
// hands it the mouse; the playlist editor (`PlayListGridFrame`) is a floating window over the
// module's playlist. Everything writes the module's bank, channel assignment and playlist
// directly, on the GUI thread. The grid follows the playing position on the instance's GUI tick.

#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <set>
#include <string>

#include "core/DorvelGUI.h"
#include "core/GuiIdleListener.h"
#include "modules/midi/PlayListTable.h"
#include "modules/midi/StepGridModel.h"

class wxBitmapButton;
class CheckBox;
class Choice;
class TextBox;

namespace quorel {

class Dorvel;
class MIDIStepSequencer;
class MIDIStepSequencerGUI;
class ModuleWindow;
class QButton;

// The font of the note names: the small font, made smaller until the widest name ("C#10")
// fits in room pixels, so that no name runs over the first step line.
wxFont noteLabelFont(wxDC& dc, int room);

class SequencerCanvas : public wxScrolledWindow, public GuiIdleListener {
public:
    SequencerCanvas(wxWindow* parent, MIDIStepSequencer& module, ModuleWindow* statusWindow);
    ~SequencerCanvas() override;

    void onGuiIdle(double elapsedMilliseconds) override;
    void setZoom(int32_t level);
    int32_t zoomLevel() const { return model.zoomLevel; }
    StepGridModel& gridModel() { return model; }

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    // Paints the grid into dc (virtual coordinates): rows first .. last with their lines, labels
    // and notes, every step line, and the cursor when asked.
    void drawGrid(wxDC& dc, int width, int height, bool withCursor, int first = 0, int last = 127);

private:
    void afterEdit();

    MIDIStepSequencer& module;
    ModuleWindow* statusWindow;
    StepGridModel model;
    std::array<wxPen, 6> pens;
    wxFont labelFont;  // measured at the first paint
    wxDECLARE_EVENT_TABLE();
};

class PlayListGridFrame;

class MIDIStepSequencerGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    // Control ids, as offsets from the first id taken from the window.
    enum Control { bpm = 1, sequence, steps, channel, open, save, playlistMode, editPlayList, zoomIn, zoomOut, play,
                   stop, controlCount = 12 };

    MIDIStepSequencerGUI(MIDIStepSequencer& module, ModuleWindow& window);
    ~MIDIStepSequencerGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    Parameter* getParameterForControl(int controlId) override;

    void OnControl(wxCommandEvent& event);
    void OnZoom(wxCommandEvent& event);
    void OnPlayStop(wxCommandEvent& event);
    // The file buttons: a file dialog, then the sequence file; a failure is shown to the user.
    void manualLoad(wxCommandEvent& event);
    void manualSave(wxCommandEvent& event);
    // What the dialogs lead to, with the path chosen (tests call these).
    void loadFrom(const std::string& path);
    void saveTo(const std::string& path);

    int idOf(Control which) const { return firstId + which; }
    wxWindow* control(Control which) const { return FindWindow(idOf(which)); }
    SequencerCanvas* grid() const { return canvas; }
    PlayListGridFrame* openEditor() const { return playlistEditorOpen ? playlistEditor : nullptr; }

    bool playlistEditorOpen = false;
    PlayListGridFrame* playlistEditor = nullptr;

private:
    void showTransport();
    void enableForMode(bool listMode);
    void announce(int32_t id);
    std::string tempoText() const;

    MIDIStepSequencer& module;
    ModuleWindow& window;
    int firstId = 0;
    SequencerCanvas* canvas = nullptr;
    TextBox* bpmField = nullptr;
    Choice* sequenceChoice = nullptr;
    Choice* stepsChoice = nullptr;
    Choice* channelChoice = nullptr;
    CheckBox* modeBox = nullptr;
    wxBitmapButton* playButton = nullptr;
    wxBitmapButton* stopButton = nullptr;
    wxBitmapButton* zoomInButton = nullptr;
    wxBitmapButton* zoomOutButton = nullptr;
};

// The playlist as a grid table: rows are the fields of an event, columns the events.
class PlayListGrid : public wxGridTableBase {
public:
    explicit PlayListGrid(MIDIStepSequencer& module) : table(module) {}
    int GetNumberRows() override { return PlayListTable::rowCount; }
    int GetNumberCols() override { return table.columnCount(); }
    bool IsEmptyCell(int, int) override { return false; }
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    wxString GetTypeName(int row, int col) override;
    bool CanGetValueAs(int row, int col, const wxString& typeName) override;
    bool CanSetValueAs(int row, int col, const wxString& typeName) override;
    long GetValueAsLong(int row, int col) override;
    bool GetValueAsBool(int, int) override { return false; }
    void SetValueAsLong(int row, int col, long value) override;
    void SetValueAsBool(int, int, bool) override {}
    wxString GetRowLabelValue(int row) override;
    wxString GetColLabelValue(int col) override;
    PlayListTable table;
};

// Odd rows (channels 2, 4 ... 16 and the steps) on a light grey background.
class MyGridCellAttrProvider : public wxGridCellAttrProvider {
public:
    MyGridCellAttrProvider();
    ~MyGridCellAttrProvider() override;
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) const override;

private:
    wxGridCellAttr* oddRowAttr;
};

class PlayListGridFrame : public wxFrame {
public:
    static constexpr int idTimer = 2002, idLength = 2003, idStart = 2004, idEnd = 2005, idBPM = 2006,
                         idSetBPM = 2007, idSteps = 2008, idSetSteps = 2009, idReset = 2010;

    PlayListGridFrame(MIDIStepSequencerGUI* panel, MIDIStepSequencer& module);
    ~PlayListGridFrame() override;

    void onTimer(wxTimerEvent& event);
    void showCurrentEvent();
    void onCommand(wxCommandEvent& event);
    wxGrid* gridControl() const { return grid; }
    wxTextCtrl* field(int id) const { return static_cast<wxTextCtrl*>(FindWindow(id)); }

private:
    void showBounds();

    MIDIStepSequencerGUI* panel;
    MIDIStepSequencer& module;
    PlayListGrid* table = nullptr;
    wxGrid* grid = nullptr;
    std::unique_ptr<wxTimer> refreshTimer;
};

}  // namespace quorel
