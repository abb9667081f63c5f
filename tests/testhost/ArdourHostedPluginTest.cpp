// A saved Ardour session renders alike each time while the build hosts a plug-in that draws its
// noise from the C library's generator: Debian's Kars fills each note's string with rand()
// values, so the build must leave the host process's sequence where the host left it. The
// build's own Step Sequencer, following Ardour's transport, plays the notes into Kars.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testhost/ArdourSessions.h"
#include "tests/testhost/ScannedPlugin.h"
#include "tests/testhost/StepSequencerData.h"

namespace {

using namespace quorel;
using namespace quorel::test;
using namespace quorel::test::ardour;
namespace fs = std::filesystem;

constexpr const char* kars = "/usr/lib/vst/Kars-vst.so";

// Four notes a bar from the sequencer, synced to the host, a quarter of a beat after each beat,
// into the hosted plug-in TYPE, whose one output goes to both of the host's.
std::string karsLayout(const std::string& type) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Kars\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MidiStepSequencer\" id=\"D_steps\" displayName=\"Steps\">\n" +
           stepSequencerData({{2, 48, 100}, {10, 55, 100}, {18, 60, 100}, {26, 64, 100}}) +
           "\t\t</Dorvel>\n"
           "\t\t<Dorvel type=\"" + type + "\" id=\"D_kars\" displayName=\"Kars\"/>\n"
           "\t\t<Link producerId=\"D_steps\" producerChannel=\"0\" listenerId=\"D_kars\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_kars\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_kars\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"1\"/>\n"
           "\t</DorvelGroup>\n"
           "\t<SyncLink source=\"D_testhost\" destination=\"D_steps\"/>\n"
           "</BoardLayout>\n";
}

// Kars in the home's plug-in folder and in the build's plug-in cache there; its type id, empty
// when the scan did not find it.
std::string installKars(const fs::path& home) { return scanIntoCache(home, home / "vst", kars, "Kars-vst.so"); }

double rmsDBFS(const Render& render) {
    double energy = 0.0;
    for (float sample : render.samples) energy += static_cast<double>(sample) * sample;
    if (render.samples.empty() || energy == 0.0) return -HUGE_VAL;
    return 10.0 * std::log10(energy / static_cast<double>(render.samples.size()));
}

// The frames at which each note starts sounding: the first sound after at least a step of
// silence, at a frame's first channel.
std::vector<size_t> noteStarts(const Render& render, size_t quiet) {
    const size_t channels = static_cast<size_t>(std::max(render.channels, 1));
    std::vector<size_t> starts;
    size_t silent = quiet;
    for (size_t frame = 0; frame * channels < render.samples.size(); ++frame) {
        bool sounding = false;
        for (size_t c = 0; c < channels; ++c) sounding |= render.samples[frame * channels + c] != 0.0f;
        if (!sounding) {
            ++silent;
            continue;
        }
        if (silent >= quiet) starts.push_back(frame);
        silent = 0;
    }
    return starts;
}

TEST_F(ArdourSession, AHostedPluginDrawingFromTheCLibrarysGeneratorRendersAlikeEachTime) {
    if (!fs::exists(kars)) GTEST_SKIP() << "no Kars (Debian package dpf-plugins-vst absent)";
    std::string type;
    // Scanned before the build is there, so that the build's cache holds Kars alone.
    ASSERT_NO_FATAL_FAILURE(prepare("ardour-kars", [&] {
        type = installKars(home);
        ASSERT_FALSE(type.empty()) << "the scan did not find Kars";
    }));
    constexpr int64_t seconds = 3;
    // The exporter's first rolling cycle starts a few samples apart from one run to the next while
    // it reports the timeline's start: a note in that cycle would sound that much later in one
    // render than in another, and the notes after it would not. The pattern's first note comes a
    // quarter of a beat in, past that cycle. At 112.5 beats a minute every note also lies a whole
    // number of 1,024-sample blocks after the first.
    ASSERT_NO_FATAL_FAILURE(makeLevelSession(seconds, karsLayout(type), "112.5"));

    std::vector<Render> renders;
    // Each run's exporter output and the build's log of it: the next run replaces both.
    std::vector<std::string> records;
    std::string levels;
    for (int take = 1; take <= 3; ++take) {
        renders.push_back(exportSession("level", home / ("render" + std::to_string(take) + ".wav")));
        records.push_back(output + "\nthe build's log:\n" +
                          fileText((home / ".local/share/Quorel/Dorvel/dorvelpluginVSTardour7-export.log").string()));
        char level[32];
        std::snprintf(level, sizeof level, " %.2f", rmsDBFS(renders.back()));
        levels += level;
    }
    std::printf("dBFS of the three renders:%s\n", levels.c_str());
    const Render& first = renders.front();
    ASSERT_EQ(first.channels, 2) << records.front();
    ASSERT_EQ(first.samples.size(), static_cast<size_t>(seconds * rate) * static_cast<size_t>(first.channels))
        << records.front();
    // Kars sounds in every run: the notes reached it from the sequencer and its string reached the outputs.
    for (size_t take = 0; take < renders.size(); ++take)
        EXPECT_GT(rmsDBFS(renders[take]), -60.0) << "render " << take + 1 << " is silent\n" << records[take];
    // The renders are compared note by note, each from its own first sound, over the step the
    // note is held. The sequencer places each note's on and off within the host's block from the
    // position the host reports, and the exporter's first cycle starts a few samples apart from
    // one run to the next: a note's off may come a sample later against its on in one render than
    // in another, which changes only its release. The string's noise, drawn from the generator at
    // each note's on, must be the same sample for sample.
    const auto step = static_cast<size_t>(rate * 60 / 112.5 / 8);  // a sequencer step at this tempo, in frames
    const size_t channels = static_cast<size_t>(first.channels);
    const std::vector<size_t> notes = noteStarts(first, step);
    EXPECT_GE(notes.size(), 4u) << "notes in the first render";
    for (size_t take = 1; take < renders.size(); ++take) {
        ASSERT_EQ(renders[take].samples.size(), first.samples.size());
        const std::vector<size_t> others = noteStarts(renders[take], step);
        ASSERT_EQ(others.size(), notes.size()) << "render " << take + 1;
        for (size_t n = 0; n < notes.size(); ++n) {
            const size_t shift = notes[n] > others[n] ? notes[n] - others[n] : others[n] - notes[n];
            ASSERT_LE(shift, 1024u) << "render " << take + 1 << ", note " << n + 1;
            const size_t held = std::min({step - 2, first.samples.size() / channels - std::max(notes[n], others[n])});
            size_t differing = 0;
            for (size_t i = 0; i < held * channels; ++i)
                differing += renders[take].samples[others[n] * channels + i] != first.samples[notes[n] * channels + i];
            EXPECT_EQ(differing, 0u) << "render " << take + 1 << ", note " << n + 1 << " (at frames " << notes[n]
                                     << " and " << others[n] << ") differs from the first; dBFS:" << levels;
        }
    }
}

}  // namespace
