// Inversion, note snapping and crossfades of spectra, sustain, and spectra turned into the loudest
// frequency and amplitude or into MIDI notes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/MIDIEvent.h"
#include "core/SystemProbe.h"
#include "modules/spectral/SpectralPitchModules.h"
#include "modules/spectral/SpectralSustain.h"
#include "modules/spectral/SpectralToNotes.h"
#include "tests/spectral/SpectralHarness.h"

namespace quorel {
namespace {

using test::spectral::Bench;
using test::spectral::Frame;
using test::spectral::Open;

// Frames of 16 bins (the smallest transform), two per block of 32 samples; the tests look at the
// first bins.
struct Small {
    Bench bench{44100, 32, 32, 2};
};

// Frames compare equal only at equal sizes, so the 16 bins are cut to the length of the short
// expected frame. n must not exceed the frame's size.
Frame head(const Frame& frame, size_t n = 4) { return Frame(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(n)); }

// ---- Inverter ------------------------------------------------------------------------------

TEST(SpectralInverterTest, TheLoudestBinsTakeTheQuietestMagnitudes) {
    Bench bench(44100, 32, 32, 1);  // 16 bins, one frame
    auto inverter = bench.make<SpectralInverter>();
    const Frame in{0, 5, 1, 4, 2, 3, 0, 0};  // five bins above the first block's threshold of 0
    test::harness::change(*inverter, SpectralInverter::idInvertRatio, 0.25);  // 4 bins from each end
    // From the loudest, the five bins hold 5, 4, 3, 2, 1. The ratio gives 0.25 * 16 = 4 ranks,
    // which receive 1, 2, 3, 4 in turn. The values come from the input, not from bins already
    // rewritten: bin 4 gets the 4 of bin 3 although bin 3 ends up with 2.
    inverter->feedMagnitudes(0, in);
    inverter->feedFrequencies(0, Frame{1, 2, 3, 4, 5, 6, 7, 8});
    inverter->process();
    // Ranks 0 to 3 from the loudest take ranks 0 to 3 from the quietest; the quietest keeps its own.
    EXPECT_EQ(head(inverter->magnitudesOut(0, 0), 8), (Frame{0, 1, 1, 2, 4, 3, 0, 0}));
    EXPECT_EQ(head(inverter->frequenciesOut(0, 0), 8), (Frame{1, 2, 3, 4, 5, 6, 7, 8}));
    test::harness::change(*inverter, SpectralInverter::idInvertRatio, 0.0);
    inverter->process();
    EXPECT_EQ(head(inverter->magnitudesOut(0, 0), 8), in) << "ratio 0 passes the input";
    // After a very loud frame, bins at or below peak x "Min mag value" pass unchanged.
    test::harness::change(*inverter, SpectralInverter::idInvertRatio, 1.0);
    // The threshold a frame meets comes from what was played before it, so the loud frame has to
    // go first. At ratio 1.0, bins above the threshold would be rearranged; an unchanged output
    // shows that even the 5 is not above it.
    inverter->feedMagnitudes(0, Frame{10000, 0, 0, 0, 0, 0, 0, 0});
    inverter->process();
    inverter->feedMagnitudes(0, in);
    inverter->process();
    EXPECT_EQ(head(inverter->magnitudesOut(0, 0), 8), in);
}

// ---- Cherizer ------------------------------------------------------------------------------

TEST(SpectralCherizerTest, FrequenciesSnapToTheNearestNote) {
    // The expectations below read noteFrequencies, so the tables must exist first. Another test in
    // the same process may have built them already.
    if (!sharedTablesBuilt()) buildSharedTables();
    Small s;
    auto cherizer = s.bench.make<SpectralCherizer>();
    // Notes 69 and 70 meet at 440 * 2^(1/24), about 452.893 Hz, so 452.89 goes down to 440 and
    // 452.9 up to 466.16. Note 0 lies near 8.18 Hz and reaches down to about 7.94, so 7.93 is out
    // of range and stays as it is, like the 20000 further down.
    cherizer->feedFrequencies(0, Frame{445.0f, 452.89f, 452.9f, 7.93f});
    cherizer->feedMagnitudes(0, Frame{1, 2, 3, 4});
    cherizer->process();
    EXPECT_EQ(head(cherizer->frequenciesOut(0, 0)), (Frame{440.0f, 440.0f, noteFrequencies[70], 7.93f}));
    EXPECT_EQ(head(cherizer->magnitudesOut(0, 0)), (Frame{1, 2, 3, 4}));
    cherizer->feedFrequencies(0, Frame{20000.0f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()});
    cherizer->process();
    // Without a logarithm a bin gets note 0, as the conversion always gave.
    EXPECT_EQ(head(cherizer->frequenciesOut(0, 1)), (Frame{20000.0f, noteFrequencies[0], noteFrequencies[0], noteFrequencies[0]}));
}

// ---- CrossFader ----------------------------------------------------------------------------

TEST(SpectralCrossFaderTest, EqualPowerMagnitudesAndLinearFrequencies) {
    Small s;
    auto fader = s.bench.make<SpectralCrossFader>();
    fader->feedMagnitudes(0, Frame(16, 2.0f));
    fader->feedMagnitudes(1, Frame(16, 4.0f));
    fader->feedFrequencies(0, Frame(16, 100.0f));
    fader->feedFrequencies(1, Frame(16, 300.0f));
    // The fader position a becomes the angle a * pi / 2. At 0.5 both gains are about 0.707, giving
    // 0.707 * (4 + 2) = 4.24, while the frequency is the plain mean, 200. The cosine of the float
    // nearest pi / 2 is not exactly 0, so the end position spells out both terms as well.
    const float quarter = static_cast<float>(0.5 * 3.141592653589793 / 2.0);
    const float nearOne = static_cast<float>(3.141592653589793 / 2.0);
    for (auto [a, magnitude, frequency] :
         {std::tuple{0.0, 2.0f, 100.0f},
          std::tuple{0.5, std::sin(quarter) * 4.0f + std::cos(quarter) * 2.0f, 200.0f},
          std::tuple{1.0, std::sin(nearOne) * 4.0f + std::cos(nearOne) * 2.0f, 300.0f}}) {
        test::harness::change(*fader, SpectralCrossFader::idFader, a);
        fader->process();
        EXPECT_EQ(fader->magnitudesOut(0, 1)[2], magnitude) << a;
        EXPECT_EQ(fader->frequenciesOut(0, 1)[2], frequency) << a;
    }
}

// ---- Sustain -------------------------------------------------------------------------------

struct SustainRig {
    SustainRig() : sustain(bench.make<SpectralSustain>()) {}
    void block(double gate, double reset, const Frame& magnitudes, const Frame& frequencies) {
        gateSamples.assign(32, gate);
        resetSamples.assign(32, reset);
        run(magnitudes, frequencies);
    }
    // Uses the gate and reset samples as they stand, so a test can alter a single one first;
    // block() overwrites them all.
    void run(const Frame& magnitudes, const Frame& frequencies) {
        struct Access : SpectralSustain {
            // A derived class may name a protected member through &Access::, and the resulting
            // pointer to member then works on a plain Dorvel reference. Port 0 is the gate, port 1
            // the reset.
            static void set(Dorvel& m, uint32_t port, const double* data) { (m.*(&Access::sampleInputs))[port] = data; }
        };
        Access::set(*sustain, 0, gateSamples.data());
        Access::set(*sustain, 1, resetSamples.data());
        sustain->feedMagnitudes(0, magnitudes);
        sustain->feedFrequencies(0, frequencies);
        sustain->process();
    }
    Bench bench{44100, 32, 32, 2};
    std::unique_ptr<Open<SpectralSustain>> sustain;
    // Members rather than locals, because the module gets raw pointers into them, which must stay
    // valid until process() has read them.
    std::vector<double> gateSamples, resetSamples;
};

TEST(SpectralSustainTest, HeldPeaksDecayPerBlockWithTheirFrequencies) {
    SustainRig rig;
    test::harness::change(*rig.sustain, SpectralSustain::idFrequencyMultiplier, 2.0);
    rig.block(1.0, 0.0, Frame{1, 0, 0, 0}, Frame{100, 200, 300, 400});
    EXPECT_EQ(head(rig.sustain->magnitudesOut(0, 0)), (Frame{1, 0, 0, 0}));
    EXPECT_EQ(head(rig.sustain->frequenciesOut(0, 0)), (Frame{200, 0, 0, 0})) << "louder bins take their input, doubled";
    // The input of 0.5 is not louder than the held 1, so the peak sounds on, times 0.965. That is
    // one step for the block: a step for each of its two frames would have given 0.931 by now. The
    // frequency is still 100 * 2, not 999 * 2.
    rig.block(1.0, 0.0, Frame{0.5f, 0, 0, 0}, Frame{999, 999, 999, 999});
    EXPECT_EQ(rig.sustain->magnitudesOut(0, 0)[0], 0.965f);
    EXPECT_EQ(rig.sustain->frequenciesOut(0, 0)[0], 200.0f) << "the held frequency, doubled";
    // A gate one sample short of 1.0: the spectrum passes.
    rig.gateSamples.assign(32, 1.0);
    // One short sample in the first half lets the spectrum through in the second frame too, and
    // its frequencies are not doubled: 50 stays 50.
    rig.gateSamples[3] = 0.999;
    rig.resetSamples.assign(32, 0.0);
    rig.run(Frame{0.25f, 0, 0, 0}, Frame{50, 60, 70, 80});
    EXPECT_EQ(head(rig.sustain->magnitudesOut(0, 1)), (Frame{0.25f, 0, 0, 0}));
    EXPECT_EQ(head(rig.sustain->frequenciesOut(0, 1)), (Frame{50, 60, 70, 80}));
    // A reset sample clears what is held before the frame: the input is louder again.
    rig.block(1.0, 0.0, Frame{0.1f, 0, 0, 0}, Frame{1, 1, 1, 1});
    EXPECT_NE(rig.sustain->magnitudesOut(0, 0)[0], 0.1f);
    rig.resetSamples.assign(32, 0.0);
    // With the held peak gone, 0.1 is louder than 0 and is taken with its own frequency, 7 * 2 =
    // 14.
    rig.resetSamples[5] = 1.0;
    rig.run(Frame{0.1f, 0, 0, 0}, Frame{7, 7, 7, 7});
    EXPECT_EQ(rig.sustain->magnitudesOut(0, 0)[0], 0.1f);
    EXPECT_EQ(rig.sustain->frequenciesOut(0, 0)[0], 14.0f);
}

// ---- Spectral To Loudest Freq/Amp ----------------------------------------------------------

TEST(SpectralToFreqAmpTest, TheFirstLoudestBinWithAFrequencyWins) {
    Small s;
    auto loudest = s.bench.make<SpectralToFreqAmp>();
    EXPECT_EQ(loudest->getPorts(portOutput)[0].name, "Frequency Output (Hz) [0, 22050.000000]");
    struct Case {
        std::vector<Frame> magnitudes, frequencies;
        double frequency, amplitude;
    };
    // Silence gives 0 and 0 whatever the frequencies. Of two equal bins the lower one wins, so 2
    // Hz. The 5 in the second frame beats the 1 in the first and brings that frame's 30 Hz. The 9
    // in bin 0 has a frequency of 0, so the 2 in bin 1 wins.
    const std::vector<Case> cases{
        {{Frame(16, 0.0f), Frame(16, 0.0f)}, {Frame{1, 2, 3, 4}, Frame{1, 2, 3, 4}}, 0.0, 0.0},
        {{Frame{0, 3, 3, 1}, Frame(16, 0.0f)}, {Frame{1, 2, 3, 4}, Frame{1, 2, 3, 4}}, 2.0, 3.0},
        {{Frame{0, 1, 0, 0}, Frame{0, 0, 5, 0}}, {Frame{1, 2, 3, 4}, Frame{10, 20, 30, 40}}, 30.0, 5.0},
        {{Frame{9, 2, 0, 0}, Frame(16, 0.0f)}, {Frame{0, 2, 3, 4}, Frame{0, 2, 3, 4}}, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        loudest->feedMagnitudeFrames(0, c.magnitudes);
        loudest->feedFrequencyFrames(0, c.frequencies);
        loudest->process();
        EXPECT_EQ(loudest->samplesOut(), std::vector<double>(32, c.frequency));
        struct Access : SpectralToFreqAmp {
            static const double* second(Dorvel& m) { return (m.*(&Access::m_sampleOut))[1]; }
        };
        EXPECT_EQ(Access::second(*loudest)[31], c.amplitude);
    }
    s.bench.change({loudest.get()}, 48000, 32, 32, 2);
    EXPECT_EQ(loudest->getPorts(portOutput)[0].name, "Frequency Output (Hz) [0, 24000.000000]");
}

// ---- Spectral To MIDI ----------------------------------------------------------------------

struct NoteRig {
    NoteRig() : notes(bench.make<SpectralToMIDI>()) {}
    std::vector<MIDIEvent> block(const Frame& magnitudes, const Frame& frequencies) {
        struct Access : SpectralToMIDI {
            static std::vector<MIDIEvent>& out(Dorvel& m) { return (m.*(&Access::midiOutputs))[0]; }
        };
        Access::out(*notes).clear();
        notes->feedMagnitudes(0, magnitudes);
        notes->feedFrequencies(0, frequencies);
        notes->process();
        return Access::out(*notes);
    }
    Bench bench{44100, 32, 32, 2};
    std::unique_ptr<Open<SpectralToMIDI>> notes;
};

struct Sent {
    int note, velocity, offset;
    float cents;
};

std::vector<Sent> sent(const std::vector<MIDIEvent>& events) {
    std::vector<Sent> out;
    for (const MIDIEvent& e : events) {
        // A release is a note-on with velocity 0, so it too must carry the status 0x90.
        EXPECT_EQ(e.status, 0x90);
        out.push_back({e.data1, e.data2, e.sampleOffset, e.detune});
    }
    return out;
}

// Detune is written here to two decimals, so it is compared within 0.05 cents; the rest must match
// exactly.
bool operator==(const Sent& a, const Sent& b) {
    return a.note == b.note && a.velocity == b.velocity && a.offset == b.offset && std::fabs(a.cents - b.cents) < 0.05f;
}
void PrintTo(const Sent& s, std::ostream* os) { *os << s.note << "/" << s.velocity << "@" << s.offset << " " << s.cents; }

TEST(SpectralToMIDITest, OneNoteSoundsWhileItStaysTheLoudest) {
    NoteRig rig;
    const Frame quiet{0.5f, 0.2f, 0, 0};
    EXPECT_TRUE(rig.block(quiet, Frame{440, 445, 0, 0}).empty()) << "at or below the threshold";
    test::harness::changeAs(*rig.notes, SpectralToMIDI::idMicrotonal, true);
    // 445 Hz is 1200 * log2(445 / 440) = 19.56 cents above note 69. The 442 Hz of the next block
    // is 7.85 cents above the same note, so nothing is sent, not even a new detune.
    EXPECT_EQ(sent(rig.block(Frame{0, 0.9f, 0, 0}, Frame{0, 445, 0, 0})), (std::vector<Sent>{{69, 100, 0, 19.56f}}));
    EXPECT_TRUE(rig.block(Frame{0, 0.9f, 0, 0}, Frame{0, 442, 0, 0}).empty()) << "the same note drifting";
    // A louder bin out of range is ignored; the next note comes with the release of the last.
    EXPECT_EQ(sent(rig.block(Frame{0, 0, 0.8f, 0.99f}, Frame{0, 0, 466.16f, 20000})),
              (std::vector<Sent>{{69, 0, 0, 19.56f}, {70, 100, 1, 0.0f}}));
    // A release carries the detune its note began with: 69 left with 19.56 although it had drifted
    // to 442 Hz.
    EXPECT_EQ(sent(rig.block(Frame(16, 0.0f), Frame(16, 0.0f))), (std::vector<Sent>{{70, 0, 0, 0.0f}}));
    EXPECT_EQ(rig.notes->getCurrentNote(), -1);
}

TEST(SpectralToMIDITest, NoNoteHangsWhenProcessingStopsOrTheModeChanges) {
    NoteRig rig;
    const Frame loud{0, 0.9f, 0, 0}, pitch{0, 440, 0, 0};
    ASSERT_EQ(rig.block(loud, pitch).size(), 1u);
    // The release owed since stop() goes out at offset 0 of the next block. The loud bin then
    // counts as a new note, whose note-on shares that offset but must follow the release; in the
    // other order the release would end the new note.
    rig.notes->stop();
    EXPECT_EQ(sent(rig.block(loud, pitch)), (std::vector<Sent>{{69, 0, 0, 0}, {69, 100, 0, 0}}))
        << "released in the next block it writes, then detected again";
    // The bin is as loud as before, yet the block after muting must carry the release and no new
    // note-on.
    rig.notes->setMode(Dorvel::modeMute, false);
    EXPECT_EQ(sent(rig.block(loud, pitch)), (std::vector<Sent>{{69, 0, 0, 0}})) << "the fade block";
    rig.notes->setMode(Dorvel::modeProcessing, false);
    rig.bench.change({rig.notes.get()}, 44100, 32, 32, 2);
    EXPECT_EQ(rig.block(loud, pitch).size(), 1u) << "a note-on only: nothing was sounding";
    // Note 69 has been sounding since the block above, so this change owes its release; the silent
    // magnitudes keep a new note from following it.
    rig.bench.change({rig.notes.get()}, 48000, 32, 32, 2);
    EXPECT_EQ(sent(rig.block(Frame(16, 0.0f), pitch)), (std::vector<Sent>{{69, 0, 0, 0}}));
}

}  // namespace
}  // namespace quorel
