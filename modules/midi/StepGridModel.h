#pragma once
// What the step sequencer's grid computes, apart from what it draws: cell geometry and the hit
// test of a pointer, zoom levels, the note shapes, the four edit modes (hover, draw, velocity
// drag, erase) writing straight into the module's bank, the band an edit repaints, the play
// cursor and its 100 ms position check. The wx canvas calls it from its handlers and paints
// what it says. GUI thread only; no lock (the module's cells are single atomic bytes).

#include <array>
#include <cstdint>
#include <string>

namespace quorel {

class MIDIStepSequencer;

struct GridPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct GridRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class StepGridModel {
public:
    enum EditMode : int32_t { HoverMode = 0, DrawMode = 1, VelocityMode = 2, EraseMode = 3 };
    // The grey levels of the six pens, brightest first.
    enum Pen : int32_t { brightPen, mediumPen, dimPen, inactiveBrightPen, inactiveMediumPen, inactiveDimPen };
    static constexpr std::array<uint8_t, 6> penGrey{225, 175, 125, 75, 50, 25};

    explicit StepGridModel(MIDIStepSequencer& module);

    // ---- Geometry ------------------------------------------------------------------------------
    int32_t zoomLevel = 32;
    int32_t rowHeight = 16;
    int32_t cellWidth = 16;
    int32_t leftMargin = 28;
    int32_t topMargin = 5;
    float inverseCellWidth = 0.0625f;
    float inverseRowHeight = 0.0625f;
    // Scroll offset in pixels, set by the canvas before each event (window + offset = virtual).
    int32_t scrollX = 0;
    int32_t scrollY = 0;

    struct Cell {
        int32_t step = 0;
        int32_t row = 0;
        bool inside = false;
    };
    // The cell under a pointer at window coordinates.
    Cell cellAt(int32_t x, int32_t y) const;
    // The shown sequence ("Sequence" less 1, held inside the bank).
    int32_t shownSequence() const;
    int32_t shownSteps() const;
    // The cell of step s and row r of the shown sequence (row r shows note 127 - r).
    int8_t cellValue(int32_t step, int32_t row) const;
    // Even levels 14 .. 32: row height level / 2, shapes resized; the vertical scroll units the
    // canvas takes (20 pixels each).
    void setZoom(int32_t level);
    int32_t verticalUnits() const;

    std::array<GridPoint, 4> diamondShape{};
    std::array<GridPoint, 5> noteStartShape{};
    std::array<GridPoint, 4> noteMiddleShape{};
    std::array<GridPoint, 5> noteEndShape{};
    void setMiddleWidth(int32_t width);

    // The pen of step line j (0 .. 32) with steps in use.
    static Pen stepLinePen(int32_t j, int32_t steps);
    int32_t cursorX(double position) const;

    // ---- Editing -------------------------------------------------------------------------------
    void leftDown(int32_t x, int32_t y, bool shift);
    void rightDown(int32_t x, int32_t y);
    void middleDown(int32_t x, int32_t y);
    void buttonUp() { editMode = HoverMode; }
    void motion(int32_t x, int32_t y);
    // Erases the note that starts at step, with every held step after it.
    void deleteNote(int32_t q, int32_t step, int32_t note);

    int32_t editMode = HoverMode;
    int32_t pressStep = 0;
    int32_t pressRow = 0;
    bool pressValid = false;
    int32_t stepLimit = 32;
    int32_t hoverStep = -1;
    int32_t hoverRow = -1;
    int32_t lastX = 0;
    int32_t lastY = 0;
    int32_t bandTop = 0;
    bool bandDirty = false;
    // The area the last edit asked to repaint (window coordinates), and whether it did.
    GridRect refreshArea;
    bool refreshAsked = false;
    // Field 0 of the window's status line, and whether an edit changed it.
    std::string status;
    bool statusChanged = false;
    std::string velocityLabel;

    // ---- Play cursor -----------------------------------------------------------------------------
    bool showCursor = true;
    double idleElapsed = 0.0;
    double drawnPosition = 0.0;
    // True when the whole window should be repainted (every 100 ms at most, on a position change).
    bool onGuiIdle(double elapsedMilliseconds);

private:
    void refreshBand();
    void setStatus(const std::string& text);
    void setBandTop(int32_t y) { bandTop = static_cast<int32_t>(static_cast<float>(y) - 0.75f * rowHeight); }
    int32_t noteStart(int32_t q, int32_t step, int32_t note) const;

    MIDIStepSequencer& module;
};

}  // namespace quorel
