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
#include "core/GuiIdleListener.h"
#include "engine/MediaPoolInterface.h"

class Choice;

namespace quorel {

class DorvelContext;
class ModuleWindow;
class QButton;
class SpectralUsingGraph;

class GraphCanvas : public wxScrolledWindow {
public:
    static constexpr int margin = 20;
    static constexpr int graphHeight = 240;

    // curves: bins each (flat index c x bins + j); the first is drawn with the mouse when
    // `editable`; its initial heights come from the per-bin parameters, the others start at 0.
    GraphCanvas(wxWindow* parent, SpectralUsingGraph& module, ModuleWindow& window, int32_t curves = 1,
                bool editable = true);
    ~GraphCanvas() override;

    // Levels in dB (0 dB at the top, -100 dB at the bottom) for graphs of 0 to 1.
    bool inDecibels() const { return decibels; }
    // The row of a normalised value, and the value of a row (the inverse).
    int rowOf(double normalised) const;
    double valueOfRow(int row) const;
    // A new height for one bin of one curve (flat index) from a normalised value.
    void setPoint(int32_t index, double normalised);
    int pointRow(int32_t index) const { return rows[static_cast<size_t>(index)]; }
    void setCurveColour(int32_t curve, const wxColour& colour);
    // A stroke point in client coordinates: the bin under x takes the value of row y.
    void drawAt(int x, int y);

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);

private:
    int32_t binAt(int x) const;

    SpectralUsingGraph& module;
    ModuleWindow& window;
    int32_t bins;
    int32_t curves;
    bool editable;
    bool decibels;
    std::vector<int> rows;
    std::vector<wxColour> colours;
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

// Magnitude EQ: the gain curve drawn by the user, the input peaks since the last look and their
// product, refreshed from the module about every 75 ms while shown.
class SpectralEditorGraphGUI : public wxPanel, public ContainedGUI, public GuiIdleListener {
public:
    static constexpr double refreshMs = 75.0;

    SpectralEditorGraphGUI(SpectralUsingGraph& module, ModuleWindow& window);
    ~SpectralEditorGraphGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void onGuiIdle(double elapsedMilliseconds) override;
    void OnCommand(wxCommandEvent& event);
    // The tick's work, shown or not: peaks and products from the module, then a new interval.
    void refreshPeaks();

    GraphCanvas* getCanvas() const { return canvas; }
    int minId() const { return minButtonId; }
    int maxId() const { return maxButtonId; }
    int inverseId() const { return inverseButtonId; }

private:
    void setGain(int32_t bin, double value);
    void updateProduct(int32_t bin);

    SpectralUsingGraph& module;
    ModuleWindow& window;
    int minButtonId, maxButtonId, inverseButtonId;
    int32_t bins;
    GraphCanvas* canvas = nullptr;
    double accumulated = 0.0;
    DorvelContext* idleContext = nullptr;
};

// Spectral Graph Analyzer: one peak curve per channel, refreshed about every 75 ms while shown
// (each refresh starts a new peak interval); with one channel "Freeze" holds the curve and the
// module outputs it.
class SpectralDisplayGraphGUI : public wxPanel, public ContainedGUI, public GuiIdleListener {
public:
    static constexpr double refreshMs = 75.0;

    SpectralDisplayGraphGUI(SpectralUsingGraph& module, ModuleWindow& window);
    ~SpectralDisplayGraphGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void onGuiIdle(double elapsedMilliseconds) override;
    void OnFreeze(wxCommandEvent& event);
    // The tick (shown or not): curves from the module, then a new interval or the pending freeze.
    void tick(double elapsedMilliseconds);

    GraphCanvas* getCanvas() const { return canvas; }
    int freezeId() const { return freezeButtonId; }
    bool isFrozen() const { return frozen; }

private:
    SpectralUsingGraph& module;
    ModuleWindow& window;
    int freezeButtonId;
    int32_t bins;
    GraphCanvas* canvas = nullptr;
    double accumulated = 0.0;
    bool frozen = false;
    bool freezePending = false;
    DorvelContext* idleContext = nullptr;
};

}  // namespace quorel
