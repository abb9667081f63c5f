// Module commands: the OSC command list and help texts, OSC messages turned into internal
// commands, and the internal router for module and window commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/ModulePreset.h"
#include "core/OSCCallback.h"
#include "core/Parameter.h"
#include "core/SerializerInterface.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModuleFaceSupport.h"
#include "tests/support/ParameterTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// The type tag tells which value field counts, so each of these three builders sets the tag
// together with its field. Changing one without the other would give an argument whose value is
// read from the wrong place.
OSCArgument intArgument(int32_t value) {
    OSCArgument argument;
    argument.type = OSCArgument::typeInt;
    argument.intValue = value;
    return argument;
}

OSCArgument floatArgument(float value) {
    OSCArgument argument;
    argument.type = OSCArgument::typeFloat;
    argument.floatValue = value;
    return argument;
}

OSCArgument stringArgument(const std::string& value) {
    OSCArgument argument;
    argument.type = OSCArgument::typeString;
    argument.stringValue = value;
    return argument;
}

// The context only records the events that the module pushes; nothing carries them out until a
// test calls applyCommands. It is declared before the module, so it is destroyed after it and the
// pointer given in SetUp stays valid for the module's whole life.
class DorvelCommandsTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    FakeContext context;
    FaceModule module;

    void SetUp() override { module.setContext(&context); }

    // Gives addresses such as /dorvel/UID/preset_add, with the module's own UID in the middle.
    std::string address(const std::string& command) const { return "/dorvel/" + module.getUID() + "/" + command; }

    // Applies the queued module commands the way the engine instance does.
    void applyCommands() {
        std::vector<FakeContext::Pushed> pending;
        // The queue is swapped out before the loop, because handling a command may push new
        // events, and growing the vector being walked would invalidate the iteration. Such new
        // events stay in the context for the test to inspect. Queued events of other kinds are
        // dropped.
        pending.swap(context.events);
        for (const auto& pushed : pending)
            if (pushed.kind == InstanceEvent::moduleCommand)
                module.handleCommand(pushed.record.payload.texts.text1, pushed.record.payload.texts.text2);
    }

    std::vector<std::string> names() {
        std::vector<std::string> list;
        module.getPresetNames(list);
        return list;
    }
};

TEST_F(DorvelCommandsTest, PresetCommandsAreListedOnlyWithPresetsButAlwaysHaveHelp) {
    const std::vector<std::string> common = {"monitor", "name_set", "parameter_min_set", "parameter_max_set",
                                             "parameters_osc_update"};
    std::vector<std::string> listed;
    module.getCommands(listed);
    std::vector<std::string> all = common;
    all.insert(all.end(), {"presets_save", "presets_load", "preset_add", "preset_slot_add"});
    // Compares order as well as content: the preset commands come after the common ones.
    EXPECT_EQ(listed, all);

    FaceModule plain;
    plain.setFlagsTo(Dorvel::defaultFlags & ~Dorvel::flagPresets);
    // Emptied first, so that the second result holds nothing from the first call.
    listed.clear();
    plain.getCommands(listed);
    EXPECT_EQ(listed, common);

    std::string help;
    // The module without presets still explains a preset command, although it does not list it.
    ASSERT_TRUE(plain.getCommandHelp("preset_slot_add", help));
    EXPECT_EQ(help, "Add a new dynamic preset (preset name(optional)):\n[string]");
    ASSERT_TRUE(plain.getCommandHelp("parameter_min_set", help));
    EXPECT_EQ(help, "Set the minimum value for a parameter (when applicable)\n paramID: [int] newMinValue: [float]");
    // A marker value, which shows at the end that a refused request leaves the caller's string
    // alone.
    help = "untouched";
    // The internal router knows this name, as the group test further down shows, but it is not
    // offered over OSC and so has no help text.
    EXPECT_FALSE(plain.getCommandHelp("syncable_state_change", help));
    EXPECT_FALSE(plain.getCommandHelp("bogus", help));
    EXPECT_EQ(help, "untouched");
}

TEST_F(DorvelCommandsTest, OSCMessagesBecomeInternalCommandsOnlyWithTheRightArguments) {
    // The last two fields matter only when pushed is true; the loop skips them otherwise.
    struct Row {
        std::string command;
        std::vector<OSCArgument> arguments;
        bool pushed;
        std::string internal;
        std::string text;
    };
    // A preset name is optional and counts only as the single argument and as a string: an int or
    // two strings still add a preset, but with empty text. The file commands require a path as the
    // first argument and ignore what follows. One trailing slash on the command is accepted, and
    // unknown or purely internal names push nothing.
    const std::vector<Row> rows = {
        {"preset_add", {}, true, "DOR_preset_add", ""},
        {"preset_add", {stringArgument("Warm")}, true, "DOR_preset_add", "Warm"},
        {"preset_add", {intArgument(3)}, true, "DOR_preset_add", ""},
        {"preset_slot_add", {stringArgument("a"), stringArgument("b")}, true, "DOR_preset_slot_add", ""},
        {"presets_save", {}, false, "", ""},
        {"presets_save", {intArgument(1)}, false, "", ""},
        {"presets_save", {stringArgument("/tmp/p.xml"), intArgument(1)}, true, "DOR_presets_save", "/tmp/p.xml"},
        {"presets_load", {stringArgument("/tmp/p.xml")}, true, "DOR_presets_load", "/tmp/p.xml"},
        {"monitor", {}, true, "DOR_monitor", ""},
        {"monitor/", {}, true, "DOR_monitor", ""},
        {"parameters_osc_update", {intArgument(1)}, true, "DOR_parameters_osc_update", ""},
        {"syncable_state_change", {}, false, "", ""},
        {"bogus", {stringArgument("x")}, false, "", ""},
        {"name_set", {}, false, "", ""},
    };
    for (const Row& row : rows) {
        // Each row starts with an empty queue, so index 0 below is this row's event.
        context.events.clear();
        module.executeCommand(address(row.command), row.arguments);
        ASSERT_EQ(context.events.size(), row.pushed ? 1u : 0u) << row.command;
        if (!row.pushed) continue;
        const auto& pushed = context.events[0];
        EXPECT_EQ(pushed.kind, InstanceEvent::moduleCommand);
        EXPECT_STREQ(pushed.record.uid, module.getUID().c_str());
        EXPECT_EQ(pushed.record.payload.texts.text1, row.internal) << row.command;
        EXPECT_EQ(pushed.record.payload.texts.text2, row.text) << row.command;
    }
    EXPECT_TRUE(module.getPresets().empty());  // nothing runs before the instance applies it
}

TEST_F(DorvelCommandsTest, NameSetRenamesThroughTheInstance) {
    // Renaming has its own event kind, not a module command. Only the first argument is used, and
    // the extra int does no harm.
    module.executeCommand(address("name_set"), {stringArgument("Lead"), intArgument(2)});
    ASSERT_EQ(context.events.size(), 1u);
    EXPECT_EQ(context.events[0].kind, InstanceEvent::renameModule);
    EXPECT_STREQ(context.events[0].record.payload.text, "Lead");
    context.events.clear();
    // With an int in first place there is no name, and no event is pushed.
    module.executeCommand(address("name_set"), {intArgument(2)});
    EXPECT_TRUE(context.events.empty());
}

TEST_F(DorvelCommandsTest, UserRangeCommandsActAtOnceWhenTheArgumentsFit) {
    Parameter* level = module.addDouble(0, 0.5);
    RecordingWindow& window = module.attachWindow();
    RecordingOSCClient& osc = RecordingOSCClient::installed();
    // The installed client is shared, so whatever was sent before this point is discarded and the
    // later counts start from zero.
    osc.sent.clear();

    // 0.25 is exact in single precision, so the stored double can be compared with ==.
    module.executeCommand(address("parameter_min_set"), {intArgument(0), floatArgument(0.25f)});
    EXPECT_EQ(level->getUserMin(), 0.25);
    // The bound may also come as an int, which is converted: 1 becomes 1.0.
    module.executeCommand(address("parameter_max_set"), {intArgument(0), intArgument(1)});
    EXPECT_EQ(level->getUserMax(), 1.0);
    // The window is marked once for each accepted change, both times with parameter id 0.
    EXPECT_EQ(window.marked, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(osc.sent.size(), 2u);  // told as a change

    // In order: a string as the bound, one argument too many, a float as the id, no bound at all,
    // and an id that no parameter has. Unlike the file commands, these need exactly two arguments,
    // so a surplus one refuses the whole message.
    const std::vector<std::vector<OSCArgument>> refused = {
        {intArgument(0), stringArgument("0.5")},
        {intArgument(0), floatArgument(0.5f), floatArgument(0.6f)},
        {floatArgument(0.0f), floatArgument(0.5f)},
        {intArgument(0)},
        {intArgument(9), floatArgument(0.5f)},
    };
    for (const auto& arguments : refused) module.executeCommand(address("parameter_min_set"), arguments);
    // A bound the parameter refuses (above its user maximum) is not reported either.
    module.executeCommand(address("parameter_min_set"), {intArgument(0), floatArgument(2.0f)});
    EXPECT_EQ(level->getUserMin(), 0.25);
    EXPECT_EQ(window.marked.size(), 2u);
    EXPECT_EQ(osc.sent.size(), 2u);
    // Range changes take effect inside executeCommand and do not pass through the command queue.
    EXPECT_EQ(context.count(InstanceEvent::moduleCommand), 0u);
}

TEST_F(DorvelCommandsTest, PresetAddOverOSCAddsAStaticPresetAndSelectsIt) {
    Parameter* level = module.addDouble(0, 0.5);
    RecordingWindow& window = module.attachWindow();
    module.executeCommand(address("preset_add"), {});
    // executeCommand has only queued the command; without this call no preset exists yet.
    applyCommands();
    ASSERT_EQ(names(), std::vector<std::string>{"Preset 1"});
    EXPECT_TRUE(module.getPresets()[0]->readonly);
    EXPECT_EQ(module.active(), 0);
    // The preset number parameter follows the active index, which counts from zero, while the
    // generated name counts from one.
    EXPECT_EQ(intOf(module.getParameter(Dorvel::idPresetNumber)), 0);
    ASSERT_EQ(window.commands.size(), 1u);
    EXPECT_EQ(window.commands[0].first, "CONTAINER_Preset_Add");
    EXPECT_EQ(window.commands[0].second, "Preset 1");

    // A dynamic preset named after the one string argument starts from the active preset.
    module.setParameterValue(level, 0.8);
    // The level was moved to 0.8 while the readonly preset was active, so this checks two things:
    // the edit must not be written back into that preset, and the new one must take the current
    // values.
    module.executeCommand(address("preset_slot_add"), {stringArgument("Bright")});
    applyCommands();
    ASSERT_EQ(names(), (std::vector<std::string>{"Preset 1", "Bright"}));
    EXPECT_FALSE(module.getPresets()[1]->readonly);
    EXPECT_EQ(module.active(), 1);
    EXPECT_EQ(window.commands.back().second, "Bright");
    // The static preset 1 was not written; the copy took the module's values.
    EXPECT_EQ(module.getPresets()[0]->values.at(0).doubleValue, 0.5);
    EXPECT_EQ(module.getPresets()[1]->values.at(0).doubleValue, 0.8);
    EXPECT_EQ(doubleOf(level), 0.8);
}

TEST_F(DorvelCommandsTest, WindowCommandsReachOnlyAnOpenWindow) {
    // No window is attached yet, so the command has no receiver and the router answers false.
    EXPECT_FALSE(module.handleCommand("UI_CONTAINER_Something", "x"));
    RecordingWindow& window = module.attachWindow();
    EXPECT_TRUE(module.handleCommand("UI_CONTAINER_Something", "x"));
    // From here the window refuses, and the router has to pass that answer on. The command still
    // reached it, which is why the count below is 2.
    window.commandResult = false;
    EXPECT_FALSE(module.handleCommand("UI_other", ""));
    ASSERT_EQ(window.commands.size(), 2u);
    // The router removes the leading UI_ and hands over the rest unchanged.
    EXPECT_EQ(window.commands[0].first, "CONTAINER_Something");
    EXPECT_EQ(window.commands[0].second, "x");
    // A prefix without its underscore, a prefix with no name, and a known name with an ending all
    // have to fail. Names are matched whole: if DOR_preset_add_x were accepted by its beginning,
    // the preset list checked at the end would not be empty.
    EXPECT_FALSE(module.handleCommand("UI", ""));
    EXPECT_FALSE(module.handleCommand("DOR_", ""));
    EXPECT_FALSE(module.handleCommand("DOR_preset_add_x", ""));
    EXPECT_FALSE(module.handleCommand("nothing", ""));
    EXPECT_EQ(window.commands.size(), 2u);
    EXPECT_TRUE(module.getPresets().empty());
}

// The counts are kept in the order of the callback's arguments: sample inputs, sample outputs,
// MIDI inputs, MIDI outputs.
struct MonitorRecord {
    int opened = 0;
    int32_t counts[4] = {};
};
// Lives at namespace scope because recordMonitor is a plain function and has no other place to
// leave its result.
MonitorRecord g_monitor;

void recordMonitor(Dorvel&, int32_t sampleInputs, int32_t sampleOutputs, int32_t midiInputs, int32_t midiOutputs) {
    ++g_monitor.opened;
    g_monitor.counts[0] = sampleInputs;
    g_monitor.counts[1] = sampleOutputs;
    g_monitor.counts[2] = midiInputs;
    g_monitor.counts[3] = midiOutputs;
}

TEST_F(DorvelCommandsTest, MonitorOpensOnlyForSamplePortsAndOnlyOnce) {
    ModuleWindowFactory factory;
    factory.openMonitor = recordMonitor;
    setModuleWindowFactory(factory);
    // Cleared here because the record outlasts a single test.
    g_monitor = {};

    // Only MIDI ports, so there is nothing for the monitor to show and the command is refused.
    module.setPortCounts(0, 0, 2, 2);
    EXPECT_FALSE(module.handleCommand("DOR_monitor", ""));
    EXPECT_EQ(g_monitor.opened, 0);

    module.setPortCounts(0, 3, 1, 0);
    module.handleCommand("DOR_monitor", "");
    EXPECT_EQ(g_monitor.opened, 1);
    EXPECT_EQ(g_monitor.counts[1], 3);
    EXPECT_EQ(g_monitor.counts[2], 1);
    // The running meter is what keeps the second command from opening another monitor; without
    // this line the count would not stay at 1.
    module.setMetering(true);  // what the monitor window does while it is attached
    module.handleCommand("DOR_monitor", "");
    EXPECT_EQ(g_monitor.opened, 1);
    // The factory is set for the whole process, so an empty one is put back to keep later tests
    // from reaching recordMonitor.
    setModuleWindowFactory({});
}

TEST_F(DorvelCommandsTest, ParametersOSCUpdateSendsEveryParameterInIdOrder) {
    // Added in the order 1, 0, so the sorted result below cannot come from the order of insertion.
    module.addDouble(1, 0.5);
    module.addDouble(0, 0.5);
    RecordingOSCClient& osc = RecordingOSCClient::installed();
    module.executeCommand(address("parameters_osc_update"), {});
    // Drops what was sent while the parameters were being set up. The update itself is still
    // waiting in the queue and runs with applyCommands.
    osc.sent.clear();
    applyCommands();
    std::vector<int32_t> ids;
    for (Parameter* parameter : osc.sent) ids.push_back(parameter->getId());
    // The negative ids are the module's built-in parameters. They are sent too, and come before
    // the two added here.
    EXPECT_EQ(ids, (std::vector<int32_t>{-9, -8, -7, -6, -5, -4, -3, -2, 0, 1}));
}

TEST_F(DorvelCommandsTest, ASyncableStateChangeCountsTheModuleInItsGroupWhenItFollowsSync) {
    EXPECT_FALSE(module.handleCommand("DOR_syncable_state_change", ""));  // no group: nothing to tell

    DorvelGroup group(nullptr);
    module.setParentGroup(&group);
    module.handleCommand("DOR_syncable_state_change", "");
    // Belonging to a group is not enough: without flagFollowsSync the module is not counted.
    EXPECT_EQ(group.getSyncFollowerCount(), 0);  // the module does not follow sync

    module.setFlagsTo(Dorvel::defaultFlags | Dorvel::flagFollowsSync);
    // The result is false although the group is updated, so for this command the return value does
    // not tell whether it had an effect.
    EXPECT_FALSE(module.handleCommand("DOR_syncable_state_change", ""));
    EXPECT_EQ(group.getSyncFollowerCount(), 1);
    // The group takes on the flag itself once a member follows sync.
    EXPECT_TRUE(group.hasFlags(Dorvel::flagFollowsSync));
    // The group is a local object and is destroyed before the fixture's module, which would
    // otherwise keep a pointer to it.
    module.setParentGroup(nullptr);
}

// A preset file store in memory, keyed by path: each file holds a type and preset names.
class FakePresetSerializer : public PresetSerializerInterface {
public:
    // Holds names but no parameter values, so loading restores the list of presets and not their
    // contents.
    struct File {
        std::string type;
        std::vector<std::string> presetNames;
    };
    std::map<std::string, File> files;
    int saves = 0;

    void savePresetsToFile(Dorvel& module, const std::string& path) override {
        ++saves;
        File file{module.getTypeId(), {}};
        module.getPresetNames(file.presetNames);
        files[path] = file;
    }
    bool presetsBelongsToDorvel(Dorvel& module, const std::string& path) override {
        auto found = files.find(path);
        // An unknown path gives the same answer as a file of another module type.
        return found != files.end() && found->second.type == module.getTypeId();
    }
    void loadPresetsFromFile(Dorvel& module, const std::string& path) override {
        // at() throws for an unknown path, so the ownership check above has to come first.
        for (const std::string& name : files.at(path).presetNames) {
            // addPreset returns the new number of presets, so the one just added is at count - 1:
            // after the first it returns 1 and index 0 is renamed.
            const size_t count = module.addPreset(false, false);
            module.renamePreset(count - 1, name);
        }
    }
};

TEST_F(DorvelCommandsTest, PresetFilesGoThroughTheInstalledSerializer) {
    FakePresetSerializer serializer;
    // The installed pointer refers to a local object, so it has to be taken out again before the
    // test ends.
    setPresetSerializer(&serializer);
    Parameter* level = module.addDouble(0, 0.5);
    module.addPreset(false, true);
    module.addPreset(false, true);
    module.renamePreset(1, "Second");
    // Makes the first preset active, so the value set next belongs to it and must be stored there
    // when saving.
    module.recallPreset(0);
    module.setParameterValue(level, 0.7);

    module.handleCommand("DOR_presets_save", "/presets/a");
    EXPECT_EQ(serializer.saves, 1);
    EXPECT_EQ(module.getPresets()[0]->values.at(0).doubleValue, 0.7);  // stored before writing
    EXPECT_GE(module.customSaves, 2);

    // A file written for another module type. Loading it has to be refused before the present list
    // is touched.
    serializer.files["/presets/other"] = {"com.quorel.Other", {"X"}};
    {
        LogCapture refused;
        module.handleCommand("DOR_presets_load", "/presets/other");
        EXPECT_EQ(names(), (std::vector<std::string>{"Preset 1", "Second"}));
        ASSERT_EQ(refused.texts("E:").size(), 1u);
        EXPECT_NE(refused.texts("E:")[0].find("/presets/other holds no presets of"), std::string::npos);
    }

    RecordingWindow& window = module.attachWindow();
    serializer.files["/presets/b"] = {module.getTypeId(), {"Soft", "Hard", "Loud"}};
    // Moves the choice to the second preset, so that the zero expected after loading shows a real
    // reset and not a value that was there already.
    module.setParameterValue(module.getParameter(Dorvel::idPresetNumber), int32_t{1});
    module.handleCommand("DOR_presets_load", "/presets/b");
    // The loaded presets replace the two old ones instead of being added after them.
    EXPECT_EQ(names(), (std::vector<std::string>{"Soft", "Hard", "Loud"}));
    EXPECT_EQ(module.active(), 0);
    EXPECT_EQ(intOf(module.getParameter(Dorvel::idPresetNumber)), 0);
    EXPECT_EQ(module.customLoads, 1);
    EXPECT_EQ(window.presetListRefreshes, 1);
    EXPECT_EQ(context.count(InstanceEvent::moduleCommand), 1u);  // the choice reset notice

    setPresetSerializer(nullptr);
    LogCapture capture;
    // With no serializer installed, saving and loading log one error each and change nothing: the
    // three presets remain and the save counter stays at 1.
    module.handleCommand("DOR_presets_save", "/presets/c");
    module.handleCommand("DOR_presets_load", "/presets/b");
    EXPECT_EQ(capture.texts("E:").size(), 2u);
    EXPECT_EQ(names().size(), 3u);
    EXPECT_EQ(serializer.saves, 1);
}

}  // namespace
}  // namespace quorel::test
