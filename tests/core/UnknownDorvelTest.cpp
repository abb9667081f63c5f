// The placeholder for unknown module types: identity, parameters made on demand, ports set by
// the layout reader, no window, and the port-name maps of missing MIDI devices.

#include "core/UnknownDorvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/DSPInfo.h"
#include "core/DorvelGUI.h"
#include "core/Parameter.h"
#include "core/PortNameMaps.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Records what placeholders tell the device manager.
class RecordingPortNames : public PortNameMaps {
public:
    // Each of the four overrides appends one line to the same list, so a single comparison checks
    // which calls were made, for which uid and in what order.
    void rememberInputPortName(const std::string& uid, const std::string& name) override {
        calls.push_back("in+ " + uid + " " + name);
    }
    void rememberOutputPortName(const std::string& uid, const std::string& name) override {
        calls.push_back("out+ " + uid + " " + name);
    }
    void forgetInputPortName(const std::string& uid) override { calls.push_back("in- " + uid); }
    void forgetOutputPortName(const std::string& uid) override { calls.push_back("out- " + uid); }
    std::vector<std::string> calls;
};

// Kept at namespace scope because the capture-free lambda in SetUp returns its address. It
// outlives each test, so SetUp has to empty the list first.
RecordingPortNames g_portNames;

// The context and settings are handed to init by address, so they live in the fixture and outlast
// placeholders made in a test body. Those placeholders are also destroyed before TearDown, while
// the recording provider is still set.
class UnknownDorvelTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    FakeContext context;
    DSPInfo settings{44100, 128, 512, 2, 0, false};

    void SetUp() override {
        g_portNames.calls.clear();
        setPortNameMapsProvider([]() -> PortNameMaps* { return &g_portNames; });
    }
    // The provider is set through a free function rather than on an object, so it is cleared here
    // to keep a later test from reporting into this recorder.
    void TearDown() override { setPortNameMapsProvider(nullptr); }
};

TEST_F(UnknownDorvelTest, KeepsTheUnknownIdentityAndTakesNoPartInProcessing) {
    UnknownDorvel placeholder("com.example.Granulator");
    EXPECT_EQ(placeholder.getTypeId(), "com.quorel.UnknownDorvel");
    EXPECT_EQ(placeholder.getName(), "com.example.Granulator");
    EXPECT_EQ(placeholder.getTypeName(), "com.example.Granulator");
    EXPECT_EQ(placeholder.getUnknownTypeId(), "com.example.Granulator");
    EXPECT_FALSE(placeholder.isActive());
    EXPECT_EQ(placeholder.getUIKind(), Dorvel::uiNone);
    EXPECT_FALSE(placeholder.hasFlags(4));
    EXPECT_TRUE(placeholder.hasFlags(8 | 16 | 32 | 64));
    // The lookup succeeds before init has run, so construction alone is enough to make the
    // placeholder findable by its UID.
    EXPECT_EQ(Dorvel::findByUID(placeholder.getUID()), &placeholder);

    // init stores the instance and settings but makes no ports.
    ASSERT_TRUE(placeholder.init(&context, &settings));
    EXPECT_EQ(placeholder.getContext(), &context);
    EXPECT_EQ(placeholder.getDSPInfo(), &settings);
    EXPECT_TRUE(placeholder.getPorts(portInput).empty());
    EXPECT_TRUE(placeholder.getPorts(portOutput).empty());
    // The provider is installed here, so the empty list shows that an ordinary module type reports
    // no port name at all.
    EXPECT_TRUE(g_portNames.calls.empty());
}

TEST_F(UnknownDorvelTest, ParametersOfTheUnknownTypeAreMadeAsTextsOnDemand) {
    UnknownDorvel placeholder("com.example.Granulator");
    // Nothing has declared id 12 and init has not run: the set itself makes the parameter, and the
    // lookup below then finds it.
    EXPECT_TRUE(placeholder.setParameter(12, "0.625"));
    Parameter* made = placeholder.getParameter(12);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getName(), "Parameter 12");
    EXPECT_EQ(made->getType(), Parameter::typeText);
    EXPECT_EQ(made->getStringValue(), "0.625");
    EXPECT_EQ(made->getControlKind(), 0);
    EXPECT_TRUE(made->isListed());
    EXPECT_TRUE(made->isHostListed());
    EXPECT_EQ(made->getOwner(), &placeholder);

    // A value that is not a number is kept unchanged because the parameter is a text. The object
    // must stay the same one, since links may already hold its pointer.
    EXPECT_TRUE(placeholder.setParameter(12, "a text"));
    EXPECT_EQ(placeholder.getParameter(12), made);
    EXPECT_EQ(made->getStringValue(), "a text");

    // Asking without a value also makes the parameter, starting at the text "0.0". A second
    // request, or one for an id made by setParameter, returns the existing object.
    Parameter* linked = placeholder.getOrCreateParameter(30);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->getStringValue(), "0.0");
    EXPECT_EQ(placeholder.getOrCreateParameter(30), linked);
    EXPECT_EQ(placeholder.getOrCreateParameter(12), made);

    // Standard parameters keep their kind.
    EXPECT_TRUE(placeholder.setParameter(Dorvel::idMode, "2"));
    double mode = 0.0;
    placeholder.getParameter(Dorvel::idMode)->getValue(mode);
    EXPECT_EQ(mode, 2.0);
    EXPECT_EQ(placeholder.getParameter(Dorvel::idMode)->getType(), Parameter::typeDouble);
}

int g_windowsMade = 0;
// Returning null leaves getWindowGUI null even if the factory were called, so only the counter can
// show that openUI never reached it.
GUIContainer* countWindow(Dorvel&, const WindowPlacement&, wxWindow*) {
    ++g_windowsMade;
    return nullptr;
}

TEST_F(UnknownDorvelTest, OpensNoWindowYetKeepsItsOpenUIParameter) {
    ModuleWindowFactory factory;
    factory.createWindow = countWindow;
    setModuleWindowFactory(factory);
    g_windowsMade = 0;
    UnknownDorvel placeholder("com.example.Granulator");
    placeholder.openUI(nullptr);
    EXPECT_EQ(g_windowsMade, 0);
    EXPECT_EQ(placeholder.getWindowGUI(), nullptr);
    // The empty factory goes back before the ASSERT below, which could leave the test early and
    // keep countWindow installed for later tests.
    setModuleWindowFactory({});

    std::vector<Parameter*> listed;
    placeholder.collectParameters(listed);
    Parameter* openUI = placeholder.getParameter(Dorvel::idOpenUI);
    ASSERT_NE(openUI, nullptr);
    EXPECT_NE(std::find(listed.begin(), listed.end(), openUI), listed.end());
}

TEST_F(UnknownDorvelTest, TheLayoutReaderGivesItPortsAndExtraEntries) {
    UnknownDorvel placeholder("com.example.Granulator");
    // Written before init and read again after createChannels, so neither step may drop or rewrite
    // the stored text.
    placeholder.getExtraEntries()["Sequences"] = "<Sequences/>";
    ASSERT_TRUE(placeholder.init(&context, &settings));
    EXPECT_TRUE(placeholder.setPortCount(portInput, portSample, 2));
    EXPECT_TRUE(placeholder.setPortCount(portOutput, portMIDI, 1));
    EXPECT_TRUE(placeholder.setPortCount(portOutput, portDiscrete, 3));

    // Capturing starts after the accepted calls, so the three errors belong to the three refusals:
    // a kind of 7, a direction of 2 and a count one above the limit. The last must also leave the
    // sample inputs at 2.
    LogCapture capture;
    EXPECT_FALSE(placeholder.setPortCount(portInput, 7, 1));
    EXPECT_FALSE(placeholder.setPortCount(2, portSample, 1));
    EXPECT_FALSE(placeholder.setPortCount(portInput, portSample, Dorvel::maxPortsPerKind + 1));
    EXPECT_EQ(capture.texts("E:").size(), 3u);

    ASSERT_TRUE(placeholder.createChannels());
    EXPECT_EQ(placeholder.getPortCount(portInput, portSample), 2u);
    EXPECT_EQ(placeholder.getPortCount(portOutput, portMIDI), 1u);
    EXPECT_EQ(placeholder.getPortCount(portOutput, portDiscrete), 3u);
    EXPECT_EQ(placeholder.getPorts(portInput).size(), 2u);
    // Outputs of different kinds share one list: 1 MIDI port and 3 discrete ones give 4.
    EXPECT_EQ(placeholder.getPorts(portOutput).size(), 4u);
    EXPECT_EQ(placeholder.getExtraEntries().at("Sequences"), "<Sequences/>");

    // Inactive, so a consumer reads the placeholder's (silent) outputs without evaluating it.
    std::vector<MIDIEvent> events;
    placeholder.getMIDIOutput(placeholder.getPort(portOutput, 0), 0, events);
    EXPECT_TRUE(events.empty());
}

TEST_F(UnknownDorvelTest, APlaceholderForAMissingMIDIDeviceWaitsInThePortNameMaps) {
    struct Row {
        std::string typeId;
        std::string remembered;
        std::string forgotten;
    };
    // An empty prefix means that no call is expected for that type. The prefixes end in a space,
    // so the uid can be appended directly.
    const std::vector<Row> rows = {
        {"com.quorel.MidiInput_Keys", "in+ ", "in- "},
        {"com.quorel.MidiOutput_Synth", "out+ ", "out- "},
        {"com.example.Granulator", "", ""},
    };
    for (const Row& row : rows) {
        g_portNames.calls.clear();
        auto placeholder = std::make_unique<UnknownDorvel>(row.typeId);
        // Copied while the placeholder exists, because the expected "forget" line is put together
        // after reset has destroyed it.
        const std::string uid = placeholder->getUID();
        ASSERT_TRUE(placeholder->init(&context, &settings));
        placeholder.reset();
        std::vector<std::string> expected;
        // Init must report the name and destruction must take it back, in that order. For a uid U
        // the first row expects "in+ U com.quorel.MidiInput_Keys" and then "in- U".
        if (!row.remembered.empty()) expected = {row.remembered + uid + " " + row.typeId, row.forgotten + uid};
        EXPECT_EQ(g_portNames.calls, expected) << row.typeId;
    }

    // Without a device manager the placeholder still works.
    setPortNameMapsProvider(nullptr);
    // This one is destroyed at the end of the test with the provider still null, so the destructor
    // has to cope without the maps as well as init.
    UnknownDorvel alone("com.quorel.MidiInput_Keys");
    EXPECT_TRUE(alone.init(&context, &settings));
}

}  // namespace
}  // namespace quorel::test
