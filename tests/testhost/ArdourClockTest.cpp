// A Sync To MIDI Clock in the build, rendered by Ardour's exporter: Ardour re-blocks every session,
// and its transport, started once, gives one Start and the clocks, not a Continue at every engine
// block. The clock's messages become a signal through a MIDI Activity (a 1.0 at each message).

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/testhost/ArdourSessions.h"

namespace {

using namespace quorel::test;
using namespace quorel::test::ardour;

constexpr const char* clockLayout =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Clock\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.SyncToMIDI\" id=\"D_clock\" displayName=\"C\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.MIDIActivity\" id=\"D_activity\" displayName=\"A\"/>\n"
    "\t\t<Link producerId=\"D_clock\" producerChannel=\"0\" listenerId=\"D_activity\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"D_activity\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"D_activity\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"1\"/>\n"
    "\t</DorvelGroup>\n"
    "\t<SyncLink source=\"D_testhost\" destination=\"D_clock\"/>\n"
    "</BoardLayout>\n";

TEST_F(ArdourSession, TheMIDIClockSendsOneStartAndTheClocksOnly) {
    ASSERT_NO_FATAL_FAILURE(prepare("ardour-clock"));
    constexpr int64_t seconds = 4;
    ASSERT_NO_FATAL_FAILURE(makeLevelSession(seconds, clockLayout));
    const Render render = exportSession("level", home / "clock.wav");
    ASSERT_GT(render.channels, 0) << "no render\n" << output;
    const size_t channels = static_cast<size_t>(render.channels);
    std::vector<size_t> at;  // frames that hold a message
    for (size_t i = 0; i < render.samples.size(); i += channels)
        if (render.samples[i] != 0.0f) at.push_back(i / channels);
    // 24 clocks a quarter note at 120 beats a minute and the Start; a Continue at each engine
    // block would add 47 a second.
    const double clocks = static_cast<double>(seconds) * 48.0;
    EXPECT_NEAR(static_cast<double>(at.size()), clocks + 1.0, 3.0) << nonZero(render);
    // Ardour cuts its positions to ticks: still every clock once, 1,000 frames apart at 48 kHz,
    // and nothing between them (a lost clock leaves a gap of 2,000, a Song Position Pointer a
    // shorter one). The Start and the first clock share a frame.
    for (size_t k = 1; k < at.size(); ++k)
        EXPECT_NEAR(static_cast<double>(at[k] - at[k - 1]), 1000.0, 1.0) << "message " << k << " at frame " << at[k];
}

}  // namespace
