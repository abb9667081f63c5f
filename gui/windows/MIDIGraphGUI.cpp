/*
 * Draws a 128-point curve from one cached pixel row per point and lets the mouse change it.
 * Strokes and the ramp of the settings dialog store their values in the module and then report
 * each edit through the panel; changes arriving from the window go through updateParameters to
 * updateRow. The cached rows depend on graphHeight, so a resize settles the geometry first and
 * then computes all rows again. The left margin depends on the font and is settled while painting;
 * drawing and hit testing share it together with graphWidth.
 */
#include "gui/windows/MIDIGraphGUI.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdio>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GraphGUI.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/shared/TableEditing.h"

namespace quorel {

namespace {

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

constexpr size_t statusLimit = 30;

}  // namespace

wxBEGIN_EVENT_TABLE(MIDIGraphParamsDialog, ModalDialog)
    EVT_MENU(wxID_OK, MIDIGraphParamsDialog::OnOK)
    EVT_MENU(wxID_CANCEL, MIDIGraphParamsDialog::OnCancel)
wxEND_EVENT_TABLE()

MIDIGraphParamsDialog::MIDIGraphParamsDialog(wxWindow* parent)
    : ModalDialog(parent, translate("Graph Settings"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    auto* panel = new wxPanel(this, wxID_ANY);
    applySkinBackground(panel);
    wxString numbers[128];
    for (int i = 0; i < 128; ++i) numbers[i] = wxString::Format("%3d", i);
    auto* grid = new wxFlexGridSizer(4, 0, 0);
    // Each call adds a label and a choice to a grid of four columns, so the order of the calls is
    // the layout: start point and value fill the first row, end point and value the second. All
    // choices hold the same 128 texts and can therefore share one cache key.
    const auto number = [&](const char* label, int selected) {
        grid->Add(new StaticText(panel, wxID_ANY, translated(label)), 0, wxALIGN_CENTER_VERTICAL, 0);
        auto* choice = new CachedChoice(panel, wxID_ANY, wxDefaultSize, 128, numbers, "0127");
        choice->SetSelection(selected);
        grid->Add(choice, 0, 0, 0);
        return choice;
    };
    startPointChoice = number("Start Point ", 0);
    startValueChoice = number("Value ", 0);
    endPointChoice = number("End Point ", 127);
    endValueChoice = number("Value ", 127);
    functionChoice = finishGraphSettings(this, panel, grid);
}

void MIDIGraphParamsDialog::OnOK(wxCommandEvent&) {
    // GetSelection gives -1 when nothing is selected. The clamp turns that into 0; a bare cast to
    // uint8_t would make it 255, a point outside the curve.
    const auto byte = [](Choice* choice) { return static_cast<uint8_t>(std::clamp(choice->GetSelection(), 0, 127)); };
    startPoint = byte(startPointChoice);
    startValue = byte(startValueChoice);
    endPoint = byte(endPointChoice);
    endValue = byte(endValueChoice);
    function = functionChoice->GetSelection();
    EndModal(wxID_OK);
}

void MIDIGraphParamsDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

wxBEGIN_EVENT_TABLE(MIDIGraphCanvas, wxPanel)
    EVT_PAINT(MIDIGraphCanvas::OnPaint)
    EVT_MOUSE_EVENTS(MIDIGraphCanvas::OnMouse)
    EVT_SIZE(MIDIGraphCanvas::OnSize)
wxEND_EVENT_TABLE()

MIDIGraphCanvas::MIDIGraphCanvas(wxWindow* parent, Dorvel& remapper, ModuleWindow& frame, MIDIGraphGUI& owner)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(188, 208), wxTAB_TRAVERSAL, "panel"),
      module(remapper),
      window(frame),
      panel(owner),
      pointLabel(translate("Point")) {
    SetMinSize(wxSize(188, 208));
    applySkinBackground(this);
    // OnPaint clears the canvas itself, so no separate background erase is wanted. With this style
    // a paint that left out the clear would keep old pixels.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    for (int32_t i = 0; i < 128; ++i) updateRow(i);
}

MIDIGraphCanvas::~MIDIGraphCanvas() {
    // wxWidgets requires a window to give up the mouse before it is destroyed, and the canvas may
    // go away in the middle of a stroke.
    if (HasCapture()) ReleaseMouse();
}

// Row 20 is the top of the curve and 20 + graphHeight the bottom. With a height of 128, a
// normalized value of 1 lands on row 20, 0.5 on row 84 and 0 on row 148. A missing parameter is
// drawn at the bottom.
void MIDIGraphCanvas::updateRow(int32_t index) {
    if (index < 0 || index > 127) return;
    Parameter* point = module.getParameter(index);
    rows[static_cast<size_t>(index)] = static_cast<float>(20.0 + graphHeight * (1.0 - (point ? point->toNormalized() : 0.0)));
}

void MIDIGraphCanvas::OnPaint(wxPaintEvent& event) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    static const wxPen pen(*wxBLACK, 1, wxPENSTYLE_SOLID);
    dc.SetPen(pen);
    dc.SetFont(*wxNORMAL_FONT);
    dc.SetTextForeground(*wxBLACK);
    const int cw = dc.GetCharWidth(), ch = dc.GetCharHeight();
    // The margin is seven characters wide, known only once there is a DC with its font. A change
    // of margin takes its pixels from the curve: with 8-pixel characters and a client width of 188
    // the margin is 56 and the curve gets 102.
    if (7 * cw != margin) {
        margin = 7 * cw;
        graphWidth = std::max(GetClientSize().GetWidth() - 30 - margin, 1);
    }
    dc.DrawText(wxString::Format("%d -", 0), 0, static_cast<int>(graphHeight + 20 - 0.5 * ch));
    dc.DrawText(wxString::Format("%d -", 127), 0, static_cast<int>(20 - 0.5 * ch));
    const int tickRow = graphBottom + 30 - 2 * ch, labelRow = graphBottom + 30 - ch;
    dc.DrawText("|", static_cast<int>(margin - 0.1 * cw), tickRow);
    dc.DrawText("0", static_cast<int>(margin - 0.25 * cw), labelRow);
    dc.DrawText("|", static_cast<int>(graphWidth + margin - 0.1 * cw), tickRow);
    dc.DrawText("127", static_cast<int>(graphWidth + margin - 1.5 * cw), labelRow);
    // OnMouse divides by this same step to find the point under the pointer, so the two must
    // change together. Point 127 lies at 127 steps, one step short of the right-hand tick.
    const double step = graphWidth / 128.0;
    dc.DrawPoint(margin, static_cast<int>(rows[0]));
    for (int i = 0; i < 127; ++i)
        dc.DrawLine(static_cast<int>(i * step + margin), static_cast<int>(rows[static_cast<size_t>(i)]),
                    static_cast<int>((i + 1) * step + margin), static_cast<int>(rows[static_cast<size_t>(i + 1)]));
    event.Skip();
}

// At a height of 208 the bottom is 148 and graphHeight 128, so 20 + graphHeight meets graphBottom;
// the two constants 60 and 80 must keep that 20-pixel difference. The lower limits of 1 prevent a
// division by zero in inverseHeight and in the column step. updateRow reads graphHeight, so it has
// to run after the new geometry is set.
void MIDIGraphCanvas::OnSize(wxSizeEvent& event) {
    const wxSize size = event.GetSize();
    graphBottom = size.GetHeight() - 60;
    graphWidth = std::max(size.GetWidth() - margin - 30, 1);
    graphHeight = std::max(size.GetHeight() - 80, 1);
    inverseHeight = 1.0 / graphHeight;
    for (int32_t i = 0; i < 128; ++i) updateRow(i);
    Refresh();
    event.Skip();
}

void MIDIGraphCanvas::status(const std::string& text) { window.SetStatusText(wxString::FromUTF8(tables::cutStatus(text, statusLimit)), 0); }

// Stores and reports one point but leaves its cached row alone; a caller that wants the curve to
// follow at once writes the row itself, as the drag code does.
void MIDIGraphCanvas::setInt(int32_t index, int32_t value) {
    Parameter* point = module.getParameter(index);
    if (point == nullptr) return;
    module.setParameterValue(point, value);
    panel.notifyParameterEdited(&module, point);
}

void MIDIGraphCanvas::applyRamp(const MIDIGraphParamsDialog& dialog) {
    const int32_t s = dialog.startValue, e = dialog.endValue;
    // The points go in as picked, not sorted here. The first callback computes a value and passes
    // on an empty result when there is none; the second stores it, and the cast drops any
    // fraction, so 63.9 would be stored as 63.
    tables::applyRamp(
        dialog.startPoint, s, dialog.endPoint, e,
        [&](int32_t X, int32_t n) -> std::optional<double> {
            if (const auto v = tables::midiRampValue(dialog.function, s, e, X, n)) return *v;
            return std::nullopt;
        },
        [&](int32_t index, double value) { setInt(index, static_cast<int32_t>(value)); });
    Refresh();
}

void MIDIGraphCanvas::OnMouse(wxMouseEvent& event) {
    wxClientDC dc(this);
    const wxPoint position = event.GetLogicalPosition(dc);
    const int x = position.x, y = position.y;
    const int index = static_cast<int>((x - margin) / (graphWidth / 128.0));
    if (event.LeftDClick()) {
        MIDIGraphParamsDialog dialog(this);
        if (dialog.ShowModal() == wxID_OK) applyRamp(dialog);
    } else if (event.LeftDown()) {
        // The capture keeps the drag events coming when the pointer leaves the canvas. A press
        // alone changes no point; values are written once the pointer moves.
        if (!HasCapture()) CaptureMouse();
    } else if (event.LeftUp()) {
        if (HasCapture()) ReleaseMouse();
        // Forgetting the last point ends the stroke; otherwise the next one would be joined to it
        // by a filled gap.
        lastIndex = lastValue = -1;
    } else if (event.Moving()) {
        if (y > 19 && index >= 0 && index <= 127 && y <= graphBottom) {
            std::string value;
            module.formatValue(module.getParameter(index), value);
            status(pointStatus("%s %d: %s", pointLabel, index, value, statusLimit));
        }
    } else if (event.Dragging() && HasCapture() && index >= 0 && index <= 127) {
        // A pointer above or below the curve counts as its edge, so a stroke can be held at 127 or
        // 0. With a height of 128, row 20 shows 127, row 84 shows 63 (63.5 cut) and row 148 shows
        // 0.
        const int row = std::clamp(y, 20, graphBottom);
        status(pointStatus("%s %d: %s", pointLabel, index,
                           std::to_string(static_cast<int>(127.0 * (1.0 - inverseHeight * (row - 20)))), statusLimit));
        const int32_t t = tables::midiValueOfRow(row, inverseHeight);
        // The row is computed back from the whole value t, so the curve shows what is stored and
        // not the exact pointer position.
        rows[static_cast<size_t>(index)] = static_cast<float>(tables::midiRowOfValue(t, graphHeight));
        // A fast pointer skips columns between two events, and the gap is filled from the previous
        // point to this one. On the first drag event of a stroke both are still -1 and there is
        // nothing to join.
        if (lastIndex != -1 && lastValue != -1)
            tables::fillStrokeGap(lastIndex, lastValue, index, t, 0, 127, [&](int32_t i, double c) {
                rows[static_cast<size_t>(i)] = static_cast<float>(tables::midiRowOfValue(c, graphHeight));
                setInt(i, static_cast<int32_t>(c));
            });
        // Stored after the gap, so the point under the pointer ends with t whatever the fill wrote
        // there.
        if (Parameter* point = module.getParameter(index)) {
            module.setParameterValue(point, static_cast<float>(t));
            panel.notifyParameterEdited(&module, point);
        }
        lastIndex = index;
        lastValue = t;
        Refresh();
    }
}

MIDIGraphGUI::MIDIGraphGUI(Dorvel& remapper, ModuleWindow& frame)
    : wxPanel(&frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(remapper),
      window(frame),
      pointLabel(translate("Point")) {
    applySkinBackground(this);
    canvas = new MIDIGraphCanvas(this, module, window, *this);
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    sizer->AddGrowableRow(0);
    sizer->AddGrowableCol(0);
    sizer->Add(canvas, 1, wxEXPAND | wxALL, 5);
    SetSizerAndFit(sizer);
}

// The set is in ascending order, so the status line shows the highest point read: for 3, 60 and 61
// it shows point 61. The canvas is repainted once for the whole batch, and a batch without a
// usable id leaves both canvas and status as they are.
void MIDIGraphGUI::updateParameters(const std::set<int>& parameterIds) {
    int lastRead = -1;
    for (int id : parameterIds) {
        if (id < 0 || id > 128 || module.getParameter(id) == nullptr) continue;
        canvas->updateRow(id);
        lastRead = id;
    }
    if (lastRead < 0) return;
    canvas->Refresh();
    std::string value;
    module.formatValue(module.getParameter(lastRead), value);
    window.SetStatusText(wxString::FromUTF8(pointStatus("%s %d: %s", pointLabel, lastRead, value, statusLimit)), 0);
}

}  // namespace quorel
