#pragma once
// A grid of cells, rows by columns, played by two position inputs: whenever the truncated,
// absolute positions select another cell, the cell's value (mapped from 0..1 onto Min..Max)
// goes out, as a note-on of velocity 127 after the previous note's end (MIDI variants), or as
// "Value" with a one-sample "Event Trigger" and a held "Event Gate" (value variants). A cell
// switched off ends the note, or drops value and gate to 0. Positions outside the grid are
// ignored coordinate by coordinate; the grid starts at row 0, column 0 with no cell active.
//
// Threads: the grid and the range are atomics the parameter side writes; the audio thread
// shows the active cell through "Active Pos", published along the links in its block.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Dorvel.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MatrixSequencer : public Dorvel {
public:
    static constexpr int32_t idMin = 0;
    static constexpr int32_t idMax = 1;
    static constexpr int32_t firstCellId = 20;

    MatrixSequencer(unsigned rows = 4, unsigned columns = 4, unsigned midiVariant = 0);
    ~MatrixSequencer() override;

    void initialize() override;
    void nameChannels() override;
    void process() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void formatValue(Parameter* parameter, std::string& text) override;

    static int32_t enableId(uint32_t cell) { return firstCellId + static_cast<int32_t>(cell) * 10; }
    static int32_t valueId(uint32_t cell) { return enableId(cell) + 1; }
    static int32_t activeId(uint32_t cell) { return enableId(cell) + 2; }
    uint32_t rowCount() const { return rows; }
    uint32_t columnCount() const { return columns; }
    bool isMIDI() const { return midi; }
    IdleHandOver& handOver() { return idle; }

private:
    // One pair of positions at sample offset; true when it moved onto an enabled cell.
    bool step(double x, double y, int32_t offset);
    void readCell(int32_t id);

    uint32_t rows = 4;
    uint32_t columns = 4;
    bool midi = false;
    std::unique_ptr<std::atomic<double>[]> values;
    std::unique_ptr<std::atomic<bool>[]> enabled;
    std::atomic<double> low{0.0};
    std::atomic<double> high{1.0};
    // Audio thread.
    uint32_t row = 0;
    uint32_t column = 0;
    int64_t activeCell = -1;
    int32_t soundingNote = -1;
    double heldValue = 0.0;
    double heldGate = 0.0;
    IdleHandOver idle;
};

}  // namespace quorel
