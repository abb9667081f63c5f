/*
 * Builds a scrolled grid of controls for a module's parameters and keeps both sides in step. The
 * constructor passes the parameters to addRowPart, which creates each control and records it:
 * controlToParameter leads events to the parameter, parameterToControl leads updates to the
 * control. User edits enter through onControlEvent and are stored and announced to the module;
 * changes from elsewhere come through updateParameters. The control kind picks the branch in all
 * of these, so their casts hold only while they agree on the class behind a kind. Media choices
 * also follow the media pool, and wave windows are tracked until they close.
 */
#include "gui/windows/GUIGeneric.h"

#include <wx/dnd.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/NumberText.h"
#include "core/OpenURL.h"
#include "core/Parameter.h"
#include "core/StoredValueChange.h"
#include "gui/widgets/ControlArithmetic.h"
#include "gui/widgets/FileSelectorPanel.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QKnob.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WaveViews.h"
#include "gui/windows/WindowHelpers.h"
#include "platform/ui/toolkit/NativeChoice.h"

namespace quorel {

namespace {

// Files dropped on a panel with media-pool choices.
class MediaDropTarget : public wxFileDropTarget {
public:
    // The target keeps a reference to the panel, so it must not outlive it; the panel's destructor
    // takes it off the scrolled area.
    explicit MediaDropTarget(GUIGeneric& target) : panel(target) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> paths;
        // Paths keep the file system's encoding, unlike the label texts, which are converted as
        // UTF-8.
        for (const wxString& name : names) paths.push_back(name.fn_str().data());
        return panel.dropFiles(paths);
    }

private:
    GUIGeneric& panel;
};

// Sliders and knobs count from 0 to 255 while parameters take a normalized 0 to 1: slider value 51
// stands for 51 / 255 = 0.2.
constexpr double sliderScale = 1.0 / 255.0;
// Codes compared with Parameter::getType(); they decide how typed text is parsed and whether a
// choice stores its text or its index.
constexpr int32_t typeDouble = 0, typeString = 1, typeInteger = 3;

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }
wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// Parameters with curve 4 or 5 hold a linear factor but are shown and typed in decibels, so their
// text goes through decibelText instead of valueText.
bool isDecibel(const Parameter* parameter) { return parameter->getCurve() == 4 || parameter->getCurve() == 5; }

std::string decibelText(const Parameter* parameter) {
    double value = 0.0;
    parameter->getValue(value);
    std::string text;
    decibelsToString(text, value, "-99999.0");
    return text;
}

int32_t integerValue(const Parameter* parameter) {
    int32_t value = 0;
    parameter->getValue(value);
    return value;
}

bool boolValue(const Parameter* parameter) {
    bool value = false;
    parameter->getValue(value);
    return value;
}

// A whole base-10 integer without overflow.
bool parseInteger(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would otherwise refuse a good number.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up: "12" passes, "12a" and "3.5" stop early and fail, and text
    // without digits leaves end at the start.
    return end != text.c_str() && *end == '\0' && errno != ERANGE;
}

}  // namespace

// Number of grid cells a control kind fills. Kind 1 takes three (name, slider, text box), 14 and
// 15 take one because their name sits above the control in a sizer of its own, and the others from
// 2 to 19 take name and control. Zero means no control. The answer must match what addRowPart adds
// for the kind.
int genericCellCount(int32_t controlKind) {
    switch (controlKind) {
        case 1: return 3;
        case 14:
        case 15: return 1;
        default: return controlKind >= 2 && controlKind <= 19 ? 2 : 0;
    }
}

GUIGeneric::GUIGeneric(Dorvel& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      module(shown),
      container(window) {
    // Two nested layouts: mainSizer stretches the scrolled area over the panel, and outer puts a
    // border around the grid inside that area.
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    auto* outer = new wxFlexGridSizer(1, 0, 0);
    outer->SetFlexibleDirection(wxBOTH);
    outer->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

    int perRow = 1;
    if (Parameter* numColumns = module.getParameter(Dorvel::idNumColumns)) perRow = integerValue(numColumns);
    std::vector<Parameter*> parameters;
    module.collectAllParameters(parameters);
    // Ids set the order on the panel; parameters with equal ids keep the order in which they were
    // collected.
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const Parameter* a, const Parameter* b) { return a->getId() < b->getId(); });
    int cells = 0;
    // Only the parameters the panel shows count: the standard ones (negative ids) never get a control.
    for (const Parameter* parameter : parameters)
        if (parameter->getId() >= 0) cells = std::max(cells, genericCellCount(parameter->getControlKind()));
    // Each parameter gets as many cells as the widest kind present, and addRowPart pads the
    // narrower ones. With two parameters per row and a slider with text box among them, cells is 3
    // and the grid has 6 columns; a check box then takes name, box and one filler. A negative
    // column setting ends as zero.
    gridColumns = std::max(0, perRow * cells);
    auto* parameterGrid = new wxFlexGridSizer(gridColumns, 5, 5);
    parameterGrid->SetFlexibleDirection(wxBOTH);
    parameterGrid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    grid = parameterGrid;

    applySkinBackground(this);
    scrolled = new wxScrolledWindow(this, -1, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL,
                                    "panel");
    applySkinBackground(scrolled);
    outer->Add(parameterGrid, 1, wxEXPAND | wxALL, 5);
    scrolled->EnableScrolling(true, true);

    for (Parameter* parameter : parameters) {
        const int32_t kind = parameter->getControlKind();
        if (kind == 0 || parameter->getId() < 0) continue;
        const int controlId = container.takeControlId();
        // A kind outside 1 to 19 still uses up an id and gets an entry here, but no control. An id
        // in this map therefore does not prove that parameterToControl has the parameter.
        controlToParameter[controlId] = {parameter->getId(), kind};
        if (kind < 1 || kind > 19) continue;
        addRowPart(parameter, controlId, kind, cells);
    }
    parameterGrid->Add(-1, 5, 0, 0, 0);

    scrolled->SetSizer(outer, true);
    scrolled->EnableScrolling(true, true);
    // The area is first sized to its content, and the scroll range below is then read from that
    // size in steps of 10 pixels: 640 pixels give 64 steps. Swapping the two would take the range
    // from a size that has nothing to do with the grid.
    scrolled->SetClientSize(outer->ComputeFittingClientSize(scrolled));
    mainSizer->Add(scrolled, 1, wxEXPAND | wxTOP, 5);
    const wxSize area = scrolled->GetSize();
    scrolled->SetScrollbars(10, 10, area.GetWidth() / 10, area.GetHeight() / 10, 0, 0);
    SetSizer(mainSizer);
    // The panel opens at its content's size, but a window given less room (a short display, a
    // user who makes it smaller) shrinks the scrolled area, which then scrolls.
    scrolled->SetMinSize(wxSize(1, 1));
    // Room for a row and both scrollbars, which GTK cannot draw in less.
    SetMinSize(wxSize(100, 100));
    SetSize(GetBestSize());
    for (const auto& ids : mediaParameterIds)
        if (!ids.empty()) {
            // One target covers the whole area, so a single media choice of whatever kind is
            // enough to install it. wx owns the target from here on.
            scrolled->SetDropTarget(new MediaDropTarget(*this));
            break;
        }
}

// Calls that come before the scrolled area has its sizer get the base answer. Later the size is
// taken from the content's sizer, because the area's own minimum is set to 1 by 1 in the
// constructor and would say nothing about the room the controls need.
wxSize GUIGeneric::DoGetBestSize() const {
    if (scrolled == nullptr || scrolled->GetSizer() == nullptr) return wxPanel::DoGetBestSize();
    const wxSize content = scrolled->GetSizer()->GetMinSize();
    return wxSize(content.GetWidth(), content.GetHeight() + 25);
}

// Lists of the same entries measure the same: the toolkit measures the first one whole, and
// only the shown entry of the others.
void GUIGeneric::fixListSize(Choice& choice, const std::vector<std::string>& texts) {
    auto found = listSizes.find(texts);
    if (found == listSizes.end()) {
        // Drops a size wx may have cached before the entries were appended, so that the
        // measurement includes them.
        choice.InvalidateBestSize();
        found = listSizes.emplace(texts, choice.GetBestSize()).first;
    }
    ui::fixChoiceSize(choice, found->second);
    // Stored as the best size too, so the next layout does not measure the list again.
    choice.CacheBestSize(found->second);
}

// Creates the control for one parameter and adds exactly `cells` cells to the grid. The grid
// places items strictly in sequence, so one cell too few or too many would shift every parameter
// after this one.
void GUIGeneric::addRowPart(Parameter* parameter, int controlId, int32_t kind, int cells) {
    const int32_t id = parameter->getId();
    const std::string value = valueText(parameter);
    auto addLabel = [&](const wxString& text) {
        grid->Add(new StaticText(scrolled, -1, text), 1, wxALIGN_RIGHT | wxLEFT, 5);
    };
    auto filler = [&] { grid->Add(1, 1, 0, 0, 0); };
    // Pads a two-cell kind when a kind 1 slider elsewhere made the parameters three cells wide.
    auto fillTo3 = [&] {
        if (cells == 3) filler();
    };
    auto bind = [&](wxWindow* control, const auto& type) {
        control->Bind(type, &GUIGeneric::onControlEvent, this, control->GetId());
    };
    auto sendButton = [&] {
        auto* button = new QButton(scrolled, controlId, label("Send command"), false);
        bind(button, wxEVT_COMMAND_MENU_SELECTED);
        grid->Add(button, 1, 0, 5);
        return button;
    };
    wxWindow* control = nullptr;
    // These kinds label themselves: 8 shows a fixed text instead of the parameter's name, while 14
    // and 15 put the name above the control.
    if (kind != 8 && kind != 14 && kind != 15) addLabel(wx(parameter->getName()));
    switch (kind) {
        case 1:
        case 19: {
            auto* slider = new Slider(scrolled, controlId, sliderValueForPosition(parameter->toNormalized(), false), 255,
                                      wxDefaultSize, wxSL_HORIZONTAL);
            slider->listener = this;
            bind(slider, wxEVT_COMMAND_SLIDER_UPDATED);
            grid->Add(slider, 1, wxEXPAND, 5);
            control = slider;
            if (kind == 19) {
                fillTo3();
                break;
            }
            // The text box has an id of its own that is missing from controlToParameter. Its
            // events are recognized through textToSlider, which leads to the slider and from there
            // to the parameter.
            const int boxId = container.takeControlId();
            auto* box = new TextBox(scrolled, boxId, wx(isDecibel(parameter) ? decibelText(parameter) : value),
                                    wxDefaultSize, wxTE_PROCESS_ENTER);
            // Only the first text box built, of whichever kind, is remembered.
            if (focusControl == nullptr) focusControl = box;
            bind(box, wxEVT_COMMAND_TEXT_ENTER);
            bind(box, EVT_TEXTBOX_FOCUS_LOST);
            // Enabled here because the common step at the end of the method reaches only the
            // slider.
            box->Enable(parameter->isEditable());
            grid->Add(box, 1, wxEXPAND, 5);
            sliderToText[controlId] = box;
            textToSlider[boxId] = slider;
            break;
        }
        case 2: {
            auto* box = new CheckBox(scrolled, controlId, wxString());
            box->listener = this;
            bind(box, wxEVT_COMMAND_CHECKBOX_CLICKED);
            box->SetValue(boolValue(parameter));
            grid->Add(box, 1, wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL, 5);
            control = box;
            fillTo3();
            break;
        }
        case 3: {
            Choice* choice = nullptr;
            std::string key;
            if (parameter->getType() == typeString) {
                choice = new Choice(scrolled, controlId, wxSize(150, -1), 0, nullptr);
            } else if (parameter->hasAttribute("useCachedChoice")) {
                // Without a name of its own the cache key is the type id and the parameter name
                // joined by a dot, so instances of one module type share it. A filled key also
                // tells the code below that this is a cached choice.
                if (!parameter->getAttribute("cachedChoiceName", key)) key = module.getTypeId() + "." + parameter->getName();
                choice = new CachedChoice(scrolled, controlId, wxDefaultSize, 0, nullptr, key);
            } else {
                choice = new Choice(scrolled, controlId, wxDefaultSize, 0, nullptr);
                // Built when first opened: many long lists otherwise cost the opening seconds.
                ui::deferChoiceMenu(*choice);
            }
            choice->listener = this;
            bind(choice, wxEVT_COMMAND_CHOICE_SELECTED);
            grid->Add(choice, 1, wxEXPAND, 5);
            const std::vector<std::string>& texts = parameter->getChoices();
            std::vector<wxString> entries;
            entries.reserve(texts.size());
            for (const std::string& text : texts) entries.push_back(wx(text));
            choice->appendAll(static_cast<int>(entries.size()), entries.data());
            // Only plain index choices share measured sizes: a text choice has its fixed width of
            // 150, and a cached one is left out because its key is set.
            if (parameter->getType() != typeString && key.empty()) fixListSize(*choice, texts);
            if (parameter->getType() == typeString) {
                if (!parameter->getStringValue().empty()) {
                    // The search ignores case. A stored text that is not in the list leaves the
                    // choice without a selection.
                    const int found = choice->FindString(wx(parameter->getStringValue()), false);
                    if (found != wxNOT_FOUND) choice->SetSelection(found);
                }
            } else {
                choice->SetSelection(integerValue(parameter));
            }
            control = choice;
            fillTo3();
            const char* mediaAttributes[MediaPoolUser::kindCount] = {"isMediaPoolAudio", "isMediaPoolMIDI", "isMediaPoolPVOC"};
            // This kind counts media kinds and hides the control kind of the method inside the
            // loop. The panel registers with the pool once per media kind, at the first choice
            // carrying the attribute; further choices only join the id list. The destructor relies
            // on this when it removes the panel once for each kind with a non-empty list.
            for (int32_t kind = 0; kind < MediaPoolUser::kindCount; ++kind) {
                if (!parameter->hasAttribute(mediaAttributes[kind])) continue;
                mediaParameterIds[kind].push_back(id);
                if (mediaParameterIds[kind].size() > 1) continue;
                if (registeredPool == nullptr) registeredPool = ensureMediaPool();
                if (registeredPool != nullptr) registeredPool->addUser(kind, this);
            }
            break;
        }
        case 4: {
            wxSize size = wxDefaultSize;
            // The attributes may be combined: a width of 400 replaces 200, and the height is set
            // independently of both.
            if (parameter->hasAttribute("useLargeTextBox")) size.SetWidth(200);
            if (parameter->hasAttribute("useLargeTextBox400")) size.SetWidth(400);
            if (parameter->hasAttribute("useLargeTextBoxHeight")) size.SetHeight(80);
            auto* box = new TextBox(scrolled, controlId, wx(value), size, wxTE_PROCESS_ENTER);
            if (focusControl == nullptr) focusControl = box;
            bind(box, wxEVT_COMMAND_TEXT_ENTER);
            bind(box, EVT_TEXTBOX_FOCUS_LOST);
            grid->Add(box, 1, wxEXPAND, 5);
            control = box;
            fillTo3();
            break;
        }
        case 5: {
            auto* box = new TextBox(scrolled, controlId, wxString(), wxSize(300, 190),
                                    wxTE_MULTILINE | wxTE_RICH | wxTE_PROCESS_ENTER | wxTE_AUTO_URL);
            if (focusControl == nullptr) focusControl = box;
            bind(box, wxEVT_COMMAND_TEXT_ENTER);
            bind(box, EVT_TEXTBOX_FOCUS_LOST);
            bind(box, wxEVT_COMMAND_TEXT_UPDATED);
            // Bound on the panel rather than the box: the link event is a command event and climbs
            // from the box through its parents.
            Bind(wxEVT_COMMAND_TEXT_URL, &GUIGeneric::onTextURL, this, controlId);
            box->SetDefaultStyle(wxTextAttr(*wxBLACK, wxNullColour,
                                            wxFont(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL)));
            // In wx, SetValue raises an update event, and the handler is already bound.
            // onControlEvent compares the text with the stored value, so filling the box at the
            // start does not count as an edit.
            if (!value.empty()) box->SetValue(wx(value));
            if (!parameter->isEditable()) box->SetEditable(false);
            grid->Add(box, 1, wxEXPAND, 5);
            control = box;
            fillTo3();
            break;
        }
        case 6:
        case 12:
            control = sendButton();
            fillTo3();
            break;
        case 7: {
            auto* selector = new FileSelectorPanel(scrolled, controlId, parameter, true);
            grid->Add(selector, 1, wxEXPAND, 0);
            control = selector;
            fillTo3();
            break;
        }
        case 8: {
            addLabel(label("Add File(s) to MediaPool"));
            auto* button = new QButton(scrolled, controlId, label("Select file(s)"), false);
            bind(button, wxEVT_COMMAND_MENU_SELECTED);
            grid->Add(button, 1, 0, 5);
            control = button;
            fillTo3();
            break;
        }
        case 9: {
            const std::vector<std::string>& choices = parameter->getChoices();
            // Exactly two choices name the two states of the button, the first for up and the
            // second for down; with another count the general texts are used.
            const bool named = choices.size() == 2;
            auto* button = new QToggleButton(scrolled, controlId, named ? wx(choices[0]) : label("Activate"),
                                             named ? wx(choices[1]) : label("Deactivate"));
            bind(button, wxEVT_COMMAND_MENU_SELECTED);
            grid->Add(button, 1, 0, 5);
            control = button;
            fillTo3();
            break;
        }
        case 10:
        case 13:
        case 18: {
            auto* text = new StaticText(scrolled, controlId, wx(value));
            if (kind != 10) {
                wxFont font = text->GetFont();
                font.SetFaceName("Lucida Grande");
                font.SetPointSize(kind == 13 ? 40 : 20);
                text->SetFont(font);
            }
            grid->Add(text, 1, wxEXPAND, 5);
            // Text of fewer than 8 bytes, empty text included, gets a minimum cell size from its
            // font: 40 by 10 pixels at 10 points. Without it an empty value would leave the cell
            // almost no width.
            if (kind == 10 && value.size() < 8) {
                const int points = text->GetFont().GetPointSize();
                grid->SetItemMinSize(text, 4 * points, points);
            }
            control = text;
            fillTo3();
            break;
        }
        case 11:
        case 16: {
            auto* led = new LED2(scrolled, controlId, *wxRED, wxSize(12, 12));
            grid->Add(led, 1, wxALIGN_RIGHT | wxLEFT, 5);
            leds.push_back(led);
            // Kind 16 shows a state and must be right from the start; kind 11 only flashes on an
            // update, so it starts as built.
            if (kind == 16 && boolValue(parameter)) {
                led->state = LED_ON;
                led->dirty = true;
            }
            control = led;
            fillTo3();
            break;
        }
        case 14:
        case 15: {
            // One column, so the name stands above the knob or slider and both together count as a
            // single grid cell.
            auto* box = new wxFlexGridSizer(1, 5, 5);
            box->Add(new StaticText(scrolled, -1, wx(parameter->getName())), 1,
                     wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxLEFT, 5);
            if (kind == 14) {
                auto* knob = new QKnob(scrolled, controlId, sliderValueForPosition(parameter->toNormalized(), false),
                                       wxSize(30, 30));
                knob->listener = this;
                bind(knob, wxEVT_COMMAND_SLIDER_UPDATED);
                box->Add(knob, 1, wxALIGN_CENTER_HORIZONTAL | wxLEFT, 5);
                control = knob;
            } else {
                // A vertical wx slider has its smallest value at the top, so the position is
                // converted as inverted here, and onControlEvent turns it back.
                auto* slider = new Slider(scrolled, controlId, sliderValueForPosition(parameter->toNormalized(), true),
                                          255, wxDefaultSize, wxSL_VERTICAL | wxSL_BOTH);
                slider->listener = this;
                bind(slider, wxEVT_COMMAND_SLIDER_UPDATED);
                box->Add(slider, 1, wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxLEFT, 5);
                control = slider;
            }
            grid->Add(box, 1, wxEXPAND, 5);
            // The single cell is padded to the common width: one filler at two cells, two at
            // three.
            if (cells >= 2) filler();
            if (cells == 3) filler();
            break;
        }
        case 17: {
            QButton* button = sendButton();
            button->m_pressAndRelease = true;
            control = button;
            fillTo3();
            break;
        }
        default:
            break;
    }
    if (control == nullptr) return;
    control->Enable(parameter->isEditable());
    // Written only when a control was made, so updateParameters can use the pointer unchecked, and
    // the kind stored beside it tells which class to cast to.
    parameterToControl[id] = {controlId, kind, control};
}

GUIGeneric::~GUIGeneric() {
    // The windows opened here may outlive the panel: they no longer report to it.
    for (auto& [key, frame] : waveViews) frame->view()->forgetOwner();
    waveViews.clear();
    bool hadMedia = false;
    for (int32_t kind = 0; kind < MediaPoolUser::kindCount; ++kind) {
        if (mediaParameterIds[kind].empty()) continue;
        hadMedia = true;
        if (registeredPool != nullptr) registeredPool->removeUser(kind, this);
        mediaParameterIds[kind].clear();
    }
    // wx deletes the target here, while the panel is still whole. The scrolled area itself lives
    // until the base destructor, and until then would go on accepting drops for a panel that is
    // going.
    if (hadMedia) scrolled->SetDropTarget(nullptr);
    controlToParameter.clear();
    parameterToControl.clear();
    sliderToText.clear();
    textToSlider.clear();
    leds.clear();
}

const GUIGeneric::Shown* GUIGeneric::controlOf(int32_t parameterId) const {
    auto found = parameterToControl.find(parameterId);
    return found == parameterToControl.end() ? nullptr : &found->second;
}

std::string GUIGeneric::valueText(Parameter* parameter) const {
    std::string text;
    parameter->getValue(text);
    return text;
}

// Null for an id that belongs to no parameter, such as the text box beside a slider, and for a
// parameter the module no longer has.
Parameter* GUIGeneric::getParameterForControl(int controlId) {
    auto found = controlToParameter.find(controlId);
    return found == controlToParameter.end() ? nullptr : module.getParameter(found->second.first);
}

void GUIGeneric::writeStatus(Parameter* parameter) {
    std::string text;
    module.formatValue(parameter, text);
    // A module window without a status bar shows nothing. The text comes from the module's
    // formatValue, so it can differ from what the control shows.
    if (container.GetStatusBar() != nullptr) container.SetStatusText(wx(parameter->getName() + ": " + text), 0);
}

// Handles the events of the controls bound in addRowPart. The id is looked up as a parameter's
// control first and, failing that, as the text box paired with a slider. The parameter is fetched
// from the module anew at every event, and the event is dropped when it is gone.
void GUIGeneric::onControlEvent(wxCommandEvent& event) {
    const int id = event.GetId();
    const wxEventType type = event.GetEventType();
    if (auto found = controlToParameter.find(id); found != controlToParameter.end()) {
        Parameter* parameter = module.getParameter(found->second.first);
        if (parameter == nullptr) return;
        wxWindow* control = FindWindowById(id, scrolled);
        switch (found->second.second) {
            case 1:
            case 19: {
                auto* slider = static_cast<Slider*>(control);
                notifyParameterEditedWithStatus(&module, parameter, &container, slider->GetValue() * sliderScale);
                // Only kind 1 has a paired box; for kind 19 the search finds nothing. The box is
                // rewritten from the stored value, so it shows what the parameter took and not the
                // raw slider position.
                if (auto box = sliderToText.find(id); box != sliderToText.end())
                    box->second->ChangeValue(wx(isDecibel(parameter) ? decibelText(parameter) : valueText(parameter)));
                break;
            }
            // The kinds whose refresh reports in the status line report their edits too, once
            // the value is stored: the line never shows a value the control has left.
            case 2:
                parameter->setValue(static_cast<CheckBox*>(control)->GetValue());
                notifyParameterEdited(&module, parameter);
                writeStatus(parameter);
                break;
            case 3: {
                auto* choice = static_cast<Choice*>(control);
                // A text parameter stores the chosen entry itself, the others its index in the
                // list.
                if (parameter->getType() == typeString) parameter->setValue(choice->GetStringSelection().utf8_string());
                else parameter->setValue(static_cast<int32_t>(choice->GetSelection()));
                notifyParameterEdited(&module, parameter);
                writeStatus(parameter);
                break;
            }
            case 4:
                // Return and leaving the box both end an entry; text updates while typing do not.
                if (type != wxEVT_COMMAND_TEXT_UPDATED) applyTypedText(parameter, static_cast<TextBox*>(control));
                break;
            case 5: {
                auto* box = static_cast<TextBox*>(control);
                // The box is created with wxTE_PROCESS_ENTER, so Return arrives as an event and
                // the line break has to be written by hand. That write can raise an update event
                // which stores the new text first; the comparison below then finds nothing left to
                // do.
                if (type == wxEVT_COMMAND_TEXT_ENTER) box->WriteText("\n");
                const std::string text = box->GetValue().utf8_string();
                if (text != valueText(parameter)) {
                    parameter->setValue(text);
                    module.fireParameterUpdate(parameter, true);
                }
                break;
            }
            case 6:
                parameter->setValue(int32_t{1});
                notifyParameterEdited(&module, parameter);
                break;
            case 8:
                chooseMediaFile(this, 3);
                break;
            case 9:
                parameter->setValue(static_cast<QToggleButton*>(control)->isDown());
                notifyParameterEdited(&module, parameter);
                break;
            case 12:
                parameter->setValue(int32_t{1});
                notifyParameterEdited(&module, parameter);
                // The update that follows the edit may open the window as well; openWaveView then
                // finds it in waveViews and only raises it.
                openWaveView(parameter);
                break;
            case 14:
                notifyParameterEditedWithStatus(&module, parameter, &container,
                                                static_cast<QKnob*>(control)->value * sliderScale);
                break;
            case 15:
                // Undoes the inversion of the vertical slider: value 51 gives 1 - 51 / 255 = 0.8.
                notifyParameterEditedWithStatus(&module, parameter, &container,
                                                1.0 - static_cast<Slider*>(control)->GetValue() * sliderScale);
                break;
            case 17:
                // The event carries the value, unlike kinds 6 and 12, where a press stores a 1
                // whatever the event holds.
                parameter->setValue(static_cast<int32_t>(event.GetInt()));
                notifyParameterEdited(&module, parameter);
                break;
            default:
                break;
        }
        return;
    }
    // The box's own id leads to no parameter, so the lookup goes through the slider paired with
    // it.
    if (auto paired = textToSlider.find(id); paired != textToSlider.end() && type != wxEVT_COMMAND_TEXT_UPDATED) {
        Parameter* parameter = getParameterForControl(paired->second->GetId());
        if (parameter != nullptr)
            applySliderText(parameter, static_cast<TextBox*>(FindWindowById(id, scrolled)), paired->second);
    }
}

void GUIGeneric::applyTypedText(Parameter* parameter, TextBox* box) {
    const std::string text = box->GetValue().utf8_string();
    // The text the box shows for the value, entered again (Return, or the box left), is no entry:
    // read back, its rounding would move the value.
    if (text == valueText(parameter)) return;
    const double minimum = parameter->getUserMin(), maximum = parameter->getUserMax();
    bool taken = false;
    // Two answers are kept apart: taken says whether the entry was acceptable, changed whether the
    // stored value moved. An acceptable entry that leaves the value as it was fires no update, and
    // a refused one puts the stored value back in the box.
    const bool changed = storedValueChanges(*parameter, [&] {
        if (parameter->getType() != typeDouble && parameter->getType() != typeInteger) {
            parameter->setValue(text);
            taken = true;
        } else if (parameter->getType() == typeInteger || parameter->getPrecision() == 0) {
            long value = 0;
            // Both limits are included. With a range of 0 to 10, "10" is taken and "12" refused;
            // the check also comes before the cast to 32 bits below.
            taken = parseInteger(text, value) && value >= minimum && value <= maximum;
            if (taken) parameter->setValue(static_cast<int32_t>(value));
        } else {
            double value = 0.0;
            taken = QStringToDouble(text, value) && value >= minimum && value <= maximum;
            if (taken) parameter->setValue(value);
        }
    });
    if (changed) module.fireParameterUpdate(parameter, true);
    // ChangeValue raises no event, so restoring the text does not look like another entry.
    if (!taken) box->ChangeValue(wx(valueText(parameter)));
}

void GUIGeneric::applySliderText(Parameter* parameter, TextBox* box, Slider* slider) {
    const std::string text = box->GetValue().utf8_string();
    if (text == (isDecibel(parameter) ? decibelText(parameter) : valueText(parameter))) return;
    double typed = 0.0;
    const bool parsed = QStringToDouble(text, typed);
    double lower = parameter->getUserMin(), upper = parameter->getUserMax(), value = typed;
    // The limits are compared in decibels, as typed, while the parameter receives the linear
    // factor: -20 becomes 10 ^ (-20 / 20) = 0.1, and a maximum of 1.0 gives an upper limit of 0
    // dB. Zero has no logarithm, so a minimum of zero or less uses -9999 as the lower limit.
    if (isDecibel(parameter)) {
        lower = parameter->getUserMin() > 0.0 ? 20.0 * std::log10(parameter->getUserMin()) : -9999.0;
        upper = 20.0 * std::log10(parameter->getUserMax());
        value = std::pow(10.0, typed / 20.0);
    }
    // parsed must be checked as well: typed starts at 0.0, which can lie within the limits, and
    // unreadable text would then be stored as zero.
    if (parsed && typed >= lower && typed <= upper) {
        if (storedValueChanges(*parameter, [&] { parameter->setValue(value); })) {
            // The slider is placed from the value the parameter now holds, not from the typed
            // number, so both agree if the parameter adjusted it.
            slider->SetValue(sliderValueForPosition(parameter->toNormalized(), false));
            notifyParameterEdited(&module, parameter);
        }
    } else {
        box->ChangeValue(wx(isDecibel(parameter) ? decibelText(parameter) : valueText(parameter)));
    }
    // Written after a refused entry as well; the line then shows the value that stayed.
    writeStatus(parameter);
}

void GUIGeneric::onTextURL(wxTextUrlEvent& event) {
    // wx sends link events for mouse movement over a link too; only the left press opens it. Skip
    // below runs in each case, so the text control still handles its own mouse events.
    if (event.GetMouseEvent().GetEventType() == wxEVT_LEFT_DOWN) {
        if (auto* box = dynamic_cast<wxTextCtrl*>(FindWindowById(event.GetId(), scrolled))) {
            const std::string address = clickedWebAddress(*box, event.GetURLStart(), event.GetURLEnd());
            if (!address.empty()) openURL(address);
        }
    }
    event.Skip();
}

void GUIGeneric::syncChoice(Parameter* parameter, wxWindow* control) {
    auto* choice = static_cast<Choice*>(control);
    const std::vector<std::string>& labels = parameter->getChoices();
    // Brings the list to the labels by text, adding what is missing when it is too short and
    // removing what is unknown when it is too long. Equal counts change nothing, even if the texts
    // differ.
    auto reconcile = [&] {
        const auto count = static_cast<size_t>(choice->GetCount());
        if (count < labels.size()) {
            for (const std::string& text : labels)
                if (choice->FindString(wx(text), false) == wxNOT_FOUND) choice->Append(wx(text));
        } else if (count > labels.size()) {
            for (unsigned int i = 0; i < choice->GetCount();) {
                const std::string item = choice->GetString(i).utf8_string();
                // After a deletion the next entry moves into the same index, so i advances only
                // when an entry stays.
                if (std::find(labels.begin(), labels.end(), item) == labels.end()) choice->Delete(i);
                else ++i;
            }
        }
    };
    if (parameter->getType() == typeString) {
        reconcile();
        // A text that is not in the list gives wxNOT_FOUND, which clears the selection.
        choice->SetSelection(choice->FindString(wx(parameter->getStringValue()), false));
        return;
    }
    const int32_t selected = integerValue(parameter);
    if (choice->GetCount() != labels.size()) reconcile();
    choice->SetSelection(selected);
    // The counts may agree although an entry was renamed, so the text of the selected entry is
    // compared as well and replaced where it differs. It is then selected again, so the result
    // does not depend on the selection surviving the replacement.
    if (selected >= 0 && static_cast<size_t>(selected) < labels.size() &&
        choice->GetString(static_cast<unsigned int>(selected)).utf8_string() != labels[static_cast<size_t>(selected)]) {
        choice->SetString(static_cast<unsigned int>(selected), wx(labels[static_cast<size_t>(selected)]));
        choice->SetSelection(selected);
    }
}

// Refreshes the controls of the given parameters; ids without a control here are skipped. The set
// is walked in ascending order and the status line is written once at the end, so among several
// changes it shows the one with the highest id that was remembered.
void GUIGeneric::updateParameters(const std::set<int>& parameterIds) {
    Parameter* remembered = nullptr;
    for (int id : parameterIds) {
        auto found = parameterToControl.find(id);
        if (found == parameterToControl.end()) continue;
        Parameter* parameter = module.getParameter(id);
        if (parameter == nullptr) continue;
        wxWindow* control = found->second.control;
        // A control greyed or enabled with its value as it was (the oscillator's "Band Limited"
        // after a wave pick) has no new value to report: the status line keeps the one that changed.
        const bool enabling = control->IsEnabled() != parameter->isEditable();
        if (enabling) control->Enable(parameter->isEditable());
        // When the enabled state did not change, the parameter is remembered even if the control
        // shows the same as before. When it did, the shown value must have changed too. Kinds that
        // never call this, such as text boxes and buttons, leave the status line alone.
        auto remember = [&](bool shownChanged) {
            if (!enabling || shownChanged) remembered = parameter;
        };
        switch (found->second.kind) {
            case 1:
            case 19:
            case 15: {
                const bool vertical = found->second.kind == 15;
                auto* slider = static_cast<Slider*>(control);
                const int before = slider->GetValue();
                bool stays = false;
                // Many slider positions stand for the same integer: with five possible values, 256
                // positions share them. If the present position already converts to the stored
                // integer the slider stays, since moving it to the exact spot would pull it away
                // from where the user is dragging it.
                if (parameter->getType() == typeInteger) {
                    const double at = vertical ? 1.0 - slider->GetValue() * sliderScale : slider->GetValue() * sliderScale;
                    double shown = 0.0;
                    if (parameter->fromNormalized(shown, at))
                        stays = static_cast<int32_t>(shown) == integerValue(parameter);
                }
                if (!stays) slider->SetValue(sliderValueForPosition(parameter->toNormalized(), vertical));
                bool textChanged = false;
                if (auto box = sliderToText.find(found->second.controlId); box != sliderToText.end()) {
                    const wxString text = wx(isDecibel(parameter) ? decibelText(parameter) : valueText(parameter));
                    // Compared before the box is rewritten, otherwise the change could no longer
                    // be seen.
                    textChanged = box->second->GetValue() != text;
                    box->second->ChangeValue(text);
                    box->second->Enable(parameter->isEditable());
                }
                remember(textChanged || slider->GetValue() != before);
                break;
            }
            case 2: {
                auto* box = static_cast<CheckBox*>(control);
                const bool before = box->GetValue();
                box->SetValue(boolValue(parameter));
                remember(box->GetValue() != before);
                break;
            }
            case 3: {
                auto* choice = static_cast<Choice*>(control);
                const wxString before = choice->GetStringSelection();
                syncChoice(parameter, control);
                remember(choice->GetStringSelection() != before);
                break;
            }
            case 4:
                static_cast<TextBox*>(control)->ChangeValue(wx(valueText(parameter)));
                break;
            case 5: {
                auto* box = static_cast<TextBox*>(control);
                // Replacing the text moves the caret, so it is put back where the user was typing.
                const long insertion = box->GetInsertionPoint();
                box->ChangeValue(wx(valueText(parameter)));
                box->SetInsertionPoint(insertion);
                break;
            }
            case 7:
                static_cast<FileSelectorPanel*>(control)->setFileName(valueText(parameter));
                break;
            case 10:
            case 13:
            case 18:
                static_cast<StaticText*>(control)->SetLabel(wx(valueText(parameter)));
                break;
            case 9:
            case 17: {
                auto* button = static_cast<QButton*>(control);
                button->setDown(boolValue(parameter));
                // If the value goes off while the button is held down, the mouse has to be given
                // back. wx allows ReleaseMouse only for a window that has the capture, hence the
                // check.
                if (!boolValue(parameter) && button->HasCapture()) button->ReleaseMouse();
                button->Refresh();
                // Paints at once instead of waiting for the next paint event, so a short change of
                // state can be seen.
                button->Update();
                break;
            }
            case 11:
                // Each true value restarts the flash with 50 remaining, which onTimer counts in
                // milliseconds through advance; a false value leaves a running flash alone.
                if (boolValue(parameter)) {
                    auto* led = static_cast<LED2*>(control);
                    led->state = LED_FLASH;
                    led->remaining = 50.0;
                    led->dirty = true;
                }
                break;
            case 12:
                if (boolValue(parameter)) openWaveView(parameter);
                break;
            case 14: {
                auto* knob = static_cast<QKnob*>(control);
                const int before = knob->value;
                // The knob's value is a plain field, so it needs the Refresh below to be drawn
                // again.
                knob->value = sliderValueForPosition(parameter->toNormalized(), false);
                knob->Refresh();
                remember(knob->value != before);
                break;
            }
            case 16: {
                auto* led = static_cast<LED2*>(control);
                led->state = boolValue(parameter) ? LED_ON : LED_OFF;
                led->dirty = true;
                break;
            }
            default:
                break;
        }
    }
    if (remembered != nullptr) writeStatus(remembered);
}

void GUIGeneric::onTimer(double elapsedMilliseconds) {
    for (LED2* led : leds) led->advance(elapsedMilliseconds);
}

// Called by the pool for each file it takes in, whether dropped here or loaded elsewhere. Every
// choice of that media kind gets the name, and during a drop the file is also noted for dropFiles.
// A kind out of range is ignored, as it would index past mediaParameterIds.
void GUIGeneric::fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) {
    if (kind < 0 || kind >= MediaPoolUser::kindCount) return;
    if (dropLoads != nullptr) (*dropLoads)[path] = {uniqueName, kind};
    for (int32_t id : mediaParameterIds[kind])
        if (const Shown* shown = controlOf(id)) static_cast<Choice*>(shown->control)->Append(wx(uniqueName));
}

void GUIGeneric::fileRemoved(const std::string&, const std::string& uniqueName, int32_t kind) {
    if (kind < 0 || kind >= MediaPoolUser::kindCount) return;
    for (int32_t id : mediaParameterIds[kind])
        if (const Shown* shown = controlOf(id)) {
            auto* choice = static_cast<Choice*>(shown->control);
            // A choice that does not list the name is left as it is.
            const int found = choice->FindString(wx(uniqueName), false);
            if (found != wxNOT_FOUND) choice->Delete(static_cast<unsigned int>(found));
        }
}

bool GUIGeneric::dropFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return true;
    MediaPoolInterface* pool = mediaPoolForLoading();
    if (pool == nullptr) return true;
    // The set drops repeated paths and sorts the rest, so each file is loaded once.
    const std::set<std::string> names(paths.begin(), paths.end());
    std::map<std::string, Loaded> loads;
    // Points at a local map, so it must be cleared before the method returns. fileAdded fills the
    // map while the load calls run; a file reported after that is added to the lists but not
    // selected.
    dropLoads = &loads;
    for (const std::string& name : names) pool->load(name);
    dropLoads = nullptr;
    // Every choice of a kind takes the first newly loaded file of that kind, in path order.
    for (int32_t kind = 0; kind < MediaPoolUser::kindCount; ++kind)
        for (int32_t id : mediaParameterIds[kind]) {
            Parameter* parameter = module.getParameter(id);
            if (parameter == nullptr) continue;
            for (const auto& [path, loaded] : loads)
                if (loaded.kind == kind) {
                    module.setParameterValue(parameter, loaded.uniqueName);
                    module.fireParameterUpdate(parameter, true);
                    break;
                }
        }
    return true;
}

// Handles "choice_reset", whose argument is a parameter id, and returns false for whatever it did
// not carry out. The list is emptied and refilled instead of matched as in syncChoice, so
// afterwards it has the order of getChoices.
bool GUIGeneric::processUIMessage(const std::string& message, const std::string& argument) {
    if (message != "choice_reset") return false;
    long id = 0;
    // An argument that is not a whole number names no parameter: nothing changes.
    if (!parseInteger(argument, id)) return false;
    auto found = parameterToControl.find(static_cast<int>(id));
    if (found == parameterToControl.end() || found->second.kind != 3 || found->second.control == nullptr) return false;
    Parameter* parameter = module.getParameter(static_cast<int32_t>(id));
    if (parameter == nullptr) return false;
    auto* choice = static_cast<Choice*>(found->second.control);
    choice->Clear();
    for (const std::string& text : parameter->getChoices()) choice->Append(wx(text));
    // Clear dropped the selection, and the stored index refers to the new entries, so it is set
    // after the refill.
    choice->SetSelection(integerValue(parameter));
    return true;
}

}  // namespace quorel

namespace quorel {

// Opens at most one wave window per parameter and raises it when asked again. It does nothing
// unless the parameter's command type is "WaveView" and it supplies an audio data provider. The
// frame is a child of the module window and gets this panel as its owner, so it reports its end to
// waveViewDestroyed.
void GUIGeneric::openWaveView(Parameter* parameter) {
    std::string commandType;
    if (parameter == nullptr || !parameter->getAttribute("commandType", commandType) || commandType != "WaveView") return;
    const auto key = std::make_pair(parameter->getId(), std::string("WaveView"));
    auto open = waveViews.find(key);
    if (open != waveViews.end()) {
        open->second->Raise();
        return;
    }
    auto* provider = static_cast<AudioDataProvider*>(parameter->getObjectAttribute("AudioDataProvider"));
    if (provider == nullptr) return;
    auto* frame = new WaveViewFrame(&container, this, wxPoint(WaveViewFrame::defaultX, WaveViewFrame::defaultY),
                                    wxSize(WaveViewFrame::defaultWidth, WaveViewFrame::defaultHeight), wxEmptyString, 1);
    // Set before the frame is shown, so the first paint already has its data.
    frame->view()->layer().setAudioDataProvider(provider);
    waveViews[key] = frame;
    frame->Show();
    frame->Raise();
}

WaveViewFrame* GUIGeneric::waveViewOf(int32_t parameterId) const {
    auto found = waveViews.find(std::make_pair(parameterId, std::string("WaveView")));
    return found == waveViews.end() ? nullptr : found->second;
}

// Finds the entry by the frame that holds the view and removes it, so the next command opens a new
// window instead of raising one that is gone. Views of another class are ignored.
void GUIGeneric::waveViewDestroyed(WaveViewBase* view) {
    auto* shown = dynamic_cast<WaveView*>(view);
    if (shown == nullptr) return;
    for (auto it = waveViews.begin(); it != waveViews.end(); ++it) {
        if (it->second == shown->GetParent()) {
            waveViews.erase(it);
            // Leaves at once, because erasing made the iterator invalid and a frame is entered
            // under one key only.
            return;
        }
    }
}

}  // namespace quorel
