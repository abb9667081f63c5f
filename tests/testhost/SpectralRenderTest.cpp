// Sound through the spectral domain in a real plug-in build: the test host renders a layout of
// host input -> FFT -> iFFT -> host output (rectangular windows, the default FFT size 512 and
// overlap 2) over a bin-centre sine made by sox. The rendered WAV is the input four times louder
// and FFT size - hop = 256 samples later.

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

namespace quorel::test {

const std::string& hostHome();

namespace {

const char* const spectralLayout =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Spectral\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.FFT\" id=\"D_fft\" displayName=\"FFT\">\n"
    "\t\t\t<Parameter id=\"0\">0</Parameter>\n\t\t</Dorvel>\n"
    "\t\t<Dorvel type=\"com.quorel.iFFT\" id=\"D_ifft\" displayName=\"iFFT\">\n"
    "\t\t\t<Parameter id=\"0\">0</Parameter>\n\t\t</Dorvel>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"D_fft\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"D_fft\" producerChannel=\"0\" listenerId=\"D_ifft\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"D_fft\" producerChannel=\"1\" listenerId=\"D_ifft\" listenerChannel=\"1\"/>\n"
    "\t\t<Link producerId=\"D_ifft\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
    "\t</DorvelGroup>\n</BoardLayout>\n";

// Runs a shell command; its exit status and what it printed.
// The left channel of a WAV file, through sox as raw 32-bit floats.
std::vector<float> leftChannel(const std::string& wav) {
    const std::string raw = wav + ".raw";
    std::string text;
    if (runCommand("sox '" + wav + "' -t f32 -c 1 '" + raw + "' remix 1", text) != 0) {
        ADD_FAILURE() << text;
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
    return samples;
}

TEST(SpectralRenderTest, FFTThenInverseFFTGivesFourTimesTheSineFFTSizeMinusHopLater) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    std::string text;
    if (runCommand("command -v sox", text) != 0) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh installs it)";

    const std::string folder = hostHome() + "/spectral";
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'", text), 0);
    const std::string input = folder + "/sine.wav";
    const std::string output = folder + "/render.wav";
    const std::string layout = folder + "/spectral.dorvel";
    std::ofstream(layout, std::ios::binary) << spectralLayout;
    // Bin 10 of 512 at 44100 Hz: 10 x 44100 / 512 Hz, amplitude 0.2.
    ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 -b 32 -e floating-point '" + input + "' synth 1 sine 861.328125 vol 0.2", text),
              0)
        << text;
    const std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                                pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --layout '" + layout +
                                "' --input '" + input + "' --output '" + output + "' --rate 44100 --block 512";
    text.clear();
    ASSERT_EQ(runCommand(command, text), 0) << text;
    EXPECT_NE(text.find("latency 0"), std::string::npos) << text;

    const std::vector<float> in = leftChannel(input);
    const std::vector<float> out = leftChannel(output);
    ASSERT_EQ(out.size(), in.size());
    ASSERT_GT(out.size(), 20000u);
    constexpr size_t latency = 256;
    // Before the sine arrives: silence, up to the transform's rounding.
    for (size_t n = 0; n < latency; ++n) ASSERT_LT(std::fabs(out[n]), 1e-6f) << n;
    // The host's last, shorter block takes the plug-in's re-blocking path; only whole blocks count.
    const size_t wholeBlocks = out.size() / 512 * 512;
    double worst = 0.0;
    for (size_t n = 2048; n < wholeBlocks; ++n) worst = std::max(worst, std::fabs(out[n] - 4.0 * in[n - latency]));
    EXPECT_LT(worst, 1e-5);
}

}  // namespace
}  // namespace quorel::test
