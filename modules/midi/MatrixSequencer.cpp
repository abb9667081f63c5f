/*
 * Steps through a grid of cells, 4 or 8 to a side, that two input signals point into, and turns
 * the cell reached into a note or into a value with trigger and gate. process and processDiscrete
 * both hand positions to step, which alone moves the current cell, ends the old note and starts
 * the new one. The current row, column, sounding note and held outputs last from call to call, so
 * samples must be stepped in order. Parameter edits reach step through atomics, and step reports
 * the lit cell back through idle.
 */
#include "modules/midi/MatrixSequencer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: sample in "Row Position", "Column Position"; MIDI out 1 (MIDI variants) or sample out
// "Value", "Event Trigger", "Event Gate" (value variants).
// 0 "Min Note" / "Min Value"  text box, 0 .. 127 / float range, 0
// 1 "Max Note" / "Max Value"  text box, as 0, 127 / 1
// per cell, row by row, ids 20 + cell * 10: "R%u C%u Enable" on, "R%u C%u Value" knob 0 .. 1, 0.5,
// "R%u C%u Active Pos" LED off

namespace {

constexpr int32_t controlLED = 11;

std::vector<int32_t> activeIds(uint32_t cells) {
    std::vector<int32_t> ids;
    for (uint32_t k = 0; k < cells; ++k) ids.push_back(MatrixSequencer::activeId(k));
    return ids;
}

// Any count but 8 becomes 4, so the grid has 16, 32 or 64 cells and is never empty.
uint32_t gridSide(unsigned n) { return n == 8 ? 8u : 4u; }

}  // namespace

// rows and columns have to be declared ahead of the arrays and idle, because members are
// initialised in the order of declaration and these take their sizes from them.
MatrixSequencer::MatrixSequencer(unsigned rowCount, unsigned columnCount, unsigned midiVariant)
    : rows(gridSide(rowCount)),
      columns(gridSide(columnCount)),
      midi(midiVariant == 1),
      values(new std::atomic<double>[rows * columns]),
      enabled(new std::atomic<bool>[rows * columns]),
      idle(*this, activeIds(rows * columns), "Matrix Sequencer") {
    char text[64];
    std::snprintf(text, sizeof text, "%s_%u", midi ? "com.quorel.MIDIMatrixSequencer" : "com.quorel.MatrixSequencer",
                  columns);
    typeId = text;
    typeName = "Matrix Sequencer";
    NamedObject::setName("Matrix Sequencer");
    numSampleIn = 2;
    if (midi) {
        numMidiOut = 1;
    } else {
        numSampleOut = 3;
        flags |= flagValueSignal;
    }
    const double lowest = midi ? 0.0 : -FLT_MAX;
    const double highest = midi ? 127.0 : FLT_MAX;
    const uint16_t precision = midi ? 0 : 3;
    parameters.emplace(idMin, new Parameter(this, idMin, translate(midi ? "Min Note" : "Min Value"), controlTextBox,
                                            true, 0.0, lowest, highest, 0.01, "", precision, Parameter::curveLinear, ""));
    parameters.emplace(idMax, new Parameter(this, idMax, translate(midi ? "Max Note" : "Max Value"), controlTextBox,
                                            true, midi ? 127.0 : 1.0, lowest, highest, 0.01, "", precision,
                                            Parameter::curveLinear, ""));
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            // Row by row: R2 C3 in a grid of 4 columns is cell 1 * 4 + 2 = 6, with its enable at
            // id 80 and its value at id 81.
            const uint32_t cell = r * columns + c;
            values[cell].store(0.5, std::memory_order_relaxed);
            enabled[cell].store(true, std::memory_order_relaxed);
            char name[48];
            std::snprintf(name, sizeof name, "R%u C%u Enable", r + 1, c + 1);
            parameters.emplace(enableId(cell), new Parameter(this, enableId(cell), name, true, controlCheckBox, true,
                                                             Parameter::curveLinear));
            std::snprintf(name, sizeof name, "R%u C%u Value", r + 1, c + 1);
            parameters.emplace(valueId(cell), new Parameter(this, valueId(cell), name, controlKnob, true, 0.5, 0.0, 1.0,
                                                            0.01, "", 3, Parameter::curveLinear, ""));
            std::snprintf(name, sizeof name, "R%u C%u Active Pos", r + 1, c + 1);
            parameters.emplace(activeId(cell), new Parameter(this, activeId(cell), name, false, controlLED, true,
                                                             Parameter::curveLinear));
        }
    }
}

MatrixSequencer::~MatrixSequencer() = default;

void MatrixSequencer::initialize() { idle.listen(getContext()); }

void MatrixSequencer::nameChannels() {
    midi::namePort(inputPorts, portSample, 0, translate("Row Position"));
    midi::namePort(inputPorts, portSample, 1, translate("Column Position"));
    if (midi) return;
    midi::namePort(outputPorts, portSample, 0, translate("Value"));
    midi::namePort(outputPorts, portSample, 1, translate("Event Trigger"));
    midi::namePort(outputPorts, portSample, 2, translate("Event Gate"));
}

void MatrixSequencer::readCell(int32_t id) {
    // Undoes the numbering: id 81 has offset 61, so cell 6 and remainder 1, its value. A negative
    // offset has to be turned away before the unsigned cast, and the LED ids fit neither test
    // below.
    const int32_t offset = id - firstCellId;
    if (offset < 0) return;
    const auto cell = static_cast<uint32_t>(offset / 10);
    if (cell >= rows * columns) return;
    Parameter* parameter = getParameter(id);
    if (offset % 10 == 0) enabled[cell].store(boolOf(parameter, true), std::memory_order_relaxed);
    if (offset % 10 == 1) values[cell].store(rangedDoubleOf(parameter, 0.5), std::memory_order_relaxed);
}

void MatrixSequencer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // The bounds are not sorted: a minimum of 10 with a maximum of 0 turns the knob round, and
    // 0.25 gives 7.5.
    if (id == -1 || id == idMin) low.store(doubleOf(getParameter(idMin), 0.0), std::memory_order_relaxed);
    if (id == -1 || id == idMax) high.store(doubleOf(getParameter(idMax), midi ? 127.0 : 1.0), std::memory_order_relaxed);
    if (id == -1) {
        for (uint32_t cell = 0; cell < rows * columns; ++cell) {
            readCell(enableId(cell));
            readCell(valueId(cell));
        }
    } else if (id >= firstCellId) {
        readCell(id);
    }
}

// Shows a value knob as the result step would compute: bounds 36 and 60 with the knob at 0.5 give
// 48. Null and other parameters go to the base class. The note is clamped for the text, whereas
// step plays nothing outside 0..127.
void MatrixSequencer::formatValue(Parameter* parameter, std::string& text) {
    const int32_t offset = parameter != nullptr ? parameter->getId() - firstCellId : -1;
    if (offset < 0 || offset % 10 != 1 || static_cast<uint32_t>(offset / 10) >= rows * columns) {
        Dorvel::formatValue(parameter, text);
        return;
    }
    double value = 0.0;
    parameter->getValue(value);
    const double lo = low.load(std::memory_order_relaxed);
    const double v = (high.load(std::memory_order_relaxed) - lo) * value + lo;
    if (midi)
        text = midi::noteName(static_cast<uint32_t>(std::clamp(std::trunc(v), 0.0, 127.0)));
    else
        doubleToString(text, false, v);
}

// Moves to the cell at x, y and returns true if an enabled cell was newly entered. Positions are
// truncated and lose their sign, so 2.9 and -2.9 both mean index 2; with 4 rows a row position of
// 4 or more leaves the row as it is.
bool MatrixSequencer::step(double x, double y, int32_t offset) {
    bool moved = false;
    const double rowCandidate = std::fabs(std::trunc(x));
    const double columnCandidate = std::fabs(std::trunc(y));
    // A not-a-number position compares false and selects nothing.
    if (rowCandidate < rows && static_cast<uint32_t>(rowCandidate) != row) {
        row = static_cast<uint32_t>(rowCandidate);
        moved = true;
    }
    if (columnCandidate < columns && static_cast<uint32_t>(columnCandidate) != column) {
        column = static_cast<uint32_t>(columnCandidate);
        moved = true;
    }
    // Staying in a cell ends here: the held outputs remain, and edits to the cell wait until the
    // next move.
    if (!moved) return false;
    std::vector<MIDIEvent>* out = midi && !midiOutputs.empty() ? &midiOutputs[0] : nullptr;
    // The old note ends before the new cell is looked at, so a disabled cell falls silent and a
    // repeated note is not cut off by the earlier one's end. Checking the capacity keeps push_back
    // from allocating.
    if (midi && soundingNote >= 0) {
        if (out != nullptr && out->size() < out->capacity())
            out->push_back(midi::makeEvent(midi::noteOn, static_cast<uint8_t>(soundingNote), 0, offset));
        soundingNote = -1;
    }
    const uint32_t cell = row * columns + column;
    if (activeCell >= 0) idle.post(static_cast<size_t>(activeCell), 0.0);
    activeCell = cell;
    idle.post(cell, 1.0);
    // A disabled cell still becomes the current one and lights up, but gives no trigger and drops
    // value and gate to 0.
    if (!enabled[cell].load(std::memory_order_relaxed)) {
        heldValue = heldGate = 0.0;
        return false;
    }
    const double lo = low.load(std::memory_order_relaxed);
    const double v = (high.load(std::memory_order_relaxed) - lo) * values[cell].load(std::memory_order_relaxed) + lo;
    if (midi) {
        const double note = std::trunc(v);
        if (note >= 0.0 && note <= 127.0) {
            soundingNote = static_cast<int32_t>(note);
            if (out != nullptr && out->size() < out->capacity())
                out->push_back(midi::makeEvent(midi::noteOn, static_cast<uint8_t>(soundingNote), 127, offset));
        }
    } else {
        heldValue = v;
        heldGate = 1.0;
    }
    return true;
}

void MatrixSequencer::process() {
    if (sampleInputs.size() < 2) return;
    const double* x = sampleInputs[0];
    const double* y = sampleInputs[1];
    const bool outputs = !midi && m_sampleOut.size() >= 3;
    // Stepping sample by sample gives each move its exact offset; the trigger is 1 only on the
    // sample of a move, the gate for as long as an enabled cell is held.
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        const bool triggered = step(x[i], y[i], static_cast<int32_t>(i));
        if (!outputs) continue;
        m_sampleOut[0][i] = heldValue;
        m_sampleOut[1][i] = triggered ? 1.0 : 0.0;
        m_sampleOut[2][i] = heldGate;
    }
}

// Takes one pair of positions per call and works on the same state as process; the MIDI variants
// do nothing here.
void MatrixSequencer::processDiscrete() {
    if (midi || sampleInputValues.size() < 2 || sampleOutputValues.size() < 3) return;
    const bool triggered = step(sampleInputValues[0], sampleInputValues[1], 0);
    sampleOutputValues[0] = heldValue;
    sampleOutputValues[1] = triggered ? 1.0 : 0.0;
    sampleOutputValues[2] = heldGate;
}

}  // namespace quorel
