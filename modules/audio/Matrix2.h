#pragma once
// Base of the on/off crosspoint matrices: N x N bool crosspoint parameters (" In %d Out %d",
// id (in - 1) * N + (out - 1)), the integer grid they fill (row = input, column = output,
// 0 off), and the user names of the inputs and outputs with their saved attributes, preset
// copies and naming commands. In the stereo form a name given to pair k labels both ports.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class Matrix2 : public Dorvel {
public:
    Matrix2(uint32_t size, bool stereo);
    ~Matrix2() override;

    void preSave() override;
    void postLoad() override;
    void storeCurrentPreset() override;
    void recallPreset(int32_t index) override;
    void dspInfoChanged() override;
    void nameChannels() override;
    // "MATRIX_setInputName_%d" and "MATRIX_setOutputName_%d" (index from 0), argument the name.
    bool handleCommand(const std::string& command, const std::string& argument) override;
    // "input_name_set" and "output_name_set" (index from 0, then the name): the rename and the
    // panel refresh go through the engine instance, so they happen on its thread, in order.
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    uint32_t getSize() const { return size; }
    bool isStereo() const { return stereo; }
    int32_t gridAt(uint32_t input, uint32_t output) const {
        return grid[input * size + output].load(std::memory_order_relaxed);
    }
    // An empty name gives the port its default label back.
    void setInputName(uint32_t index, const std::string& name);
    void setOutputName(uint32_t index, const std::string& name);
    // What the grid panel calls.
    void setIOName(uint32_t index, bool isInput, const std::string& name);
    // False, name untouched, when that input or output has no user name.
    bool getIOName(uint32_t index, bool isInput, std::string& name) const;

    // The command the open grid panel redraws its names on.
    static constexpr const char* refreshCommand = "UI_CONTAINED_MATRIXGUI_IONames_Refresh";

protected:
    void setGrid(uint32_t input, uint32_t output, int32_t value) {
        grid[input * size + output].store(value, std::memory_order_relaxed);
    }
    // The default labels, then the user names over them.
    void relabelPorts();

    uint32_t size = 0;
    bool stereo = false;
    // The kind of port the user names label (the MIDI matrices route MIDI ports).
    int32_t namedKind = portSample;

private:
    void writeNameAttributes();
    void readNameAttributes();
    void labelPorts(std::vector<ChannelInfo>& ports, const std::map<uint32_t, std::string>& names);
    void postModuleCommand(const std::string& command, const std::string& argument);

    // Written by whichever thread changes a crosspoint, read by the audio thread.
    std::unique_ptr<std::atomic<int32_t>[]> grid;
    std::map<uint32_t, std::string> inputNames;
    std::map<uint32_t, std::string> outputNames;
};

}  // namespace quorel
