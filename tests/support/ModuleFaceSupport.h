#pragma once
// A module window that records what its module asks of it, and a module that opens its
// presets, attributes and window slot to the tests of parameter access, presets and commands.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/DorvelGUI.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"
#include "tests/core/DorvelTestModules.h"

namespace quorel::test {

class RecordingWindow : public GUIContainer {
public:
    bool isShown() const override { return shown; }
    WindowPlacement getWindowRect() const override { return {}; }
    void onGuiIdle(double) override {}
    void show(bool visible) override { shown = visible; }
    void onDorvelRenamed(const std::string& newName) override { title = newName; }
    void markParameterChanged(int32_t parameterId) override { marked.push_back(parameterId); }
    void refreshPresetList() override { ++presetListRefreshes; }
    bool handleWindowCommand(const std::string& command, const std::string& argument) override {
        commands.emplace_back(command, argument);
        return commandResult;
    }

    bool shown = false;
    std::string title;
    std::vector<int32_t> marked;
    int presetListRefreshes = 0;
    std::vector<std::pair<std::string, std::string>> commands;
    bool commandResult = true;
};

class FaceModule : public TestModule {
public:
    using TestModule::TestModule;

    // The module owns the window from then on and deletes it.
    RecordingWindow& attachWindow() {
        auto* made = new RecordingWindow;
        window = made;
        publishedWindow.store(made, std::memory_order_release);
        return *made;
    }
    int32_t active() const { return activePreset; }
    std::map<std::string, std::string>& attributeMap() { return attributes; }
    void keepOpenUI(bool flag) { keepOpenUIParameter = flag; }
    void setPortCounts(uint32_t sampleIn, uint32_t sampleOut, uint32_t midiIn, uint32_t midiOut) {
        numSampleIn = sampleIn;
        numSampleOut = sampleOut;
        numMidiIn = midiIn;
        numMidiOut = midiOut;
    }

    // Module parameters, inserted as a module class does in its constructor.
    Parameter* addDouble(int32_t id, double value, double min = 0.0, double max = 1.0) {
        return insert(new Parameter(this, id, "d" + std::to_string(id), 1, true, value, min, max, 0.01, "", 3,
                                    Parameter::curveLinear, ""));
    }
    Parameter* addInt(int32_t id, int32_t value, int32_t min, int32_t max) {
        return insert(new Parameter(this, id, "i" + std::to_string(id), value, 1, true, "", min, max,
                                    Parameter::curveLinear));
    }
    Parameter* addBool(int32_t id, bool value) {
        return insert(new Parameter(this, id, "b" + std::to_string(id), value, 2, true, Parameter::curveLinear));
    }
    Parameter* addText(int32_t id, const std::string& value) {
        return insert(new Parameter(this, id, "t" + std::to_string(id), value, 1, true, "", Parameter::curveLinear));
    }
    // A parameter of the same id (a standard one the test redefines) is replaced and deleted.
    Parameter* insert(Parameter* parameter) {
        Parameter*& slot = parameters[parameter->getId()];
        if (slot != parameter) delete slot;
        slot = parameter;
        return parameter;
    }

    void saveCustomState() override { ++customSaves; }
    void loadCustomState() override { ++customLoads; }
    int customSaves = 0;
    int customLoads = 0;
};

inline double doubleOf(Parameter* parameter) {
    double value = 0.0;
    parameter->getValue(value);
    return value;
}

inline int32_t intOf(Parameter* parameter) {
    int32_t value = 0;
    parameter->getValue(value);
    return value;
}

inline bool boolOf(Parameter* parameter) {
    bool value = false;
    parameter->getValue(value);
    return value;
}

}  // namespace quorel::test
