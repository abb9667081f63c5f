/*
 * Edits an audio file looper through a panel of choices, sliders and text boxes, and its loop
 * points through a separate wave view frame. The constructor creates the controls and records in
 * bindings which parameter each one shows; the lookups in both directions go through that list.
 * User input arrives in onControl(), which writes the parameter and announces it, while
 * updateParameters() carries changes the other way into the controls. The panel is also a user of
 * the media pool, so its file list follows files being added and removed. waveView is used only
 * while waveViewOpen is set, and waveViewClosed() resets both.
 */
#include "gui/windows/AudioFileLooper2GUI.h"

#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/PathDropTarget.h"
#include "gui/windows/WaveViews.h"
#include "gui/windows/WindowHelpers.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/files/AudioFileLooper2.h"

namespace quorel {

namespace {

using L = AudioFileLooper2;
using G = AudioFileLooper2GUI;

// Turns a slider position of 0 to 255 into a normalized value: position 51 gives 0.2.
constexpr double sliderStep = 0.00392156862745098;  // 1 / 255

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// The cast cuts off the fraction, so a normalized 0.5 is 127.5 and lands on position 127.
int sliderPosition(Parameter* parameter) { return static_cast<int>(parameter->toNormalized() * 255.0); }

std::string valueText(Parameter* parameter) {
    std::string text;
    parameter->getValue(text);
    return text;
}

int32_t integerOf(Parameter* parameter) {
    int32_t value = 0;
    parameter->getValue(value);
    return value;
}

double doubleOf(Parameter* parameter) {
    double value = 0.0;
    parameter->getValue(value);
    return value;
}

// The pool's audio file of that unique name, or null.
QxAudioFile* pooledAudio(const std::string& name) {
    MediaPool* pool = MediaPool::existingInstance();
    if (pool == nullptr) return nullptr;
    const std::string path = pool->pathOfUniqueName(name);
    // The cast also gives null when the pool's file of that name is not an audio file.
    return path.empty() ? nullptr : dynamic_cast<QxAudioFile*>(pool->findFile(path));
}

}  // namespace

// Amplitudes are stored as linear factors but shown in decibels. typed() does the reverse
// conversion.
std::string amplitudeText(double value) {
    std::string text;
    decibelsToString(text, value, "-99999");
    return text;
}

// Controls are created first, then the events are bound, and registration with the pool comes near
// the end, because fileAdded() needs the file choice to exist.
AudioFileLooper2GUI::AudioFileLooper2GUI(AudioFileLooper2& module, ModuleWindow& window)
    : wxPanel(&window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      looper(module),
      container(window) {
    // Takes controlCount ids in all. firstId lies one below the first, so with a first id of 10 it
    // is 9, and id 12 maps back to control 3 in onControl(). That arithmetic needs the ids to be
    // consecutive.
    firstId = container.takeControlId() - 1;
    for (int k = 1; k < controlCount; ++k) container.takeControlId();

    auto* grid = new wxGridBagSizer(0, 0);
    // Shared by the helpers below. label() fills column 0 without moving on and addRow() fills
    // column 1 and then advances, so a row's label must be added first.
    int row = 0;
    auto label = [&](const std::string& text) {
        grid->Add(new StaticText(this, -1, wx(text)), wxGBPosition(row, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL | wxALL, 5);
    };
    auto addRow = [&](wxSizer* controls) {
        grid->Add(controls, wxGBPosition(row++, 1), wxDefaultSpan, wxEXPAND | wxALL, 5);
    };
    auto line = [&]() {
        grid->Add(new wxStaticLine(this, -1, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"),
                  wxGBPosition(row++, 0), wxGBSpan(1, 2), wxEXPAND | wxALL, 5);
    };
    auto fillChoice = [](Choice* choice, Parameter* parameter) {
        for (const std::string& text : parameter->getChoices()) choice->Append(wx(text));
    };
    // The parameter's integer value is the index into its choices, so the entries must stay in the
    // order of getChoices().
    auto choiceRow = [&](Control which, int32_t id) {
        Parameter* parameter = looper.getParameter(id);
        label(translate(parameter->getName()));
        auto* choice = new Choice(this, idOf(which), wxDefaultSize, 0, nullptr);
        fillChoice(choice, parameter);
        choice->listener = this;
        choice->SetSelection(integerOf(parameter));
        bindings.push_back({which, id});
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(choice, 0);
        addRow(sizer);
    };
    // Records the binding and returns the box without placing it, so the caller has to add it to a
    // sizer.
    auto textBox = [&](Control which, int32_t id) {
        bindings.push_back({which, id});
        auto* box = new TextBox(this, idOf(which), wxString(), wxSize(90, -1), wxTE_PROCESS_ENTER);
        // ChangeValue sets the text without sending a text event, so filling the box does not look
        // like typing.
        box->ChangeValue(wx(isAmplitude(id) ? amplitudeText(doubleOf(looper.getParameter(id)))
                                            : valueText(looper.getParameter(id))));
        return box;
    };
    // Binds two controls to the same parameter. controlOf() later tells the slider from the text
    // box by the window's type.
    auto sliderRow = [&](Control slider, Control text, int32_t id) {
        Parameter* parameter = looper.getParameter(id);
        label(translate(parameter->getName()));
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        auto* control = new Slider(this, idOf(slider), sliderPosition(parameter), 255, wxSize(160, -1), wxSL_HORIZONTAL);
        control->listener = this;
        bindings.push_back({slider, id});
        sizer->Add(control, 2, wxEXPAND | wxRIGHT, 5);
        sizer->Add(textBox(text, id), 1, wxEXPAND);
        addRow(sizer);
    };
    auto buttonRow = [&](Control which, const char* text) {
        // An empty cell stands in for the label. Buttons get no binding either, so parameterOf()
        // gives null for them.
        grid->Add(1, 1, wxGBPosition(row, 0));
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(new QButton(this, idOf(which), wx(translate(text)), false), 0);
        addRow(sizer);
    };

    // The pool's files, as the Looper's file choice lists them.
    Parameter* file = looper.getParameter(L::idAudioFile);
    label(translate(file->getName()));
    auto* files = new Choice(this, idOf(fileChoice), wxSize(200, -1), 0, nullptr);
    fillChoice(files, file);
    // Selected by name, not by index, because this parameter holds the file's unique name as text.
    files->SetStringSelection(wx(file->getStringValue()));
    files->listener = this;
    bindings.push_back({fileChoice, L::idAudioFile});
    auto* fileSizer = new wxBoxSizer(wxHORIZONTAL);
    fileSizer->Add(files, 1, wxEXPAND);
    addRow(fileSizer);
    buttonRow(addFiles, "Add files");
    sliderRow(fileAmpSlider, fileAmpText, L::idFileAmplitude);
    sliderRow(mainAmpSlider, mainAmpText, L::idMainAmplitude);
    choiceRow(updateChoice, L::idUpdateLoopPoints);
    line();

    label(translate("Meter"));
    auto* meter = new wxBoxSizer(wxHORIZONTAL);
    Parameter* numerator = looper.getParameter(L::idNumerator);
    Parameter* denominator = looper.getParameter(L::idDenominator);
    auto* top = new CachedChoice(this, idOf(numeratorChoice), wxDefaultSize, 0, nullptr, "looper2timsignum");
    fillChoice(top, numerator);
    top->SetSelection(integerOf(numerator));
    top->listener = this;
    auto* bottom = new Choice(this, idOf(denominatorChoice), wxDefaultSize, 0, nullptr);
    fillChoice(bottom, denominator);
    bottom->SetSelection(integerOf(denominator));
    bottom->listener = this;
    bindings.push_back({numeratorChoice, L::idNumerator});
    bindings.push_back({denominatorChoice, L::idDenominator});
    meter->Add(top, 0, wxALIGN_CENTER_VERTICAL);
    meter->Add(new StaticText(this, -1, wx(translate("/"))), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    meter->Add(bottom, 0, wxALIGN_CENTER_VERTICAL);
    addRow(meter);
    label(translate(looper.getParameter(L::idBPM)->getName()));
    auto* bpm = new wxBoxSizer(wxHORIZONTAL);
    bpm->Add(textBox(bpmText, L::idBPM), 1, wxEXPAND);
    addRow(bpm);
    choiceRow(meterChoice, L::idMeterAdaptation);
    sliderRow(beatsSlider, beatsText, L::idBeats);
    buttonRow(editLoop, "Edit loop points");
    line();

    choiceRow(interpolationChoice, L::idInterpolation);
    choiceRow(stretchChoice, L::idStretchType);
    sliderRow(grainSlider, grainText, L::idGrainSize);
    sliderRow(pitchSlider, pitchText, L::idPitchShift);
    grid->AddGrowableCol(1);
    SetSizerAndFit(grid);

    // Grain size and pitch controls are greyed out while their parameters are not editable.
    // updateParameters() repeats this whenever those parameters change.
    for (Control which : {grainSlider, grainText, pitchSlider, pitchText})
        control(which)->Enable(parameterOf(which)->isEditable());

    // Command events travel up from a child to its parent, so binding on the panel lets one
    // handler serve all controls.
    Bind(wxEVT_BUTTON, &AudioFileLooper2GUI::onControl, this);
    Bind(wxEVT_COMMAND_MENU_SELECTED, &AudioFileLooper2GUI::onControl, this);
    Bind(wxEVT_CHOICE, &AudioFileLooper2GUI::onControl, this);
    Bind(wxEVT_SLIDER, &AudioFileLooper2GUI::onControl, this);
    Bind(wxEVT_TEXT_ENTER, &AudioFileLooper2GUI::onControl, this);
    Bind(EVT_TEXTBOX_FOCUS_LOST, &AudioFileLooper2GUI::onControl, this);

    applySkinBackground(this);
    // Paired with removeUser() in the destructor, since the pool is given a pointer to this panel.
    MediaPool::instance()->addUser(MediaKind::Audio, this);
    SetDropTarget(new PathDropTarget([this](const std::vector<std::string>& paths) { return dropFiles(paths); }));
}

AudioFileLooper2GUI::~AudioFileLooper2GUI() {
    // Looked up again and checked for null, so that a pool that no longer exists is not used here.
    if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::Audio, this);
    if (waveViewOpen && waveView != nullptr) {
        // The frame goes later (deferred); its view must no longer reach this panel.
        waveView->view()->forgetOwner();
        waveView->Destroy();
    }
    waveViewClosed();
    // Deletes the drop target now, as its callback holds a pointer to this panel.
    SetDropTarget(nullptr);
}

// Searches the panel's child windows by id on every call, so it gives null for an id that no child
// has.
wxWindow* AudioFileLooper2GUI::control(Control which) const { return FindWindow(idOf(which)); }

bool AudioFileLooper2GUI::isAmplitude(int32_t id) const { return id == L::idMainAmplitude || id == L::idFileAmplitude; }

Parameter* AudioFileLooper2GUI::parameterOf(Control which) const {
    for (const Binding& binding : bindings)
        if (binding.control == which) return looper.getParameter(binding.parameterId);
    return nullptr;
}

// Finds the text box of a parameter, or with wantText false its slider or choice. controlCount
// means none: BPM, for example, has a text box but no slider.
AudioFileLooper2GUI::Control AudioFileLooper2GUI::controlOf(int32_t parameterId, bool wantText) const {
    for (const Binding& binding : bindings) {
        if (binding.parameterId != parameterId) continue;
        const bool isText = dynamic_cast<TextBox*>(control(binding.control)) != nullptr;
        if (isText == wantText) return binding.control;
    }
    return controlCount;
}

// Null for a text box, even though it is bound to a parameter, and for the buttons, which have no
// binding.
Parameter* AudioFileLooper2GUI::getParameterForControl(int controlId) {
    const auto which = static_cast<Control>(controlId - firstId);
    wxWindow* shown = control(which);
    if (shown == nullptr || dynamic_cast<TextBox*>(shown) != nullptr) return nullptr;
    return parameterOf(which);
}

void AudioFileLooper2GUI::announce(int32_t id) { notifyParameterEdited(&looper, looper.getParameter(id)); }

// The box must be a bound text box, since neither the parameter nor the window is checked here.
void AudioFileLooper2GUI::showValue(Control box) {
    Parameter* parameter = parameterOf(box);
    const std::string text =
        isAmplitude(parameter->getId()) ? amplitudeText(doubleOf(parameter)) : valueText(parameter);
    static_cast<TextBox*>(control(box))->ChangeValue(wx(text));
}

// Takes over what was typed if it parses and lies within the user range. Otherwise the box goes
// back to the current value and nothing is announced.
void AudioFileLooper2GUI::typed(Control box) {
    Parameter* parameter = parameterOf(box);
    const int32_t id = parameter->getId();
    double number = 0.0;
    const bool parsed = QStringToDouble(static_cast<TextBox*>(control(box))->GetValue().utf8_string(), number);
    bool accepted = false;
    if (parsed && isAmplitude(id)) {
        // The limits are linear and the typed number is in decibels, so they are converted first:
        // a maximum of 2 allows up to about 6.02.
        const double most = 20.0 * std::log10(parameter->getUserMax());
        // Zero has no logarithm, so a minimum of zero or less becomes a floor of -9999 decibels.
        const double least = parameter->getUserMin() > 0.0 ? 20.0 * std::log10(parameter->getUserMin()) : -9999.0;
        if (number <= most && number >= least) {
            // Multiplying by 0.05 divides by 20: typing -6 stores 10 to the power -0.3, about
            // 0.501.
            parameter->setValue(std::pow(10.0, number * 0.05));
            accepted = true;
        }
    } else if (parsed && number >= parameter->getUserMin() && number <= parameter->getUserMax()) {
        parameter->setValue(static_cast<float>(number));
        accepted = true;
    }
    if (!accepted) {
        showValue(box);
        return;
    }
    const Control slider = controlOf(id, false);
    // The slider follows the typed value. A parameter without one, such as BPM, skips this.
    if (slider != controlCount) static_cast<Slider*>(control(slider))->SetValue(sliderPosition(parameter));
    announce(id);
}

void AudioFileLooper2GUI::onControl(wxCommandEvent& event) {
    // Undoes the id offset set up in the constructor. An id with no child window on this panel is
    // dropped just below.
    const auto which = static_cast<Control>(event.GetId() - firstId);
    wxWindow* shown = control(which);
    if (shown == nullptr) return;
    const wxEventType type = event.GetEventType();
    // The two buttons are handled before the parameter lookup, which would find nothing for them
    // and return.
    if (which == addFiles) {
        chooseMediaFile(this, MediaPoolUser::kindAudio);
        return;
    }
    if (which == editLoop) {
        openWaveView();
        return;
    }
    Parameter* parameter = parameterOf(which);
    if (parameter == nullptr) return;
    if (type == wxEVT_CHOICE) {
        auto* choice = static_cast<Choice*>(shown);
        if (which == fileChoice) {
            // The file is stored by name, while the other choices below store their index.
            parameter->setValue(choice->GetStringSelection().utf8_string());
            announce(L::idAudioFile);
            // The wave view's title contains the file name and its layer shows the file's data, so
            // both are brought up to date after the parameter is set.
            updateTitle(looper.getName());
            if (waveViewOpen) showFileInWaveView();
            return;
        }
        parameter->setValue(static_cast<int32_t>(choice->GetSelection()));
        announce(parameter->getId());
        // The layer notifies only while the first entry is selected. openWaveView() applies the
        // same rule when it creates the frame.
        if (which == updateChoice && waveViewOpen) waveView->view()->layer().setNotify(choice->GetSelection() == 0);
        return;
    }
    if (type == wxEVT_SLIDER) {
        notifyParameterEditedWithStatus(&looper, parameter, &container,
                                        static_cast<Slider*>(shown)->GetValue() * sliderStep);
        // Looked up and shown after the edit, so that the text comes from the parameter and not
        // from the slider position.
        const Control box = controlOf(parameter->getId(), true);
        if (box != controlCount) showValue(box);
        return;
    }
    // typed() casts the window to a text box without a check, so the type is tested here.
    if ((type == wxEVT_TEXT_ENTER || type == EVT_TEXTBOX_FOCUS_LOST) && dynamic_cast<TextBox*>(shown) != nullptr)
        typed(which);
}

// Creates the frame on first use. While it is open, pressing the button again only raises it.
void AudioFileLooper2GUI::openWaveView() {
    if (!waveViewOpen) {
        waveView = new WaveViewFrame(&container, this, wxPoint(WaveViewFrame::defaultX, WaveViewFrame::defaultY),
                                     wxSize(WaveViewFrame::defaultWidth, WaveViewFrame::defaultHeight), wxEmptyString, 1);
        // Must be set before updateTitle(), which does nothing while no wave view is open.
        waveViewOpen = true;
        updateTitle(looper.getName());
        waveView->view()->layer().setAudioContextProvider(&looper);
        showFileInWaveView();
        waveView->view()->layer().setNotify(integerOf(looper.getParameter(L::idUpdateLoopPoints)) == 0);
        waveView->Show();
    }
    waveView->Raise();
}

void AudioFileLooper2GUI::showFileInWaveView() {
    // Null when the pool has no audio file under that name, and the null is then passed to the
    // layer as it is.
    QxAudioFile* file = pooledAudio(looper.getParameter(L::idAudioFile)->getStringValue());
    waveView->view()->layer().setAudioDataProvider(file);
    showLoopPoints();
}

// Needs an open wave view, since waveView is used without a check. Callers test waveViewOpen first
// or have just opened it.
void AudioFileLooper2GUI::showLoopPoints() {
    TLLayerWave& layer = waveView->view()->layer();
    if (layer.hasData()) {
        // The layer takes the selection as fractions of the whole length. A width of 800 at 100
        // frames per pixel is 80000 frames, so an in point of 20000 becomes 0.25.
        const double frames = layer.getVirtualWidth() * layer.getFramesPerPixel();
        if (frames > 0.0)
            layer.setSelection(integerOf(looper.getParameter(L::idInPoint)) / frames,
                               integerOf(looper.getParameter(L::idOutPoint)) / frames);
    }
    waveView->view()->Refresh(false);
}

// The argument is ignored: the title is read fresh from the looper and its file parameter.
void AudioFileLooper2GUI::updateTitle(const std::string&) {
    if (waveViewOpen)
        waveView->SetTitle(wx(looper.getName() + " / " + looper.getParameter(L::idAudioFile)->getStringValue()));
}

// Only forgets the frame and does not destroy it. It serves both the destructor and the notice
// that the view has gone.
void AudioFileLooper2GUI::waveViewClosed() {
    waveViewOpen = false;
    waveView = nullptr;
}

void AudioFileLooper2GUI::waveSelectionChanged(WaveViewBase*, int64_t startFrame, int64_t endFrame) {
    loopPointsChanged(startFrame, endFrame);
}

void AudioFileLooper2GUI::waveViewDestroyed(WaveViewBase*) { waveViewClosed(); }

void AudioFileLooper2GUI::loopPointsChanged(int64_t startFrame, int64_t endFrame) {
    Parameter* in = looper.getParameter(L::idInPoint);
    Parameter* out = looper.getParameter(L::idOutPoint);
    // Both comparisons are made before anything is written, because setting a point changes what
    // they compare against.
    const bool startMoved = startFrame != integerOf(in), endMoved = endFrame != integerOf(out);
    const bool onlyStart = startMoved && !endMoved, onlyEnd = endMoved && !startMoved;
    // If just one end moved, only that one is written. With points 100 and 500, a call with 100
    // and 600 sets the out point alone. If both or neither moved, both are written and announced.
    if (!onlyEnd) {
        in->setValue(static_cast<int32_t>(startFrame));
        announce(L::idInPoint);
    }
    if (!onlyStart) {
        out->setValue(static_cast<int32_t>(endFrame));
        announce(L::idOutPoint);
    }
}

void AudioFileLooper2GUI::updateParameters(const std::set<int>& ids) {
    // The ids come in ascending order, so the status bar ends up showing the highest changed id
    // among the slider parameters. -1 means there was none.
    int32_t statusId = -1;
    for (int id : ids) {
        Parameter* parameter = looper.getParameter(id);
        if (parameter == nullptr) continue;
        switch (id) {
            case L::idAudioFile: {
                auto* files = static_cast<Choice*>(control(fileChoice));
                const std::vector<std::string>& names = parameter->getChoices();
                const auto count = static_cast<size_t>(files->GetCount());
                // Only the difference is applied: missing names are appended, or names the
                // parameter no longer lists are deleted.
                if (count < names.size()) {
                    for (const std::string& name : names)
                        if (files->FindString(wx(name), true) == wxNOT_FOUND) files->Append(wx(name));
                } else if (count > names.size()) {
                    // Runs from the end because deleting an entry shifts the index of those after
                    // it.
                    for (int k = static_cast<int>(count) - 1; k >= 0; --k)
                        if (std::find(names.begin(), names.end(), files->GetString(k).utf8_string()) == names.end())
                            files->Delete(static_cast<unsigned int>(k));
                }
                // Selected again by name, as deleting entries can move or clear the selection.
                files->SetStringSelection(wx(parameter->getStringValue()));
                break;
            }
            case L::idMainAmplitude:
            case L::idFileAmplitude:
            case L::idBeats:
            case L::idPitchShift:
            case L::idGrainSize: {
                // These five parameters were all created by sliderRow(), so both controls exist
                // and are used without a test for controlCount.
                const Control slider = controlOf(id, false), box = controlOf(id, true);
                static_cast<Slider*>(control(slider))->SetValue(sliderPosition(parameter));
                showValue(box);
                // The amplitude controls stay enabled, and only the other three follow
                // isEditable().
                if (!isAmplitude(id)) {
                    control(slider)->Enable(parameter->isEditable());
                    control(box)->Enable(parameter->isEditable());
                }
                statusId = id;
                break;
            }
            case L::idBPM: showValue(bpmText); break;
            case L::idInPoint:
            case L::idOutPoint:
                // The loop points have no control on this panel and are visible only as the
                // selection in the wave view.
                if (waveViewOpen) showLoopPoints();
                break;
            case L::idShortcut: break;
            default: {
                // The remaining bound parameters are all shown by a choice, which the cast below
                // relies on. A new slider parameter needs a case of its own above. Unbound ids are
                // skipped.
                const Control which = controlOf(id, false);
                if (which != controlCount) static_cast<Choice*>(control(which))->SetSelection(integerOf(parameter));
                break;
            }
        }
    }
    if (statusId >= 0 && container.GetStatusBar() != nullptr) {
        Parameter* parameter = looper.getParameter(statusId);
        std::string text;
        looper.formatValue(parameter, text);
        container.SetStatusText(wx(parameter->getName() + ": " + text), 0);
    }
}

void AudioFileLooper2GUI::fileAdded(const std::string&, const std::string& uniqueName, int32_t kind) {
    if (kind == MediaPoolUser::kindAudio) static_cast<Choice*>(control(fileChoice))->Append(wx(uniqueName));
}

void AudioFileLooper2GUI::fileRemoved(const std::string&, const std::string& uniqueName, int32_t kind) {
    if (kind != MediaPoolUser::kindAudio) return;
    auto* files = static_cast<Choice*>(control(fileChoice));
    const int index = files->FindString(wx(uniqueName), true);
    // A name that is not in the list is ignored.
    if (index != wxNOT_FOUND) files->Delete(static_cast<unsigned int>(index));
}

bool AudioFileLooper2GUI::dropFiles(const std::vector<std::string>& paths) {
    MediaPool* pool = MediaPool::instance();
    // Holds the first newly loaded audio file. If a file already in the pool is dropped with new
    // files a and b, all are passed to load(), but a is selected.
    std::string chosen;
    for (const std::string& path : paths) {
        // Every path is loaded; a file already in the pool is not chosen by dropping it again.
        if (pool->load(path) != MediaPool::loaded || !chosen.empty()) continue;
        // Files of other kinds are loaded too, but only an audio file can become the looper's
        // file.
        if (dynamic_cast<QxAudioFile*>(pool->findFile(path)) != nullptr) chosen = pool->getUniqueName(path);
    }
    // The drop counts as handled even when it brought no new audio file, and the current file then
    // stays selected.
    if (chosen.empty()) return true;
    Parameter* file = looper.getParameter(L::idAudioFile);
    looper.setParameterValue(file, chosen);
    looper.fireParameterUpdate(file, true);
    return true;
}

}  // namespace quorel
