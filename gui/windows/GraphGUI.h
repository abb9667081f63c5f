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
class wxFlexGridSizer;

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

class BaseGraphCanvas : public wxScrolledWindow {
public:
    static constexpr int top = 20;  // row of the value 1

    BaseGraphCanvas(wxWindow* parent, LookupTable& module, ModuleWindow& window, GraphGUI& panel);
    ~BaseGraphCanvas() override;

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
    void status(const std::string& text);

    std::vector<float> rows;
    int lastX = -1, lastY = -1;
    int margin = 0;
    LookupTable& module;
    ModuleWindow& window;
    GraphGUI& panel;
    std::string pointLabel;
    int32_t pointCount;
    int height = 240;

    wxDECLARE_EVENT_TABLE();
};

class GraphGUI : public wxPanel, public ContainedGUI, public MediaPoolUser, public ControlListener {
public:
    GraphGUI(LookupTable& module, ModuleWindow& window);
    ~GraphGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    Parameter* getParameterForControl(int controlId) override;
    void OnCommand(wxCommandEvent& event);

    // "To Clipboard" and "From Clipboard".
    void copyToClipboard();
    void pasteFromClipboard();

    BaseGraphCanvas* getCanvas() const { return canvas; }
    Choice* interpolationControl() const { return interpolationChoice; }
    Choice* audioFileControl() const { return audioFile.choice; }
    int interpolationId() const { return interpolationChoiceId; }
    int audioFileId() const { return audioFileChoiceId; }
    int fileButtonId() const { return fileButtonChoiceId; }
    int toClipboardId() const { return toClipboardButtonId; }
    int fromClipboardId() const { return fromClipboardButtonId; }

private:
    LookupTable& module;
    ModuleWindow& window;
    BaseGraphCanvas* canvas = nullptr;
    int interpolationChoiceId, audioFileChoiceId, fileButtonChoiceId, toClipboardButtonId, fromClipboardButtonId;
    std::string pointLabel;
    Choice* interpolationChoice = nullptr;
    AudioFileRow audioFile;
    MediaPoolInterface* pool = nullptr;
};

}  // namespace quorel
