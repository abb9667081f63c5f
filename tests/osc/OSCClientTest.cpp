/*
 * Drives the OSC client through the preferences it stores and the datagrams it sends. A test
 * writes the server list and switches first, then calls OSCClient::instance(), so the new client
 * finds them there. From then on the tests compare three views of the same state: the ids and
 * exports the client reports, the preference text it writes back, and what arrives at local
 * receivers. The last test goes through XMLSerializer, which feeds the same singleton from layout
 * elements and writes it out again.
 */
#include "osc/OSCClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "persistence/XMLSerializer.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

class OSCClientTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    // The client is a singleton, so it must go after each test or the next would see its servers
    // and exports. TearDown runs before the fixture's members are destroyed, so prefs is still in
    // place at this point.
    void TearDown() override { OSCClient::destroy(); }
};

TEST_F(OSCClientTest, StoredServerList) {
    // A record is id, name, host and port, each closed by a semicolon. The ids are stored out of
    // order here, yet they are reported and written back in ascending order, and a new server gets
    // the highest id plus one: 3 + 1 = 4.
    writeConfigString("OSC.servers", "3;Mixer;127.0.0.1;9000;1;Lights;127.0.0.1;9001;");
    OSCClient* client = OSCClient::instance();
    EXPECT_EQ(client->getServerIds(), (std::vector<int32_t>{1, 3}));
    int32_t id = 0;
    ASSERT_TRUE(client->addServer("Desk", "localhost", 9002, id));
    EXPECT_EQ(id, 4);
    std::string text;
    readConfigString("OSC.servers", &text);
    EXPECT_EQ(text, "1;Lights;127.0.0.1;9001;3;Mixer;127.0.0.1;9000;4;Desk;localhost;9002;");

    // A semicolon in a name would split the record when the list is read back, so it is refused,
    // as are an empty name, an empty host and an unknown id.
    EXPECT_FALSE(client->addServer("a;b", "127.0.0.1", 1, id));
    EXPECT_FALSE(client->addServer("", "127.0.0.1", 1, id));
    EXPECT_FALSE(client->editServer(4, "Desk", "", 1));
    EXPECT_FALSE(client->editServer(99, "X", "127.0.0.1", 1));
    EXPECT_TRUE(client->removeServer(3));
    EXPECT_FALSE(client->removeServer(3));
    EXPECT_EQ(client->getServerIds(), (std::vector<int32_t>{1, 4}));
}

TEST_F(OSCClientTest, UnreadRecordsStayStored) {
    // Reading stops at record 2, whose host does not resolve. Everything from there on is kept as
    // text and written back unchanged behind the live servers, so a host that is down for a while
    // does not cost the user the rest of the list.
    writeConfigString("OSC.servers", "1;A;127.0.0.1;5000;2;B;no.such.host.invalid;5001;3;;127.0.0.1;5002;4;D;127.0.0.1;5003;");
    OSCClient* client = OSCClient::instance();
    EXPECT_EQ(client->getServerIds(), (std::vector<int32_t>{1}));
    int32_t id = 0;
    ASSERT_TRUE(client->addServer("E", "127.0.0.1", 5004, id));
    EXPECT_EQ(id, 3);  // the highest id read; the record after the bad one is not parsed
    std::string text;
    readConfigString("OSC.servers", &text);
    EXPECT_EQ(text, "1;A;127.0.0.1;5000;3;E;127.0.0.1;5004;2;B;no.such.host.invalid;5001;3;;127.0.0.1;5002;4;D;127.0.0.1;5003;");

    // A session server is usable like the others but never enters the stored text.
    ASSERT_TRUE(client->addSessionServer("Layout", "127.0.0.1", 5005, id));
    readConfigString("OSC.servers", &text);
    EXPECT_EQ(text.find("Layout"), std::string::npos);
}

TEST_F(OSCClientTest, ExportTable) {
    writeConfigString("OSC.servers", "1;A;127.0.0.1;5000;2;B;127.0.0.1;5001;");
    OSCClient* client = OSCClient::instance();
    // An export needs a known server and is held once per module and server, so id 7 and the
    // repeated pair are both refused.
    EXPECT_FALSE(client->addExport("m1", 7));
    EXPECT_TRUE(client->addExport("m1", 1));
    EXPECT_FALSE(client->addExport("m1", 1));
    EXPECT_TRUE(client->addExport("m1", 2));
    EXPECT_TRUE(client->addExport("m2", 2));
    EXPECT_EQ(client->getExports(2), (std::vector<std::string>{"m1", "m2"}));
    // Removing a server takes its exports along for m1 and m2, while m1's export to server 1
    // stays.
    EXPECT_TRUE(client->removeServer(2));
    EXPECT_FALSE(client->isExported("m1", 2));
    EXPECT_TRUE(client->isExported("m1", 1));
    EXPECT_FALSE(client->removeExport("m2", 1));  // no entry at all
    client->forgetModule("m1");
    EXPECT_FALSE(client->isExported("m1", 1));
}

TEST_F(OSCClientTest, ParameterChangesReachExportedServersInExportOrder) {
    LoopbackReceiver first, second;
    // The receivers must exist before the list is written, since their ports go into it.
    writeConfigString("OSC.servers", "1;A;127.0.0.1;" + std::to_string(first.port) + ";2;B;127.0.0.1;" +
                                         std::to_string(second.port) + ";");
    writeConfigInt("OSC.client", 1);
    writeConfigInt("OSC.alternateTimestamps", 1);
    OSCClient* client = OSCClient::instance();
    ASSERT_TRUE(client->isEnabled());

    // The unnamed outer group adds nothing to an address: the path starts at Synth, and the blank
    // in the module's name and the slash in the parameter's become underscores.
    DorvelGroup outer(nullptr);
    auto group = std::make_unique<DorvelGroup>(&outer);
    group->setName("Synth");
    group->setParentGroup(&outer);
    UnknownDorvel module("com.example.Filter");
    module.setName("Filter 1");
    module.setParentGroup(group.get());
    Parameter gain(&module, 1, "Cut/off", 0, true, 1.0, 0.0, 4.0, 0.1, "", 3, 5, "");
    Parameter mode(&module, 2, "Mode", 0, 0, true, "", 0, 2, 0);
    mode.setChoices({"Sine", "Triangular", "Saw"});
    mode.setValue(int32_t(2));

    client->sendParameter(&gain);  // not exported: nothing
    ASSERT_TRUE(client->addExport(module.getUID(), 2));
    ASSERT_TRUE(client->addExport(module.getUID(), 1));
    client->sendParameter(&gain);
    std::vector<uint8_t> datagram = second.next();
    // The address has 23 characters and a NUL, which makes 24 without further padding: 16 + 4 + 24
    // + 4 + 4 = 52.
    ASSERT_EQ(datagram.size(), 52u);  // bundle header 16, count 4, address 24, tags 4, float 4
    EXPECT_EQ(datagram[15], 1);  // alternate time tag: immediately
    // The gain travels in decibels: its value 1.0 is 20 * log10(1.0) = 0.
    EXPECT_EQ(decodedOSC(datagram), "/Synth/Filter_1/Cut_off 0.000000");
    EXPECT_EQ(decodedOSC(first.next()), "/Synth/Filter_1/Cut_off 0.000000");

    client->sendParameter(&mode);
    // A parameter with choices sends two datagrams, first the index and then, under the name with
    // _str, the label at that index: 2 is Saw.
    EXPECT_EQ(decodedOSC(second.next()), "/Synth/Filter_1/Mode 2");
    EXPECT_EQ(decodedOSC(second.next()), "/Synth/Filter_1/Mode_str Saw");

    client->setEnabled(false);
    client->sendParameter(&gain);
    client->setEnabled(true);
    client->sendParameter(&mode);
    EXPECT_EQ(decodedOSC(first.next()), "/Synth/Filter_1/Mode 2");  // nothing from the disabled time
    module.setParentGroup(nullptr);
    group->setParentGroup(nullptr);
}

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

TEST_F(OSCClientTest, LayoutElementsReuseListedServersAndAddSessionOnes) {
    writeConfigString("OSC.servers", "1;Mixer;127.0.0.1;9000;");
    OSCClient* client = OSCClient::instance();
    TiXmlDocument document;
    // Mixer matches a listed server by name, so the element's own address and port are ignored and
    // only its exports are taken. The second name is not listed and becomes a session server with
    // id 1 + 1 = 2. The export without a dorvelID is tolerated.
    document.Parse(
        "<Root><OSCServer name=\"Mixer\" ipAddress=\"10.0.0.9\" portNumber=\"1\"><OSCExport dorvelID=\"m1\"/>"
        "<OSCExport/></OSCServer><OSCServer name=\"Lights &amp; more\" ipAddress=\"127.0.0.1\" portNumber=\"9100\">"
        "<OSCExport dorvelID=\"m2\"/></OSCServer></Root>");
    XMLSerializer serializer;
    for (const TiXmlElement* element = document.RootElement()->FirstChildElement("OSCServer"); element != nullptr;
         element = element->NextSiblingElement("OSCServer"))
        serializer.buildOSCServer(element);
    EXPECT_TRUE(client->isExported("m1", 1));
    EXPECT_EQ(client->getServerIds(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(client->isExported("m2", 2));
    std::string stored;
    readConfigString("OSC.servers", &stored);
    EXPECT_EQ(stored, "1;Mixer;127.0.0.1;9000;");  // the file's own server is not kept

    std::ostringstream out;
    // The predicate accepts only m2. Mixer is left with no export to write and so gets no element
    // at all, and the ampersand is escaped again on the way out.
    serializer.saveOSCServers(
        out, [](const void*, const std::string& uid) { return uid == "m2"; }, nullptr);
    EXPECT_EQ(out.str(),
              "\t<OSCServer name=\"Lights &amp; more\" ipAddress=\"127.0.0.1\" portNumber=\"9100\">\n"
              "\t\t<OSCExport dorvelID=\"m2\" />\n\t</OSCServer>\n");
}

}  // namespace
}  // namespace quorel::test
