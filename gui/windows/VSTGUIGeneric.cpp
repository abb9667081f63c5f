/*
 * Shows a hosted VST2 plug-in without using its own editor: one row per parameter with name,
 * slider, text box and formatted value. buildRows creates the rows and fills maps that link
 * parameter ids with control ids, and the lookups, refreshes and event handling go through those
 * maps. A slider or text event reaches OnRow, which sets the value through the plug-in, fires the
 * change and redraws the row with showRow. fitToRows sizes the window once at construction and
 * again when it is first shown. Moves and destruction write the placement back to the plug-in.
 */
#include "gui/windows/VSTGUIGeneric.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <algorithm>

#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/StoredValueChange.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/WindowHelpers.h"
#include "hosting/vst2/DorvelVST.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

long genericStyle() {
    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxRESIZE_BORDER | wxCLIP_CHILDREN |
                 wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP;
    // Unless floating windows are turned off, the frame is a tool window that stays above its
    // parent.
    if (!noFloatingWindows) style |= wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT;
    return style;
}

// The cast cuts the fraction off: 0.5 gives 127.5 and so position 127, which read back is about
// 0.498. A slider position is therefore only an approximation and must not be written back unless
// the user moved it.
int sliderPosition(Parameter* parameter) { return static_cast<int>(parameter->toNormalized() * 255.0); }

std::string valueText(Parameter* parameter) {
    std::string text;
    parameter->getValueText(text);
    return text;
}

// -1 means not found. Rows exist only for parameter ids from 0 up, so the result can be told from
// a real id and can be passed on to a further lookup.
int32_t lookUp(const std::map<int32_t, int32_t>& map, int32_t key) {
    const auto found = map.find(key);
    return found == map.end() ? -1 : found->second;
}

}  // namespace

VSTGUIGeneric::VSTGUIGeneric(DorvelVST& shown, const WindowPlacement& saved, wxWindow* parent)
    : VST2Window(shown, parent, wxString::FromUTF8(shown.getName()), wxDefaultPosition, wxDefaultSize,
                    genericStyle()) {
    Bind(wxEVT_CLOSE_WINDOW, &VSTGUIGeneric::OnClose, this, vstWindowIds::frame);
    Bind(wxEVT_MOVE, &VSTGUIGeneric::OnMove, this, vstWindowIds::frame);

    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    sizer->AddGrowableCol(0);
    // Row 2, counted from zero, is the panel's, below the two toolbars; extra height goes to the
    // parameter rows.
    sizer->AddGrowableRow(2);
    Bars bars;
    buildBars(bars, sizer);

    panel = new wxScrolledWindow(this, -1, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxHSCROLL, "panel");
    applySkinBackground(panel);
    wxStatusBar* status = CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");
    applySkinBackground(status);
    auto* panelSizer = new wxFlexGridSizer(1, 0, 0);
    auto* grid = new wxFlexGridSizer(4, 5, 5);
    // The rows must exist before fitToRows below can measure them.
    buildRows(panel, grid);
    panelSizer->Add(grid, 1, wxEXPAND | wxALL, 5);
    panel->SetSizer(panelSizer);
    sizer->Add(panel, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
    SetSizer(sizer);
    fitToRows();
    // Comes last so that the saved placement is applied to a window that has its rows and its
    // fitted size.
    place(saved);
}

void VSTGUIGeneric::fitToRows() {
    // Drops the minimum a former call set, which would otherwise hold the panel at the old size
    // while the rows are measured again.
    panel->SetMinSize(wxDefaultSize);
    panel->GetSizer()->Fit(panel);
    const wxSize fitted = panel->GetSize();
    // Scrolling is vertical only, in steps of 10 pixels: rows 600 pixels high give 60 steps.
    panel->SetScrollbars(0, 10, 0, fitted.GetHeight() / 10);
    // The rows show whole up to a height the display holds; beyond it the panel scrolls.
    const wxRect area = wxDisplay(0u).GetClientArea();
    // 200 pixels of the display are left free. On a client area 1080 high the limit is 880: rows
    // of 300 pixels keep 300, rows of 1200 are cut to 880 and scroll. An area of 200 or less sets
    // no limit.
    const int tallest = area.GetHeight() > 200 ? area.GetHeight() - 200 : fitted.GetHeight();
    panel->SetMinSize(wxSize(fitted.GetWidth(), std::min(fitted.GetHeight(), tallest)));
    wxSizer* sizer = GetSizer();
    // Cleared before measuring so that the 20 pixels added below do not pile up when the method
    // runs a second time.
    sizer->SetMinSize(0, 0);
    const wxSize minimum = sizer->GetMinSize();
    sizer->SetMinSize(minimum.GetWidth(), minimum.GetHeight() + 20);
    SetClientSize(sizer->ComputeFittingClientSize(this));
}

void VSTGUIGeneric::buildRows(wxScrolledWindow* parentPanel, wxFlexGridSizer* grid) {
    std::vector<Parameter*> all;
    plugin.collectAllParameters(all);
    // The map sorts the rows by parameter id and keeps the first parameter if two share an id.
    // Negative ids and control kind 0 get no row.
    std::map<int32_t, Parameter*> shown;
    for (Parameter* parameter : all)
        if (parameter->getId() >= 0 && parameter->getControlKind() != 0) shown.emplace(parameter->getId(), parameter);
    int row = 0;
    for (const auto& [id, parameter] : shown) {
        // Each row takes three ids in succession: row 0 has firstRow to firstRow + 2, row 2 has
        // firstRow + 6 for the slider, + 7 for the text box and + 8 for the value. Another control
        // in the row needs a wider step.
        const int sliderId = vstWindowIds::firstRow + 3 * row;
        const int textId = sliderId + 1, displayId = sliderId + 2;
        grid->Add(new StaticText(parentPanel, -1, wxString::FromUTF8(parameter->getName()), wxDefaultSize), 1,
                  wxEXPAND | wxALIGN_RIGHT);
        auto* slider = new Slider(parentPanel, sliderId, 0, 255, wxDefaultSize, wxSL_HORIZONTAL);
        slider->listener = this;
        grid->Add(slider, 1, wxEXPAND);
        grid->Add(new TextBox(parentPanel, textId, wxString(), wxDefaultSize, wxTE_PROCESS_ENTER), 1, wxEXPAND);
        grid->Add(new StaticText(parentPanel, displayId, wxString(), wxDefaultSize), 1, wxEXPAND);
        // The maps are filled before showRow, which finds the row's text box and value label
        // through them. They hold ids and not pointers, so parameters and controls are looked up
        // anew at each use.
        sliderParameter[sliderId] = id;
        parameterSlider[id] = sliderId;
        sliderText[sliderId] = textId;
        textSlider[textId] = sliderId;
        sliderDisplay[sliderId] = displayId;
        textDisplay[textId] = displayId;
        // The first values go in before the handlers are bound, so filling the row cannot reach
        // OnRow as an edit.
        showRow(parameter, sliderId);
        slider->Bind(wxEVT_SLIDER, &VSTGUIGeneric::OnRow, this);
        FindWindow(textId)->Bind(wxEVT_TEXT_ENTER, &VSTGUIGeneric::OnRow, this);
        // Leaving the box takes the same path as Return, so typed text is applied or put back
        // either way.
        FindWindow(textId)->Bind(EVT_TEXTBOX_FOCUS_LOST, &VSTGUIGeneric::OnRow, this);
        ++row;
    }
}

VSTGUIGeneric::~VSTGUIGeneric() {
    detach();
    const wxSize size = GetSize();
    // A window with no width or no height does not overwrite the stored placement.
    if (size.GetWidth() != 0 && size.GetHeight() != 0) plugin.setWindowPosition(*saveGeometry());
    Unbind(wxEVT_CLOSE_WINDOW, &VSTGUIGeneric::OnClose, this, vstWindowIds::frame);
    Unbind(wxEVT_MOVE, &VSTGUIGeneric::OnMove, this, vstWindowIds::frame);
}

Slider* VSTGUIGeneric::sliderOf(int32_t parameterId) const {
    return dynamic_cast<Slider*>(FindWindow(lookUp(parameterSlider, parameterId)));
}

TextBox* VSTGUIGeneric::textBoxOf(int32_t parameterId) const {
    // Goes from parameter to slider to text box, as the maps are keyed by slider. An id without a
    // row ends in null, because a dynamic_cast of null gives null.
    return dynamic_cast<TextBox*>(FindWindow(lookUp(sliderText, lookUp(parameterSlider, parameterId))));
}

StaticText* VSTGUIGeneric::displayOf(int32_t parameterId) const {
    return dynamic_cast<StaticText*>(FindWindow(lookUp(sliderDisplay, lookUp(parameterSlider, parameterId))));
}

std::string VSTGUIGeneric::statusText() const {
    wxStatusBar* status = GetStatusBar();
    return status != nullptr ? status->GetStatusText(0).utf8_string() : std::string();
}

void VSTGUIGeneric::showStatus(const std::string& text) { SetStatusText(wxString::FromUTF8(text), 0); }

std::string VSTGUIGeneric::statusOf(Parameter* parameter) {
    std::string display;
    plugin.formatValue(parameter, display);
    return parameter->getName() + ": " + display;
}

// Brings the three controls of a row in line with the parameter and returns the status text, such
// as "Gain: 0.5". The label shows the plug-in's formatted value, while the box shows the
// parameter's own text, which OnRow later compares with what was typed. Controls that are not
// found are passed over.
std::string VSTGUIGeneric::showRow(Parameter* parameter, int sliderId) {
    std::string display;
    plugin.formatValue(parameter, display);
    if (auto* slider = dynamic_cast<Slider*>(FindWindow(sliderId))) slider->SetValue(sliderPosition(parameter));
    if (auto* text = dynamic_cast<TextBox*>(FindWindow(lookUp(sliderText, sliderId))))
        text->ChangeValue(wxString::FromUTF8(valueText(parameter)));
    if (auto* label = dynamic_cast<StaticText*>(FindWindow(lookUp(sliderDisplay, sliderId))))
        label->SetLabel(wxString::FromUTF8(display));
    return parameter->getName() + ": " + display;
}

bool VSTGUIGeneric::refreshRow(int32_t id, std::string& status) {
    const int32_t sliderId = lookUp(parameterSlider, id);
    Parameter* parameter = plugin.getParameter(id);
    // status is written only when true is returned; a parameter without a row leaves it as it was.
    if (sliderId < 0 || parameter == nullptr) return false;
    status = showRow(parameter, sliderId);
    return true;
}

Parameter* VSTGUIGeneric::getParameterForControl(int controlId) {
    const int32_t id = lookUp(sliderParameter, controlId);
    // Only row sliders are resolved here; other controls, the rows' text boxes among them, go to
    // the base class.
    if (id >= 0) return plugin.getParameter(id);
    return VST2Window::getParameterForControl(controlId);
}

void VSTGUIGeneric::OnRow(wxCommandEvent& event) {
    const int controlId = event.GetId();
    if (event.GetEventType() == wxEVT_SLIDER) {
        const int32_t id = lookUp(sliderParameter, controlId);
        Parameter* parameter = id >= 0 ? plugin.getParameter(id) : nullptr;
        if (parameter == nullptr) return;
        auto* slider = dynamic_cast<Slider*>(FindWindow(controlId));
        double value = 0.0;
        // Maps the position 0 to 255 onto 0 to 1, so 51 becomes 0.2 and 255 the top of the range,
        // and then to the parameter's own scale.
        if (slider != nullptr && parameter->fromNormalized(value, static_cast<double>(slider->GetValue()) * (1.0 / 255.0)))
            plugin.setParameterValue(parameter, value);
        fire(parameter);
        showStatus(showRow(parameter, controlId));
        return;
    }
    const int32_t sliderId = lookUp(textSlider, controlId);
    // A text box is tied to its parameter through the slider of its row; a box that is not in the
    // map ends with id -1 and a null parameter.
    const int32_t id = lookUp(sliderParameter, sliderId);
    Parameter* parameter = id >= 0 ? plugin.getParameter(id) : nullptr;
    auto* box = dynamic_cast<TextBox*>(FindWindow(controlId));
    if (parameter == nullptr || box == nullptr) return;
    double value = 0.0;
    // The text the box shows for the value, or a number the value already is, entered again
    // (Return, or the box left), is no edit.
    const std::string text = box->GetValue().utf8_string();
    // The order of the tests matters, because the last one itself sets the value: it may run only
    // once the text has parsed and lies in the user range. The bounds are included, so with a
    // range of 0 to 1 the text "1" passes while "1.5" is refused.
    if (text != valueText(parameter) && QStringToDouble(text, value) && value >= parameter->getUserMin() &&
        value <= parameter->getUserMax() &&
        storedValueChanges(*parameter, [&] { parameter->setValue(static_cast<float>(value)); })) {
        // The test above has set only the parameter; this call takes the value through the
        // plug-in.
        plugin.setParameterValue(parameter, static_cast<float>(value));
        fire(parameter);
    }
    // Refused text shows the value again; accepted text the value as the parameter keeps it.
    showStatus(showRow(parameter, sliderId));
}

void VSTGUIGeneric::showWindow(bool show) {
    VST2Window::showWindow(show);
    // Done for the first showing only, so hiding and showing the window later keeps a size the
    // user gave it.
    if (show && !fittedShown) {
        // The toolkit knows the rows' real heights once they are shown.
        fittedShown = true;
        fitToRows();
    }
}

void VSTGUIGeneric::OnClose(wxCloseEvent& event) {
    Parameter* openUI = plugin.getParameter(Dorvel::idOpenUI);
    // The update is fired only if setBoolParameter reports true.
    if (plugin.setBoolParameter(openUI, false)) plugin.fireParameterUpdate(openUI, true);
    if (event.CanVeto()) {
        // A veto keeps the frame alive: the close box asks for the window to be hidden through
        // "Open UI" and does not destroy it.
        event.Veto();
        // Without an instance nothing answers "Open UI" off: hide here.
        if (plugin.getContext() == nullptr) showWindow(false);
    }
}

void VSTGUIGeneric::OnMove(wxMoveEvent& event) {
    // The stored placement is read first and only x and y are replaced, so a move does not lose
    // the saved size.
    WindowPlacement rect = plugin.getWindowPosition();
    rect.x = static_cast<float>(event.GetPosition().x);
    rect.y = static_cast<float>(event.GetPosition().y);
    plugin.setWindowPosition(rect);
    // Lets the event go on to other move handlers.
    event.Skip();
}

}  // namespace quorel
