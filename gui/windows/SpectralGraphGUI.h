#pragma once
// The window of the per-bin graph modules Spectral Graph and Bin Delay: the graph as a curve on a
// logarithmic frequency axis (levels in dB for graphs of 0 to 1, linear otherwise), drawn with the
// mouse; "All to min", "All to max" and "Inverse" in the module bar; for a graph read from a
// phase-vocoder file, the row that chooses the pooled file. Edits go into the module's per-bin
// parameters; the canvas follows them through the window's refresh. GUI thread.

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "engine/MediaPoolInterface.h"

class Choice;

namespace quorel {

class ModuleWindow;
class QButton;
class SpectralUsingGraph;

class GraphCanvas : public wxScrolledWindow {
public:
    static constexpr int margin = 20;
    static constexpr int graphHeight = 240;

    GraphCanvas(wxWindow* parent, SpectralUsingGraph& module, ModuleWindow& window);
    ~GraphCanvas() override;

    // Levels in dB (0 dB at the top, -100 dB at the bottom) for graphs of 0 to 1.
    bool inDecibels() const { return decibels; }
    // The row of a normalised value, and the value of a row (the inverse).
    int rowOf(double normalised) const;
    double valueOfRow(int row) const;
    // A new height for one bin from its parameter's normalised value.
    void setPoint(int32_t bin, double normalised);
    int pointRow(int32_t bin) const { return rows[static_cast<size_t>(bin)]; }
    // A stroke point in client coordinates: the bin under x takes the value of row y.
    void drawAt(int x, int y);

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);

private:
    int32_t binAt(int x) const;
    void status(const std::string& text);

    SpectralUsingGraph& module;
    ModuleWindow& window;
    int32_t bins;
    bool decibels;
    std::vector<int> rows;
};

class SpectralGraphGUI : public wxPanel, public ContainedGUI, public MediaPoolUser, public ControlListener {
public:
    // The module's phase-vocoder file parameter (Spectral Graph has it, Bin Delay not).
    static constexpr int32_t idFile = 608192;

    SpectralGraphGUI(SpectralUsingGraph& module, ModuleWindow& window);
    ~SpectralGraphGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    Parameter* getParameterForControl(int controlId) override;
    void OnCommand(wxCommandEvent& event);

    // The module bar's actions over every bin.
    void allToMin();
    void allToMax();
    void inverse();

    GraphCanvas* getCanvas() const { return canvas; }
    Choice* fileControl() const { return fileChoice; }
    int minId() const { return minButtonId; }
    int maxId() const { return maxButtonId; }
    int inverseId() const { return inverseButtonId; }
    int fileChoiceId() const { return fileChoiceControlId; }

private:
    void setBin(int32_t bin, double value);

    SpectralUsingGraph& module;
    ModuleWindow& window;
    int minButtonId, maxButtonId, inverseButtonId, fileChoiceControlId, fileButtonId;
    int32_t bins;
    GraphCanvas* canvas = nullptr;
    Choice* fileChoice = nullptr;
    MediaPoolInterface* pool = nullptr;
};

}  // namespace quorel
