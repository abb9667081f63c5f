/*
 * Draws a lookup table as an editable curve, one parameter per point, and supplies the panel,
 * canvas, file row and dialog pieces that such an editor is built from. A stroke on the canvas
 * becomes pixel rows, then point values written to the module, and the panel is told of each edit.
 * Changes coming from the module go the other way: updateParameters recomputes the cached rows and
 * repaints. Audio files arrive by choice, by button or by drop through the media pool. The
 * controls and the canvas must exist before finish registers the panel with the pool, because pool
 * notifications go straight to the file choice.
 */
#include "gui/windows/GraphGUI.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdio>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "gui/main/ClipboardCommands.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/control/LookupTable.h"
#include "modules/shared/Parameters.h"
#include "modules/shared/TableEditing.h"

namespace quorel {

namespace {

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

// Learns the unique name of each audio file the pool takes while it is registered.
class NewAudioFiles : public MediaPoolUser {
public:
    void fileAdded(const std::string&, const std::string& uniqueName, int32_t kind) override {
        // Files of other kinds may be loaded in the same drop, but their names must not end up in
        // an audio file parameter.
        if (kind == kindAudio) names.push_back(uniqueName);
    }
    void fileRemoved(const std::string&, const std::string&, int32_t) override {}
    std::vector<std::string> names;
};

}  // namespace

// The format has to take a string, an int and a string, in that order. The text is first bounded
// by the 512-byte buffer, then cut to the caller's status limit.
std::string pointStatus(const char* format, const std::string& label, int index, const std::string& value, size_t limit) {
    char text[512];
    std::snprintf(text, sizeof text, format, label.c_str(), index, value.c_str());
    return tables::cutStatus(text, limit);
}

// A null parameter gives an empty list, so a control can still be built for it.
std::vector<wxString> choiceTexts(Parameter* parameter) {
    std::vector<wxString> items;
    if (parameter != nullptr)
        for (const std::string& text : parameter->getChoices()) items.push_back(wxString::FromUTF8(text));
    return items;
}

// Brings the entries in line with the parameter's list by adding or deleting single names instead
// of refilling the control, then selects the current value. The counts decide the direction: 2
// entries against 3 listed names appends the missing one, 3 against 2 deletes the one no longer
// listed.
void syncAudioFileChoice(Choice* choice, Parameter* parameter) {
    if (choice == nullptr || parameter == nullptr) return;
    const std::vector<std::string>& list = parameter->getChoices();
    const auto listed = [&](const wxString& text) {
        return std::find(list.begin(), list.end(), text.utf8_string()) != list.end();
    };
    const auto count = static_cast<size_t>(choice->GetCount());
    if (count < list.size()) {
        for (const std::string& text : list)
            if (choice->FindString(wxString::FromUTF8(text), true) == wxNOT_FOUND) choice->Append(wxString::FromUTF8(text));
    } else if (count > list.size()) {
        // Runs from the last entry down, since a deletion moves up the entries behind it and an
        // upward loop would step over one.
        for (unsigned int i = choice->GetCount(); i-- > 0;)
            if (!listed(choice->GetString(i))) choice->Delete(i);
    }
    // The search is case-sensitive. A value that is not among the entries gives wxNOT_FOUND, which
    // clears the selection instead of leaving an old name showing.
    const int found = choice->FindString(wxString::FromUTF8(parameter->getStringValue()), true);
    choice->SetSelection(found);
}

// One handler serves all the tools and tells them apart by the event's id. The buttons report
// through wxEVT_MENU, so a binding to wxEVT_BUTTON would not match. The bar is fitted once, after
// the last tool is in.
void addModuleBarTools(ModuleWindow& window, const std::vector<std::pair<int, const char*>>& tools,
                       const std::function<void(wxCommandEvent&)>& handler) {
    QToolBar* bar = window.moduleBarControl();
    for (const auto& [id, label] : tools) {
        auto* button = new QButton(bar, id, translated(label), false);
        bar->addTool(button);
        button->Bind(wxEVT_MENU, handler, id);
    }
    fitModuleBar(window);
}

// The window sizes itself after the panel: the bar asks for room for its new tools.
void fitModuleBar(ModuleWindow& window) {
    QToolBar* bar = window.moduleBarControl();
    const wxSize fitting = bar->m_sizer->ComputeFittingClientSize(bar);
    bar->SetClientSize(fitting);
    bar->SetMinClientSize(fitting);
}

// Adds the function row and the buttons below the caller's fields and lays out the dialog. The
// choice is returned because the dialog reads its selection when OK is pressed.
Choice* finishGraphSettings(wxDialog* dialog, wxWindow* panel, wxFlexGridSizer* grid) {
    grid->Add(new StaticText(panel, wxID_ANY, translated("Function ")), 0, wxALIGN_CENTER_VERTICAL, 0);
    // The position in this array is what the dialog passes on as the function: 0 linear, 1
    // exponential, 2 log10. Reordering the names changes which ramp is computed.
    const wxString functions[] = {"linear", "exponential", "log10"};
    auto* function = new Choice(panel, wxID_ANY, wxDefaultSize, 3, functions);
    function->SetSelection(0);
    grid->Add(function, 0, 0, 0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new QButton(panel, wxID_CANCEL, translated("Cancel"), false), 0, wxALL, 5);
    buttons->Add(new QButton(panel, wxID_OK, translated("OK"), false), 0, wxALL, 5);
    auto* column = new wxFlexGridSizer(1, 5, 5);
    column->Add(grid, 0, wxALL, 5);
    column->Add(buttons, 0, 0, 0);
    panel->SetSizer(column);
    // The buttons are children of the panel: their commands climb to the dialog's table.
    auto* frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(panel, 1, wxEXPAND);
    fitCentredBelowTop(dialog, frame);
    return function;
}

// Stacks the controls above the canvas in one column and registers the user for audio files. The
// caller keeps the returned pool and must remove the user from it before the user is destroyed;
// null means there was nothing to register with.
MediaPoolInterface* finishTableEditor(wxPanel* panel, wxSizer* controls, wxWindow* canvas, wxDropTarget* drop,
                                      MediaPoolUser* user) {
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    // Row 1 is the canvas: it takes the spare height, while the controls in row 0 keep theirs.
    sizer->AddGrowableRow(1);
    sizer->AddGrowableCol(0);
    sizer->Add(controls, 0, wxALL, 5);
    sizer->Add(canvas, 1, wxEXPAND | wxALL, 5);
    panel->SetSizerAndFit(sizer);
    // The panel owns the drop target from here on, so the caller must not delete it or give it to
    // a second window.
    panel->SetDropTarget(drop);
    MediaPoolInterface* pool = ensureMediaPool();
    if (pool != nullptr) pool->addUser(MediaPoolUser::kindAudio, user);
    return pool;
}

// Creates the label, choice and button of the row. It has to run before any other method of the
// row, as they use the choice without a null check. A null parameter gives an empty label and an
// empty choice.
void AudioFileRow::build(wxWindow* panel, wxSizer* sizer, Parameter* parameter, int choiceId, int buttonId,
                         ControlListener* listener) {
    sizer->Add(new StaticText(panel, wxID_ANY, parameter ? wxString::FromUTF8(parameter->getName()) : wxString()), 0,
               wxALIGN_CENTER_VERTICAL, 0);
    std::vector<wxString> files = choiceTexts(parameter);
    choice = new Choice(panel, choiceId, wxDefaultSize, static_cast<int>(files.size()), files.data());
    choice->listener = listener;
    syncAudioFileChoice(choice, parameter);
    sizer->Add(choice, 0, wxALIGN_CENTER_VERTICAL, 0);
    button = new QButton(panel, buttonId, translated("Select file(s)"), false);
    sizer->Add(button, 0, wxALIGN_CENTER_VERTICAL, 0);
}

void AudioFileRow::fileAdded(const std::string& uniqueName, int32_t kind) {
    // The module's own refresh of its choices may have brought the name in already.
    if (kind == MediaPoolUser::kindAudio && choice->FindString(wxString::FromUTF8(uniqueName), true) == wxNOT_FOUND)
        choice->Append(wxString::FromUTF8(uniqueName));
}

// The name is looked up for files of any kind, but an entry is deleted only for an audio file, so
// another kind's file of the same name leaves the list alone.
void AudioFileRow::fileRemoved(const std::string& uniqueName, int32_t kind) {
    const int found = choice->FindString(wxString::FromUTF8(uniqueName), true);
    if (kind == MediaPoolUser::kindAudio && found != wxNOT_FOUND) choice->Delete(static_cast<unsigned int>(found));
}

// Writes the selected name to the parameter and reports the edit. With nothing selected it returns
// early, so the parameter is not overwritten with an empty name.
void AudioFileRow::take(Dorvel& module, Parameter* parameter, ContainedGUI& panel) {
    if (parameter == nullptr || choice->GetSelection() == wxNOT_FOUND) return;
    parameter->setValue(choice->GetStringSelection().utf8_string());
    panel.notifyParameterEdited(&module, parameter);
}

// Loads the files and returns the name of the first audio file the pool reported meanwhile, or an
// empty string when it reported none or there is no pool.
std::string poolDroppedFiles(const std::vector<std::string>& paths) {
    MediaPoolInterface* pool = ensureMediaPool();
    if (pool == nullptr) return {};
    NewAudioFiles added;
    pool->addUser(MediaPoolUser::kindAudio, &added);
    for (const std::string& path : paths) pool->load(path);
    // The listener lives on this function's stack, so it must leave the pool before the return or
    // the pool would keep a dangling pointer.
    pool->removeUser(MediaPoolUser::kindAudio, &added);
    return added.names.empty() ? std::string() : added.names.front();
}

bool MediaPoolFileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& paths) {
    std::vector<std::string> list;
    for (const wxString& path : paths) list.push_back(path.utf8_string());
    dropFiles(list);
    return true;
}

// The files are loaded even if the parameter turns out to be missing. Of several audio files only
// the first becomes the value; with three dropped, the other two are just loaded.
void MediaPoolFileDropTarget::dropFiles(const std::vector<std::string>& paths) {
    const std::string name = poolDroppedFiles(paths);
    Parameter* parameter = module.getParameter(parameterId);
    // An empty name means no audio file was added, and the parameter then keeps its present file.
    if (name.empty() || parameter == nullptr) return;
    module.setParameterValue(parameter, name);
    module.fireParameterUpdate(parameter, true);
}

MediaPoolDropTargetLookupTable::MediaPoolDropTargetLookupTable(LookupTable& table)
    : MediaPoolFileDropTarget(table, table.audioFileId()) {}

TableCanvas::TableCanvas(wxWindow* parent, const wxSize& size, Dorvel& owner, ModuleWindow& frame,
                         ContainedGUI& editor, int32_t points, size_t limit)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, size, wxHSCROLL, "panel"),
      module(owner),
      window(frame),
      panel(editor),
      pointCount(points),
      pointLabel(translate("Point")),
      statusLimit(limit) {
    applySkinBackground(this);
    // The paint handler clears the whole background itself; this style stops the toolkit from
    // erasing it beforehand, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

TableCanvas::~TableCanvas() {
    // The toolkit requires a window to give up the mouse before it is destroyed, and the panel may
    // be closed in the middle of a stroke.
    if (HasCapture()) ReleaseMouse();
}

void TableCanvas::finish(wxDropTarget* drop) {
    // One scroll unit is 10 pixels and one point is one pixel wide; the extra 80 pixels leave room
    // for the margin and labels. With 256 points that is 336 / 10 = 33 units, or 330 pixels.
    // strokePosition relies on the same 10.
    SetScrollbars(10, 0, (pointCount + 80) / 10, 0);
    SetDropTarget(drop);
}

void TableCanvas::preparePaint(wxDC& dc) {
    // Shifts the drawing origin by the scroll offset, so the paint code can use unscrolled
    // coordinates throughout.
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    dc.SetTextForeground(*wxBLACK);
}

// Returns the mouse position in the coordinates the curve is drawn in. The local DC is not
// prepared for scrolling, so the offset is added by hand: a view start of 3 units adds 30 pixels
// to x.
wxPoint TableCanvas::strokePosition(wxMouseEvent& event) {
    wxClientDC dc(this);
    const wxPoint position = event.GetLogicalPosition(dc);
    const wxPoint start = GetViewStart();
    return {position.x + start.x * 10, position.y + start.y * 10};
}

// Handles the press and release of the left button and returns true when the event was one of
// them, so the caller stops there.
bool TableCanvas::takeButton(const wxMouseEvent& event) {
    if (event.LeftDown()) {
        // Capture keeps the drag events coming when the pointer leaves the canvas. The check is
        // there because the toolkit objects to capturing twice from the same window.
        if (!HasCapture()) CaptureMouse();
        return true;
    }
    if (!event.LeftUp()) return false;
    if (HasCapture()) ReleaseMouse();
    // Marks that no stroke is under way. Without it the next stroke would be joined to the end of
    // this one.
    lastX = lastY = -1;
    return true;
}

double TableCanvas::normalizedOf(int32_t index) const {
    const Parameter* point = module.getParameter(index);
    // A missing point counts as the middle of the normalized range, so it still gets a row to
    // draw.
    return point ? point->toNormalized() : 0.5;
}

// Stores the value through the module and tells the panel about the edit. Indexes without a
// parameter are ignored.
template <typename Value>
void TableCanvas::setPointValue(int32_t index, Value value) {
    Parameter* point = module.getParameter(index);
    if (point == nullptr) return;
    module.setParameterValue(point, value);
    panel.notifyParameterEdited(&module, point);
}

// The template body is in this source file, so the types used by other sources must be
// instantiated here. Strokes pass float, ramps pass double.
template void TableCanvas::setPointValue<float>(int32_t, float);
template void TableCanvas::setPointValue<double>(int32_t, double);

void TableCanvas::status(const std::string& text) {
    window.SetStatusText(wxString::FromUTF8(tables::cutStatus(text, statusLimit)), 0);
}

TableEditorPanel::TableEditorPanel(Dorvel& module, ModuleWindow& frame, size_t limit)
    : wxPanel(&frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      tableModule(module),
      window(frame),
      pointLabel(translate("Point")),
      statusLimit(limit) {
    applySkinBackground(this);
}

TableEditorPanel::~TableEditorPanel() {
    // Undoes the registration made in finish; the pool must not call a panel that is gone.
    if (pool != nullptr) pool->removeUser(kindAudio, this);
}

void TableEditorPanel::finish(wxSizer* controls, wxWindow* canvas, wxDropTarget* drop) {
    // From this call on the pool may report files to this panel, so audioFile must have been built
    // already.
    pool = finishTableEditor(this, controls, canvas, drop, this);
}

void TableEditorPanel::fileAdded(const std::string&, const std::string& uniqueName, int32_t kind) {
    audioFile.fileAdded(uniqueName, kind);
}

void TableEditorPanel::fileRemoved(const std::string&, const std::string& uniqueName, int32_t kind) {
    audioFile.fileRemoved(uniqueName, kind);
}

// Point indexes double as parameter ids. A negative index means that no point changed, and then
// neither the status text nor the canvas is touched.
void TableEditorPanel::showEditedPoint(int32_t point, wxWindow* canvas) {
    if (point < 0) return;
    std::string value;
    tableModule.formatValue(tableModule.getParameter(point), value);
    window.SetStatusText(wxString::FromUTF8(pointStatus("%s %d: %s", pointLabel, point, value, statusLimit)), 0);
    canvas->Refresh();
}

// The dialog's buttons send menu commands, hence EVT_MENU for the standard ids.
wxBEGIN_EVENT_TABLE(GraphGUIParamsDialog, ModalDialog)
    EVT_MENU(wxID_OK, GraphGUIParamsDialog::OnOK)
    EVT_MENU(wxID_CANCEL, GraphGUIParamsDialog::OnCancel)
wxEND_EVENT_TABLE()

GraphGUIParamsDialog::GraphGUIParamsDialog(wxWindow* parent, int32_t points)
    : ModalDialog(parent, translate("Graph Settings"), wxDEFAULT_DIALOG_STYLE), pointCount(points) {
    auto* panel = new wxPanel(this, wxID_ANY);
    applySkinBackground(panel);
    // Four columns hold two label and field pairs per row, which puts each point beside its value.
    auto* grid = new wxFlexGridSizer(4, 5, 5);
    const auto box = [&](const char* label, const wxString& text) {
        grid->Add(new StaticText(panel, wxID_ANY, translated(label)), 0, wxALIGN_CENTER_VERTICAL, 0);
        auto* field = new TextBox(panel, wxID_ANY, text, wxDefaultSize, 0);
        grid->Add(field, 0, 0, 0);
        return field;
    };
    // The defaults describe a rising ramp over the whole table: with 256 points it runs from point
    // 0 at -1.0 to point 255 at 1.0.
    startPointBox = box("Start Point ", "0");
    startValueBox = box("Value ", "-1.0");
    endPointBox = box("End Point ", wxString::Format("%d", points - 1));
    endValueBox = box("Value ", "1.0");
    functionChoice = finishGraphSettings(this, panel, grid);
}

// The result fields are set only when the whole request parses. Otherwise the dialog closes as if
// cancelled, and the caller, which checks for wxID_OK, applies nothing.
void GraphGUIParamsDialog::OnOK(wxCommandEvent&) {
    tables::RampRequest request;
    const bool taken = tables::parseRampRequest(startPointBox->GetValue().utf8_string(),
                                                endPointBox->GetValue().utf8_string(),
                                                startValueBox->GetValue().utf8_string(),
                                                endValueBox->GetValue().utf8_string(), functionChoice->GetSelection(),
                                                pointCount, request);
    if (taken) {
        startIndex = request.startIndex;
        endIndex = request.endIndex;
        startValue = request.startValue;
        endValue = request.endValue;
        function = request.function;
    }
    EndModal(taken ? wxID_OK : wxID_CANCEL);
}

void GraphGUIParamsDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

wxBEGIN_EVENT_TABLE(BaseGraphCanvas, wxScrolledWindow)
    EVT_PAINT(BaseGraphCanvas::OnPaint)
    EVT_MOUSE_EVENTS(BaseGraphCanvas::OnMouse)
wxEND_EVENT_TABLE()

BaseGraphCanvas::BaseGraphCanvas(wxWindow* parent, LookupTable& table, ModuleWindow& frame, GraphGUI& owner)
    : TableCanvas(parent, wxSize(572, 320), table, frame, owner, table.getSize(), 62),
      rows(static_cast<size_t>(table.getSize()), 0.0f) {
    // Fills the row cache from the module's present values, so the first paint has a curve even if
    // the height needs no change.
    updateAllRows();
    finish(new MediaPoolDropTargetLookupTable(table));
}

// The cache holds pixel rows, not values, so a row is valid only for the current plot height.
// Indexes outside the table are ignored.
void BaseGraphCanvas::updateRow(int32_t index) {
    if (index < 0 || index >= pointCount) return;
    rows[static_cast<size_t>(index)] = tables::lookupRow(normalizedOf(index), height);
}

void BaseGraphCanvas::updateAllRows() {
    for (int32_t i = 0; i < pointCount; ++i) updateRow(i);
}

void BaseGraphCanvas::OnPaint(wxPaintEvent& event) {
    wxPaintDC dc(this);
    preparePaint(dc);
    const int clientHeight = GetClientSize().GetHeight();
    // The plot is 80 pixels lower than the client area: a client height of 320 gives 240. When
    // that changes every cached row is stale and is recomputed before drawing. The lower bound of
    // 1 keeps the height usable as a divisor in OnMouse.
    if (clientHeight != height + 80) {
        height = std::max(clientHeight - 80, 1);
        updateAllRows();
    }
    const int cw = dc.GetCharWidth(), ch = dc.GetCharHeight();
    // The margin leaves room for the value labels and follows the font. OnMouse subtracts it to
    // turn x into a point index, so both must use the same value.
    margin = 7 * cw;

    const double bottom = -1.0, span = 2.0;
    // Places five values evenly from bottom to top. With a height of 240, the rows are 260 for -1,
    // 200 for -0.5, 140 for 0, 80 for 0.5 and 20 for 1.
    const std::pair<double, double> labels[] = {{bottom, height + 20.0},
                                                {bottom + span / 4, 0.75 * height + 20},
                                                {bottom + span / 2, 0.5 * height + 20},
                                                {bottom + 3 * span / 4, 0.25 * height + 20},
                                                {1.0, 20.0}};
    for (const auto& [value, row] : labels) {
        char text[31];
        std::snprintf(text, sizeof text, "%f -", value);
        dc.DrawText(text, 0, static_cast<int>(row - ch / 2.0));
    }
    const int tickRow = height + 50 - 2 * ch, labelRow = height + 50 - ch;
    dc.DrawText("|", static_cast<int>(margin - 0.1 * cw), tickRow);
    dc.DrawText("0", static_cast<int>(margin - 0.25 * cw), labelRow);
    if (pointCount >= 64) {
        // About one tick per 64 points, spread evenly so that the last one falls on the point
        // count: 256 points give 64, 128, 192 and 256, while 200 points give 66, 133 and 200.
        const int steps = pointCount / 64;
        for (int k = 1; k <= steps; ++k) {
            const float pos = static_cast<float>(pointCount) * static_cast<float>(k) * (1.0f / static_cast<float>(steps));
            const wxString label = wxString::Format("%d", static_cast<int>(pos));
            dc.DrawText("|", static_cast<int>(margin + pos - 0.1 * cw), tickRow);
            dc.DrawText(label, static_cast<int>(margin + pos - 0.5 * label.length() * cw), labelRow);
        }
    }
    const int centre = static_cast<int>(0.5 * height + 20);
    dc.DrawLine(margin, centre, margin + pointCount, centre);
    // The first point has no predecessor to draw a line from, and it is the whole curve in a table
    // of one point. The table must have at least that one.
    dc.DrawPoint(margin, static_cast<int>(rows[0]));
    for (int32_t i = 1; i < pointCount; ++i)
        dc.DrawLine(margin + i - 1, static_cast<int>(rows[static_cast<size_t>(i - 1)]), margin + i,
                    static_cast<int>(rows[static_cast<size_t>(i)]));
    event.Skip();
}

// Updates the cached row and the module's value together, so the curve can be repainted without
// reading the value back. The index is not checked here and must lie inside the table.
void BaseGraphCanvas::setPoint(int32_t index, double row) {
    rows[static_cast<size_t>(index)] = static_cast<float>(row);
    setPointValue(index, static_cast<float>(tables::lookupValueOfRow(row, height)));
}

// Computes each value of the ramp from the dialog's fields and writes it to its point. The row is
// then derived from the stored value, and the canvas is repainted once at the end.
void BaseGraphCanvas::applyRamp(const GraphGUIParamsDialog& dialog) {
    tables::applyRamp(
        dialog.startIndex, dialog.startValue, dialog.endIndex, dialog.endValue,
        [&](int32_t X, int32_t D) { return tables::lookupRampValue(dialog.function, dialog.startValue, dialog.endValue, X, D, pointCount); },
        [&](int32_t index, double value) {
            if (module.getParameter(index) == nullptr) return;
            setPointValue(index, value);
            updateRow(index);
        });
    Refresh();
}

void BaseGraphCanvas::OnMouse(wxMouseEvent& event) {
    const wxPoint at = strokePosition(event);
    const int x = at.x, y = at.y;
    const int index = x - margin;
    const int bandBottom = height + top;

    // Tested first, so that a double click opens the settings and never reaches the stroke code.
    if (event.LeftDClick()) {
        GraphGUIParamsDialog dialog(this, pointCount);
        if (dialog.ShowModal() == wxID_OK) applyRamp(dialog);
        return;
    }
    // A press only starts the stroke; points change with the drag events that follow.
    if (takeButton(event)) return;
    if (event.Moving()) {
        if (y >= top && index >= 0 && index < pointCount && y <= bandBottom) {
            std::string value;
            module.formatValue(module.getParameter(index), value);
            status(pointStatus("%s %d: %s", pointLabel, index, value, 62));
        }
    } else if (event.Dragging() && HasCapture() && index >= 0 && index < pointCount) {
        // A pointer above or below the plot still draws, holding the nearest edge, so full-scale
        // values are easy to reach.
        const int row = std::clamp(y, top, bandBottom);
        char text[128];
        std::snprintf(text, sizeof text, "%s %d : %f", pointLabel.c_str(), index,
                      -1.0 + 2.0 * (1.0 - (row - top) / static_cast<double>(height)));
        status(text);
        rows[static_cast<size_t>(index)] = static_cast<float>(row);
        // A fast drag skips pixels between two events. The points between the last position and
        // this one are filled in, for instance 11 to 14 when the index jumps from 10 to 15. The
        // first event of a stroke has no last position and sets just its own point.
        if (lastX != -1 && lastY != -1)
            tables::fillStrokeGap(lastX - margin, lastY, index, row, top, bandBottom,
                                  [&](int32_t i, double r) { setPoint(i, r); });
        setPoint(index, row);
        lastX = x;
        lastY = row;
        Refresh(true);
    }
}

GraphGUI::GraphGUI(LookupTable& table, ModuleWindow& frame)
    : TableEditorPanel(table, frame, 62),
      module(table),
      interpolationChoiceId(frame.takeControlId()),
      audioFileChoiceId(frame.takeControlId()),
      fileButtonChoiceId(frame.takeControlId()),
      toClipboardButtonId(frame.takeControlId()),
      fromClipboardButtonId(frame.takeControlId()) {
    // The bar is outside this panel, so the buttons' commands are bound on the buttons themselves
    // and forwarded to OnCommand.
    addModuleBarTools(window, {{fromClipboardButtonId, "From Clipboard"}, {toClipboardButtonId, "To Clipboard"}},
                      [this](wxCommandEvent& event) { OnCommand(event); });

    Parameter* interpolation = module.getParameter(module.interpolationId());
    Parameter* file = module.getParameter(module.audioFileId());
    auto* controls = new wxFlexGridSizer(5, 5, 5);
    controls->Add(new StaticText(this, wxID_ANY, interpolation ? wxString::FromUTF8(interpolation->getName()) : wxString()),
                  0, wxALIGN_CENTER_VERTICAL, 0);
    std::vector<wxString> kinds = choiceTexts(interpolation);
    interpolationChoice = new Choice(this, interpolationChoiceId, wxDefaultSize, static_cast<int>(kinds.size()), kinds.data());
    interpolationChoice->listener = this;
    interpolationChoice->SetSelection(intOf(interpolation));
    controls->Add(interpolationChoice, 0, wxALIGN_CENTER_VERTICAL, 0);
    audioFile.build(this, controls, file, audioFileChoiceId, fileButtonChoiceId, this);
    interpolationChoice->Bind(wxEVT_CHOICE, &GraphGUI::OnCommand, this, interpolationChoiceId);
    audioFile.choice->Bind(wxEVT_CHOICE, &GraphGUI::OnCommand, this, audioFileChoiceId);
    audioFile.button->Bind(wxEVT_MENU, &GraphGUI::OnCommand, this, fileButtonChoiceId);

    // The canvas carries a drop target of its own, because a window owns its target; the one
    // passed to finish serves the rest of the panel.
    canvas = new BaseGraphCanvas(this, module, window, *this);
    finish(controls, canvas, new MediaPoolDropTargetLookupTable(module));
}

// Only the two choices stand for a parameter; other ids, such as those of the buttons, give null.
Parameter* GraphGUI::getParameterForControl(int controlId) {
    if (controlId == interpolationChoiceId) return module.getParameter(module.interpolationId());
    if (controlId == audioFileChoiceId) return module.getParameter(module.audioFileId());
    return nullptr;
}

void GraphGUI::copyToClipboard() {
    std::vector<double> values;
    // Each index adds one value, so a number's place in the copied text is its point index.
    for (int32_t i = 0; i < module.getSize(); ++i) values.push_back(doubleOf(module.getParameter(i), 0.0));
    clipboardAccess().setText(tables::clipboardText(values));
}

void GraphGUI::pasteFromClipboard() {
    std::string text;
    // The clipboard keeps what the user copied.
    if (!clipboardAccess().getText(text)) return;
    const auto numbers = tables::parseClipboardText(text, static_cast<size_t>(module.getSize()));
    // Numbers are matched to points by position. An entry that holds no number leaves its point
    // unchanged but still uses up its index, and points beyond the end of the list keep their
    // values.
    for (size_t i = 0; i < numbers.size(); ++i) {
        Parameter* point = module.getParameter(static_cast<int32_t>(i));
        if (!numbers[i] || point == nullptr) continue;
        // Pasted text can hold any number, so it is limited to the point's hard range: 1.7 becomes
        // 1.0 where the hard maximum is 1.0.
        module.setParameterValue(point, std::clamp(*numbers[i], point->getHardMin(), point->getHardMax()));
        notifyParameterEdited(&module, point);
    }
}

// Receives both the choice events and the menu commands of the buttons, so the id alone selects
// the action.
void GraphGUI::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == interpolationChoiceId) {
        Parameter* interpolation = module.getParameter(module.interpolationId());
        if (interpolation == nullptr) return;
        // The parameter's value is the index of the selected entry, which works because the
        // entries were added in the order of the parameter's choices.
        interpolation->setValue(static_cast<int32_t>(interpolationChoice->GetSelection()));
        notifyParameterEdited(&module, interpolation);
    } else if (id == audioFileChoiceId) {
        audioFile.take(module, module.getParameter(module.audioFileId()), *this);
    } else if (id == fileButtonChoiceId) {
        chooseMediaFile(this, kindAudio);
    } else if (id == toClipboardButtonId) {
        copyToClipboard();
    } else if (id == fromClipboardButtonId) {
        pasteFromClipboard();
    }
}

// Brings the controls up to date with values already stored in the module and writes nothing back
// to it.
void GraphGUI::updateParameters(const std::set<int>& parameterIds) {
    int lastPoint = -1;
    for (int id : parameterIds) {
        if (id >= 0 && id < module.getSize()) {
            canvas->updateRow(id);
            // The set is ordered, so this ends as the highest changed point: for ids 3 and 7 the
            // status line shows 7. Both rows are refreshed, and the canvas is repainted once after
            // the loop.
            lastPoint = id;
        } else if (id == module.interpolationId()) {
            interpolationChoice->SetSelection(intOf(module.getParameter(id)));
        } else if (id == module.audioFileId()) {
            syncAudioFileChoice(audioFile.choice, module.getParameter(id));
        }
    }
    showEditedPoint(lastPoint, canvas);
}

}  // namespace quorel
