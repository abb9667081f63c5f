#include "modules/audio/Matrix2.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/Translation.h"
#include "core/Parameter.h"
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

// The index after the prefix; false unless the rest is a plain decimal number.
bool commandIndex(std::string_view command, std::string_view prefix, uint32_t& index) {
    if (!command.starts_with(prefix)) return false;
    const std::string digits(command.substr(prefix.size()));
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    index = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
    return true;
}

}  // namespace

Matrix2::Matrix2(uint32_t n, bool stereoForm) : size(n), stereo(stereoForm), grid(new std::atomic<int32_t>[n * n]) {
    for (uint32_t i = 0; i < size * size; ++i) grid[i].store(0, std::memory_order_relaxed);
    for (uint32_t in = 1; in <= size; ++in)
        for (uint32_t out = 1; out <= size; ++out) {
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

void Matrix2::labelPorts(std::vector<ChannelInfo>& ports, const std::map<uint32_t, std::string>& names) {
    for (const auto& [index, name] : names) {
        if (name.empty()) continue;
        if (!stereo) {
            for (ChannelInfo& port : ports)
                if (port.kind == namedKind && port.indexInKind == index) port.name = name;
            continue;
        }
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
    writeNameAttributes();
    Dorvel::storeCurrentPreset();
}

void Matrix2::recallPreset(int32_t index) {
    writeNameAttributes();
    Dorvel::recallPreset(index);
    readNameAttributes();
}

bool Matrix2::handleCommand(const std::string& command, const std::string& argument) {
    uint32_t index = 0;
    if (commandIndex(command, inputNameCommand, index)) {
        if (index >= size) return false;
        setInputName(index, argument);
        return true;
    }
    if (commandIndex(command, outputNameCommand, index)) {
        if (index >= size) return false;
        setOutputName(index, argument);
        return true;
    }
    return Dorvel::handleCommand(command, argument);
}

}  // namespace quorel
