#pragma once
// The lookup table's editor: its N points drawn as a curve, one pixel column per point, on a
// canvas that scrolls sideways. The user draws with the mouse (the points a fast stroke skips
// are filled in), fills a range through "Graph Settings" (double-click), copies the table to the
// clipboard as text and sets it from clipboard text ("To Clipboard", "From Clipboard" in the
// module bar), picks the interpolation and a pooled audio file, and loads audio files into the
// media pool by the file button or by dropping them. Edits go into the module's parameters; the
// canvas follows them through the window's refresh. GUI thread.

#include <wx/dnd.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "engine/MediaPoolInterface.h"
#include "gui/widgets/EntryDialogs.h"

class Choice;
class TextBox;
class wxDC;
class wxFlexGridSizer;
class wxMouseEvent;
class wxSizer;

namespace quorel {

class GraphGUI;
class LookupTable;
class ModuleWindow;
class QButton;

// Buttons appended to the module window's module bar, each bound to the handler by its id.
void addModuleBarTools(ModuleWindow& window, const std::vector<std::pair<int, const char*>>& tools,
                       const std::function<void(wxCommandEvent&)>& handler);
// Makes room in the module bar for tools added to it.
void fitModuleBar(ModuleWindow& window);

// The end of both "Graph Settings" dialogs: the "Function " row with its choice after the grid,
// Cancel and OK below, fitted and centred. Returns the function choice.
Choice* finishGraphSettings(wxDialog* dialog, wxWindow* panel, wxFlexGridSizer* grid);

// The end of both table editors' construction: the control row above the growing canvas, the
// panel's own drop target, and the panel among the media pool's audio users (the pool, or null).
MediaPoolInterface* finishTableEditor(wxPanel* panel, wxSizer* controls, wxWindow* canvas, wxDropTarget* drop,
                                      MediaPoolUser* user);

// The audio-file row of both table editors: the parameter's name, the choice of pooled audio
// files and "Select file(s)", with the choice following the pool.
class AudioFileRow {
public:
    void build(wxWindow* panel, wxSizer* sizer, Parameter* parameter, int choiceId, int buttonId,
               ControlListener* listener);
    void fileAdded(const std::string& uniqueName, int32_t kind);
    void fileRemoved(const std::string& uniqueName, int32_t kind);
    // The user's pick: the parameter takes the selected text, then the panel tells the module.
    void take(Dorvel& module, Parameter* parameter, ContainedGUI& panel);
    Choice* choice = nullptr;
    QButton* button = nullptr;
};

// "<label> <index>: <value>"-like status texts of the table editors (format with %s, %d, %s),
// cut to `limit` characters.
std::string pointStatus(const char* format, const std::string& label, int index, const std::string& value, size_t limit);
// A parameter's choice texts for a choice control.
std::vector<wxString> choiceTexts(Parameter* parameter);

// A choice of pooled audio files brought in line with its parameter's choice texts, selected at
// the parameter's text (nothing selected when it is not among them).
void syncAudioFileChoice(Choice* choice, Parameter* parameter);

// Loads the paths into the media pool, in order; the unique name of the first one that entered
// the pool as an audio file (not one pooled already or failed), or empty.
std::string poolDroppedFiles(const std::vector<std::string>& paths);

// Files dropped on a table editor: pooled, and the first new audio file becomes the value of the
// module's audio-file parameter.
class MediaPoolFileDropTarget : public wxFileDropTarget {
public:
    MediaPoolFileDropTarget(Dorvel& module, int32_t parameterId) : module(module), parameterId(parameterId) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& paths) override;
    // The same with a prepared list.
    void dropFiles(const std::vector<std::string>& paths);

private:
    Dorvel& module;
    int32_t parameterId;
};

class MediaPoolDropTargetLookupTable : public MediaPoolFileDropTarget {
public:
    explicit MediaPoolDropTargetLookupTable(LookupTable& module);
};

// Start and end point, a value for each and the ramp function; OK (5100) only for entries that
// parse and lie inside the table and -1..1, anything else ends it as Cancel (5101).
class GraphGUIParamsDialog : public ModalDialog {
public:
    GraphGUIParamsDialog(wxWindow* parent, int32_t pointCount);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    TextBox* startPointBox = nullptr;
    TextBox* endPointBox = nullptr;
    TextBox* startValueBox = nullptr;
    TextBox* endValueBox = nullptr;
    Choice* functionChoice = nullptr;

    int32_t startIndex = 0;
    double startValue = 0.0;
    int32_t endIndex = 0;
    double endValue = 0.0;
    int32_t function = 0;

private:
    int32_t pointCount;
    wxDECLARE_EVENT_TABLE();
};

// What both table editors' canvases share: one pixel column per point on a canvas that scrolls
// sideways in steps of 10 pixels, its paint set-up, the mouse capture of a stroke, the points'
// edits told to the panel, and the status line cut to the editor's length.
class TableCanvas : public wxScrolledWindow {
public:
    ~TableCanvas() override;

protected:
    TableCanvas(wxWindow* parent, const wxSize& size, Dorvel& module, ModuleWindow& window, ContainedGUI& panel,
                int32_t points, size_t statusLimit);
    // Scrollbars for the points, and the drop target (the canvas owns it).
    void finish(wxDropTarget* drop);
    // Clears the canvas and readies the pen, font and text colour of the curve and its labels.
    void preparePaint(wxDC& dc);
    // The event's position on the whole canvas, scrolling included.
    wxPoint strokePosition(wxMouseEvent& event);
    // A press captures the mouse, a release lets it go and ends the stroke: true for either.
    bool takeButton(const wxMouseEvent& event);
    // The point's parameter at its normalized position, 0.5 without one.
    double normalizedOf(int32_t index) const;
    // The point's parameter takes the value through the module's setter; the panel tells the rest.
    template <typename Value>
    void setPointValue(int32_t index, Value value);
    void status(const std::string& text);

    Dorvel& module;
    ModuleWindow& window;
    ContainedGUI& panel;
    int32_t pointCount;
    std::string pointLabel;
    int lastX = -1, lastY = -1;

private:
    size_t statusLimit;
};

// What both table editors' panels share: the module window's panel with the audio-file row,
// the media pool's notices for it, and the status line of the last point edited.
class TableEditorPanel : public wxPanel, public ContainedGUI, public MediaPoolUser, public ControlListener {
public:
    ~TableEditorPanel() override;

    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    Choice* audioFileControl() const { return audioFile.choice; }

protected:
    TableEditorPanel(Dorvel& module, ModuleWindow& window, size_t statusLimit);
    // The control row above the growing canvas, the panel's drop target, and the pool's notices.
    void finish(wxSizer* controls, wxWindow* canvas, wxDropTarget* drop);
    // The point's text on the status line; the canvas is redrawn (nothing when no point changed).
    void showEditedPoint(int32_t point, wxWindow* canvas);

    Dorvel& tableModule;
    ModuleWindow& window;
    std::string pointLabel;
    AudioFileRow audioFile;

private:
    size_t statusLimit;
    MediaPoolInterface* pool = nullptr;
};

class BaseGraphCanvas : public TableCanvas {
public:
    static constexpr int top = 20;  // row of the value 1

    BaseGraphCanvas(wxWindow* parent, LookupTable& module, ModuleWindow& window, GraphGUI& panel);

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);

    // Row of a point from its parameter, with the current graph height.
    void updateRow(int32_t index);
    void updateAllRows();
    // The fill of the dialog's result, point by point through the module's setter.
    void applyRamp(const GraphGUIParamsDialog& dialog);

    float row(int32_t index) const { return rows[static_cast<size_t>(index)]; }
    int leftMargin() const { return margin; }
    int graphHeight() const { return height; }

private:
    void setPoint(int32_t index, double row);

    std::vector<float> rows;
    int margin = 0;
    int height = 240;

    wxDECLARE_EVENT_TABLE();
};

class GraphGUI : public TableEditorPanel {
public:
    GraphGUI(LookupTable& module, ModuleWindow& window);

    void updateParameters(const std::set<int>& parameterIds) override;
    Parameter* getParameterForControl(int controlId) override;
    void OnCommand(wxCommandEvent& event);

    // "To Clipboard" and "From Clipboard".
    void copyToClipboard();
    void pasteFromClipboard();

    BaseGraphCanvas* getCanvas() const { return canvas; }
    Choice* interpolationControl() const { return interpolationChoice; }
    int interpolationId() const { return interpolationChoiceId; }
    int audioFileId() const { return audioFileChoiceId; }
    int fileButtonId() const { return fileButtonChoiceId; }
    int toClipboardId() const { return toClipboardButtonId; }
    int fromClipboardId() const { return fromClipboardButtonId; }

private:
    LookupTable& module;
    BaseGraphCanvas* canvas = nullptr;
    int interpolationChoiceId, audioFileChoiceId, fileButtonChoiceId, toClipboardButtonId, fromClipboardButtonId;
    Choice* interpolationChoice = nullptr;
};

}  // namespace quorel
