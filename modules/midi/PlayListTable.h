#pragma once
// The step sequencer's playlist as its editor shows it: a table with one column per event and
// one row per field (16 channel rows, the tempo, the step count), the texts and checks of each
// cell, and the window's fields and buttons that change the whole list (length, start and end
// events, default tempo and step count, reset). Every change is written into the module at once;
// refused texts leave the module alone and give back the text in force. GUI thread only.

#include <cstdint>
#include <string>

namespace quorel {

class MIDIStepSequencer;

class PlayListTable {
public:
    static constexpr int32_t rowCount = 18;
    static constexpr int32_t bpmRow = 16;
    static constexpr int32_t stepsRow = 17;

    explicit PlayListTable(MIDIStepSequencer& module) : module(module) {}

    int32_t columnCount() const;
    std::string value(int32_t row, int32_t column) const;
    // False when the text is refused (out of range, not a number, no such event).
    bool setValue(int32_t row, int32_t column, const std::string& text);
    int64_t valueAsLong(int32_t row, int32_t column) const;
    bool setValueAsLong(int32_t row, int32_t column, int64_t value);
    std::string typeName(int32_t row) const;
    std::string rowLabel(int32_t row) const;
    static std::string columnLabel(int32_t column) { return std::to_string(column + 1); }

    // The window's fields, as the module's values give them.
    std::string lengthText() const;
    std::string startText() const;
    std::string endText() const;
    std::string bpmText() const;
    std::string stepsText() const;
    std::string statusText() const;

    // The field handlers: true when the module took the value. applyLength gives the column
    // count before the change in oldColumns (the editor appends or deletes the difference).
    bool applyLength(const std::string& text, int32_t& oldColumns);
    bool applyStart(const std::string& text);
    bool applyEnd(const std::string& text);
    bool applyBPM(const std::string& text);
    bool applySteps(const std::string& text);
    void resetEvents();

    // A text that is a base-10 integer and nothing else, without overflow.
    static bool wholeNumber(const std::string& text, int64_t& value);

private:
    template <typename Change>
    auto edit(Change change);

    MIDIStepSequencer& module;
};

}  // namespace quorel
