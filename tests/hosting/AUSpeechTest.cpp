// The speech-synthesis unit driven by notes: the texts its speech channel is sent (recorded), and
// one real utterance of eSpeak NG.

#include <gtest/gtest.h>

#include <cmath>

#include "core/Parameter.h"
#include "tests/hosting/AUTestSupport.h"

namespace quorel::test {
namespace {

// Plays notes into the speech unit and compares the phoneme commands it sends to its speech
// channel. A recorder installed before the unit opens appends every text to spoken; the helpers
// change parameters or run one block and let the idle side follow. The tests cover a single sung
// phoneme, stepping through prepared phoneme lines, and the audio of a real utterance. Texts
// recorded during set-up are cleared before counting starts.
struct Ports : Dorvel {
    static constexpr auto midiIns = &Ports::midiInputs;
    static constexpr auto sampleOuts = &Ports::m_sampleOut;
};

class AUSpeechTest : public testing::Test {
protected:
    AUScanned scan;
    std::vector<std::string> spoken;
    // Declared last and so destroyed first, while the factory and the list of spoken texts still
    // exist.
    std::unique_ptr<AUModule> speech;

    void SetUp() override {
        setSpeechRecorder([this](const std::string& text) { spoken.push_back(text); });
        AUInfo info;
        info.manufacturer = auCode("appl");
        info.type = auCode("augn");
        info.subtype = auCode("ttsp");
        info.ins = 0;
        info.outs = 2;
        // The type id is built from a filled AUInfo because this unit carries a different
        // manufacturer code from the test units.
        speech = std::make_unique<AUModule>(*scan.factory, AUFactory::typeIdOf(info));
        ASSERT_TRUE(speech->opened);
        speech->pump();
    }
    // The recorder captures this fixture, so it is removed before the fixture's members go away.
    void TearDown() override { setSpeechRecorder(nullptr); }

    // Unlike setText(), this does not pump. A change whose effect is worked out on the idle side
    // needs a pump() from the caller, as word mode does below.
    void set(int32_t id, double value) {
        Parameter* p = speech->module->getParameter(id);
        p->setValue(value);
        speech->module->parameterChanged(id, p);
    }
    void setText(int32_t id, const std::string& text) {
        Parameter* p = speech->module->getParameter(id);
        p->setValue(text);
        speech->module->parameterChanged(id, p);
        speech->pump();
    }
    // Replaces the events of the previous block, so an empty list means a block without new notes.
    void block(std::vector<MIDIEvent> events) {
        (*speech->module.*Ports::midiIns)[0] = std::move(events);
        speech->module->process();
        speech->pump();
    }
    static MIDIEvent event(uint8_t status, uint8_t data1, uint8_t data2) {
        MIDIEvent e;
        e.status = status;
        e.data1 = data1;
        e.data2 = data2;
        return e;
    }
    // The note-on and the note-off need separate blocks, because a note that starts and ends
    // within one block is not spoken.
    void note(uint8_t key = 69) {
        block({event(0x90, key, 100)});
        block({event(0x80, key, 0)});
    }
};

TEST_F(AUSpeechTest, ASinglePhonemeIsSungAtTheNotesPitch) {
    DorvelAU& m = *speech->module;
    EXPECT_EQ(m.getPortCount(portInput, portMIDI), 1u);
    EXPECT_EQ(m.getParameter(DorvelAU::idPhoneme)->getChoices().size(), 42u);
    EXPECT_EQ(m.getParameter(DorvelAU::idPhoneme)->getChoices()[11], "AA");
    bool on = false;
    m.getParameter(DorvelAU::idSinglePhonemeMode)->getValue(on);
    EXPECT_TRUE(on);
    set(DorvelAU::idPhoneme, 11);
    set(DorvelAU::idPhonemeDuration, 120.7);
    spoken.clear();
    note();
    ASSERT_EQ(spoken.size(), 1u);
    // Index 11 is "AA", the duration 120.7 is cut to whole milliseconds, and key 69 is 440 Hz,
    // given for both the start and the end of the phoneme.
    EXPECT_EQ(spoken[0], "[[inpt TUNE]]AA {D 120; P 440:0 440:100}");
    // The highest bend raises the pitch by 8191/8192 of an octave.
    block({event(0xE0, 127, 127), event(0x90, 69, 100)});
    block({event(0x80, 69, 0)});
    ASSERT_EQ(spoken.size(), 2u);
    // Skips the four characters of "; P " and reads up to the colon. Data bytes 127 and 127 make
    // 16383, which is 8191 above the centre of 8192, so about 879.93 Hz is expected.
    const double bent = std::atof(spoken[1].c_str() + spoken[1].find("; P ") + 4);
    EXPECT_NEAR(bent, 440.0 * std::exp2(8191.0 / 8192.0), 0.01);
    // A note-on and its note-off in one block speak nothing.
    block({event(0xE0, 0, 64), event(0x90, 60, 100), event(0x80, 60, 0)});
    EXPECT_EQ(spoken.size(), 2u);
}

TEST_F(AUSpeechTest, TextModeSpeaksTheNextUnitWithEveryNote) {
    set(DorvelAU::idSinglePhonemeMode, 0);
    set(DorvelAU::idOverridePitch, 0);
    setText(DorvelAU::idSpeechPhonemes,
            "[[inpt TUNE]]\nh {D 120; P 200.0:0}\n~ {W 1}\nEH {D 80; P 210.0:0}\nl {D 40; P 190.0:0}\n[[inpt TEXT]]\n");
    // The "~" line marks a word boundary and the bracketed lines switch the input mode, so three
    // phoneme lines remain as units.
    ASSERT_EQ(speech->module->getSpeechUnits().size(), 3u);
    spoken.clear();
    for (int i = 0; i < 4; ++i) note();
    ASSERT_EQ(spoken.size(), 4u);
    EXPECT_EQ(spoken[0], "[[inpt TUNE]]h {D 120; P 200.0:0}");
    EXPECT_EQ(spoken[1], "[[inpt TUNE]]EH {D 80; P 210.0:0}");
    // With three units, the fourth note wraps round to the first, so the next note below speaks
    // the second.
    EXPECT_EQ(spoken[3], spoken[0]);
    // Half the durations, the lines' own pitch; with the override the note's pitch.
    set(DorvelAU::idDurationScale, 0.5);
    note();
    EXPECT_EQ(spoken.back(), "[[inpt TUNE]]EH {D 40; P 210.0:0}");
    set(DorvelAU::idOverridePitch, 1);
    note(81);
    // The duration 40 is halved to 20, and key 81, an octave above 69, gives 880 Hz in place of
    // the line's 190.
    EXPECT_EQ(spoken.back(), "[[inpt TUNE]]l {D 20; P 880:0 880:100}");
    // Word mode joins the lines of a word.
    set(DorvelAU::idWordMode, 1);
    speech->pump();
    // The boundary after "h" leaves two words: "h" alone, and "EH" with "l".
    ASSERT_EQ(speech->module->getSpeechUnits().size(), 2u);
    set(DorvelAU::idDurationScale, 1.0);
    note();
    note();
    // Two notes are needed to reach the second word. Its lines share one opening command and each
    // ends in a line break, which a single line does not have.
    EXPECT_EQ(spoken.back(), "[[inpt TUNE]]EH {D 80; P 440:0 440:100}\nl {D 40; P 440:0 440:100}\n");
}

TEST_F(AUSpeechTest, ETextIsTranscribedAndSungByESpeak) {
    if (!speechEngineAvailable()) GTEST_SKIP() << "eSpeak NG or its voice data (espeak-ng-data) is missing";
    setText(DorvelAU::idSpeechText, "hello world");
    const std::string phonemes = speech->module->getParameter(DorvelAU::idSpeechPhonemes)->getStringValue();
    EXPECT_EQ(phonemes.rfind("[[inpt TUNE]]", 0), 0u);
    EXPECT_NE(phonemes.find("{W 1}"), std::string::npos);
    // A lower bound, since the exact transcription is up to the speech engine.
    EXPECT_GE(speech->module->getSpeechUnits().size(), 5u);
    set(DorvelAU::idPhoneme, 11);
    set(DorvelAU::idPhonemeDuration, 300);
    // Single phoneme mode is on by default, so this sings phoneme 11 at 220 Hz rather than the
    // transcribed text.
    block({event(0x90, 57, 100)});
    double energy = 0.0;
    // The energy is summed over 100 blocks, or 6400 samples, so the sound need not begin in the
    // first one. No note-off is sent meanwhile.
    for (int i = 0; i < 100; ++i) {
        block({});
        for (uint32_t s = 0; s < 64; ++s) energy += std::fabs((*speech->module.*Ports::sampleOuts)[0][s]);
    }
    EXPECT_GT(energy, 1.0) << "the utterance was silent";
}

}  // namespace
}  // namespace quorel::test
