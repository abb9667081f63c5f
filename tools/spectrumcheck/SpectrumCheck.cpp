// Checks that a mono render holds the tones it should: for each expected frequency, the power
// within a band around it matches the expected power, and nearly nothing lies outside the bands.
//
//   dorvel-spectrumcheck RENDER.wav EXPECTED.txt [BAND_HZ] [TOLERANCE_DB]
//
// EXPECTED.txt: one "frequency power" pair a line (power as the mean square the tone adds to the
// signal). The spectrum is one Hann-windowed transform of the longest power-of-two stretch at
// the end of the render. Exit status 0 when every band is within the tolerance (default 0.5 dB,
// bands of +-1 Hz) and the power outside all bands is under 1 % of the total.

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/fft/FFTReal.h"

namespace {

struct Tone {
    double frequency;
    double power;
};

std::vector<float> readMono(const char* path, double& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> samples;
    if (info.channels == 1 && info.frames > 0) {
        samples.resize(static_cast<size_t>(info.frames));
        samples.resize(static_cast<size_t>(sf_readf_float(file, samples.data(), info.frames)));
    }
    sf_close(file);
    rate = info.samplerate;
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dorvel-spectrumcheck RENDER.wav EXPECTED.txt [BAND_HZ] [TOLERANCE_DB]\n");
        return 2;
    }
    const double band = argc > 3 ? std::atof(argv[3]) : 1.0;
    const double tolerance = argc > 4 ? std::atof(argv[4]) : 0.5;
    double rate = 0.0;
    const std::vector<float> samples = readMono(argv[1], rate);
    std::vector<Tone> tones;
    std::ifstream expected(argv[2]);
    for (Tone tone{}; expected >> tone.frequency >> tone.power;) tones.push_back(tone);
    if (samples.size() < 4096 || rate <= 0.0 || tones.empty()) {
        std::fprintf(stderr, "%s: no mono render of at least 4096 samples, or no expected tones\n", argv[1]);
        return 1;
    }

    uint32_t length = 1;
    while (static_cast<size_t>(length) * 2 <= samples.size()) length *= 2;
    quorel::FFTReal fft(length);
    double* signal = quorel::FFTReal::allocateArray(length);
    double* packed = quorel::FFTReal::allocateArray(length);
    double* work = quorel::FFTReal::allocateArray(length);
    if (!fft.isReady() || signal == nullptr || packed == nullptr || work == nullptr) {
        std::fprintf(stderr, "no transform of %u samples\n", length);
        return 1;
    }
    const size_t start = samples.size() - length;
    const double pi = 3.14159265358979323846;
    double windowSquares = 0.0;
    for (uint32_t i = 0; i < length; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * i / length);
        windowSquares += w * w;
        signal[i] = w * samples[start + i];
    }
    fft.forward(signal, packed, work);

    // Power of bin k as a share of the signal's mean square (Parseval over the window), the two
    // halves of the spectrum folded into one.
    const uint32_t half = length / 2;
    const double scale = 2.0 / (static_cast<double>(length) * windowSquares);
    auto binPower = [&](uint32_t k) {
        const double re = packed[k];
        const double im = k == 0 || k == half ? 0.0 : packed[half + k];
        return (re * re + im * im) * (k == 0 || k == half ? 0.5 : 1.0) * scale;
    };
    double total = 0.0;
    for (uint32_t k = 0; k <= half; ++k) total += binPower(k);

    const double binWidth = rate / length;
    double inBands = 0.0;
    int failures = 0;
    for (const Tone& tone : tones) {
        const auto low = static_cast<uint32_t>(std::max(0.0, std::ceil((tone.frequency - band) / binWidth)));
        const auto high = static_cast<uint32_t>(std::min<double>(half, std::floor((tone.frequency + band) / binWidth)));
        double power = 0.0;
        for (uint32_t k = low; k <= high; ++k) power += binPower(k);
        inBands += power;
        const double off = 10.0 * std::log10(power / tone.power);
        if (!(std::fabs(off) <= tolerance)) {
            std::fprintf(stderr, "%s: %.3f Hz holds %.4g, expected %.4g (%+.2f dB)\n", argv[1], tone.frequency, power,
                         tone.power, off);
            ++failures;
        }
    }
    const double outside = total - inBands;
    std::printf("%s: %zu tones within %.2f dB: %s; outside the bands %.3g %% of the power\n", argv[1], tones.size(),
                tolerance, failures == 0 ? "yes" : "no", 100.0 * outside / total);
    quorel::FFTReal::freeArray(signal);
    quorel::FFTReal::freeArray(packed);
    quorel::FFTReal::freeArray(work);
    return failures == 0 && outside <= 0.01 * total ? 0 : 1;
}
