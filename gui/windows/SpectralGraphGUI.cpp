#include "gui/windows/SpectralGraphGUI.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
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
#include "gui/widgets/TextControls.h"
#include "gui/windows/GraphGUI.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/spectral/shared/GraphCurves.h"
#include "modules/spectral/shared/SpectralUsingGraph.h"

namespace quorel {

namespace {

double normalisedOf(Parameter* parameter) { return parameter != nullptr ? parameter->toNormalized() : 0.0; }

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

// The module bar's whole-graph actions of the drawn graphs.
void addGraphActions(ModuleWindow& window, int minId, int maxId, int inverseId,
                     const std::function<void(wxCommandEvent&)>& handler) {
    addModuleBarTools(window, {{minId, "All to min"}, {maxId, "All to max"}, {inverseId, "Inverse"}}, handler);
}

// "Inverse" of a level in dB: mirrored within 0 to -100 dB, silence becoming full scale.
double mirroredLevel(double x) {
    return !(x > 0.0) || 20.0 * std::log10(x) < -100.0 ? 1.0 : std::pow(10.0, -5.0 - std::log10(x));
}

// "(bin) frequencyHz: value" in the window's status bar.
void showBinStatus(ModuleWindow& window, SpectralUsingGraph& module, int32_t bin) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d) %fHz: %f", bin, static_cast<double>(module.getBinFrequency(bin)),
                  static_cast<double>(module.getBinValue(bin)));
    if (wxStatusBar* bar = window.GetStatusBar()) bar->SetStatusText(wxString::FromUTF8(text), 0);
}

}  // namespace

// ---- Canvas --------------------------------------------------------------------------------

GraphCanvas::GraphCanvas(wxWindow* parent, SpectralUsingGraph& graph, ModuleWindow& frame, int32_t curveCount,
                         bool drawable)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(400, 310), wxHSCROLL, "panel"),
      module(graph),
      window(frame),
      bins(std::max(0, graph.getNumBins())),
      curves(std::max(1, curveCount)),
      editable(drawable),
      decibels(graph.getRangeMax() == 1.0f),
      rows(static_cast<size_t>(bins) * static_cast<size_t>(curves), margin + graphHeight),
      colours{wxColour(80, 220, 120), wxColour(230, 200, 60), wxColour(90, 160, 255), wxColour(230, 70, 70)} {
    colours.resize(static_cast<size_t>(curves), *wxWHITE);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    for (int32_t i = 0; i < bins; ++i) setPoint(i, normalisedOf(module.binParameter(i)));
    Bind(wxEVT_PAINT, &GraphCanvas::OnPaint, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION}) Bind(type, &GraphCanvas::OnMouse, this);
}

GraphCanvas::~GraphCanvas() {
    if (HasCapture()) ReleaseMouse();
}

int GraphCanvas::rowOf(double v) const {
    if (decibels) {
        const double t = std::isnan(v) ? 0.0 : std::clamp(-0.2 * std::log10(v), 0.0, 1.0);
        return static_cast<int>(graphHeight * t) + margin;
    }
    return static_cast<int>(graphHeight * (1.0 - std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0))) + margin;
}

double GraphCanvas::valueOfRow(int row) const {
    const double t = std::clamp(static_cast<double>(row - margin) / graphHeight, 0.0, 1.0);
    return decibels ? std::pow(10.0, -5.0 * t) : 1.0 - t;
}

void GraphCanvas::setPoint(int32_t index, double normalised) {
    if (index < 0 || static_cast<size_t>(index) >= rows.size()) return;
    rows[static_cast<size_t>(index)] = rowOf(normalised);
}

void GraphCanvas::setCurveColour(int32_t curve, const wxColour& colour) {
    if (curve >= 0 && curve < curves) colours[static_cast<size_t>(curve)] = colour;
}

int32_t GraphCanvas::binAt(int x) const {
    const int width = std::max(1, GetClientSize().GetWidth() - 2 * margin);
    const int u = static_cast<int>(static_cast<int64_t>(x - margin) * bins / width);
    return binOfUnit(u, bins);
}

void GraphCanvas::drawAt(int x, int y) {
    if (bins == 0 || !editable) return;
    const int32_t bin = binAt(x);
    const double v = valueOfRow(y);
    // Linear graphs hold their unit's values: the bar's value times the module's maximum.
    const float value = static_cast<float>(decibels ? v : v * module.getMaxValue());
    module.setBinValue(bin, value);
    rows[static_cast<size_t>(bin)] = rowOf(v);
    showBinStatus(window, module, bin);
    Refresh(false);
}

void GraphCanvas::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxSize size = GetClientSize();
    const int width = std::max(1, size.GetWidth() - 2 * margin);
    // The axes: the value scale at the left, the graph's frame.
    dc.SetPen(wxPen(wxColour(90, 90, 90), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(margin, margin, width, graphHeight + 1);
    dc.SetTextForeground(wxColour(160, 160, 160));
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    for (int k = 0; k <= 4; ++k) {
        const int row = margin + k * graphHeight / 4;
        dc.DrawLine(margin - 4, row, margin, row);
        char label[32];
        if (decibels)
            std::snprintf(label, sizeof label, "%d dB", -25 * k);
        else
            std::snprintf(label, sizeof label, "%g", module.getMaxValue() * (1.0 - k / 4.0));
        dc.DrawText(label, margin + 3, row + 1);
    }
    // Each curve: the bins of every column of the width, drawn as one line.
    for (int32_t c = 0; c < curves && bins > 0; ++c) {
        dc.SetPen(wxPen(colours[static_cast<size_t>(c)], 1));
        int lastX = -1, lastRow = 0;
        for (int x = 0; x < width; ++x) {
            const int32_t bin = binAt(x + margin);
            const int row = rows[static_cast<size_t>(c) * static_cast<size_t>(bins) + static_cast<size_t>(bin)];
            if (lastX >= 0) dc.DrawLine(margin + lastX, lastRow, margin + x, row);
            lastX = x;
            lastRow = row;
        }
    }
}

void GraphCanvas::OnMouse(wxMouseEvent& event) {
    const wxPoint position = event.GetPosition();
    if (event.LeftDown()) {
        if (!HasCapture()) CaptureMouse();
        drawAt(position.x, position.y);
    } else if (event.LeftUp()) {
        if (HasCapture()) ReleaseMouse();
    } else if (event.Dragging() && HasCapture()) {
        drawAt(position.x, position.y);
    }
    event.Skip();
}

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
    sizer->Add(row, 0, wxALL, 0);
    canvas = new GraphCanvas(this, module, window);
    sizer->Add(canvas, 1, wxEXPAND | wxALL, 5);
    SetSizerAndFit(sizer);
    pool = ensureMediaPool();
    if (pool != nullptr) pool->addUser(MediaPoolUser::kindPhaseVocoder, this);
}

SpectralGraphGUI::~SpectralGraphGUI() {
    if (pool != nullptr) pool->removeUser(MediaPoolUser::kindPhaseVocoder, this);
}

Parameter* SpectralGraphGUI::getParameterForControl(int controlId) {
    return controlId == fileChoiceControlId ? module.getParameter(idFile) : nullptr;
}

void SpectralGraphGUI::fileAdded(const std::string&, const std::string& uniqueName, int32_t) {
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
    module.setParameterValue(parameter, value);
    module.fireParameterUpdate(parameter, true);
    canvas->setPoint(bin, parameter->toNormalized());
}

void SpectralGraphGUI::allToMin() {
    for (int32_t k = 0; k < bins; ++k) setBin(k, 0.0);
    canvas->Refresh(false);
}

void SpectralGraphGUI::allToMax() {
    for (int32_t k = 0; k < bins; ++k) setBin(k, static_cast<double>(module.getMaxValue()));
    canvas->Refresh(false);
}

// dB graphs mirror each level within 0 to -100 dB (silence becomes full scale); linear ones
// mirror within 0 to the maximum.
void SpectralGraphGUI::inverse() {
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
    canvas = new GraphCanvas(this, module, window, 3, true);
    for (int32_t j = 0; j < bins; ++j) updateProduct(j);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(canvas, 1, wxEXPAND | wxLEFT, 5);
    SetSizerAndFit(sizer);
    idleContext = module.getContext();
    if (idleContext != nullptr) idleContext->addGuiIdleListener(this);
}

SpectralEditorGraphGUI::~SpectralEditorGraphGUI() {
    if (idleContext != nullptr) idleContext->removeGuiIdleListener(this);
}

// The product of gain and input peak, as the dB rows of both give them.
void SpectralEditorGraphGUI::updateProduct(int32_t bin) {
    const auto valueOf = [&](int32_t index) { return canvas->valueOfRow(canvas->pointRow(index)); };
    canvas->setPoint(2 * bins + bin, valueOf(bin) * valueOf(bins + bin));
}

void SpectralEditorGraphGUI::setGain(int32_t bin, double value) {
    if (Parameter* parameter = module.binParameter(bin)) {
        module.setParameterValue(parameter, value);
        module.fireParameterUpdate(parameter, true);
        canvas->setPoint(bin, parameter->toNormalized());
    } else {
        module.setBinValue(bin, static_cast<float>(value));
        canvas->setPoint(bin, value);
    }
    updateProduct(bin);
}

void SpectralEditorGraphGUI::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    for (int32_t k = 0; k < bins; ++k) {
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
        if (parameter == nullptr || id < 0 || id >= bins) continue;
        canvas->setPoint(id, parameter->toNormalized());
        updateProduct(id);
        any = true;
    }
    if (any) canvas->Refresh(false);
}

void SpectralEditorGraphGUI::refreshPeaks() {
    for (int32_t i = 0; i < bins; ++i) {
        canvas->setPoint(bins + i, module.getBinValue(bins + i));
        updateProduct(i);
    }
    canvas->Refresh(false);
    module.clearGraphs();
}

void SpectralEditorGraphGUI::onGuiIdle(double elapsedMilliseconds) {
    if (!IsShown()) return;
    accumulated += elapsedMilliseconds;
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
    if (module.getNumGraphs() == 1)
        addModuleBarTools(window, {{freezeButtonId, "Freeze"}}, [this](wxCommandEvent& event) { OnFreeze(event); });
    canvas = new GraphCanvas(this, module, window, module.getNumGraphs(), false);
    // Channels 0 to 3: white, black, grey, red.
    const wxColour pens[] = {*wxWHITE, *wxBLACK, wxColour(128, 128, 128), *wxRED};
    for (int32_t c = 0; c < module.getNumGraphs(); ++c) canvas->setCurveColour(c, pens[std::min(c, 3)]);
    for (int32_t k = 0; k < module.getNumGraphs() * bins; ++k) canvas->setPoint(k, normalisedOf(module.binParameter(k)));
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
    for (int id : parameterIds)
        if (Parameter* parameter = module.getParameter(id); parameter != nullptr && id >= 0) {
            canvas->setPoint(id, parameter->toNormalized());
            any = true;
        }
    if (any) canvas->Refresh(false);
}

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
    module.setFrozen(!frozen);
    frozen = !frozen;
    freezePending = false;
}

void SpectralDisplayGraphGUI::onGuiIdle(double elapsedMilliseconds) {
    if (!IsShownOnScreen()) return;
    tick(elapsedMilliseconds);
}

// Just after a clear no block has brought peaks yet: the next refresh freezes instead.
void SpectralDisplayGraphGUI::OnFreeze(wxCommandEvent&) {
    if (module.hasChanged()) {
        freezePending = true;
        return;
    }
    module.setFrozen(!frozen);
    tick(refreshMs + 1.0);
    frozen = !frozen;
}

}  // namespace quorel
