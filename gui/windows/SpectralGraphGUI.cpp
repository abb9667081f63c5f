/*
 * Builds three panels that show a spectral module's per-bin values on a canvas: an editable graph,
 * an editable gain curve over live input peaks, and a read-only analyzer. Module bar commands
 * write each bin through its parameter where it has one, and updateParameters carries parameter
 * changes back to the canvas. The two live panels also add up idle time until it exceeds
 * refreshMs, copy the module's values to the canvas, then clear its graphs unless a freeze is due.
 * Each panel registers with a media pool or context last in its constructor and deregisters in its
 * destructor through the same stored pointer.
 */
#include "gui/windows/SpectralGraphGUI.h"

#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GraphGUI.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/spectral/shared/GraphCurves.h"
#include "modules/spectral/shared/SpectralUsingGraph.h"

namespace quorel {

namespace {

// A bin without a parameter yields 0.0, so the constructors can fill every point without testing
// for null.
double normalisedOf(Parameter* parameter) { return parameter != nullptr ? parameter->toNormalized() : 0.0; }

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

// The module bar's whole-graph actions of the drawn graphs.
void addGraphActions(ModuleWindow& window, int minId, int maxId, int inverseId,
                     const std::function<void(wxCommandEvent&)>& handler) {
    addModuleBarTools(window, {{minId, "All to min"}, {maxId, "All to max"}, {inverseId, "Inverse"}}, handler);
}

// "Inverse" of a level in dB: mirrored within 0 to -100 dB, silence becoming full scale.
double mirroredLevel(double x) {
    // Mirroring in dB is a division: 10^(-5 - log10 x) equals 0.00001 / x. A level of 0.1 (-20 dB)
    // becomes 0.0001 (-80 dB), and 1.0 becomes 0.00001 (-100 dB). Zero, negative and NaN inputs
    // fail x > 0 and give 1.0 before the logarithm is taken. Levels below -100 dB also give 1.0,
    // which is what the formula reaches at exactly -100 dB, so the two branches meet without a
    // jump.
    return !(x > 0.0) || 20.0 * std::log10(x) < -100.0 ? 1.0 : std::pow(10.0, -5.0 - std::log10(x));
}

// "(bin) frequencyHz: value" in the window's status bar.
void showBinStatus(ModuleWindow& window, SpectralUsingGraph& module, int32_t bin) {
    char text[64];
    // snprintf cuts the text off at the buffer's end, so a very large value shortens the status
    // line and cannot overrun it.
    std::snprintf(text, sizeof text, "(%d) %fHz: %f", bin, static_cast<double>(module.getBinFrequency(bin)),
                  static_cast<double>(module.getBinValue(bin)));
    if (wxStatusBar* bar = window.GetStatusBar()) bar->SetStatusText(wxString::FromUTF8(text), 0);
}

// The analyzer's channel colours, as its menus name them.
const char* const channelColourNames[] = {"White", "Black", "Grey", "Red"};

// The argument is a position in channelColourNames, so the cases must keep that array's order. The
// default serves position 3, red, and any number outside 0 to 2.
wxPen channelPen(int colour) {
    switch (colour) {
        case 0: return wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID);
        case 1: return wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID);
        case 2: return *wxGREY_PEN;
        default: return wxPen(*wxRED, 1, wxPENSTYLE_SOLID);
    }
}

}  // namespace

// ---- Panel ---------------------------------------------------------------------------------

SpectralGraphGUI::SpectralGraphGUI(SpectralUsingGraph& graph, ModuleWindow& frame)
    : wxPanel(&frame, wxID_ANY, wxDefaultPosition, wxSize(500, 400), wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(graph),
      window(frame),
      minButtonId(frame.takeControlId()),
      maxButtonId(frame.takeControlId()),
      inverseButtonId(frame.takeControlId()),
      fileChoiceControlId(frame.takeControlId()),
      fileButtonId(frame.takeControlId()),
      bins(std::max(0, graph.getNumBins())) {
    applySkinBackground(this);
    addGraphActions(window, minButtonId, maxButtonId, inverseButtonId, [this](wxCommandEvent& event) { OnCommand(event); });
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    // Row 1 is the canvas and row 0 the file controls, so extra height goes to the graph alone.
    sizer->AddGrowableRow(1);
    sizer->AddGrowableCol(0);
    auto* row = new wxFlexGridSizer(3, 5, 5);
    if (Parameter* file = module.getParameter(idFile)) {
        row->Add(new StaticText(this, wxID_ANY, wxString::FromUTF8(file->getName())), 0, wxALIGN_RIGHT | wxLEFT, 5);
        std::vector<wxString> files = choiceTexts(file);
        fileChoice = new Choice(this, fileChoiceControlId, wxDefaultSize, static_cast<int>(files.size()), files.data());
        fileChoice->listener = this;
        fileChoice->SetStringSelection(wxString::FromUTF8(file->getStringValue()));
        row->Add(fileChoice, 0, wxEXPAND | wxLEFT, 5);
        auto* button = new QButton(this, fileButtonId, translated("Select file(s)"), false);
        row->Add(button, 0, wxLEFT, 5);
        fileChoice->Bind(wxEVT_CHOICE, &SpectralGraphGUI::OnCommand, this, fileChoiceControlId);
        button->Bind(wxEVT_MENU, &SpectralGraphGUI::OnCommand, this, fileButtonId);
    }
    // Added even when the module has no file parameter and the row is empty: it holds row 0, which
    // keeps the canvas in the growable row 1.
    sizer->Add(row, 0, wxALL, 0);
    canvas = new GraphCanvas(this, module, window);
    for (int32_t i = 0; i < bins; ++i) canvas->setPoint(i, normalisedOf(module.binParameter(i)));
    canvas->dropTarget = new GraphDropTarget(module);
    canvas->SetDropTarget(canvas->dropTarget);
    sizer->Add(canvas, 1, wxEXPAND | wxALL, 5);
    SetSizerAndFit(sizer);
    pool = ensureMediaPool();
    // By now the choice control and the canvas exist, so a file callback from the pool finds the
    // panel complete.
    if (pool != nullptr) pool->addUser(MediaPoolUser::kindPhaseVocoder, this);
}

// The pool holds a plain pointer to this panel, so it has to be removed here or later file changes
// would call a destroyed object.
SpectralGraphGUI::~SpectralGraphGUI() {
    if (pool != nullptr) pool->removeUser(MediaPoolUser::kindPhaseVocoder, this);
}

// Ties the file choice to its parameter for code that knows only the control's id; other ids have
// no parameter here and give null.
Parameter* SpectralGraphGUI::getParameterForControl(int controlId) {
    return controlId == fileChoiceControlId ? module.getParameter(idFile) : nullptr;
}

void SpectralGraphGUI::fileAdded(const std::string&, const std::string& uniqueName, int32_t) {
    // The search is case-sensitive, so names differing only in case get separate entries, while a
    // name already listed is not added twice.
    if (fileChoice != nullptr && fileChoice->FindString(wxString::FromUTF8(uniqueName), true) == wxNOT_FOUND)
        fileChoice->Append(wxString::FromUTF8(uniqueName));
}

void SpectralGraphGUI::fileRemoved(const std::string&, const std::string& uniqueName, int32_t) {
    if (fileChoice == nullptr) return;
    const int found = fileChoice->FindString(wxString::FromUTF8(uniqueName), true);
    if (found != wxNOT_FOUND) fileChoice->Delete(static_cast<unsigned int>(found));
}

void SpectralGraphGUI::setBin(int32_t bin, double value) {
    Parameter* parameter = module.binParameter(bin);
    if (parameter == nullptr) {
        module.setBinValue(bin, static_cast<float>(value));
        return;
    }
    // The order matters: the parameter is set first, then the update is fired, and the canvas
    // point is read back from the parameter, so the curve shows what the parameter holds and not
    // the raw argument.
    module.setParameterValue(parameter, value);
    module.fireParameterUpdate(parameter, true);
    canvas->setPoint(bin, parameter->toNormalized());
}

void SpectralGraphGUI::allToMin() {
    for (int32_t k = 0; k < bins; ++k) setBin(k, 0.0);
    // One repaint after the loop covers all bins; false skips erasing the background.
    canvas->Refresh(false);
}

void SpectralGraphGUI::allToMax() {
    for (int32_t k = 0; k < bins; ++k) setBin(k, static_cast<double>(module.getMaxValue()));
    canvas->Refresh(false);
}

// dB graphs mirror each level within 0 to -100 dB (silence becomes full scale); linear ones
// mirror within 0 to the maximum.
void SpectralGraphGUI::inverse() {
    // In the linear case a maximum of 2 turns 0.5 into 2 * (1 - 0.25) = 1.5. Values above the
    // maximum are held at 0, and a maximum of 0 or less gives 0 without dividing by it.
    const double m = module.getMaxValue();
    for (int32_t k = 0; k < bins; ++k) {
        const double x = module.getBinValue(k);
        double value = 0.0;
        if (canvas->inDecibels())
            value = mirroredLevel(x);
        else
            value = m > 0.0 ? m * std::max(0.0, 1.0 - x / m) : 0.0;
        setBin(k, value);
    }
    canvas->Refresh(false);
}

void SpectralGraphGUI::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == minButtonId) {
        allToMin();
    } else if (id == maxButtonId) {
        allToMax();
    } else if (id == inverseButtonId) {
        inverse();
    } else if (id == fileChoiceControlId && fileChoice != nullptr) {
        if (Parameter* file = module.getParameter(idFile)) {
            file->setValue(fileChoice->GetStringSelection().utf8_string());
            notifyParameterEdited(&module, file);
        }
    } else if (id == fileButtonId) {
        chooseMediaFile(this, MediaPoolUser::kindPhaseVocoder);
    }
}

void SpectralGraphGUI::updateParameters(const std::set<int>& parameterIds) {
    // The set is walked in ascending order, so this ends as the highest id that has a parameter,
    // the file's aside. Bin changes {3, 7, 12} redraw three points but report only bin 12. A file
    // change alone leaves it at -1, and neither the status line nor the graph is touched.
    int last = -1;
    for (int id : parameterIds) {
        if (id == idFile) {
            if (fileChoice != nullptr)
                if (Parameter* file = module.getParameter(idFile))
                    fileChoice->SetStringSelection(wxString::FromUTF8(file->getStringValue()));
            continue;
        }
        Parameter* parameter = module.getParameter(id);
        if (parameter == nullptr) continue;
        if (id >= 0 && id < bins) canvas->setPoint(id, parameter->toNormalized());
        last = id;
    }
    if (last < 0) return;
    showBinStatus(window, module, last);
    canvas->Refresh(false);
}

// ---- Magnitude EQ --------------------------------------------------------------------------

SpectralEditorGraphGUI::SpectralEditorGraphGUI(SpectralUsingGraph& graph, ModuleWindow& frame)
    : wxPanel(&frame, wxID_ANY, wxDefaultPosition, wxSize(500, 400), wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(graph),
      window(frame),
      minButtonId(frame.takeControlId()),
      maxButtonId(frame.takeControlId()),
      inverseButtonId(frame.takeControlId()),
      bins(std::max(0, graph.getNumBins())) {
    applySkinBackground(this);
    addGraphActions(window, minButtonId, maxButtonId, inverseButtonId, [this](wxCommandEvent& event) { OnCommand(event); });
    canvas = new EditorGraphCanvas(this, module, window);
    // Only the gain curve is filled here; the input curve gets its points from refreshPeaks.
    for (int32_t j = 0; j < bins; ++j) canvas->setPoint(j, normalisedOf(module.binParameter(j)));
    canvas->dropTarget = new GraphDropTarget(module);
    canvas->SetDropTarget(canvas->dropTarget);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(canvas, 1, wxEXPAND | wxLEFT, 5);
    SetSizerAndFit(sizer);
    idleContext = module.getContext();
    if (idleContext != nullptr) idleContext->addGuiIdleListener(this);
}

// Ends the idle callbacks before the panel goes away, using the context stored at registration.
SpectralEditorGraphGUI::~SpectralEditorGraphGUI() {
    if (idleContext != nullptr) idleContext->removeGuiIdleListener(this);
}

// Writes one gain to the module and the canvas but does not repaint, so callers refresh once after
// their last bin.
void SpectralEditorGraphGUI::setGain(int32_t bin, double value) {
    if (Parameter* parameter = module.binParameter(bin)) {
        module.setParameterValue(parameter, value);
        module.fireParameterUpdate(parameter, true);
        canvas->setPoint(bin, parameter->toNormalized());
    } else {
        module.setBinValue(bin, static_cast<float>(value));
        canvas->setPoint(bin, value);
    }
}

void SpectralEditorGraphGUI::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    for (int32_t k = 0; k < bins; ++k) {
        // Read before the bin is written, because the inverse depends on the old gain.
        const double x = module.getBinValue(k);
        if (id == minButtonId)
            setGain(k, 0.0);
        else if (id == maxButtonId)
            setGain(k, static_cast<double>(module.getMaxValue()));
        else if (id == inverseButtonId)
            setGain(k, mirroredLevel(x));
    }
    canvas->Refresh(false);
}

void SpectralEditorGraphGUI::updateParameters(const std::set<int>& parameterIds) {
    bool any = false;
    for (int id : parameterIds) {
        Parameter* parameter = module.getParameter(id);
        // Ids from bins upward must be kept out: on this canvas index bins is already bin 0 of the
        // input curve, so a parameter with that id would overwrite a peak.
        if (parameter == nullptr || id < 0 || id >= bins) continue;
        canvas->setPoint(id, parameter->toNormalized());
        any = true;
    }
    if (any) canvas->Refresh(false);
}

// Input values sit after the gains in both the module and the canvas, hence the bins offset on
// each side. They are copied before the clear, which would otherwise discard the peaks before they
// were drawn.
void SpectralEditorGraphGUI::refreshPeaks() {
    for (int32_t i = 0; i < bins; ++i) canvas->setPoint(bins + i, module.getBinValue(bins + i));
    canvas->Refresh(false);
    module.clearGraphs();
}

void SpectralEditorGraphGUI::onGuiIdle(double elapsedMilliseconds) {
    if (!IsShown()) return;
    accumulated += elapsedMilliseconds;
    // Steps of 0.4 refreshMs add up to 0.4, 0.8 and 1.2, so the third one refreshes. The sum then
    // restarts from zero and the extra 0.2 is dropped. Time spent hidden is not counted.
    if (accumulated <= refreshMs) return;
    accumulated = 0.0;
    refreshPeaks();
}

// ---- Graph Analyzer ------------------------------------------------------------------------

SpectralDisplayGraphGUI::SpectralDisplayGraphGUI(SpectralUsingGraph& graph, ModuleWindow& frame)
    : wxPanel(&frame, wxID_ANY, wxDefaultPosition, wxSize(500, 400), wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(graph),
      window(frame),
      freezeButtonId(frame.takeControlId()),
      bins(std::max(0, graph.getNumBins())) {
    applySkinBackground(this);
    QToolBar* bar = window.moduleBarControl();
    const int32_t channels = module.getNumGraphs();
    // A menu id carries the channel in bits 4 to 7 and the colour in bits 0 to 3, so at most 16
    // channels get a button. OnColour can decode this only if the low eight bits of colourMenuBase
    // are zero: base + 0x21 then means channel 2, colour 1 (black).
    for (int32_t c = 0; c < channels && c < 16; ++c) {
        auto* menu = new wxMenu;
        const int first = colourMenuBase + 16 * c;
        // k indexes channelColourNames, so colourCount must not exceed that array's length.
        for (int k = 0; k < colourCount; ++k) menu->AppendCheckItem(first + k, channelColourNames[k])->Check(k == c);
        char label[32];
        std::snprintf(label, sizeof label, "Chan %d colour", c);
        auto* button = new QPullUpButton(bar, first & 0xff0, wxDefaultSize, label);
        button->m_menu = menu;
        button->Bind(wxEVT_MENU, &SpectralDisplayGraphGUI::OnColour, this, first, first + colourCount - 1);
        bar->addTool(button);
        colourButtons.push_back(button);
    }
    // Freezing is offered for a single channel only, matching the canvas, which lets just a
    // one-channel curve be dragged out.
    if (channels == 1) {
        auto* freeze = new QToggleButton(bar, freezeButtonId, translated("Freeze"), translated("Freeze"));
        bar->addTool(freeze);
        freeze->Bind(wxEVT_MENU, &SpectralDisplayGraphGUI::OnFreeze, this, freezeButtonId);
    }
    fitModuleBar(window);
    canvas = new DisplayGraphCanvas(this, module, window, *this);
    // Channels beyond the last colour share it. This loop is not limited to 16, so channels
    // without a colour button still get a pen.
    for (int32_t c = 0; c < channels; ++c) canvas->setPen(c, channelPen(std::min(c, colourCount - 1)));
    for (int32_t k = 0; k < channels * bins; ++k) canvas->setPoint(k, normalisedOf(module.binParameter(k)));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(canvas, 1, wxEXPAND | wxLEFT, 5);
    SetSizerAndFit(sizer);
    idleContext = module.getContext();
    if (idleContext != nullptr) idleContext->addGuiIdleListener(this);
}

SpectralDisplayGraphGUI::~SpectralDisplayGraphGUI() {
    if (idleContext != nullptr) idleContext->removeGuiIdleListener(this);
}

void SpectralDisplayGraphGUI::updateParameters(const std::set<int>& parameterIds) {
    bool any = false;
    // Only negative ids need rejecting, since the canvas itself ignores an index past its last
    // channel.
    for (int id : parameterIds)
        if (Parameter* parameter = module.getParameter(id); parameter != nullptr && id >= 0) {
            canvas->setPoint(id, parameter->toNormalized());
            any = true;
        }
    if (any) canvas->Refresh(false);
}

// Does one step of the refresh clock; nothing happens while frozen, so the drawn curve stays put.
// OnFreeze also calls this directly to force a refresh.
void SpectralDisplayGraphGUI::tick(double elapsedMilliseconds) {
    if (frozen) return;
    accumulated += elapsedMilliseconds;
    if (accumulated <= refreshMs) return;
    accumulated = 0.0;
    for (int32_t k = 0; k < module.getNumGraphs() * bins; ++k) canvas->setPoint(k, module.getBinValue(k));
    canvas->Refresh(false);
    if (!freezePending) {
        module.clearGraphs();
        return;
    }
    // A pending freeze takes effect here, after the new values have been copied and in place of
    // the clear. The module is told first, then the panel's own flag follows; it was false on
    // entry, so both become true.
    module.setFrozen(!frozen);
    frozen = !frozen;
    freezePending = false;
}

void SpectralDisplayGraphGUI::onGuiIdle(double elapsedMilliseconds) {
    // Unlike the panel's own shown flag, this also tests its parents, so a hidden window neither
    // redraws nor clears the module's graphs.
    if (!IsShownOnScreen()) return;
    tick(elapsedMilliseconds);
}

void SpectralDisplayGraphGUI::OnColour(wxCommandEvent& event) {
    const int id = event.GetId();
    const int k = id & 0xf;
    const size_t c = static_cast<size_t>((id >> 4) & 0xf);
    // Both halves of the id are checked before use, so the position lookup below is sure to find
    // an item.
    if (c >= colourButtons.size() || colourButtons[c]->m_menu == nullptr) return;
    wxMenu* menu = colourButtons[c]->m_menu;
    if (k >= static_cast<int>(menu->GetMenuItemCount())) return;
    // Check items are independent of each other, so exclusivity is kept by hand: clear all, then
    // set the chosen one. This also keeps a colour checked when it is picked again.
    for (wxMenuItem* item : menu->GetMenuItems())
        if (item->IsChecked()) item->Check(false);
    menu->FindItemByPosition(static_cast<size_t>(k))->Check(true);
    canvas->setPen(static_cast<int32_t>(c), channelPen(k));
    canvas->Refresh(false);
}

// Just after a clear no block has brought peaks yet: the next refresh freezes instead.
void SpectralDisplayGraphGUI::OnFreeze(wxCommandEvent&) {
    if (module.hasChanged()) {
        freezePending = true;
        return;
    }
    module.setFrozen(!frozen);
    // The extra millisecond gets past the refresh threshold whatever has accumulated. The flag
    // flips only afterwards because tick returns at once while it is true: when freezing, the
    // latest values are still drawn; when unfreezing, this call does nothing and drawing resumes
    // with later idle ticks.
    tick(refreshMs + 1.0);
    frozen = !frozen;
}

}  // namespace quorel
