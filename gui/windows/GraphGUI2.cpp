/*
 * Draws a FIR table's points as an editable curve and keeps the controls for its audio file,
 * length and fade-out in step with the module's parameters. The canvas holds a normalized copy of
 * the points; a mouse stroke writes this copy and then the module's parameter. Changes come back
 * by parameter id through the panel's updateParameters, which rereads the points or controls
 * concerned. Painting sets the graph height that the mouse code uses to turn rows back into
 * values, so both must use the same mapping.
 */
#include "gui/windows/GraphGUI2.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdio>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/BoundsPanels.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/audio/FIRTable.h"
#include "modules/shared/Parameters.h"
#include "modules/shared/TableEditing.h"

namespace quorel {

namespace {

wxString valueText(Parameter* parameter) {
    std::string text;
    if (parameter != nullptr) parameter->getValue(text);
    return wxString::FromUTF8(text);
}

// Truncates to the slider's 0..255 range, so a normalized 0.5 gives 127; without a parameter the
// slider stands at 0.
int sliderPosition(Parameter* parameter) { return parameter ? static_cast<int>(255.0 * parameter->toNormalized()) : 0; }

}  // namespace

MediaPoolDropTargetFIRTable::MediaPoolDropTargetFIRTable(FIRTable& table) : MediaPoolFileDropTarget(table, FIRTable::idAudioFile) {}

// The table chains to wxScrolledWindow because TableCanvas declares no event table of its own.
wxBEGIN_EVENT_TABLE(BaseGraphCanvas2, wxScrolledWindow)
    EVT_PAINT(BaseGraphCanvas2::OnPaint)
    EVT_MOUSE_EVENTS(BaseGraphCanvas2::OnMouse)
wxEND_EVENT_TABLE()

BaseGraphCanvas2::BaseGraphCanvas2(wxWindow* parent, FIRTable& table, ModuleWindow& frame, GraphGUI2& owner, int32_t points)
    : TableCanvas(parent, wxSize(580, 400), table, frame, owner, points, 30), values(static_cast<size_t>(points), 0.0) {
    for (int32_t i = 0; i < pointCount; ++i) updateValue(i);
    finish(new MediaPoolDropTargetFIRTable(table));
}

// Rereads one point from its parameter into the copy that is painted. Indices outside the table
// are ignored, and a point without a parameter gets 0.5, the middle row.
void BaseGraphCanvas2::updateValue(int32_t index) {
    if (index < 0 || index >= pointCount) return;
    values[static_cast<size_t>(index)] = normalizedOf(index);
}

// Recomputes the graph height from the client area at each paint, so a resized canvas rescales its
// curve. With a client height of 400 and 16-pixel text it is 400 - 10 - 32 - 6 = 352. The lower
// bound of 1 keeps setPoint from dividing by zero on a very small canvas.
void BaseGraphCanvas2::OnPaint(wxPaintEvent& event) {
    wxPaintDC dc(this);
    preparePaint(dc);
    const int ch = dc.GetCharHeight(), cw = dc.GetCharWidth();
    // Below the curve a band for the point numbers: a tick row and a label row.
    height = std::max(GetClientSize().GetHeight() - top - 2 * ch - 6, 1);
    // The fractions run downwards from the top row, the reverse of the normalized values: 0.25
    // down is normalized 0.75, labelled 0.5. Half the text height is taken off to centre each
    // label on its row.
    const std::pair<const char*, double> labels[] = {
        {"1.0", 0.0}, {"0.5 -", 0.25}, {"0.0 -", 0.5}, {"-0.5 -", 0.75}, {"-1.0 _", 1.0}};
    for (const auto& [text, fraction] : labels)
        dc.DrawText(text, 0, top + static_cast<int>(fraction * height) - ch / 2);
    const int tickRow = top + height + 2, labelRow = tickRow + ch;
    const int step = pointCount >= 1024 ? 256 : 64;
    // The bound is inclusive, so a table of 4096 points also gets a label at 4096, one column past
    // its last point.
    for (int32_t point = 0; point <= pointCount; point += step) {
        const wxString label = wxString::Format("%d", point);
        dc.DrawText("|", margin + point - cw / 4, tickRow);
        dc.DrawText(label, margin + point - static_cast<int>(label.length()) * cw / 2, labelRow);
    }
    // Normalized 1 lands on the top row and 0 on top + height; at height 352 the value 0.5 gives
    // 10 + 352 - 176 = 186. setPoint holds the inverse, so the two must change together.
    const auto rowOf = [&](int32_t i) { return top + height - static_cast<int>(height * values[static_cast<size_t>(i)]); };
    dc.DrawPoint(margin, rowOf(0));
    for (int32_t i = 0; i + 1 < pointCount; ++i) dc.DrawLine(margin + i, rowOf(i), margin + i + 1, rowOf(i + 1));
    event.Skip();
}

// Turns a row back into a normalized value: with height 352, row 98 gives (362 - 98) / 352 = 0.75.
// The caller must pass an index inside the table and a row between top and top + height, as
// neither is checked here. The painted copy is written first; the parameter is set only if it
// exists and can convert the value.
void BaseGraphCanvas2::setPoint(int32_t index, int row) {
    const double n = (top + height - row) / static_cast<double>(height);
    values[static_cast<size_t>(index)] = n;
    Parameter* point = module.getParameter(index);
    double value = 0.0;
    if (point != nullptr && point->fromNormalized(value, n)) setPointValue(index, value);
}

void BaseGraphCanvas2::OnMouse(wxMouseEvent& event) {
    const wxPoint at = strokePosition(event);
    const int x = at.x, y = at.y;
    const int index = x - margin;
    // Presses and releases end here, so a click without movement changes no point.
    if (takeButton(event)) return;
    if (event.Moving()) {
        if (index >= 0 && index < pointCount) {
            std::string value;
            module.formatValue(module.getParameter(index), value);
            status(pointStatus("%s %d: %s", pointLabel, index, value, 30));
        }
    } else if (event.Dragging() && HasCapture() && index >= 0 && index < pointCount) {
        const int r = std::clamp(y, top, top + height);
        char text[128];
        // While drawing, the status shows the normalized 0..1 position; hovering shows the
        // module's formatted value instead.
        std::snprintf(text, sizeof text, "%s %d : %f", pointLabel.c_str(), index, (top + height - r) / static_cast<double>(height));
        status(text);
        setPoint(index, r);
        // Fast strokes skip columns, so the points since the previous position are filled in. A -1
        // means there is no previous position to join to.
        if (lastX != -1 && lastY != -1)
            tables::fillStrokeGap(lastX - margin, lastY, index, r, top, top + height,
                                  [&](int32_t i, double row) { setPoint(i, static_cast<int>(row)); });
        lastX = x;
        lastY = y;  // unclamped: a stroke that left the canvas slopes back from where it was
        Refresh(true);
    }
}

GraphGUI2::GraphGUI2(FIRTable& table, ModuleWindow& frame, uint32_t points)
    : TableEditorPanel(table, frame, 30),
      module(table),
      audioFileChoiceId(frame.takeControlId()),
      fileButtonChoiceId(frame.takeControlId()),
      lengthSliderChoiceId(frame.takeControlId()),
      lengthTextChoiceId(frame.takeControlId()),
      fadeChoiceId(frame.takeControlId()),
      pointCount(points) {
    Parameter* file = module.getParameter(FIRTable::idAudioFile);
    Parameter* length = module.getParameter(FIRTable::idLength);
    Parameter* fade = module.getParameter(FIRTable::idFadeOut);
    auto* controls = new wxFlexGridSizer(6, 5, 5);
    const auto name = [&](Parameter* parameter) {
        // A missing parameter still gets an empty label, which keeps the later controls in their
        // grid columns.
        controls->Add(new StaticText(this, wxID_ANY, parameter ? wxString::FromUTF8(parameter->getName()) : wxString()), 0,
                      wxALIGN_CENTER_VERTICAL, 0);
    };
    audioFile.build(this, controls, file, audioFileChoiceId, fileButtonChoiceId, this);
    name(length);
    lengthSliderControl = new Slider(this, lengthSliderChoiceId, sliderPosition(length), 255, wxSize(160, -1), wxSL_HORIZONTAL);
    lengthSliderControl->listener = this;
    controls->Add(lengthSliderControl, 0, wxALIGN_CENTER_VERTICAL, 0);
    lengthTextBox = new TextBox(this, lengthTextChoiceId, valueText(length), wxDefaultSize, wxTE_PROCESS_ENTER);
    controls->Add(lengthTextBox, 0, wxALIGN_CENTER_VERTICAL, 0);
    name(fade);
    fadeCheckBox = new CheckBox(this, fadeChoiceId, wxString());
    fadeCheckBox->listener = this;
    fadeCheckBox->SetValue(boolOf(fade));
    controls->Add(fadeCheckBox, 0, wxALIGN_CENTER_VERTICAL, 0);

    audioFile.choice->Bind(wxEVT_CHOICE, &GraphGUI2::OnCommand, this, audioFileChoiceId);
    audioFile.button->Bind(wxEVT_MENU, &GraphGUI2::OnCommand, this, fileButtonChoiceId);
    lengthSliderControl->Bind(wxEVT_COMMAND_SLIDER_UPDATED, &GraphGUI2::OnCommand, this, lengthSliderChoiceId);
    lengthTextBox->Bind(wxEVT_COMMAND_TEXT_ENTER, &GraphGUI2::OnCommand, this, lengthTextChoiceId);
    // Leaving the box takes the text just as Enter does, so a typed length is not left unapplied.
    lengthTextBox->Bind(EVT_TEXTBOX_FOCUS_LOST, &GraphGUI2::OnCommand, this, lengthTextChoiceId);
    fadeCheckBox->Bind(wxEVT_CHECKBOX, &GraphGUI2::OnCommand, this, fadeChoiceId);

    canvas = new BaseGraphCanvas2(this, module, window, *this, static_cast<int32_t>(points));
    // Comes after the controls and canvas exist, because it lays them out and signs the panel up
    // for pool notices that update the audio file choice. The panel gets a drop target of its own,
    // since wxWidgets windows own theirs and the canvas already has one.
    finish(controls, canvas, new MediaPoolDropTargetFIRTable(module));
}

// The slider and the text box both stand for the length; the fade box and the file button yield
// null and are handled in OnCommand.
Parameter* GraphGUI2::getParameterForControl(int controlId) {
    if (controlId == audioFileChoiceId) return module.getParameter(FIRTable::idAudioFile);
    if (controlId == lengthSliderChoiceId || controlId == lengthTextChoiceId) return module.getParameter(FIRTable::idLength);
    return nullptr;
}

void GraphGUI2::showLength() {
    Parameter* length = module.getParameter(FIRTable::idLength);
    lengthSliderControl->SetValue(sliderPosition(length));
    // ChangeValue, unlike SetValue, sends no text event, so showing a value is not mistaken for
    // typing.
    lengthTextBox->ChangeValue(valueText(length));
}

void GraphGUI2::takeLengthText() {
    Parameter* length = module.getParameter(FIRTable::idLength);
    if (length == nullptr) return;
    int32_t number = 0;
    // Text that does not parse within the parameter's hard limits is replaced by the current
    // value, and the module is not told.
    if (!parseBoundedInteger(lengthTextBox->GetValue().utf8_string(), length->getHardMin(), length->getHardMax(), number)) {
        lengthTextBox->ChangeValue(valueText(length));
        return;
    }
    length->setValue(number);
    lengthSliderControl->SetValue(sliderPosition(length));
    notifyParameterEdited(&module, length);
}

void GraphGUI2::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == audioFileChoiceId) {
        audioFile.take(module, module.getParameter(FIRTable::idAudioFile), *this);
    } else if (id == fileButtonChoiceId) {
        chooseMediaFile(this, kindAudio);
    } else if (id == lengthSliderChoiceId) {
        Parameter* length = module.getParameter(FIRTable::idLength);
        notifyParameterEditedWithStatus(&module, length, &window, lengthSliderControl->GetValue() * (1.0 / 255.0));
        // The text is read back from the parameter, so the box shows what it holds after the edit.
        lengthTextBox->ChangeValue(valueText(length));
    } else if (id == lengthTextChoiceId) {
        takeLengthText();
    } else if (id == fadeChoiceId) {
        if (Parameter* fade = module.getParameter(FIRTable::idFadeOut)) {
            fade->setValue(fadeCheckBox->GetValue());
            notifyParameterEdited(&module, fade);
        }
    }
}

void GraphGUI2::updateParameters(const std::set<int>& parameterIds) {
    int lastPoint = -1;
    for (int id : parameterIds) {
        // Ids below pointCount are the points themselves, so a setting's id must lie outside that
        // range to reach the branches below.
        if (id >= 0 && id < static_cast<int>(pointCount)) {
            canvas->updateValue(id);
            lastPoint = id;
        } else if (id == FIRTable::idFadeOut) {
            fadeCheckBox->SetValue(boolOf(module.getParameter(id)));
        } else if (id == FIRTable::idLength) {
            showLength();
        } else if (id == FIRTable::idAudioFile) {
            syncAudioFileChoice(audioFile.choice, module.getParameter(id));
        }
    }
    // The set is ordered, so after several edits this is the highest point changed; it stays -1
    // when only settings changed.
    showEditedPoint(lastPoint, canvas);
}

}  // namespace quorel
