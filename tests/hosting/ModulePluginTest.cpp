// Plug-ins on the module interface: the factory's scan of the "plugins" folder, the module that
// runs one instance (ports, parameters, processing, time, state, the host callback), and a
// layout round trip through the registry, all with our own test bundles.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "hosting/module/DorvelPlug.h"
#include "hosting/module/PluginFactory.h"
#include "hosting/vst2/VSTDLLCache.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/hosting/PluginWatchSupport.h"
#include "tests/hosting/testmodule/TestModule.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/hosting/LayoutFixture.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

using dorveltest::TestModuleRecord;

// Exercises plug-in bundles from the folder scan to a saved and reloaded layout. ProgramFolder
// links test bundles into a temporary "plugins" folder, PluginFactory lists them, and Hosted makes
// and initialises one module. The bundles write what they receive into a TestModuleRecord, reached
// through the instance's user pointer, so the tests compare what the module did with what the
// plug-in saw. In the other direction, calls go through the host record that the plug-in was
// given. The record belongs to the instance and must not be used once the module is gone.
std::string testBundle(const std::string& kind) { return std::string(DORVEL_TEST_MODULES) + "/Test" + kind + ".so"; }

// A program folder whose "plugins" folder links to the given bundles.
class ProgramFolder {
public:
    // The bundles are linked, not copied, so that one build serves all tests. The folder has to
    // exist before the first link is made in it.
    explicit ProgramFolder(const std::vector<std::string>& kinds) {
        std::filesystem::create_directory(folder.file("plugins"));
        for (const std::string& kind : kinds)
            std::filesystem::create_symlink(testBundle(kind), folder.file("plugins/Test" + kind + ".so"));
    }
    const std::string& path() const { return folder.str(); }
    // Gives the path of the link, not of the bundle behind it. The log lines, getBundlePath and
    // the use counts of VSTDLLCache all go by this path.
    std::string plugin(const std::string& kind) const { return folder.file("plugins/Test" + kind + ".so"); }

private:
    TempFolder folder;
};

bool logged(const LogCapture& log, const std::string& part) {
    for (const std::string& text : log.texts())
        if (text.find(part) != std::string::npos) return true;
    return false;
}

// The protected port state of the module, reached through pointers to members.
struct Ports : Dorvel {
    // These members are inherited, so the pointers have the type of a member of Dorvel and work on
    // any module through a Dorvel reference. No Ports object is ever made; naming the members
    // inside a derived class is what makes the protected ones reachable.
    static constexpr auto sampleIns = &Ports::sampleInputs;
    static constexpr auto midiIns = &Ports::midiInputs;
    static constexpr auto midiOuts = &Ports::midiOutputs;
    static constexpr auto frequencyIns = &Ports::frequencyInputs;
    static constexpr auto magnitudeIns = &Ports::magnitudeInputs;
    static constexpr auto frequencyOuts = &Ports::m_frequencyOut;
    static constexpr auto magnitudeOuts = &Ports::m_magnitudeOut;
    static constexpr auto sampleOuts = &Ports::m_sampleOut;
};

// One module of a type of the full test bundle, made by the factory and initialised.
class Hosted {
public:
    // The before function runs between creation and init, the moment at which a layout hands over
    // values and attributes. If the factory gives no DorvelPlug, the constructor stops there, with
    // module null and initialised false.
    explicit Hosted(const std::string& type, const std::function<void(DorvelPlug&)>& before = {})
        : programs({"module"}), factory(programs.path()) {
        module.reset(dynamic_cast<DorvelPlug*>(factory.newInstance(&context, "com.dorvel.test." + type)));
        if (module == nullptr) return;
        if (before) before(*module);
        initialised = module->init(&context, &settings);
    }
    // Needs a live plug-in instance. It works after a refused activation, but not for a type whose
    // instance could not be made.
    TestModuleRecord& record() { return *static_cast<TestModuleRecord*>(module->getInstance()->user); }
    // Calls the host as the plug-in would, through the callback in the record it holds, so the
    // lookup from host record to module is tested too.
    int64_t call(int32_t opcode, int64_t index, void* ptr) {
        DorvelSdkHost* host = record().host;
        return host->callback(host, opcode, index, ptr);
    }
    Parameter* parameter(int32_t id) { return module->getParameter(id); }

    // The order of these members matters. The factory is built from the path of programs, and the
    // module is declared after the factory, context and settings, so it is destroyed before the
    // things it uses.
    ProgramFolder programs;
    PluginFactory factory;
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    std::unique_ptr<DorvelPlug> module;
    bool initialised = false;
};

std::vector<std::string> typeIds(PluginFactory& factory) {
    std::vector<ModuleInfo> infos;
    factory.getModuleInfos(infos);
    std::vector<std::string> ids;
    for (const ModuleInfo& info : infos) ids.push_back(info.typeId);
    return ids;
}

// Every test with preferences of its own and the log captured.
class ModulePlugin : public testing::Test {
protected:
    ScopedPreferences preferences;
    LogCapture log;
};
class ModulePluginFactory : public ModulePlugin {};

// ---- The factory ------------------------------------------------------------------------------

TEST_F(ModulePluginFactory, ListsTheTypesOfEveryBundleInThePluginsFolder) {
    ProgramFolder programs({"module", "modulebroken", "moduleempty", "modulenone"});
    PluginFactory factory(programs.path());
    EXPECT_EQ(typeIds(factory),
              (std::vector<std::string>{"com.dorvel.test.Full", "com.dorvel.test.Missing", "com.dorvel.test.Other",
                                        "com.dorvel.test.Plain", "com.dorvel.test.Refuse", "com.dorvel.test.Sink"}));
    // Two bundles describe Full under one palette path: the first descriptor stays, with the path
    // of the bundle that sorts last.
    for (const auto& [info, path] : factory.getPalette()) {
        if (info.typeId != "com.dorvel.test.Full") continue;
        EXPECT_EQ(info.displayName, "Full Test");
        EXPECT_EQ(info.menuPath, "Plugins\tTests\tFull Test");
        // The bundle "module" is read before "modulebroken", because the '.' after the shorter
        // name sorts before 'b'. The first one supplies the descriptor and the second one
        // overwrites the path.
        EXPECT_EQ(path, programs.plugin("modulebroken"));
    }
    EXPECT_TRUE(logged(log, "attempting to load: " + programs.plugin("module")));
    EXPECT_TRUE(logged(log, "5 dorvels"));
    EXPECT_TRUE(logged(log, "0 dorvels"));  // the bundle that declares none
    EXPECT_TRUE(logged(log, "fillDorvelInfo failed"));
    EXPECT_TRUE(logged(log, programs.plugin("modulenone") + " is not a Dorvel plugin2! "));
    // Nothing stays loaded for the scan.
    EXPECT_EQ(VSTDLLCache::instance()->useCount(programs.plugin("module")), 0);
}

TEST_F(ModulePluginFactory, WithoutAPluginsFolderListsNothingAndLogsNothing) {
    TempFolder empty;
    PluginFactory factory(empty.str());
    EXPECT_TRUE(typeIds(factory).empty());
    PluginFactory none{std::string()};  // no program folder at all: not the root's "/plugins"
    EXPECT_TRUE(typeIds(none).empty());
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(ModulePluginFactory, NamesModulesByTypeCountAcrossRescanButNotClear) {
    ProgramFolder programs({"module"});
    PluginFactory factory(programs.path());
    FakeContext context;
    // The module is destroyed when the lambda returns, so the numbers count the modules ever made
    // of a type, not those alive.
    auto name = [&](const std::string& type) {
        std::unique_ptr<Dorvel> made(factory.newInstance(&context, type));
        return made ? made->getName() : std::string("null");
    };
    const std::string sink = "com.dorvel.test.Sink";
    // The context renames through its queue: the name requests are what it received.
    for (int i = 0; i < 3; ++i) name(sink);
    factory.rescan();
    name(sink);
    // An unknown type gives null and asks for no name, so it leaves no trace in the list of
    // requests.
    EXPECT_EQ(name("com.dorvel.test.Nothing"), "null");
    factory.clear();
    factory.rescan();
    name(sink);
    std::vector<std::string> requested;
    for (const auto& pushed : context.events)
        if (pushed.kind == InstanceEvent::renameModule) requested.push_back(std::string(pushed.record.payload.text));
    // Three modules take 0 to 2, the rescan keeps the counter and gives 3, and clear starts again
    // at 0.
    EXPECT_EQ(requested,
              (std::vector<std::string>{"Sink Test_0", "Sink Test_1", "Sink Test_2", "Sink Test_3", "Sink Test_0"}));
    // Without a context there is no queue for the rename, so the name can be read from the module
    // at once. It is number 1, after the 0 handed out since clear.
    auto* plug = dynamic_cast<DorvelPlug*>(factory.newInstance(nullptr, sink));
    ASSERT_NE(plug, nullptr);
    EXPECT_EQ(plug->getName(), "Sink Test_1");
    EXPECT_EQ(plug->getTypeName(), "Sink Test");
    EXPECT_EQ(plug->getBundlePath(), programs.plugin("module"));
    delete plug;
}

// ---- The module -------------------------------------------------------------------------------

TEST(ModulePluginRecords, UnitsAndCurvesTranslate) {
    // The position is the plug-in's unit and the entry is the display kind. Units 0 to 6 keep
    // their number, while 7, 8 and 9 become 8, 10 and 11, so the kinds 7 and 9 are never produced.
    const int32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 11};
    for (int32_t unit = 0; unit < 10; ++unit) EXPECT_EQ(DorvelPlug::displayKindOfUnit(unit), kinds[unit]) << unit;
    // Values outside the table come from plug-in data and fall back to 0 instead of reading past
    // the end.
    for (int32_t unit : {-1, 10, 12}) EXPECT_EQ(DorvelPlug::displayKindOfUnit(unit), 0) << unit;
    const int32_t curves[] = {Parameter::curveLinear, Parameter::curveQuadratic, Parameter::curveCubic,
                              Parameter::curveCubicGain};
    for (int32_t curve = 0; curve < 4; ++curve) EXPECT_EQ(DorvelPlug::curveOfField(curve), curves[curve]) << curve;
    for (int32_t curve : {-1, 4}) EXPECT_EQ(DorvelPlug::curveOfField(curve), Parameter::curveLinear) << curve;
}

TEST_F(ModulePlugin, InitBuildsPortsParametersAndCapabilitiesFromThePlugin) {
    Hosted hosted("Full");
    ASSERT_TRUE(hosted.initialised);
    DorvelPlug& plug = *hosted.module;
    TestModuleRecord& record = hosted.record();

    // The audio context.
    EXPECT_EQ(record.context.sampleRate, 44100.0);
    EXPECT_EQ(record.context.sampleRateInt, 44100);
    EXPECT_EQ(record.context.blockSize, 64);
    // The record's fields are 64-bit signed, hence the casts. The number of bins is half the FFT
    // size.
    EXPECT_EQ(record.context.fftSize, static_cast<int64_t>(hosted.settings.fftSize));
    EXPECT_EQ(record.context.numBins, static_cast<int64_t>(hosted.settings.fftSize / 2));
    EXPECT_EQ(record.context.framesPerBlock, static_cast<int64_t>(hosted.settings.framesPerBlock));
    EXPECT_EQ(record.context.hasSSE2, hosted.settings.hasSSE2 ? 1 : 0);
    EXPECT_EQ(record.context.reserved, 0);
    // init activates the plug-in once and passes the context with the call. A later DSP change is
    // counted separately, as an activation without the pointer.
    EXPECT_EQ(record.activateWithPointer, 1);

    // Ports in the base's order (sample, MIDI, frequency, magnitude); an empty slot keeps its name.
    const auto& inputs = plug.getPorts(portInput);
    // Two sample inputs and one each of MIDI, frequency and magnitude make five, so index 2 is the
    // MIDI port, 3 the frequency port and 4 the magnitude port.
    ASSERT_EQ(inputs.size(), 5u);
    EXPECT_EQ(plug.getPortCount(portInput, portSample), 2u);
    EXPECT_EQ(plug.getPortCount(portOutput, portMagnitude), 1u);
    EXPECT_EQ(inputs[0].name, "Left In");
    // The exact default name is not checked, only that an unnamed port does not end up with an
    // empty one.
    EXPECT_NE(inputs[1].name, "");
    EXPECT_EQ(inputs[2].name, "Notes In");
    EXPECT_EQ(inputs[3].kind, portFrequency);
    EXPECT_EQ(inputs[3].name, "Phases In");
    EXPECT_EQ(plug.getPorts(portOutput)[4].name, "Spectrum Out");

    // Parameters of every type.
    Parameter* gain = hosted.parameter(0);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getType(), Parameter::typeDouble);
    EXPECT_EQ(gain->getControlKind(), 1);
    EXPECT_EQ(gain->getCurve(), Parameter::curveCubicGain);  // curve 3
    // The step passes through a float field, and 0.01f widened to double is not equal to 0.01. The
    // expected value has to take the same route for an exact comparison.
    EXPECT_EQ(gain->getStep(), static_cast<double>(0.01f));
    EXPECT_EQ(gain->getUnit(), "x");
    EXPECT_EQ(gain->getPrecision(), 2);
    EXPECT_EQ(gain->getHardMax(), 2.0);
    EXPECT_TRUE(gain->isListed() && gain->isHostListed() && gain->isSaveable());
    Parameter* label = hosted.parameter(1);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getStringValue(), "hello");
    EXPECT_EQ(label->getControlKind(), 4);
    EXPECT_FALSE(label->isListed());  // whatever its description says
    EXPECT_TRUE(label->isHostListed());
    EXPECT_FALSE(label->isSaveable());
    Parameter* invert = hosted.parameter(2);
    ASSERT_NE(invert, nullptr);
    // Starts as false, so the check fails if getValue writes nothing.
    bool on = false;
    invert->getValue(on);
    EXPECT_TRUE(on);
    EXPECT_TRUE(invert->isStrictBool());
    EXPECT_EQ(invert->getControlKind(), 2);
    EXPECT_FALSE(invert->isListed());
    Parameter* shape = hosted.parameter(3);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getName(), "Shape");  // the repeated id is discarded
    EXPECT_EQ(shape->getType(), Parameter::typeInt);
    EXPECT_EQ(shape->getCurve(), Parameter::curveIntegerSteps);
    // Three choices give a highest index of 2.
    EXPECT_EQ(shape->getHardMax(), 2.0);
    EXPECT_EQ(shape->getChoices(), (std::vector<std::string>{"Sine", "Saw", "Square"}));
    Parameter* sample = hosted.parameter(4);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->hasAttribute("isFilename") && sample->hasAttribute("isMediaPoolAudio"));
    // The text shown while no file is chosen includes its leading spaces, so it has to be compared
    // whole.
    EXPECT_EQ(sample->getStringValue(), "        None");
    EXPECT_EQ(plug.getAudioFileParameterIds(), std::vector<int32_t>{4});
    // No parameter exists under this id, and the log shows that a description of an unknown type
    // was met.
    EXPECT_EQ(hosted.parameter(6), nullptr);
    EXPECT_TRUE(logged(log, "Dorvel SDK: unknown parameter type!!"));

    // Columns, time capabilities, the first parameter announcements, idle.
    int32_t columns = 0;
    hosted.parameter(Dorvel::idNumColumns)->getValue(columns);
    EXPECT_EQ(columns, 3);
    EXPECT_GE(hosted.context.count(InstanceEvent::modifiedMark), 1u);
    EXPECT_TRUE(plug.sendsTime() && plug.receivesTime());
    EXPECT_TRUE(plug.hasFlags(Dorvel::flagIsSyncSource) && plug.hasFlags(Dorvel::flagFollowsSync));
    EXPECT_EQ(plug.getTimeOut().endPosition, 999999);
    EXPECT_EQ(plug.getTimeOut().tempo, 120.0);
    // During init the plug-in is told once about each of its own parameters, in order. Standard
    // ones such as the mode or the column count are not announced to it.
    EXPECT_EQ(record.changedIds, (std::vector<int64_t>{0, 1, 2, 3, 4}));
    hosted.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(record.idleCalls, 1);

    // Start and stop reach the plug-in; stop leaves silent outputs.
    record.opcodes.clear();
    plug.start();
    Dorvel& base = plug;
    (base.*Ports::sampleOuts)[0][0] = 1.0;
    // The output was set to 1 beforehand, so a zero afterwards proves that stop cleared the buffer
    // and that it was not merely silent already.
    plug.stop();
    EXPECT_EQ((base.*Ports::sampleOuts)[0][0], 0.0);
    EXPECT_EQ(record.opcodes, (std::vector<int32_t>{plugStart, plugStop}));
}

TEST_F(ModulePlugin, FailedInstancesAndRefusedActivation) {
    {
        Hosted missing("Missing");
        EXPECT_FALSE(missing.initialised);
        EXPECT_TRUE(logged(log, "newInstance failed for com.dorvel.test.Missing"));
    }
    // Here the instance is made but refuses activation. init fails, yet the instance stays, and so
    // its record can still be read.
    Hosted refuse("Refuse");
    EXPECT_FALSE(refuse.initialised);
    EXPECT_FALSE(refuse.module->isActive());
    TestModuleRecord& record = refuse.record();
    // From here on, starting, saving, processing and idling must all stop at the module, because
    // the plug-in never became active.
    const size_t calls = record.opcodes.size();
    refuse.module->start();
    refuse.module->preSave();
    refuse.module->process();
    refuse.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(record.opcodes.size(), calls);
    EXPECT_EQ(record.processCalls, 0);
    // A DSP change still reaches it.
    DSPInfo next(48000, 128, 512, 2, 0, false);
    ASSERT_TRUE(refuse.module->setDSPInfo(&next));
    EXPECT_EQ(record.context.sampleRate, 48000.0);
    EXPECT_EQ(record.activateWithoutPointer, 1);
    // The path is copied because the module that knows it is destroyed before the last check.
    const std::string path = refuse.module->getBundlePath();
    EXPECT_EQ(VSTDLLCache::instance()->useCount(path), 1);
    refuse.module.reset();
    // The library is held as long as the module lives, even after a failed init, and the
    // destructor gives it back.
    EXPECT_EQ(VSTDLLCache::instance()->useCount(path), 0);
}

TEST_F(ModulePlugin, ABundleWithoutTheInstanceExportsGivesNoModule) {
    ProgramFolder programs({"modulenone"});
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    // The module is built directly, since the factory does not list a bundle that lacks the
    // exports.
    DorvelPlug plug("com.dorvel.test.Full", "Full", programs.plugin("modulenone"));
    EXPECT_FALSE(plug.init(&context, &settings));
    EXPECT_EQ(plug.getInstance(), nullptr);
    // When no instance can be made, init itself lets go of the library, although the module still
    // exists.
    EXPECT_EQ(VSTDLLCache::instance()->useCount(programs.plugin("modulenone")), 0);
}

TEST_F(ModulePlugin, ProcessesAudioMIDIAndSpectraThroughThePlugin) {
    Hosted hosted("Full");
    ASSERT_TRUE(hosted.initialised);
    Dorvel& m = *hosted.module;
    TestModuleRecord& record = hosted.record();
    // A change of a plug-in parameter reaches the plug-in, which reads the value back.
    hosted.module->setParameterValue(hosted.parameter(0), 1.5);
    // Setting the value does not tell the plug-in by itself; this call does. The plug-in then asks
    // the host for the number, so the gain of 1.5 is in place before the block below is processed.
    hosted.module->fireParameterUpdate(hosted.parameter(0), true);
    EXPECT_EQ(record.gain, 1.5);

    // The module receives pointers to these buffers and not copies, so they have to live until the
    // last process call.
    std::vector<double> left(64), right(64);
    for (size_t i = 0; i < 64; ++i) {
        left[i] = 0.25 * static_cast<double>(i);
        right[i] = -0.5;
    }
    (m.*Ports::sampleIns)[0] = left.data();
    (m.*Ports::sampleIns)[1] = right.data();
    const uint32_t frames = hosted.settings.framesPerBlock;
    const uint32_t bins = hosted.settings.numBins;
    std::vector<std::vector<float>> spectrum(frames, std::vector<float>(bins, 0.0f));
    for (uint32_t f = 0; f < frames; ++f) {
        // Each frame holds a different number in its first bin, so frames that were swapped or
        // repeated would be noticed. The same buffer serves as frequency and magnitude input.
        spectrum[f][0] = static_cast<float>(f + 1);
        (m.*Ports::frequencyIns)[f] = spectrum[f].data();
        (m.*Ports::magnitudeIns)[f] = spectrum[f].data();
    }
    auto& notes = (m.*Ports::midiIns)[0];
    for (int32_t offset : {1, 5, 9}) {
        MIDIEvent event;
        event.status = 0x90;
        event.data1 = 60;
        event.data2 = 100;
        event.sampleOffset = offset;
        // Detune is carried along to show that the whole event survives the trip to the plug-in's
        // records and back, not just its MIDI bytes.
        event.detune = 3.5f;
        notes.push_back(event);
    }
    m.process();
    EXPECT_EQ(record.processCalls, 1);
    EXPECT_FALSE(record.lastTimeInGiven);  // no sync source followed
    for (size_t i = 0; i < 64; ++i) {
        // The plug-in works on floats, so the sample is narrowed before it is multiplied and
        // widened afterwards. Doing the arithmetic in double could differ in the last digits and
        // break the exact comparison.
        EXPECT_EQ((m.*Ports::sampleOuts)[0][i], static_cast<double>(static_cast<float>(left[i]) * 1.5f));
        EXPECT_EQ((m.*Ports::sampleOuts)[1][i], -0.75);
    }
    // The plug-in wrote the octave-up notes in reverse order: they come out sorted.
    auto& out = (m.*Ports::midiOuts)[0];
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].sampleOffset, 1);
    EXPECT_EQ(out[2].sampleOffset, 9);
    // An octave is 12 semitones: 60 + 12 = 72.
    EXPECT_EQ(out[0].data1, 72);
    EXPECT_EQ(out[0].detune, 3.5f);
    for (uint32_t f = 0; f < frames; ++f) {
        EXPECT_EQ((m.*Ports::frequencyOuts)[f][0], static_cast<float>(f + 1));
        // Magnitudes come back doubled while frequencies pass unchanged, so a mix-up of the two
        // kinds of port would be seen.
        EXPECT_EQ((m.*Ports::magnitudeOuts)[f][0], 2.0f * static_cast<float>(f + 1));
    }
    // Its time-out record becomes the module's sync record.
    hosted.module->broadcastSyncInfo();
    const TransportInfo& transport = hosted.module->getTransportInfo();
    EXPECT_EQ(transport.tempo, 99.0);
    EXPECT_EQ(transport.timeSigNumerator, 7);
    EXPECT_EQ(transport.timeSigDenominator, 8);
    EXPECT_EQ(transport.playing, 1);

    // A block the plug-in is not called in turns none of the last records into events again.
    out.clear();
    // The three notes of the previous block are still in the plug-in's output records. With the
    // output list emptied just before, replaying them by mistake would make it grow.
    hosted.module->setActive(false);
    m.process();
    EXPECT_EQ(record.processCalls, 1);
    EXPECT_TRUE(out.empty());
}

TEST_F(ModulePlugin, AMIDIBufferKeepsTheFirst512EventsAndLogsOnce) {
    Hosted hosted("Full");
    ASSERT_TRUE(hosted.initialised);
    Dorvel& m = *hosted.module;
    TestModuleRecord& record = hosted.record();
    auto& notes = (m.*Ports::midiIns)[0];
    auto& out = (m.*Ports::midiOuts)[0];
    // The second round overflows again to show that the message is not repeated. The idle
    // listeners run in both rounds, so a second line would have had its chance to appear.
    for (int round = 0; round < 2; ++round) {
        notes.clear();
        out.clear();
        for (int32_t i = 0; i < 600; ++i) {
            MIDIEvent event;
            event.status = 0x90;
            event.sampleOffset = i / 10;
            event.data2 = static_cast<uint8_t>(i % 100);
            notes.push_back(event);
        }
        m.process();
        ASSERT_EQ(record.lastMidiInCount, 512);
        // Event 511 has offset 511 / 10 = 51 and data2 511 % 100 = 11. Had the last 512 events
        // been kept instead, this slot would hold event 599 with offset 59.
        EXPECT_EQ(record.lastMidiIn[511].sampleOffset, 51);
        EXPECT_EQ(record.lastMidiIn[511].data2, 11);
        EXPECT_EQ(out.size(), 512u);
        hosted.context.notifyNonGuiIdleListeners();
    }
    size_t lines = 0;
    for (const std::string& text : log.texts())
        if (text.find("MIDI events in one block") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1u);

    // A plug-in that claims more events than its buffer holds gives at most a buffer's worth.
    record.forcedMidiOutCount = 100000;
    notes.clear();
    out.clear();
    m.process();
    EXPECT_EQ(out.size(), 0u + DorvelPlug::maxMidiEvents);
    record.forcedMidiOutCount = -7;
    out.clear();
    m.process();
    EXPECT_TRUE(out.empty());
}

// A sync source of the test's own, with a record the test fills.
struct TestSource : SyncSource {
    std::string getSyncSourceUID() override { return "UID_test_source"; }
};

TEST_F(ModulePlugin, AFollowedSourceGivesTheTimeInRecord) {
    Hosted hosted("Sink");
    ASSERT_TRUE(hosted.initialised);
    TestModuleRecord& record = hosted.record();
    EXPECT_EQ(hosted.module->getUIKind(), Dorvel::uiNone);  // no parameters
    EXPECT_EQ(record.activateWithPointer, 1);
    EXPECT_TRUE(hosted.module->receivesTime());
    TestSource source;
    source.getTransportInfo().tempo = 133.0;
    source.getTransportInfo().ppqPos = 8.0;
    source.getTransportInfo().timeSigNumerator = 3;
    source.getTransportInfo().barStartOffset = 17;
    source.getTransportInfo().playing = 1;
    hosted.module->setSyncSource(&source);
    // The module has to be told its source and also be a listener of it; the broadcast then brings
    // it the record filled in above.
    ASSERT_TRUE(source.addListener(hosted.module.get()));
    source.broadcastSyncInfo();

    // No outputs: the clock tick drives it, in Processing only.
    hosted.module->clockTick(1, ClockListener::postClockPhase);
    EXPECT_EQ(record.processCalls, 1);
    ASSERT_TRUE(record.lastTimeInGiven);
    EXPECT_EQ(record.lastTimeIn.tempo, 133.0);
    EXPECT_EQ(record.lastTimeIn.ppqPos, 8.0);
    EXPECT_EQ(record.lastTimeIn.timeSigNumerator, 3);
    // The source's barStartOffset of 17 arrives in the plug-in's endPosition field, so the two
    // records do not match name by name.
    EXPECT_EQ(record.lastTimeIn.endPosition, 17);
    EXPECT_EQ(record.lastTimeIn.playing, 1);
    // It does not send time: what it writes into the time-out record goes nowhere.
    hosted.module->broadcastSyncInfo();
    // 120 is the tempo the module starts with. It stays because this type declares no time output,
    // although it receives time.
    EXPECT_EQ(hosted.module->getTransportInfo().tempo, 120.0);
    // In both modes the tick arrives but the plug-in is not called, so the count of process calls
    // stays at 1.
    for (uint32_t mode : {Dorvel::modeMute, Dorvel::modeBypass}) {
        hosted.module->setMode(mode, false);
        hosted.module->clockTick(2, ClockListener::postClockPhase);
    }
    EXPECT_EQ(record.processCalls, 1);
    // The source is a local declared after hosted and is therefore destroyed first. Both links are
    // undone here so that the module keeps no pointer to it.
    source.removeListener(hosted.module.get());
    hosted.module->setSyncSource(nullptr);
}

// ---- The host callback ------------------------------------------------------------------------

TEST_F(ModulePlugin, HostCallbackReadsAndSetsParameters) {
    Hosted hosted("Full");
    ASSERT_TRUE(hosted.initialised);
    TestModuleRecord& record = hosted.record();
    // Forgets the announcements made by init, so the list can prove further down that the
    // plug-in's own changes are not echoed to it.
    record.changedIds.clear();

    double number = 0.0;
    EXPECT_EQ(hosted.call(hostGetParameterDouble, 0, &number), 1);
    EXPECT_EQ(number, 1.0);
    int32_t integer = -1;
    EXPECT_EQ(hosted.call(hostGetParameterInt, 3, &integer), 1);
    EXPECT_EQ(integer, 1);

    // A display text is cut to the interface's 1024 bytes, terminator included.
    const std::string longText(2000, 'a');
    // One void pointer serves for reading and writing, hence the cast. This opcode takes text from
    // it and leaves the caller's string alone.
    EXPECT_EQ(hosted.call(hostSetParameterText, 1, const_cast<char*>(longText.c_str())), 1);
    std::vector<char> buffer(1100, 'Z');
    EXPECT_EQ(hosted.call(hostGetParameterText, 1, buffer.data()), 1);
    EXPECT_EQ(std::string(buffer.data()), std::string(1023, 'a'));
    // The 1023 letters and the terminator fill bytes 0 to 1023, so byte 1024 is the first that
    // must keep its 'Z'.
    EXPECT_EQ(buffer[1024], 'Z');

    // The plug-in setting its own parameter is not told of it; a standard one reaches the module.
    double half = 0.5;
    EXPECT_EQ(hosted.call(hostSetParameterDouble, 0, &half), 1);
    hosted.parameter(0)->getValue(number);
    EXPECT_EQ(number, 0.5);
    int32_t two = 2;
    EXPECT_EQ(hosted.call(hostSetParameterInt, 3, &two), 1);
    int32_t bypass = static_cast<int32_t>(Dorvel::modeBypass);
    // The id goes through an unsigned 32-bit type before it becomes the 64-bit index. A negative
    // id would therefore arrive without its sign, and the host has to recognise it in that form.
    EXPECT_EQ(hosted.call(hostSetParameterInt, static_cast<uint32_t>(Dorvel::idMode), &bypass), 1);
    EXPECT_EQ(hosted.module->getMode(), Dorvel::modeBypass);
    EXPECT_TRUE(record.changedIds.empty());

    int32_t off = 0;
    EXPECT_EQ(hosted.call(hostSetParameterEnabled, 2, &off), 1);
    EXPECT_FALSE(hosted.parameter(2)->isEditable());

    // The range re-applies the value and tells the plug-in.
    double range[2] = {0.75, 1.25};
    // The gain was set to 0.5 above and lies outside the new range of 0.75 to 1.25. Unlike a plain
    // set, this change does not leave the plug-in uninformed.
    EXPECT_EQ(hosted.call(hostSetParameterRange, 0, range), 1);
    EXPECT_EQ(hosted.parameter(0)->getUserMin(), 0.75);
    EXPECT_EQ(hosted.parameter(0)->getUserMax(), 1.25);
    EXPECT_EQ(record.changedIds, std::vector<int64_t>{0});

    // Null pointers, unknown ids and unknown opcodes answer 0 and touch nothing.
    const size_t events = hosted.context.events.size();
    // Refreshing the port names is left out of the loop because it takes no pointer and succeeds
    // with null, as shown below.
    for (int32_t opcode = hostGetParameterDouble; opcode <= hostSetParameterRange; ++opcode)
        if (opcode != hostUpdatePortNames) {
            EXPECT_EQ(hosted.call(opcode, 0, nullptr), 0) << opcode;
        }
    std::vector<char> untouched(16, 'Q');
    for (int32_t opcode : {hostGetParameterDouble, hostGetParameterText, hostGetParameterInt, hostSetParameterDouble})
        EXPECT_EQ(hosted.call(opcode, 4711, untouched.data()), 0) << opcode;
    // The reads that failed must not have written even a terminator into the caller's buffer.
    EXPECT_EQ(std::string(untouched.begin(), untouched.end()), std::string(16, 'Q'));
    EXPECT_EQ(hosted.call(11, 0, untouched.data()), 0);
    EXPECT_EQ(hosted.context.events.size(), events);

    // Port names again, and a rename through the instance's queue.
    const size_t calls = record.opcodes.size();
    // The plug-in is asked for both lists of names again. Comparing only the calls added since the
    // mark keeps the earlier history out of it.
    EXPECT_EQ(hosted.call(hostUpdatePortNames, 0, nullptr), 1);
    EXPECT_EQ(std::vector<int32_t>(record.opcodes.begin() + static_cast<long>(calls), record.opcodes.end()),
              (std::vector<int32_t>{plugGetInputNames, plugGetOutputNames}));
    // The call returns 1 as soon as the request is queued. The name itself changes when the
    // context handles the event.
    EXPECT_EQ(hosted.call(hostRenameModule, 0, const_cast<char*>("Renamed")), 1);
    ASSERT_FALSE(hosted.context.events.empty());
    EXPECT_EQ(hosted.context.events.back().kind, InstanceEvent::renameModule);
    EXPECT_EQ(std::string(hosted.context.events.back().record.payload.text), "Renamed");
}

class ModulePluginFiles : public MediaTest {};

TEST_F(ModulePluginFiles, HostCallbackOpensPooledAudioFilesBySlot) {
    if (!haveProgram("sox")) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    ScopedPreferences preferences;
    LogCapture log;
    const std::string stereo = soxFile("stereo.wav", "-r 22050 -c 2", "sine 440");
    const std::string wide = soxFile("wide.wav", "-r 44100 -c 40", "sine 440");
    MediaPool* pool = MediaPool::instance();
    ASSERT_EQ(pool->load(stereo), MediaPool::loaded);
    Hosted hosted("Full");
    ASSERT_TRUE(hosted.initialised);
    // The pool's files are choices of the audio-file parameter, also those loaded later.
    EXPECT_EQ(hosted.parameter(4)->getChoices().size(), 2u);
    ASSERT_EQ(pool->load(wide), MediaPool::loaded);
    EXPECT_EQ(hosted.parameter(4)->getChoices().size(), 3u);

    // The record works in both directions: the plug-in fills in the name, and the host fills in
    // the path, format and channel pointers.
    DorvelSdkAudioFile record{};
    std::snprintf(record.name, sizeof(record.name), "%s", pool->getUniqueName(stereo).c_str());
    EXPECT_EQ(hosted.call(hostOpenAudioFile, 5, &record), 1);
    EXPECT_EQ(std::string(record.path), stereo);
    EXPECT_EQ(record.channels, 2u);
    EXPECT_EQ(record.sampleRate, 22050u);
    EXPECT_GT(record.frames, 0u);
    ASSERT_NE(record.channelData[1], nullptr);
    // Entries beyond the file's channels are null, so a plug-in can find the end of the list.
    EXPECT_EQ(record.channelData[2], nullptr);
    // The open slot holds one reference, which keeps the pool from regarding the file as unused.
    EXPECT_EQ(pool->refCount(stereo), 1);

    // The same slot again with another file: one reference, on the second file.
    std::snprintf(record.name, sizeof(record.name), "%s", pool->getUniqueName(wide).c_str());
    EXPECT_EQ(hosted.call(hostOpenAudioFile, 5, &record), 1);
    // The slot's old file is released when a new one takes its place. Without that, each change of
    // file would leave a reference behind.
    EXPECT_EQ(pool->refCount(stereo), 0);
    EXPECT_EQ(pool->refCount(wide), 1);
    // The count is the file's own 40, even though it exceeds the 32 pointers looked at here.
    EXPECT_EQ(record.channels, 40u);
    EXPECT_NE(record.channelData[31], nullptr);

    // A name the pool does not hold: the empty record, and the slot lets go.
    std::snprintf(record.name, sizeof(record.name), "no such file");
    // A failed open is not a no-op: it clears the results of the last one and frees the slot, so
    // the plug-in cannot go on using channel data it no longer holds.
    EXPECT_EQ(hosted.call(hostOpenAudioFile, 5, &record), 0);
    EXPECT_EQ(record.path[0], 0);
    EXPECT_EQ(record.channels, 0u);
    EXPECT_EQ(record.frames, 0u);
    EXPECT_EQ(record.sampleRate, 0u);
    EXPECT_EQ(record.channelData[0], nullptr);
    EXPECT_EQ(pool->refCount(wide), 0);
    EXPECT_TRUE(hosted.module->getFileSlots().empty());

    std::snprintf(record.name, sizeof(record.name), "%s", pool->getUniqueName(stereo).c_str());
    EXPECT_EQ(hosted.call(hostOpenAudioFile, 2, &record), 1);
    // The slot is left open on purpose; destroying the module has to return its reference.
    hosted.module.reset();
    EXPECT_EQ(pool->refCount(stereo), 0);
}

// ---- State --------------------------------------------------------------------------------------

TEST_F(ModulePlugin, AProcessCallThatHangsIsNamedOnceByTheIdleSideWhileItHangs) {
    Hosted hosted("Plain");
    ASSERT_TRUE(hosted.initialised);
    DorvelPlug& m = *hosted.module;
    m.start();
    // Set after the start so that only the coming process call hangs.
    hosted.record().hangMilliseconds.store(hangMilliseconds());
    // The block and the idle call are passed separately because the idle side has to run while the
    // block has not yet returned. A single line is expected, however often it looks.
    const HangSeen seen = watchHangingBlock(log, m.getName(), [&] { m.process(); }, [&] { m.onNonGuiIdle(); });
    EXPECT_TRUE(seen.namedWhileHanging);
    EXPECT_EQ(seen.lines, 1u);
    m.stop();
}

TEST_F(ModulePlugin, EntryLinesComeBeforeTheLoadOpenStateAndCloseCallsInOrder) {
    std::string name, path;
    {
        Hosted hosted("Full");
        ASSERT_TRUE(hosted.initialised);
        // Name and path are copied because the module has to be destroyed before the comparison;
        // its last entry line, "close", is written on the way out.
        name = hosted.module->getName();
        path = hosted.programs.plugin("module");
        hosted.module->start();
        hosted.module->preSave();
        hosted.module->postLoad();
        hosted.module->stop();
    }
    // The first "resume" belongs to init and the second to start. "set state" appears because
    // preSave has just stored the attributes that postLoad reads.
    EXPECT_EQ(enteredCalls(log, name, path),
              (std::vector<std::string>{"load", "open", "resume", "resume", "get state", "set state", "suspend",
                                        "close"}));
}

TEST_F(ModulePlugin, StateGoesIntoThreeAttributesAndBack) {
    Hosted saved("Full");
    ASSERT_TRUE(saved.initialised);
    saved.module->preSave();
    const std::string text = saved.module->getAttribute("pluginData");
    // The test plug-in's state is the text "test state", which is 10 bytes long before
    // compression.
    EXPECT_EQ(saved.module->getAttribute("pluginDataSize"), "10");
    const std::string compressed = saved.module->getAttribute("pluginDataSizeCompressed");
    EXPECT_FALSE(text.empty());
    std::vector<std::string> names;
    saved.module->getAttributeNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"pluginData", "pluginDataSize", "pluginDataSizeCompressed"}));

    // A state of length 0 leaves what was stored.
    saved.record().state.clear();
    saved.module->setAttribute("pluginData", "kept");
    saved.module->preSave();
    EXPECT_EQ(saved.module->getAttribute("pluginData"), "kept");

    struct Case {
        const char* what;
        std::string text, size, compressed;
        bool restores;
    };
    // Only the first row is intact. The others each break one thing: a size too large or too
    // small, text that does not decode, a size that is no number. In the last row the eight
    // letters decode to the stated 6 bytes, so only the decompression can fail.
    const std::vector<Case> cases = {
        {"as saved", text, "10", compressed, true},
        {"compressed size larger than the text holds", text, "10", "99999999999", false},
        {"compressed size smaller than the text holds", text, "10", "3", false},
        {"uncompressed size too large", text, "100000000000", compressed, false},
        {"uncompressed size too small", text, "4", compressed, false},
        {"not base64", "@@@@" + text, "10", compressed, false},
        {"not numbers", text, "ten", compressed, false},
        {"garbage that decodes", "AAAAAAAA", "10", "6", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hosted loaded("Full", [&](DorvelPlug& plug) {
            plug.setAttribute("pluginData", c.text);
            plug.setAttribute("pluginDataSize", c.size);
            plug.setAttribute("pluginDataSizeCompressed", c.compressed);
        });
        ASSERT_TRUE(loaded.initialised);
        loaded.module->postLoad();
        // The count comes from the plug-in's side: damaged data must never reach it, not even in
        // part.
        EXPECT_EQ(loaded.record().restoreCalls, c.restores ? 1 : 0);
        if (c.restores) {
            const auto& restored = loaded.record().restoredState;
            EXPECT_EQ(std::string(restored.begin(), restored.end()), "test state");
        }
        // The attributes stay for the next save.
        EXPECT_EQ(loaded.module->getAttribute("pluginData"), c.text);
    }
    // Without the compressed size nothing is restored.
    Hosted partial("Full", [&](DorvelPlug& plug) {
        plug.setAttribute("pluginData", text);
        plug.setAttribute("pluginDataSize", "10");
    });
    // Two of the three attributes are present and correct. All three are needed, since the check
    // of the decoded length has nothing to compare with otherwise.
    partial.module->postLoad();
    EXPECT_EQ(partial.record().restoreCalls, 0);
}

TEST_F(ModulePlugin, LayoutValuesNamedBeforeTheParametersExistAreApplied) {
    // The parameters do not exist before init, so the values are held by id and applied once init
    // has created them.
    Hosted hosted("Full", [](DorvelPlug& plug) {
        plug.addUserMin(0, 0.25);
        plug.addUserMax(0, 1.75);
        plug.addValue(1, "from the layout");
        plug.addLockedForRandom(2, true);
        // The plug-in has no parameter 99. The entry is dropped without an error, and the empty
        // maps below show that it does not linger.
        plug.addValue(99, "nobody");
    });
    ASSERT_TRUE(hosted.initialised);
    EXPECT_EQ(hosted.parameter(0)->getUserMin(), 0.25);
    EXPECT_EQ(hosted.parameter(0)->getUserMax(), 1.75);
    EXPECT_EQ(hosted.parameter(1)->getStringValue(), "from the layout");
    EXPECT_TRUE(hosted.parameter(2)->isLockedForRandom());
    EXPECT_TRUE(hosted.module->value.empty() && hosted.module->userMin.empty());
}

// ---- Through the registry and a layout ---------------------------------------------------------

TEST(ModulePluginLayout, ModulesMadeByTypeIdComeBackWithTheirState) {
    ScopedPreferences preferences;
    LogCapture log;
    ProgramFolder programs({"module"});
    // The folder and the hook have to be in place before the registry is made. The destroy call
    // drops a registry left by an earlier test, so that instance() builds one that finds these
    // bundles.
    writeConfigString(pref::applicationBaseDir.name, programs.path());
    installModulePluginHooks();
    Factory::destroy();
    Factory* registry = Factory::instance();
    ASSERT_TRUE(registry->findModuleInfo("com.dorvel.test.Full").has_value());

    layout::Instance instance;
    auto top = std::make_unique<DorvelGroup>(nullptr);
    top->init(&instance, instance.getDSPInfo());
    Dorvel* made = registry->newInstance(&instance, "com.dorvel.test.Full", "");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->init(&instance, instance.getDSPInfo()));
    top->addDorvel(made);
    auto* plug = dynamic_cast<DorvelPlug*>(made);
    ASSERT_NE(plug, nullptr);
    const char state[] = "state from the plug-in, saved in the layout";
    // The 1 taken off leaves out the terminator, so the state is exactly the text and can be
    // compared with it after loading.
    static_cast<TestModuleRecord*>(plug->getInstance()->user)->state.assign(state, state + sizeof(state) - 1);
    plug->setParameter(0, "1.25");
    top->prepareSave();
    // The group does not pass the call on in this test, so each member is prepared here. Without
    // it the plug-in's state would not be in the attributes when the text is made.
    for (const auto& entry : top->getMembers()) entry.second->prepareSave();
    const std::string text = layout::layoutText(*top, &instance);
    EXPECT_NE(text.find("pluginDataSizeCompressed"), std::string::npos);
    expectLayoutAsFixture(text, "module.dorvel");

    TempFolder folder;
    const std::string file = folder.file("l.dorvel");
    std::ofstream(file, std::ios::binary) << text;
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(file, &instance, nullptr));
    ASSERT_NE(loaded, nullptr);
    // Loading only hands the values and attributes over; completing the load is what lets the
    // members restore their plug-ins' state.
    loaded->completeLoad();
    for (const auto& entry : loaded->getMembers()) entry.second->completeLoad();
    DorvelPlug* back = nullptr;
    for (const auto& entry : loaded->getMembers())
        if (entry.second->getTypeId() == "com.dorvel.test.Full") back = dynamic_cast<DorvelPlug*>(entry.second);
    ASSERT_NE(back, nullptr);
    auto* record = static_cast<TestModuleRecord*>(back->getInstance()->user);
    EXPECT_EQ(std::string(record->restoredState.begin(), record->restoredState.end()), state);
    double gain = 0.0;
    back->getParameter(0)->getValue(gain);
    EXPECT_EQ(gain, 1.25);
    // The modules are destroyed before the registry, instead of at the end of the function, when
    // it would already be gone.
    loaded.reset();
    top.reset();
    Factory::destroy();
    // The hook is global; resetting it keeps a registry made by a later test from looking for
    // bundles.
    factoryHooks().makePluginFactory = nullptr;
}

}  // namespace
}  // namespace quorel::test
