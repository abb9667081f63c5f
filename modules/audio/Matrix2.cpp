/*
 * Keeps the user names of a matrix's inputs and outputs in step between the name maps, the port
 * labels, the saved attributes and the panel. The maps lead: the setters change them and relabel
 * the ports, saving copies them into the attributes, and loading rebuilds them from there.
 * executeCommand only checks its arguments and posts a text command of the form that handleCommand
 * parses and passes to setIOName. The grid starts at 0 and changes through setGrid alone.
 */
#include "modules/audio/Matrix2.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

constexpr std::string_view inputNameCommand = "MATRIX_setInputName_";
constexpr std::string_view outputNameCommand = "MATRIX_setOutputName_";

std::string numbered(const char* format, uint32_t index) {
    char text[48];
    std::snprintf(text, sizeof text, format, static_cast<int>(index));
    return text;
}

// executeCommand tells the two apart by position, entry 0 for inputs and entry 1 for outputs, so
// their order must stay.
constexpr commands::Command ownCommands[] = {
    {"input_name_set", "Set the name for an input:\n input number: [int] name: [string]"},
    {"output_name_set", "Set the name for an output:\n output number: [int] name: [string]"},
};

// The decimal number at the start of the rest after the prefix, as the C library reads one (no
// digits give 0); -1 for a number too large to be an index. False when the prefix is not there.
bool commandIndex(std::string_view command, std::string_view prefix, int64_t& index) {
    if (!command.starts_with(prefix)) return false;
    const std::string rest(command.substr(prefix.size()));
    // strtoll never resets errno, so an ERANGE left by an earlier call would turn a valid number
    // into -1.
    errno = 0;
    const long long value = std::strtoll(rest.c_str(), nullptr, 10);
    index = errno == ERANGE || value > INT32_MAX || value < INT32_MIN ? -1 : value;
    return true;
}

}  // namespace

// The grid has exactly size * size cells and gridAt and setGrid check nothing, so both indices
// must stay below size.
Matrix2::Matrix2(uint32_t n, bool stereoForm) : size(n), stereo(stereoForm), grid(new std::atomic<int32_t>[n * n]) {
    for (uint32_t i = 0; i < size * size; ++i) grid[i].store(0, std::memory_order_relaxed);
    for (uint32_t in = 1; in <= size; ++in)
        for (uint32_t out = 1; out <= size; ++out) {
            // With size 4, In 2 Out 3 gets id 1 * 4 + 2 = 6, the cell that gridAt(1, 2) reads.
            const int32_t id = static_cast<int32_t>((in - 1) * size + (out - 1));
            char name[48];
            std::snprintf(name, sizeof name, " In %d Out %d", static_cast<int>(in), static_cast<int>(out));
            parameters.emplace(id, new Parameter(this, id, name, false, controlCheckBox, true, Parameter::curveLinear));
        }
}

Matrix2::~Matrix2() = default;

void Matrix2::nameChannels() {
    for (ChannelInfo& port : inputPorts)
        if (port.kind == portSample) port.name = translate("Input ") + std::to_string(port.indexInKind + 1);
    for (ChannelInfo& port : outputPorts)
        if (port.kind == portSample) port.name = translate("Output ") + std::to_string(port.indexInKind + 1);
}

// Touches only ports that have a non-empty name; the others keep the label they had, which is why
// relabelPorts sets the defaults first.
void Matrix2::labelPorts(std::vector<ChannelInfo>& ports, const std::map<uint32_t, std::string>& names) {
    for (const auto& [index, name] : names) {
        if (name.empty()) continue;
        if (!stereo) {
            for (ChannelInfo& port : ports)
                if (port.kind == namedKind && port.indexInKind == index) port.name = name;
            continue;
        }
        // Neighbouring ports form a pair: index 1 labels port 2 as Left and port 3 as Right, since
        // 2 / 2 and 3 / 2 both give 1.
        for (ChannelInfo& port : ports)
            if (port.kind == portSample && port.indexInKind / 2 == index)
                port.name = name + " " + translate(port.indexInKind % 2 == 0 ? "Left" : "Right");
    }
}

void Matrix2::relabelPorts() {
    nameChannels();
    labelPorts(inputPorts, inputNames);
    labelPorts(outputPorts, outputNames);
}

void Matrix2::dspInfoChanged() { relabelPorts(); }

void Matrix2::setInputName(uint32_t index, const std::string& name) {
    if (index >= size) return;
    // An empty name is stored, not erased, so that writeNameAttributes overwrites an older saved
    // name with it.
    inputNames[index] = name;
    relabelPorts();
}

void Matrix2::setOutputName(uint32_t index, const std::string& name) {
    if (index >= size) return;
    outputNames[index] = name;
    relabelPorts();
}

void Matrix2::writeNameAttributes() {
    for (const auto& [index, name] : inputNames) attributes[numbered("InputIOName%d", index)] = name;
    for (const auto& [index, name] : outputNames) attributes[numbered("OutputIOName%d", index)] = name;
}

// Replaces both maps completely: a name without an attribute is gone afterwards, and getIOName
// answers false for it.
void Matrix2::readNameAttributes() {
    inputNames.clear();
    outputNames.clear();
    for (uint32_t i = 0; i < size; ++i) {
        auto in = attributes.find(numbered("InputIOName%d", i));
        if (in != attributes.end()) inputNames[i] = in->second;
        auto out = attributes.find(numbered("OutputIOName%d", i));
        if (out != attributes.end()) outputNames[i] = out->second;
    }
    relabelPorts();
}

void Matrix2::preSave() {
    Dorvel::preSave();
    writeNameAttributes();
}

void Matrix2::postLoad() {
    Dorvel::postLoad();
    readNameAttributes();
}

void Matrix2::storeCurrentPreset() {
    // The attributes are brought up to date before the base class stores, so it finds the current
    // names in them.
    writeNameAttributes();
    Dorvel::storeCurrentPreset();
}

void Matrix2::recallPreset(int32_t index) {
    // With the current names written first, attributes that the recall leaves alone give the same
    // names back when they are read below.
    writeNameAttributes();
    Dorvel::recallPreset(index);
    readNameAttributes();
    postModuleCommand(refreshCommand, "");
}

void Matrix2::setIOName(uint32_t index, bool isInput, const std::string& name) {
    std::string before;
    const bool named = getIOName(index, isInput, before);
    if (isInput)
        setInputName(index, name);
    else
        setOutputName(index, name);
    // The names are saved with the patch: a new one is an edit.
    std::string after;
    // An index outside the matrix never enters the maps, so nothing is marked for it. A first name
    // counts as an edit even when it is empty; giving the same name again does not.
    const bool renamed = getIOName(index, isInput, after) && (!named || after != before);
    if (renamed) postInstanceEvent(InstanceEvent::modifiedMark);
}

bool Matrix2::getIOName(uint32_t index, bool isInput, std::string& name) const {
    const auto& names = isInput ? inputNames : outputNames;
    auto found = names.find(index);
    if (found == names.end()) return false;
    name = found->second;
    return true;
}

bool Matrix2::handleCommand(const std::string& command, const std::string& argument) {
    // The base class sees every command first. A command with one of the two prefixes then counts
    // as handled even if its index is out of range and nothing is renamed.
    const bool handled = Dorvel::handleCommand(command, argument);
    int64_t index = 0;
    for (bool isInput : {true, false}) {
        if (!commandIndex(command, isInput ? inputNameCommand : outputNameCommand, index)) continue;
        if (index >= 0 && index < size) setIOName(static_cast<uint32_t>(index), isInput, argument);
        return true;
    }
    return handled;
}

void Matrix2::postModuleCommand(const std::string& command, const std::string& argument) {
    DorvelContext* instance = getContext();
    // Without an instance the command is dropped silently.
    if (instance == nullptr) return;
    InstanceEvent event(InstanceEvent::moduleCommand, getUID());
    event.setTexts(command, argument);
    instance->pushEvent(InstanceEvent::moduleCommand, &event);
}

void Matrix2::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool Matrix2::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void Matrix2::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string command = commands::commandOf(address);
    const bool isInput = command == ownCommands[0].name;
    if (!isInput && command != ownCommands[1].name) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    // Needs exactly an int and a string; anything else is ignored, as is an index outside 0 to
    // size - 1.
    if (arguments.size() != 2 || arguments[0].type != OSCArgument::typeInt ||
        arguments[1].type != OSCArgument::typeString)
        return;
    const int32_t index = arguments[0].intValue;
    if (index < 0 || static_cast<uint32_t>(index) >= size) return;
    postModuleCommand(numbered(isInput ? "MATRIX_setInputName_%d" : "MATRIX_setOutputName_%d",
                               static_cast<uint32_t>(index)),
                      arguments[1].stringValue);
    // Posted after the rename, so that a panel redrawing on it finds the new name.
    postModuleCommand(refreshCommand, "");
}

}  // namespace quorel
