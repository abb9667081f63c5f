#pragma once
// The window of the per-bin graph modules Spectral Graph and Bin Delay: the graph as a curve on a
// logarithmic frequency axis (levels in dB for graphs of 0 to 1, linear otherwise), drawn with the
// mouse; "All to min", "All to max" and "Inverse" in the module bar; for a graph read from a
// phase-vocoder file, the row that chooses the pooled file. Edits go into the module's per-bin
// parameters; the canvas follows them through the window's refresh. GUI thread.

#include <wx/panel.h>

#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "core/GuiIdleListener.h"
#include "engine/MediaPoolInterface.h"
#include "gui/windows/SpectralCanvases.h"

class Choice;

namespace quorel {

class DorvelContext;
class ModuleWindow;
class QButton;
class QPullUpButton;
class SpectralUsingGraph;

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

    EditorGraphCanvas* getCanvas() const { return canvas; }
    int minId() const { return minButtonId; }
    int maxId() const { return maxButtonId; }
    int inverseId() const { return inverseButtonId; }

private:
    void setGain(int32_t bin, double value);

    SpectralUsingGraph& module;
    ModuleWindow& window;
    int minButtonId, maxButtonId, inverseButtonId;
    int32_t bins;
    EditorGraphCanvas* canvas = nullptr;
    double accumulated = 0.0;
    DorvelContext* idleContext = nullptr;
};

// Spectral Graph Analyzer: one peak curve per channel, refreshed about every 75 ms while shown
// (each refresh starts a new peak interval), each channel's colour chosen from its menu; with one
// channel "Freeze" holds the curve (which can then be dragged onto a drawn graph) and the module
// outputs it.
class SpectralDisplayGraphGUI : public wxPanel, public ContainedGUI, public GuiIdleListener {
public:
    static constexpr double refreshMs = 75.0;

    SpectralDisplayGraphGUI(SpectralUsingGraph& module, ModuleWindow& window);
    ~SpectralDisplayGraphGUI() override;

    void updateParameters(const std::set<int>& parameterIds) override;
    void onGuiIdle(double elapsedMilliseconds) override;
    void OnFreeze(wxCommandEvent& event);
    // A colour menu's item: the channel in bits 4 to 7 of the id, the colour in bits 0 to 3.
    void OnColour(wxCommandEvent& event);
    // The tick (shown or not): curves from the module, then a new interval or the pending freeze.
    void tick(double elapsedMilliseconds);

    // Menu item ids: colourMenuBase + 16 c + k for colour k (white, black, grey, red) of channel c.
    static constexpr int colourMenuBase = 256;
    static constexpr int colourCount = 4;

    DisplayGraphCanvas* getCanvas() const { return canvas; }
    QPullUpButton* colourButton(int32_t channel) const { return colourButtons[static_cast<size_t>(channel)]; }
    int freezeId() const { return freezeButtonId; }
    bool isFrozen() const { return frozen; }

private:
    SpectralUsingGraph& module;
    ModuleWindow& window;
    int freezeButtonId;
    int32_t bins;
    DisplayGraphCanvas* canvas = nullptr;
    std::vector<QPullUpButton*> colourButtons;  // children of the module bar
    double accumulated = 0.0;
    bool frozen = false;
    bool freezePending = false;
    DorvelContext* idleContext = nullptr;
};

}  // namespace quorel
