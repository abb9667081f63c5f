#pragma once
// Values from outside (a layout, a preset file, a state chunk, OSC) that a number parameter's
// hard range refused, held to it, choices between two entries, held to one, and texts in which
// it finds no number, told to the log: one line for each module and parameter, and at most
// maxLines for one source, so that a damaged file cannot flood the log. Not thread safe: one
// reader or receive thread uses it.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace quorel {

class Parameter;
class ParameterSource;

class HeldValueLog {
public:
    static constexpr size_t maxLines = 16;

    explicit HeldValueLog(std::string from = "Layout") : from(std::move(from)) {}
    // A new source: what it is called in the lines, and nothing told of it yet.
    void begin(std::string name);
    // Parameter::holdToHardRange, then Parameter::holdToEntry, and the line when one held; true
    // when it held. A text with no finite number that no range held becomes the parameter's
    // current value, with a line of its own.
    bool hold(const Parameter& parameter, std::string& text);
    bool hold(const Parameter& parameter, double& value);
    // The line for a value not taken, the parameter keeping its current one (kept): why, in
    // words that name the value.
    void keep(const Parameter& parameter, const std::string& why, const std::string& kept);
    // The line for a value held for a parameter that has no object yet (a hosted plug-in's
    // before the plug-in loads): its owner, id, name and range, the value and what was used.
    void tell(ParameterSource* owner, int32_t id, const std::string& name, double low, double high,
              const std::string& was, const std::string& used);
    // The text of a number in these lines.
    static std::string numberText(double value);

private:
    void tell(const Parameter& parameter, const std::string& was, const std::string& used);
    void tellEntry(const Parameter& parameter, const std::string& was, const std::string& used);
    // One line for each module and parameter, at most maxLines in all.
    void line(ParameterSource* owner, int32_t id, const std::string& name, const std::string& what);

    std::string from;
    std::set<std::pair<std::string, int32_t>> told;  // module uid, parameter id
    size_t lines = 0;
};

}  // namespace quorel
