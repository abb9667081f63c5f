// Sound through the spectral domain in a real plug-in build: the test host renders layouts of
// host input -> FFT -> [Bin Delay or Spectral Freeze] -> iFFT -> host output (rectangular
// windows, the default FFT size 512 and overlap 2) over bin-centre sines made by sox. Without a
// module in between the rendered WAV is the input four times louder and FFT size - hop = 256
// samples later. A layout of FFT -> Spectral To MIDI plays the sine's note to the host's MIDI
// output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace quorel::test {

const std::string& hostHome();

namespace {

// Host input -> FFT (rectangular window) -> [middle] -> iFFT -> host output. The middle module
// takes the FFT's frequency and magnitude outputs on its inputs `frequencyIn` and `magnitudeIn`
// and gives its outputs 0 (frequency) and 1 (magnitude) to the iFFT; without one the FFT feeds
// the iFFT directly.
std::string spectralLayout(const std::string& middle = "", int frequencyIn = 0, int magnitudeIn = 1) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
        "\t<DorvelGroup id=\"G_testhost\" displayName=\"Spectral\">\n"
        "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
        "\t\t<Dorvel type=\"com.quorel.FFT\" id=\"D_fft\" displayName=\"FFT\">\n"
        "\t\t\t<Parameter id=\"0\">0</Parameter>\n\t\t</Dorvel>\n"
        "\t\t<Dorvel type=\"com.quorel.iFFT\" id=\"D_ifft\" displayName=\"iFFT\">\n"
        "\t\t\t<Parameter id=\"0\">0</Parameter>\n\t\t</Dorvel>\n" +
        middle +
        "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"D_fft\" listenerChannel=\"0\"/>\n";
    const std::string into = middle.empty() ? "D_ifft" : "D_middle";
    const std::string from = middle.empty() ? "D_fft" : "D_middle";
    text += "\t\t<Link producerId=\"D_fft\" producerChannel=\"0\" listenerId=\"" + into + "\" listenerChannel=\"" +
            std::to_string(middle.empty() ? 0 : frequencyIn) + "\"/>\n";
    text += "\t\t<Link producerId=\"D_fft\" producerChannel=\"1\" listenerId=\"" + into + "\" listenerChannel=\"" +
            std::to_string(middle.empty() ? 1 : magnitudeIn) + "\"/>\n";
    if (!middle.empty()) {
        text += "\t\t<Link producerId=\"D_middle\" producerChannel=\"0\" listenerId=\"D_ifft\" listenerChannel=\"0\"/>\n";
        text += "\t\t<Link producerId=\"D_middle\" producerChannel=\"1\" listenerId=\"D_ifft\" listenerChannel=\"1\"/>\n";
    }
    return text +
           "\t\t<Link producerId=\"D_ifft\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";
}

// The left channel of a WAV file, through sox as raw 32-bit floats.
std::vector<float> leftChannel(const std::string& wav) { return soxSamples(wav, "-c 1", "remix 1"); }

#define REQUIRE_SOX()                                                                                   \
    do {                                                                                               \
        std::string found;                                                                             \
        if (runCommand("command -v sox", found) != 0)                                                  \
            GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh installs it)";              \
    } while (false)

// A sox-made stereo sine (`effect` after "synth 1") rendered through the layout by the test host
// program with the 2-channel effect build; the input's and the output's left channels.
struct Render {
    std::vector<float> in, out;
};

Render render(const std::string& name, const std::string& layoutText, const std::string& effect) {
    std::string text;
    const std::string folder = hostHome() + "/spectral";
    EXPECT_EQ(runCommand("mkdir -p '" + folder + "'", text), 0);
    const std::string input = folder + "/" + name + "-in.wav";
    const std::string output = folder + "/" + name + "-out.wav";
    const std::string layout = folder + "/" + name + ".dorvel";
    std::ofstream(layout, std::ios::binary) << layoutText;
    EXPECT_EQ(runCommand("sox -n -r 44100 -c 2 -b 32 -e floating-point '" + input + "' synth " + effect, text), 0) << text;
    const std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                                pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --layout '" + layout +
                                "' --input '" + input + "' --output '" + output + "' --rate 44100 --block 512";
    text.clear();
    EXPECT_EQ(runCommand(command, text), 0) << text;
    EXPECT_NE(text.find("latency 0"), std::string::npos) << text;
    Render result{leftChannel(input), leftChannel(output)};
    EXPECT_EQ(result.out.size(), result.in.size());
    return result;
}

// The largest difference between the output and four times the input `latency` samples earlier,
// over whole blocks from `from` on (the host's last, shorter block takes the plug-in's
// re-blocking path).
double worstAgainstInput(const Render& r, size_t latency, size_t from) {
    const size_t wholeBlocks = std::min(r.out.size(), r.in.size()) / 512 * 512;
    double worst = 0.0;
    for (size_t n = from; n < wholeBlocks; ++n) worst = std::max(worst, std::fabs(r.out[n] - 4.0 * r.in[n - latency]));
    return worst;
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t n = from; n < to && n < x.size(); ++n) sum += static_cast<double>(x[n]) * x[n];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(SpectralRenderTest, FFTThenInverseFFTGivesFourTimesTheSineFFTSizeMinusHopLater) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    REQUIRE_SOX();
    // Bin 10 of 512 at 44100 Hz: 10 x 44100 / 512 Hz, amplitude 0.2.
    const Render r = render("plain", spectralLayout(), "1 sine 861.328125 vol 0.2");
    const std::vector<float>& out = r.out;
    ASSERT_GT(out.size(), 20000u);
    constexpr size_t latency = 256;
    // Before the sine arrives: silence, up to the transform's rounding.
    for (size_t n = 0; n < latency; ++n) ASSERT_LT(std::fabs(out[n]), 1e-6f) << n;
    EXPECT_LT(worstAgainstInput(r, latency, 2048), 1e-5);
}

TEST(SpectralRenderTest, ABinDelayHoldsBackOnlyItsOwnBin) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    REQUIRE_SOX();
    // 20 ms at 1024 ring frames per 5 s: 4 frames of 256 samples for bin 10, the sine's bin.
    std::string values;
    for (int bin = 0; bin < 256; ++bin) values += bin == 10 ? "20.0," : "0.0,";
    const std::string delay = "\t\t<Dorvel type=\"com.quorel.SpectralBinDelay2\" id=\"D_middle\" displayName=\"Bin Delay\">\n"
                              "\t\t\t<CustomData name=\"SampleRate\">44100</CustomData>\n"
                              "\t\t\t<CustomData name=\"FFTSize\">512</CustomData>\n"
                              "\t\t\t<CustomData name=\"valuesForBin\">" + values + "</CustomData>\n\t\t</Dorvel>\n";
    // Half a second of sine: the steady part is the sine itself; its end rings on in bin 10 for the
    // 4 frames of the delay, while the undelayed chain falls silent at once.
    const std::string sine = "0.5 sine 861.328125 vol 0.2 pad 0 0.5";
    const Render plain = render("undelayed", spectralLayout(), sine);
    const Render r = render("bindelay", spectralLayout(delay), sine);
    ASSERT_GT(r.out.size(), 40000u);
    double worst = 0.0;
    for (size_t n = 4096; n < 20480; ++n) worst = std::max(worst, std::fabs(r.out[n] - 4.0 * r.in[n - 256]));
    EXPECT_LT(worst, 1e-5);
    const size_t end = 22050 + 256;
    EXPECT_GT(rms(r.out, end + 100, end + 900), 0.4) << "bin 10 is still to come";
    EXPECT_LT(rms(plain.out, end + 100, end + 900), 0.15);
    EXPECT_LT(rms(r.out, end + 1124, end + 1924), 0.15) << "and has come";
    EXPECT_LT(rms(r.out, end + 3000, end + 8000), 1e-4);
}

TEST(SpectralRenderTest, AForcedFreezeKeepsSoundingAfterTheInputStops) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    REQUIRE_SOX();
    // The freeze's spectral inputs are its third and fourth ports, after the gate and trigger.
    const std::string freeze = "\t\t<Dorvel type=\"com.quorel.SpectralFreeze\" id=\"D_middle\" displayName=\"Freeze\">\n"
                               "\t\t\t<Parameter id=\"2\">1</Parameter>\n\t\t</Dorvel>\n";
    const Render plain = render("unfrozen", spectralLayout(), "0.5 sine 861.328125 vol 0.2 pad 0 0.5");
    const Render frozen = render("frozen", spectralLayout(freeze, 2, 3), "0.5 sine 861.328125 vol 0.2 pad 0 0.5");
    ASSERT_GT(frozen.out.size(), 40000u);
    EXPECT_LT(rms(plain.out, 30000, 40000), 1e-4) << "without the freeze the tail is silent";
    EXPECT_GT(rms(frozen.out, 30000, 40000), 0.05) << "the frozen spectrum goes on sounding";
    for (float x : frozen.out) ASSERT_TRUE(std::isfinite(x));
}

TEST(SpectralRenderTest, SpectralToMIDIPlaysTheSinesNoteToTheHost) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    REQUIRE_SOX();
    std::string text;
    const std::string folder = hostHome() + "/spectral";
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'", text), 0);
    const std::string input = folder + "/a440.wav";
    ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 -b 32 -e floating-point '" + input + "' synth 0.5 sine 440 vol 0.5 pad 0 0.5", text), 0);
    const std::vector<float> sine = leftChannel(input);
    // Host input -> FFT -> Spectral To MIDI (threshold 0.1) -> the host's MIDI output (pin 2).
    const std::string layout =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
        "\t<DorvelGroup id=\"G_testhost\" displayName=\"Spectral\">\n"
        "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
        "\t\t<Dorvel type=\"com.quorel.FFT\" id=\"D_fft\" displayName=\"FFT\">\n"
        "\t\t\t<Parameter id=\"0\">0</Parameter>\n\t\t</Dorvel>\n"
        "\t\t<Dorvel type=\"com.quorel.SpectralToMidi\" id=\"D_notes\" displayName=\"Spectral To MIDI\">\n"
        "\t\t\t<Parameter id=\"0\">0.1</Parameter>\n\t\t</Dorvel>\n"
        "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"D_fft\" listenerChannel=\"0\"/>\n"
        "\t\t<Link producerId=\"D_fft\" producerChannel=\"0\" listenerId=\"D_notes\" listenerChannel=\"0\"/>\n"
        "\t\t<Link producerId=\"D_fft\" producerChannel=\"1\" listenerId=\"D_notes\" listenerChannel=\"1\"/>\n"
        "\t\t<Link producerId=\"D_notes\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"2\"/>\n"
        "\t</DorvelGroup>\n</BoardLayout>\n";
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    std::vector<std::pair<int64_t, HostMidi>> events;
    for (size_t start = 0; start + 512 <= sine.size(); start += 512) {
        for (int c = 0; c < 2; ++c) std::copy_n(sine.begin() + static_cast<ptrdiff_t>(start), 512, in.pointers()[c]);
        host.processFloat(in.pointers(), out.pointers(), 512);
        for (const HostMidi& m : host.midiFromPlugin) events.emplace_back(static_cast<int64_t>(start), m);
        host.midiFromPlugin.clear();
    }
    ASSERT_EQ(events.size(), 2u) << "one note-on while the sine sounds, one note-off after it";
    EXPECT_EQ(events[0].second.status, 0x90);
    EXPECT_EQ(events[0].second.data1, 69);
    EXPECT_EQ(events[0].second.data2, 100);
    EXPECT_LT(events[0].first, 2048);
    EXPECT_EQ(events[1].second.data1, 69);
    EXPECT_EQ(events[1].second.data2, 0);
    EXPECT_GT(events[1].first, 22050 - 2048);
    EXPECT_LT(events[1].first, 22050 + 2048);
}

}  // namespace
}  // namespace quorel::test
