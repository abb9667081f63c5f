/*
 * Builds the mixer module's panel, one cell per strip plus an optional main section, and keeps it
 * in step with the module in both directions. Two maps tie it together: controlParameters leads
 * from a control id to a parameter for user events, and parameterControls leads from a parameter
 * back to its control for updateParameters. Sliders run from 0 to 255 over the normalized range,
 * with volume sliders inverted. Meters take a separate path: onGuiIdle copies the module's meter
 * records into a snapshot and draws the blocks from it. Control ids must be reserved before any
 * cell is built.
 */
#include "gui/windows/MixerGUI.h"

#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/PeakMeter.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/audio/Mixer.h"

namespace quorel {

namespace {

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }

// Reserves count control ids and returns the first, or -1 for a count of 0. Callers address strip
// s as first + s, which relies on the window handing out consecutive ids.
int takeBlock(ModuleWindow& window, unsigned count) {
    int first = -1;
    for (unsigned n = 0; n < count; ++n) {
        const int id = window.takeControlId();
        if (n == 0) first = id;
    }
    return first;
}

// A missing parameter counts as 0, which puts a pan slider at position 0 and an inverted volume
// slider at 255.
double normalizedOf(Parameter* parameter) { return parameter ? parameter->toNormalized() : 0.0; }

bool boolOf(Parameter* parameter) {
    bool on = false;
    if (parameter) parameter->getValue(on);
    return on;
}

// The parameter must not be null, as its name is read without a check. Without a status hook
// nothing is formatted at all.
void writeStatus(Dorvel& module, wxFrame* frame, Parameter* parameter) {
    if (windowHooks().setStatusText == nullptr) return;
    std::string text;
    module.formatValue(parameter, text);
    windowHooks().setStatusText(frame, parameter->getName() + ": " + text);
}

// This toolkit draws nothing of a slider smaller than its theme's own size: the slider gets
// at least the wanted size and never less than the theme needs.
void fitSlider(wxWindow* slider, const wxSize& wanted) {
    // Width and height are chosen separately: a theme size of 16 by 140 and a wanted size of 20 by
    // 100 give 20 by 140.
    const wxSize best = slider->GetBestSize();
    const wxSize size(std::max(best.GetWidth(), wanted.GetWidth()), std::max(best.GetHeight(), wanted.GetHeight()));
    slider->SetMinSize(size);
    slider->SetSize(size);
}

}  // namespace

MixerGUI::MixerGUI(Mixer& mixer, ModuleWindow& container)
    : wxPanel(&container, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(mixer),
      window(container),
      stripCount(mixer.getStripCount()),
      outputCount(static_cast<unsigned>(mixer.getMeters().size())) {
    // The id blocks are taken first because stripCell adds the strip index to these bases. Pan,
    // solo and main volume ids are taken only if the module shows those controls, so the ids that
    // follow shift with the module's layout.
    applySkinBackground(this);
    const unsigned n = stripCount;
    if (module.showsPan()) panIdBase = takeBlock(window, n);
    muteIdBase = takeBlock(window, n);
    if (module.showsSolo()) soloIdBase = takeBlock(window, n);
    volumeIdBase = takeBlock(window, n);
    if (module.showsMainVolume()) mainVolumeId = window.takeControlId();
    nameIdBase = takeBlock(window, n);
    getBundleImagePath("peakOff.gif", unlitPath);
    getBundleImagePath("peakOn.gif", litPath);

    const int gap = mixerGap(n);
    wxWindow* parent = this;
    // With many strips the controls become children of a scrolled window instead of the panel. The
    // parent has to be settled here, before the first control is created.
    if (n >= mixerScrollFrom) {
        scrolled = new wxScrolledWindow(this, -1, wxDefaultPosition, wxDefaultSize, wxHSCROLL, "panel");
        applySkinBackground(scrolled);
        parent = scrolled;
    }
    auto* grid = new wxFlexGridSizer(1, static_cast<int>(n + (module.showsMainVolume() ? 1 : 0)), gap, gap);
    // stripCell stores its label by index into names, so the vector needs its full size before the
    // loop.
    names.resize(n, nullptr);
    for (unsigned s = 0; s < n; ++s) grid->Add(stripCell(parent, s, gap), 1, wxEXPAND, 0);

    if (module.showsMainVolume()) {
        auto* main = new wxFlexGridSizer(1, gap, gap);
        // Row 0 is the heading and row 1 the slider, so the slider takes the spare height and the
        // meters in row 2 keep their size.
        main->AddGrowableRow(1, 1);
        main->Add(new StaticText(parent, -1, label("Main Section")), 0, wxALIGN_CENTER_HORIZONTAL, 0);
        Parameter* volume = module.getParameter(module.mainVolumeId());
        // A vertical slider has its minimum at the top, so the value is inverted to put full
        // volume there. A normalized 0.75 becomes 0.25 * 255 = 63.75, cut to position 63.
        auto* slider = new Slider(parent, mainVolumeId, static_cast<int>((1.0 - normalizedOf(volume)) * 255.0), 255,
                                  wxDefaultSize, wxSL_VERTICAL);
        fitSlider(slider, wxSize(20, 100));
        enter(slider, mainVolumeId, module.mainVolumeId(), kindSlider);
        main->Add(slider, 1, wxEXPAND | wxALIGN_CENTER_HORIZONTAL, 0);
        // Meters sit in the main section only when the strips have no outputs of their own;
        // otherwise stripCell adds one block to each strip. Either way blocks grows in meter
        // order, which onGuiIdle depends on.
        if (!module.hasStripOutputs()) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            // Left margins of the meter blocks by index: the third block gets 10 pixels, the fifth
            // and later ones 0.
            static constexpr int margins[] = {20, 15, 10, 5, 0};
            for (unsigned k = 0; k < outputCount; ++k)
                row->Add(meterBlock(parent), 0, wxLEFT, margins[k < 5 ? k : 4]);
            main->Add(row, 0, 0, 0);
        }
        grid->Add(main, 1, wxEXPAND, 0);
    }

    auto* outer = new wxBoxSizer(wxVERTICAL);
    if (scrolled != nullptr) {
        scrolled->SetSizer(grid);
        scrolled->SetScrollRate(10, 0);
        scrolled->FitInside();
        const wxSize minimum = grid->GetMinSize();
        outer->Add(scrolled, 1, wxEXPAND, 0);
        SetSizer(outer);
        // The width is capped at 600 and the rest is reached by scrolling: a grid needing 900 by
        // 300 yields a panel of 600 by 325.
        SetMinSize(wxSize(std::min(minimum.GetWidth(), 600), minimum.GetHeight() + 25));
        SetSize(GetMinSize());
    } else {
        outer->Add(grid, 1, wxEXPAND, 0);
        SetSizerAndFit(outer);
    }
    // The snapshot gets one reading per block, so this has to follow the building of all cells.
    // Registering comes last, since onGuiIdle works on both vectors.
    meterSnapshot.resize(blocks.size());
    if (DorvelContext* context = module.getContext()) {
        context->addGuiIdleListener(this);
        registered = true;
    }
}

// The context must drop its pointer to this panel before the panel goes. The context is fetched
// again and may be null by now. The widgets themselves are deleted by wxWidgets as children of
// their parent window.
MixerGUI::~MixerGUI() {
    if (registered)
        if (DorvelContext* context = module.getContext()) context->removeGuiIdleListener(this);
    controlParameters.clear();
    parameterControls.clear();
}

// Records a control in the maps and binds its event. A name label shares its strip's volume
// parameter id, so it goes into controlParameters only: in parameterControls it would compete with
// the volume slider for the same key, and the code below would cast it to a CheckBox.
void MixerGUI::enter(wxWindow* control, int controlId, int32_t parameterId, int kind) {
    controlParameters[controlId] = {parameterId, kind};
    if (kind == kindName) return;
    parameterControls[parameterId] = {controlId, kind, control};
    if (kind == kindSlider) {
        static_cast<Slider*>(control)->listener = this;
        control->Bind(wxEVT_COMMAND_SLIDER_UPDATED, &MixerGUI::OnSlider, this, controlId);
    } else {
        static_cast<CheckBox*>(control)->listener = this;
        control->Bind(wxEVT_COMMAND_CHECKBOX_CLICKED, &MixerGUI::OnCheckBox, this, controlId);
    }
}

// Builds strip s's controls and enters them in the maps; the sizer fills its cells in the order of
// the add calls. Must run once per strip in ascending order, because a meter block's position in
// blocks is its meter's index.
wxSizer* MixerGUI::stripCell(wxWindow* parent, unsigned s, int gap) {
    const bool multiGain = module.hasStripOutputs();
    auto* cell = multiGain ? new wxFlexGridSizer(3, 2, gap, gap) : new wxFlexGridSizer(1, gap, gap);
    const auto add = [&](wxWindow* control) { cell->Add(control, 0, wxALIGN_CENTER_HORIZONTAL, 0); };
    if (module.showsPan()) {
        add(new StaticText(parent, -1, label("Pan")));
        auto* pan = new Slider(parent, panIdBase + static_cast<int>(s),
                               static_cast<int>(normalizedOf(module.getParameter(Mixer::panId(s))) * 255.0), 255,
                               wxDefaultSize, wxSL_HORIZONTAL);
        fitSlider(pan, wxSize(30, 20));
        enter(pan, panIdBase + static_cast<int>(s), Mixer::panId(s), kindSlider);
        add(pan);
    }
    auto* mute = new CheckBox(parent, muteIdBase + static_cast<int>(s), label("Mute"));
    mute->SetValue(boolOf(module.getParameter(Mixer::muteId(s))));
    enter(mute, muteIdBase + static_cast<int>(s), Mixer::muteId(s), kindCheckBox);
    add(mute);
    if (module.showsSolo()) {
        auto* solo = new CheckBox(parent, soloIdBase + static_cast<int>(s), label("Solo"));
        solo->SetValue(boolOf(module.getParameter(Mixer::soloId(s))));
        enter(solo, soloIdBase + static_cast<int>(s), Mixer::soloId(s), kindCheckBox);
        add(solo);
    }
    std::string name;
    module.getStripName(static_cast<int32_t>(s), name);
    names[s] = new ChangeableStaticText(parent, nameIdBase + static_cast<int>(s), wxString::FromUTF8(name),
                                        wxDefaultSize, this);
    enter(names[s], nameIdBase + static_cast<int>(s), Mixer::volumeId(s), kindName);
    add(names[s]);
    const int volumeControl = volumeIdBase + static_cast<int>(s);
    auto* volume = new Slider(parent, volumeControl,
                              static_cast<int>((1.0 - normalizedOf(module.getParameter(Mixer::volumeId(s)))) * 255.0),
                              255, wxDefaultSize, wxSL_VERTICAL);
    fitSlider(volume, wxSize(20, 100));
    enter(volume, volumeControl, Mixer::volumeId(s), kindSlider);
    cell->Add(volume, 1, wxEXPAND | wxALIGN_CENTER_HORIZONTAL, 0);
    // The volume slider takes the column's spare height.
    const size_t volumeRow = module.showsPan() && module.showsSolo() ? 5 : 2;
    if (!multiGain) cell->AddGrowableRow(volumeRow, 1);
    if (multiGain) cell->Add(meterBlock(parent), 0, 0, 0);
    return cell;
}

// Creates a level label, clip light and peak meter, and appends them to blocks. The returned sizer
// only arranges them; later updates go through the pointers kept in blocks.
wxSizer* MixerGUI::meterBlock(wxWindow* parent) {
    MeterBlock block;
    block.level = new StaticText(parent, -1, "-oo");
    block.level->SetFont(*wxSMALL_FONT);
    block.light = new LED2(parent, -1, wxColour(255, 0, 0), wxSize(12, 12));
    block.meter = new PeakMeter(parent, litPath, unlitPath);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(block.level, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    box->Add(block.light, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 2);
    box->Add(block.meter, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 2);
    blocks.push_back(block);
    return box;
}

const MixerGUI::Control* MixerGUI::controlOf(int32_t parameterId) const {
    auto found = parameterControls.find(parameterId);
    return found == parameterControls.end() ? nullptr : &found->second;
}

// For a name label's id this yields the strip's volume parameter, as enter stored it.
Parameter* MixerGUI::getParameterForControl(int controlId) {
    auto found = controlParameters.find(controlId);
    return found == controlParameters.end() ? nullptr : module.getParameter(found->second.first);
}

// Turns a slider position back into a normalized value, undoing the inversion for volume sliders:
// position 51 is 51 / 255 = 0.2, so a pan slider reports 0.2 and a volume slider 0.8.
void MixerGUI::OnSlider(wxCommandEvent& event) {
    auto found = controlParameters.find(event.GetId());
    if (found == controlParameters.end()) return;
    auto* slider = static_cast<Slider*>(parameterControls[found->second.first].control);
    double x = slider->GetValue() / 255.0;
    if (isVolumeSlider(event.GetId())) x = 1.0 - x;
    notifyParameterEditedWithStatus(&module, module.getParameter(found->second.first), &window, x);
}

void MixerGUI::OnCheckBox(wxCommandEvent& event) {
    auto found = controlParameters.find(event.GetId());
    if (found == controlParameters.end()) return;
    Parameter* parameter = module.getParameter(found->second.first);
    if (parameter == nullptr) return;
    auto* box = static_cast<CheckBox*>(parameterControls[found->second.first].control);
    // The value is stored before the notification, so whoever is notified finds the new state in
    // the parameter.
    module.setParameterValue(parameter, box->GetValue());
    notifyParameterEdited(&module, parameter);
}

// The opposite direction of OnSlider and OnCheckBox: parameter values are written into the
// controls. Ids without a control or a parameter are skipped. The set is ordered, so when several
// sliders change, the status text shows the one with the highest parameter id; check boxes never
// write it.
void MixerGUI::updateParameters(const std::set<int>& parameterIds) {
    Parameter* lastSlider = nullptr;
    for (int id : parameterIds) {
        const Control* shown = controlOf(id);
        Parameter* parameter = module.getParameter(id);
        if (shown == nullptr || parameter == nullptr) continue;
        if (shown->kind == kindSlider) {
            const double normalized = parameter->toNormalized();
            const double position = isVolumeSlider(shown->controlId) ? 1.0 - normalized : normalized;
            static_cast<Slider*>(shown->control)->SetValue(static_cast<int>(position * 255.0));
            lastSlider = parameter;
        } else {
            static_cast<CheckBox*>(shown->control)->SetValue(boolOf(parameter));
        }
    }
    if (lastSlider != nullptr) writeStatus(module, &window, lastSlider);
}

// Refreshes strip names from the module: the prefix followed by "All" relabels every strip, and
// followed by 3 it relabels the strip with index 3, the fourth. Returns false for other messages,
// malformed numbers and strips out of range.
bool MixerGUI::processUIMessage(const std::string& message, const std::string& argument) {
    (void)argument;
    static const std::string prefix = "MIXERGUI_StripNames_Refresh_";
    if (message.rfind(prefix, 0) != 0) return false;
    const std::string rest = message.substr(prefix.size());
    std::string name;
    if (rest == "All") {
        for (unsigned s = 0; s < names.size(); ++s) {
            module.getStripName(static_cast<int32_t>(s), name);
            names[s]->SetLabel(wxString::FromUTF8(name));
        }
        return true;
    }
    // Digits only and at most nine of them, so stoul can neither throw nor overflow.
    if (rest.empty() || rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long strip = std::stoul(rest);
    if (strip >= names.size()) return false;
    module.getStripName(static_cast<int32_t>(strip), name);
    names[strip]->SetLabel(wxString::FromUTF8(name));
    return true;
}

// Hands a name edited in the panel to the module. The id's distance from nameIdBase is the strip
// index; ids outside the name block are ignored.
void MixerGUI::onStaticTextChanged(int controlId, const wxString& text) {
    const int strip = controlId - nameIdBase;
    if (strip < 0 || strip >= static_cast<int>(names.size())) return;
    module.setStripName(strip, text.utf8_string());
}

// Takes all meter readings first and draws afterwards. If no record had anything new, the panel
// stays as it is and lit clip lights do not count down. A single fresh record is enough for all
// blocks to be brought up to date from the snapshot.
void MixerGUI::onGuiIdle(double elapsedMilliseconds) {
    std::vector<MeterRecord>& meters = module.getMeters();
    bool fresh = false;
    for (size_t k = 0; k < meterSnapshot.size(); ++k) {
        meterSnapshot[k] = MeterReading{};
        // The records are fetched anew on each call, so the index is checked against their present
        // number. Every record within range is taken, even after fresh is already true.
        if (k < meters.size() && takeMeterReading(meters[k], meterSnapshot[k])) fresh = true;
    }
    if (!fresh) return;
    for (size_t k = 0; k < blocks.size(); ++k) {
        MeterBlock& block = blocks[k];
        const MeterReading& reading = meterSnapshot[k];
        if (reading.clipped) lightFor500(*block.light);
        block.light->advance(elapsedMilliseconds);
        if (reading.level != block.meter->level()) block.meter->setLevels(reading.level, reading.hold);
        if (reading.hold != block.shownHold) {
            block.level->SetLabel(holdText(reading.hold));
            block.shownHold = reading.hold;
        }
    }
}

}  // namespace quorel
