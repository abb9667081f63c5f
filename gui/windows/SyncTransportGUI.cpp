/*
 * Builds the transport panel and keeps it in step with its module by three paths. What the user
 * does arrives in OnCommand, OnSlider and OnScroll and is written to the module, either through a
 * parameter followed by a notification or as a direct setIn, setOut or locate call. Parameter
 * changes, the panel's own among them, come back through updateParameters, so the code there sets
 * widgets to values and never toggles them. The playing position and points changed elsewhere are
 * polled in onTimer. The flag `dragging` ties the slider handlers to the timer: while it is set,
 * the timer leaves the slider alone.
 */
#include "gui/windows/SyncTransportGUI.h"

#include <wx/bmpbuttn.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <cmath>
#include <vector>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/StoredValueChange.h"
#include "gui/widgets/ImageFiles.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/control/SyncTransport.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

using T = SyncTransport;

// A refresh needs more than this much time, not just as much: see the comparison in onTimer.
constexpr double refreshMilliseconds = 50.0;

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// Used wherever a quarter note position or the first tempo text is shown, so that these fields
// share one number format.
wxString numberText(double value) {
    std::string text;
    doubleToString(text, false, value);
    return wx(text);
}

// The field's text in the C library's multibyte encoding; a text that does not convert is empty.
std::string fieldText(TextBox* field) {
    // The converted text lives in the string's own cache, so the string must outlive it.
    const wxString value = field->GetValue();
    const wxScopedCharBuffer converted = value.mb_str();
    return converted.data() != nullptr ? std::string(converted.data(), converted.length()) : std::string();
}

}  // namespace

// Maps 0..1000 linearly onto In..Out. With In 4 and Out 12, slider value 250 gives f = 0.25 and
// the position 4 + 8 * 0.25 = 6. Both ends return the given point itself, so the far right lands
// on Out exactly, without the rounding of in + (out - in).
double sliderTarget(int sliderValue, double in, double out) {
    const double f = sliderValue * 0.001;
    if (f == 0.0) return in;
    if (f == 1.0) return out;
    return in + (out - in) * f;
}

// The inverse of sliderTarget: position 6 in 4..12 gives 0.25 and so 250. A position outside the
// range is clamped to 0 or 1000. With In equal to Out the division gives an infinity, which clamps
// too, or NaN for 0 / 0. NaN must be caught before the clamps, because it fails both comparisons
// and would reach the integer cast, which is undefined for it.
int sliderValueFor(double position, double in, double out) {
    double f = (position - in) / (out - in);
    if (std::isnan(f)) return -1;
    if (f < 0.0) f = 0.0;
    if (f > 1.0) f = 1.0;
    // The cast truncates, so the slider reaches 1000 only when the position is at Out or beyond; f
    // = 0.9996 still gives 999.
    return static_cast<int>(f * 1000.0);
}

// The order matters here: the ids are taken before any control is made, and the controls exist
// before they are bound. The parameters are used without a null check, so the module must have
// tempo, loop mode, numerator and denominator.
SyncTransportGUI::SyncTransportGUI(SyncTransport& shown, ModuleWindow& container)
    : wxPanel(&container, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shown),
      window(container) {
    // The enum starts at 1, so the base is one below the first id taken. If the window hands out
    // 100 first, firstId is 99, the slider gets 100 and the tempo field 116. The loop takes the
    // other 16 ids; idOf relies on the window giving them in one unbroken run. A new control must
    // go before controlCount in the enum, and controlCount must stay equal to the last one.
    firstId = window.takeControlId() - 1;
    for (int k = 1; k < controlCount; ++k) window.takeControlId();
    applySkinBackground(this);
    // The button pictures are GIF files, and wxWidgets can decode a format only after its image
    // handler is registered, so this comes before the first button is made.
    ensureImageHandlers();

    // Without wxTE_PROCESS_ENTER wxWidgets would not send the text-enter event that submits a
    // field on Return.
    auto field = [this](Control which, const wxString& text) {
        return new TextBox(this, idOf(which), text, wxDefaultSize, wxTE_PROCESS_ENTER);
    };
    // The list index doubles as the parameter's integer value: it is selected from the value here
    // and written back as the value in OnCommand. The order of getChoices() must therefore match
    // the values.
    auto choice = [this](Control which, int32_t parameterId) {
        Parameter* parameter = module.getParameter(parameterId);
        std::vector<wxString> entries;
        for (const std::string& entry : parameter->getChoices()) entries.push_back(wx(entry));
        auto* made = new Choice(this, idOf(which), wxSize(60, -1), static_cast<int>(entries.size()), entries.data());
        made->listener = this;
        made->SetSelection(intOf(parameter));
        made->Enable(parameter->isEditable());
        return made;
    };
    const MusicalTime in = module.pointTime(module.getInPPQ());
    const MusicalTime out = module.pointTime(module.getOutPPQ());
    double bpm = 0.0;
    module.getParameter(T::idBPM)->getValue(bpm);

    // Box 1: In, Out, Loop.
    auto* points = new wxBoxSizer(wxVERTICAL);
    auto* inRow = new wxBoxSizer(wxHORIZONTAL);
    inRow->Add(new StaticText(this, -1, wx(translate("In")), wxSize(30, 30)), 0, wxLEFT | wxTOP, 5);
    inMusicalField = field(inMusical, wx(in.text));
    inQuartersField = field(inQuarters, numberText(module.getInPPQ()));
    inRow->Add(inMusicalField, 0, wxTOP, 5);
    inRow->Add(inQuartersField, 0, wxTOP, 5);
    points->Add(inRow);
    auto* outRow = new wxBoxSizer(wxHORIZONTAL);
    outRow->Add(new StaticText(this, -1, wx(translate("Out")), wxSize(30, 30)), 0, wxLEFT, 5);
    outMusicalField = field(outMusical, wx(out.text));
    outQuartersField = field(outQuarters, numberText(module.getOutPPQ()));
    outRow->Add(outMusicalField, 1);
    outRow->Add(outQuartersField, 1);
    points->Add(outRow);
    auto* loopRow = new wxBoxSizer(wxHORIZONTAL);
    Parameter* loopParameter = module.getParameter(T::idLoopMode);
    loopRow->Add(new StaticText(this, -1, wx(loopParameter->getName())), 1, wxLEFT, 5);
    loopCheck = new CheckBox(this, idOf(loopBox), "");
    loopCheck->SetValue(boolOf(loopParameter));
    loopRow->Add(loopCheck, 1);
    points->Add(loopRow);

    // Box 2: the position, the slider and the buttons.
    auto* transport = new wxBoxSizer(wxVERTICAL);
    const MusicalTime current = module.currentTime();
    // Remembered as the text already on show, so refreshTexts touches the label only once the
    // position text differs.
    lastPositionText = current.text;
    positionLabel = new StaticText(this, idOf(positionText), wx(lastPositionText));
    positionLabel->SetFont(wxFont(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    transport->Add(positionLabel, 0, wxTOP | wxALIGN_CENTER_HORIZONTAL, 5);
    // The range 0 to 1000 is fixed by the factors 0.001 and 1000 in sliderTarget and
    // sliderValueFor; the three change together.
    positionSlider = new Slider(this, idOf(slider), 0, 1000, wxDefaultSize, wxSL_HORIZONTAL);
    transport->Add(positionSlider, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Adds each button to the row as it makes it, so the order of the calls below is the order on
    // screen.
    auto button = [&](Control which, const char* picture) {
        auto* made = new wxBitmapButton(this, idOf(which), bundleGIF(picture), wxDefaultPosition, wxDefaultSize,
                                        wxBU_AUTODRAW, wxDefaultValidator, "button");
        buttons->Add(made, 0);
        return made;
    };
    playButton = button(play, "VCRPlay.gif");
    pauseButton = button(pause, "VCRPause.gif");
    stopButton = button(stop, "VCRStop.gif");
    beginButton = button(begin, "VCRBegin.gif");
    rewindButton = button(rewind, "VCRRewind.gif");
    forwardButton = button(fastForward, "VCRFastForward.gif");
    endButton = button(end, "VCREnd.gif");
    // An empty spacer of 30 x 30 pixels after the last button; it also keeps the row at least 30
    // pixels high.
    buttons->Add(30, 30, 0);
    transport->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    // Box 3: tempo and meter.
    auto* meter = new wxBoxSizer(wxVERTICAL);
    auto* tempoRow = new wxBoxSizer(wxHORIZONTAL);
    tempoRow->Add(new StaticText(this, -1, wx(translate("Tempo")), wxSize(60, 30)), 0, wxTOP, 5);
    tempoField = field(tempo, numberText(bpm));
    tempoRow->Add(tempoField, 0, wxTOP, 5);
    meter->Add(tempoRow);
    auto* meterRow = new wxBoxSizer(wxHORIZONTAL);
    meterRow->Add(new StaticText(this, -1, wx(translate("Meter")), wxSize(60, 30)), 0);
    numeratorChoice = choice(numerator, T::idNumerator);
    meterRow->Add(numeratorChoice, 0, wxALIGN_CENTER_VERTICAL);
    // The "/" right-aligned in the room between the choices.
    meterRow->AddStretchSpacer(1);
    meterRow->Add(new StaticText(this, -1, "/"), 0, wxALIGN_CENTER_VERTICAL);
    denominatorChoice = choice(denominator, T::idDenominator);
    meterRow->Add(denominatorChoice, 0, wxALIGN_CENTER_VERTICAL);
    meter->Add(meterRow);

    // Each control is bound with its own id, and OnCommand finds out from that id alone which one
    // it was.
    for (wxWindow* source : std::initializer_list<wxWindow*>{playButton, pauseButton, stopButton, beginButton,
                                                            rewindButton, forwardButton, endButton})
        source->Bind(wxEVT_COMMAND_BUTTON_CLICKED, &SyncTransportGUI::OnCommand, this, source->GetId());
    loopCheck->Bind(wxEVT_COMMAND_CHECKBOX_CLICKED, &SyncTransportGUI::OnCommand, this, loopCheck->GetId());
    for (Choice* source : {numeratorChoice, denominatorChoice})
        source->Bind(wxEVT_COMMAND_CHOICE_SELECTED, &SyncTransportGUI::OnCommand, this, source->GetId());
    // Return and leaving the box both submit the field, so one entry can arrive twice. The
    // handlers must bear a repeat: enterTempo drops an unchanged value, and enterPoint hands the
    // same texts to the module again.
    for (TextBox* source : {inMusicalField, inQuartersField, outMusicalField, outQuartersField, tempoField}) {
        source->Bind(wxEVT_COMMAND_TEXT_ENTER, &SyncTransportGUI::OnCommand, this, source->GetId());
        source->Bind(EVT_TEXTBOX_FOCUS_LOST, &SyncTransportGUI::OnCommand, this, source->GetId());
    }
    positionSlider->Bind(wxEVT_COMMAND_SLIDER_UPDATED, &SyncTransportGUI::OnSlider, this, positionSlider->GetId());
    // These events only mark the slider as held or released; the moves themselves come through the
    // slider-updated event bound above.
    for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                             wxEVT_SCROLL_THUMBRELEASE})
        positionSlider->Bind(type, &SyncTransportGUI::OnScroll, this, positionSlider->GetId());

    auto* grid = new wxFlexGridSizer(2, 3, 5, 5);
    grid->Add(points);
    grid->Add(transport);
    grid->Add(meter);
    grid->SetMinSize(550, 80);
    SetSizerAndFit(grid);

    // While ownUpdate is set, OnSlider returns at once, so an event raised by placing the slider
    // cannot be taken for a user's move and locate the module.
    ownUpdate = true;
    positionSlider->SetValue(0);
    ownUpdate = false;
    stopButton->Enable(false);
    refreshTexts();
}

// Only the two meter choices have a parameter to report here; every other id gives null, so a
// caller has to check.
Parameter* SyncTransportGUI::getParameterForControl(int controlId) {
    if (controlId == idOf(numerator)) return module.getParameter(T::idNumerator);
    if (controlId == idOf(denominator)) return module.getParameter(T::idDenominator);
    return nullptr;
}

// Takes the untranslated text and translates it here, so callers pass the plain English key. A
// window without a status bar is skipped.
void SyncTransportGUI::setStatus(const char* text) {
    if (window.GetStatusBar() != nullptr) window.SetStatusText(wx(translate(text)), 0);
}

// Leaving Pause says what the transport then does: a stopped transport does not read "Playing"
// (Stop clears Pause, and that change comes back on the tick after the one of Play).
void SyncTransportGUI::showPauseStatus() {
    if (paused) {
        setStatus("Paused");
        return;
    }
    setStatus(boolOf(module.getParameter(T::idPlay)) ? "Playing" : "Stopped");
}

// The value is stored before the notification goes out, so whoever reacts to it reads the new
// state. The change also returns through updateParameters.
void SyncTransportGUI::setAndNotify(int32_t id, bool value) {
    Parameter* parameter = module.getParameter(id);
    module.setParameterValue(parameter, value);
    notifyParameterEdited(&module, parameter);
}

// Play is enabled exactly when Pause and Stop are not. Pausing does not come through here, so a
// paused transport keeps its Pause button for resuming.
void SyncTransportGUI::showPlaying(bool playing) {
    stopButton->Enable(playing);
    pauseButton->Enable(playing);
    playButton->Enable(!playing);
}

// Turns the window-wide id back into a Control by taking off firstId; an id outside the handled
// ones falls through to default and does nothing.
void SyncTransportGUI::OnCommand(wxCommandEvent& event) {
    const int which = event.GetId() - firstId;
    switch (which) {
        case play:
            // Play neither reads nor clears Pause.
            setAndNotify(T::idPlay, true);
            showPlaying(true);
            setStatus("Playing");
            return;
        case pause:
            // The panel's own flag is flipped and then written, so the parameter follows the flag.
            // updateParameters later sets the flag from the parameter.
            paused = !paused;
            setAndNotify(T::idPause, paused);
            showPauseStatus();
            return;
        case stop:
            // Pause is written only when it was set, so a plain Stop makes no Pause edit.
            if (paused) {
                paused = false;
                setAndNotify(T::idPause, false);
            }
            // Stop also takes the position back to the In point, not to the start of the song.
            module.locate(module.getInPPQ());
            setAndNotify(T::idPlay, false);
            showPlaying(false);
            setStatus("Stopped");
            return;
        case begin:
            // Home, Rewind, Fast forward and End are sent as a bare true on each press; the panel
            // never writes false to them.
            setAndNotify(T::idHome, true);
            return;
        case rewind:
            setAndNotify(T::idRewind, true);
            return;
        case fastForward:
            setAndNotify(T::idFF, true);
            return;
        case end:
            setAndNotify(T::idEnd, true);
            return;
        case loopBox:
            setAndNotify(T::idLoopMode, loopCheck->GetValue());
            return;
        case numerator:
        case denominator: {
            Parameter* parameter = module.getParameter(which == numerator ? T::idNumerator : T::idDenominator);
            Choice* source = which == numerator ? numeratorChoice : denominatorChoice;
            // The cast picks the integer form of setParameterValue for the selected index.
            module.setParameterValue(parameter, static_cast<int32_t>(source->GetSelection()));
            notifyParameterEdited(&module, parameter);
            return;
        }
        case inMusical:
        case inQuarters:
            enterPoint(true, which == inMusical);
            return;
        case outMusical:
        case outQuarters:
            enterPoint(false, which == outMusical);
            return;
        case tempo:
            enterTempo();
            return;
        default:
            return;
    }
}

// Both texts go to the module, and `musical` says which of the two boxes was edited. The module
// answers with the musical text and, through `result`, the quarter notes. Both boxes are then
// rewritten from that answer, so the two notations agree after every entry.
void SyncTransportGUI::enterPoint(bool in, bool musical) {
    TextBox* musicalField = in ? inMusicalField : outMusicalField;
    TextBox* quartersField = in ? inQuartersField : outQuartersField;
    double result = 0.0;
    const std::string musicalText = fieldText(musicalField);
    const std::string quartersText = fieldText(quartersField);
    const std::string shown = in ? module.setIn(musicalText, quartersText, result, musical)
                                 : module.setOut(musicalText, quartersText, result, musical);
    musicalField->ChangeValue(wx(shown));
    quartersField->ChangeValue(numberText(result));
}

void SyncTransportGUI::enterTempo() {
    Parameter* parameter = module.getParameter(T::idBPM);
    double value = 0.0;
    const bool parsed = QStringToDouble(tempoField->GetValue().utf8_string(), value);
    // Both limits are allowed values. A NaN fails the comparisons and is refused together with
    // unreadable text and numbers out of range.
    if (parsed && value >= parameter->getUserMin() && value <= parameter->getUserMax()) {
        // The tempo entered again (Return, or the box left) is no edit.
        if (!storedValueChanges(*parameter, [&] { parameter->setValue(value); })) return;
        module.setParameterValue(parameter, value);
        notifyParameterEdited(&module, parameter);
        return;
    }
    logError() << "SyncTransportGUI::bpm: error" << value;
    // A refused entry is replaced by the parameter's own text, so the field does not go on showing
    // a tempo that is not in force.
    std::string text;
    parameter->getValue(text);
    tempoField->ChangeValue(wx(text));
}

// Reads In and Out at the moment of the move, so a changed range counts at once. Clearing
// `dragging` at the end is what releases the hold that OnScroll set; without it the timer would
// never move the slider again.
void SyncTransportGUI::locateFromSlider() {
    dragging = true;
    module.locate(sliderTarget(positionSlider->GetValue(), module.getInPPQ(), module.getOutPPQ()));
    dragging = false;
}

void SyncTransportGUI::OnSlider(wxCommandEvent&) {
    if (ownUpdate) return;
    locateFromSlider();
}

// Letting go locates once more at the final slider value. Every other scroll event just sets the
// hold, which lasts until the next locateFromSlider.
void SyncTransportGUI::OnScroll(wxScrollEvent& event) {
    if (event.GetEventType() == wxEVT_SCROLL_THUMBRELEASE) {
        locateFromSlider();
        return;
    }
    dragging = true;
}

void SyncTransportGUI::showPoint(bool in) {
    const double quarters = in ? module.getInPPQ() : module.getOutPPQ();
    (in ? inMusicalField : outMusicalField)->ChangeValue(wx(module.pointTime(quarters).text));
    (in ? inQuartersField : outQuartersField)->ChangeValue(numberText(quarters));
}

// Brings the widgets up to the module's state and writes nothing back, so an edit made here does
// not go round in circles when it is reported.
void SyncTransportGUI::updateParameters(const std::set<int>& parameterIds) {
    for (const int id : parameterIds) {
        Parameter* parameter = module.getParameter(id);
        switch (id) {
            case T::idPlay: {
                const bool playing = boolOf(parameter);
                showPlaying(playing);
                setStatus(playing ? "Playing" : "Stopped");
                break;
            }
            case T::idPause:
                // The value, not a flip: the panel's own edits are reported back as well.
                paused = boolOf(parameter);
                showPauseStatus();
                break;
            case T::idBPM: {
                std::string text;
                parameter->getValue(text);
                tempoField->ChangeValue(wx(text));
                break;
            }
            case T::idNumerator:
                numeratorChoice->SetSelection(intOf(parameter));
                break;
            case T::idDenominator:
                denominatorChoice->SetSelection(intOf(parameter));
                break;
            case T::idLoopMode:
                loopCheck->SetValue(boolOf(parameter));
                break;
            case T::idInPPQ:
                showPoint(true);
                break;
            case T::idOutPPQ:
                showPoint(false);
                break;
            default:
                break;
        }
    }
}

// Run by the constructor and by the timer. The points are rewritten only when the module reports a
// change, which keeps a half-typed In or Out from being overwritten on every refresh.
void SyncTransportGUI::refreshTexts() {
    if (module.takePointsChanged()) {
        showPoint(true);
        showPoint(false);
    }
    const MusicalTime current = module.currentTime();
    if (lastPositionText != current.text) {
        lastPositionText = current.text;
        positionLabel->SetLabel(wx(lastPositionText));
    }
}

// With ticks of 20 ms the sum goes 20, 40, 60, and the third tick refreshes. The sum then restarts
// at 0 and the surplus of 10 ms is dropped.
void SyncTransportGUI::onTimer(double elapsedMilliseconds) {
    elapsed += elapsedMilliseconds;
    if (elapsed <= refreshMilliseconds) return;
    // Hidden, the time keeps adding up, so the first tick once shown refreshes at once.
    if (!window.isShown()) return;
    elapsed = 0.0;
    refreshTexts();
    // The texts are refreshed before this check, so the position label keeps running while the
    // slider is held.
    if (dragging) return;
    // While the module plays with a move still pending, the slider keeps the place it has instead
    // of being set from the current time.
    if (module.isPlaying() && module.movePending()) return;
    const int value =
        sliderValueFor(module.currentTime().positionInQuarters, module.getInPPQ(), module.getOutPPQ());
    // A value of -1 leaves the slider where it is, and an equal value saves a needless update.
    if (value >= 0 && positionSlider->GetValue() != value) positionSlider->SetValue(value);
}

}  // namespace quorel
