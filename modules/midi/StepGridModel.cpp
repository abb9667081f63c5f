/*
 * Maps pointer events to cells of the module's bank and keeps what the canvas needs to repaint. A
 * press sets the edit mode and remembers the pressed cell; motion() then acts by that mode until
 * buttonUp() returns it to hover. In the bank a positive cell starts a note and holds its
 * velocity, -1 continues it, -2 ends it and 0 is empty, so edits must never leave negative cells
 * without a start before them. Edits raise the repaint and status flags, which this class does not
 * lower.
 */
#include "modules/midi/StepGridModel.h"

#include <algorithm>
#include <cstdio>

#include "base/Translation.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "modules/shared/Parameters.h"

namespace quorel {

using S = MIDIStepSequencer;

StepGridModel::StepGridModel(MIDIStepSequencer& owner) : velocityLabel(translate("Velocity")), module(owner) {
    // The shapes are all zeros until a zoom level has been set.
    setZoom(32);
}

StepGridModel::Cell StepGridModel::cellAt(int32_t x, int32_t y) const {
    const float vx = static_cast<float>(x + scrollX);
    const float vy = static_cast<float>(y + scrollY);
    Cell cell;
    // The scroll offset is added before the margin is taken off. Unscrolled and at level 32, the
    // point (60, 53) gives step (60 - 28) / 16 = 2 and row (53 - 5) / 16 = 3, which is note 124.
    cell.step = static_cast<int32_t>((vx - static_cast<float>(leftMargin)) * inverseCellWidth);
    cell.row = static_cast<int32_t>((vy - static_cast<float>(topMargin)) * inverseRowHeight);
    cell.inside = cell.step >= 0 && cell.step < S::stepCount && cell.row >= 0 && cell.row < S::noteCount;
    return cell;
}

int32_t StepGridModel::shownSequence() const {
    return std::clamp(intOf(module.getParameter(S::idSequence), 1), 1, S::sequenceCount) - 1;
}

int32_t StepGridModel::shownSteps() const {
    return std::clamp(intOf(module.getParameter(S::idSteps), 32), 1, S::stepCount);
}

int8_t StepGridModel::cellValue(int32_t step, int32_t row) const {
    return module.cell(shownSequence(), step, 127 - row);
}

void StepGridModel::setZoom(int32_t level) {
    zoomLevel = std::clamp(level, 14, 32);
    rowHeight = zoomLevel / 2;
    inverseRowHeight = 1.0f / static_cast<float>(rowHeight);
    // The shapes are two pixels lower than the row, and m is their middle height. Level 32 gives h
    // = 14 and m = 7; level 20 gives h = 8 and m = 4.
    const int32_t w = cellWidth, c = cellWidth / 2, h = rowHeight - 2, m = zoomLevel / 4 - 1;
    diamondShape = {{{0, m}, {c, h}, {w, m}, {c, 0}}};
    noteStartShape = {{{0, m}, {c, h}, {w, h}, {w, 0}, {c, 0}}};
    noteEndShape = {{{0, 0}, {0, h}, {c, h}, {w, m}, {c, 0}}};
    // The middle shape depends on rowHeight too, so it is rebuilt here, one cell wide. A width set
    // earlier for a longer note is lost on zooming.
    setMiddleWidth(cellWidth);
}

void StepGridModel::setMiddleWidth(int32_t width) {
    const int32_t h = rowHeight - 2;
    noteMiddleShape = {{{0, 0}, {0, h}, {width, h}, {width, 0}}};
}

int32_t StepGridModel::verticalUnits() const {
    if (zoomLevel == 14) return 50;
    // The division is done in integers before scaling: at level 32, 16 * 128 / 20 gives 102, and
    // 102 * 1.08 gives 110 units.
    return static_cast<int32_t>(static_cast<double>(rowHeight * 128 / 20) * 1.08);
}

StepGridModel::Pen StepGridModel::stepLinePen(int32_t j, int32_t steps) {
    const bool active = j <= steps;
    if (j == 16) return active ? brightPen : inactiveBrightPen;
    if (j == 8 || j == 24) return active ? mediumPen : inactiveMediumPen;
    return active ? dimPen : inactiveDimPen;
}

int32_t StepGridModel::cursorX(double position) const {
    // A position of 4 spans all 32 steps, so one unit is 8 steps: position 1 lies at 28 + 128 =
    // 156 with cells 16 pixels wide.
    return static_cast<int32_t>(leftMargin + position * 0.25 * 32 * cellWidth);
}

void StepGridModel::refreshBand() {
    bandDirty = true;
    refreshAsked = true;
    // bandTop must have been set from the pointer beforehand. Drawing and velocity drags keep the
    // band of the press, since they change only the pressed row.
    refreshArea = {0, bandTop, leftMargin + 32 * cellWidth, 2 * rowHeight + topMargin};
}

void StepGridModel::setStatus(const std::string& text) {
    status = text;
    statusChanged = true;
}

int32_t StepGridModel::noteStart(int32_t q, int32_t step, int32_t note) const {
    while (step > 0 && module.cell(q, step, note) < 0) --step;
    return step;
}

void StepGridModel::leftDown(int32_t x, int32_t y, bool shift) {
    editMode = DrawMode;
    if (shift) {
        middleDown(x, y);
        return;
    }
    setBandTop(y);
    const Cell cell = cellAt(x, y);
    pressStep = cell.step;
    pressRow = cell.row;
    pressValid = cell.inside;
    if (pressValid) {
        const int32_t q = shownSequence(), note = 127 - pressRow;
        if (module.cell(q, pressStep, note) == 0) {
            module.setCell(q, pressStep, note, 127);
            // The note may grow up to the next cell in use and no further. Pressed at step 4 with
            // another note at step 9, the limit is 9 and the last end a drag can reach is 8.
            stepLimit = S::stepCount;
            for (int32_t s = pressStep + 1; s < S::stepCount; ++s)
                if (module.cell(q, s, note) != 0) {
                    stepLimit = s;
                    break;
                }
            refreshBand();
        } else {
            // The cell already belongs to a note, so the drag that follows must not write
            // anything.
            pressValid = false;
        }
    }
    // Kept with the scroll offset added, so scrolling during a drag does not count as pointer
    // movement.
    lastX = x + scrollX;
    lastY = y + scrollY;
}

void StepGridModel::rightDown(int32_t x, int32_t y) {
    editMode = VelocityMode;
    setBandTop(y);
    const Cell cell = cellAt(x, y);
    pressStep = cell.step;
    pressRow = cell.row;
    pressValid = false;
    if (cell.inside) {
        const int32_t q = shownSequence(), note = 127 - pressRow;
        const int8_t value = module.cell(q, pressStep, note);
        pressValid = value != 0;
        // Velocity is stored only in the start cell, so a press on a held step has to go back to
        // it.
        if (value < 0) pressStep = noteStart(q, pressStep, note);
    }
    lastX = x + scrollX;
    lastY = y + scrollY;
}

void StepGridModel::middleDown(int32_t x, int32_t y) {
    editMode = EraseMode;
    setBandTop(y);
    const Cell cell = cellAt(x, y);
    pressStep = cell.step;
    pressRow = cell.row;
    if (!cell.inside) return;
    const int32_t q = shownSequence(), note = 127 - pressRow;
    const int8_t value = module.cell(q, pressStep, note);
    if (value < 0) pressStep = noteStart(q, pressStep, note);
    if (value != 0) deleteNote(q, pressStep, note);
}

void StepGridModel::deleteNote(int32_t q, int32_t step, int32_t note) {
    module.setCell(q, step, note, 0);
    // Stops at the first cell that is not negative, which leaves a note following directly
    // untouched: 100, -1, -2, 90 becomes 0, 0, 0, 90.
    for (int32_t s = step + 1; s < S::stepCount && module.cell(q, s, note) < 0; ++s) module.setCell(q, s, note, 0);
    refreshBand();
}

void StepGridModel::motion(int32_t x, int32_t y) {
    const int32_t previousY = lastY;
    lastX = x + scrollX;
    lastY = y + scrollY;
    const int32_t q = shownSequence();
    switch (editMode) {
        case HoverMode: {
            const Cell cell = cellAt(x, y);
            // The text is looked up again only when the pointer enters another cell.
            if (cell.step == hoverStep && cell.row == hoverRow) return;
            hoverStep = cell.step;
            hoverRow = cell.row;
            if (!cell.inside) return;
            const int32_t note = 127 - cell.row;
            const int8_t start = module.cell(q, noteStart(q, cell.step, note), note);
            if (start > 0) {
                char text[31];
                std::snprintf(text, sizeof text, "%s: %d", velocityLabel.c_str(), start);
                setStatus(text);
            } else {
                setStatus("");
            }
            return;
        }
        case DrawMode: {
            if (!pressValid) return;
            const auto end = static_cast<int32_t>(static_cast<float>(lastX - leftMargin) * inverseCellWidth);
            // Only the horizontal position counts here; the note stays in the pressed row wherever
            // the pointer goes.
            if (end <= pressStep || end >= stepLimit) return;
            const int32_t note = 127 - pressRow;
            bool changed = false;
            auto write = [&](int32_t s, int8_t v) {
                if (module.cell(q, s, note) != v) changed = true;
                module.setCell(q, s, note, v);
            };
            for (int32_t s = pressStep + 1; s < end; ++s) write(s, -1);
            write(end, -2);
            // Clears what a longer drag wrote before. From step 4 dragged to 9 and back to 7,
            // steps 5 and 6 hold -1, step 7 holds -2, and 8 and 9 return to 0.
            for (int32_t s = end + 1; s < stepLimit; ++s) write(s, 0);
            setStatus("");
            if (changed) refreshBand();
            return;
        }
        case VelocityMode: {
            if (!pressValid) return;
            const int32_t note = 127 - pressRow;
            // One pixel is one velocity unit, and moving up raises it: 100 dragged from y 200 to
            // 190 gives 110. A move that would leave the range is dropped, not clamped, so 125
            // moved up by 5 stays 125.
            const int32_t velocity = module.cell(q, pressStep, note) + previousY - lastY;
            // Held to 1 .. 127: a start cell at 0 would leave its held steps orphaned in the bank.
            if (velocity >= 1 && velocity <= 127) {
                module.setCell(q, pressStep, note, static_cast<int8_t>(velocity));
                char text[31];
                std::snprintf(text, sizeof text, "%s: %d", velocityLabel.c_str(), velocity);
                setStatus(text);
            }
            if (lastY != previousY) refreshBand();
            return;
        }
        case EraseMode: {
            // The band follows the pointer here, because an erasing drag can cross many rows.
            setBandTop(y);
            const Cell cell = cellAt(x, y);
            pressStep = cell.step;
            pressRow = cell.row;
            if (!cell.inside) return;
            const int32_t note = 127 - cell.row;
            const int8_t value = module.cell(q, pressStep, note);
            if (value < 0) pressStep = noteStart(q, pressStep, note);
            if (value != 0) deleteNote(q, pressStep, note);
            setStatus("");
            return;
        }
        default: return;
    }
}

bool StepGridModel::onGuiIdle(double elapsedMilliseconds) {
    idleElapsed += elapsedMilliseconds;
    if (idleElapsed < 100.0) return false;
    // The excess is dropped: with calls 40 ms apart, the third one checks at 120 ms and counting
    // starts again from 0.
    idleElapsed = 0.0;
    const double position = module.getPositionInSequence();
    if (position == drawnPosition) return false;
    drawnPosition = position;
    return true;
}

}  // namespace quorel
