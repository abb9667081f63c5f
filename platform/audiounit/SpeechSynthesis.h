#pragma once
// Speech synthesis as the speech-synthesis unit offers it (voices, a speech channel, phoneme
// conversion, speaking text and "[[inpt TUNE]]" phoneme texts), on eSpeak NG, and the unit
// itself (subtype 'ttsp'), which the registry ships: it renders the last utterance, resampled
// with speexdsp to its output rate.
//
// Lossy on eSpeak NG: each TUNE line's phoneme symbol is mapped to an eSpeak phoneme, the line's
// duration to the speaking rate of the utterance (eSpeak has no per-phoneme durations) and its
// first pitch point to eSpeak's pitch setting (no contour within a phoneme); word boundaries
// ("~ {W 1}" lines) are kept. The transcription of a text is eSpeak's text-to-phonemes mapped back
// to the 42 symbols, each line given the default duration and pitch.
//
// Threads: the channel calls run on the worker thread (eSpeak is one global engine; a lock keeps
// its calls apart); the unit's render only takes finished utterances, without a lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audiounit/AUUnit.h"

struct SpeechChannelRecord;
using SpeechChannel = SpeechChannelRecord*;

struct VoiceSpec {
    uint32_t creator;
    uint32_t id;
};

#pragma pack(push, 2)
struct VoiceDescription {
    int32_t length;
    VoiceSpec voice;
    int32_t version;
    uint8_t name[64];  // length-prefixed
    uint8_t comment[256];
    int16_t gender, age, script, language, region;
    int32_t reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(VoiceDescription) == 362);

constexpr uint32_t soCurrentVoice = auCode("cvox");
constexpr uint32_t soPhonemeOptions = auCode("popt");
constexpr uint32_t soInputMode = auCode("inpt");
constexpr uint32_t modePhonemes = auCode("PHON");
constexpr uint32_t modeText = auCode("TEXT");
constexpr int32_t kSpeechGenerateTune = 1;
// Property names and values of SetSpeechProperty.
constexpr const char* kSpeechInputModeProperty = "inpt";
constexpr const char* kSpeechModeText = "TEXT";
constexpr const char* kSpeechModePhoneme = "PHON";

OSStatus CountVoices(int16_t* count);
OSStatus GetIndVoice(int16_t index, VoiceSpec* voice);
OSStatus GetVoiceDescription(const VoiceSpec* voice, VoiceDescription* description, int32_t length);
OSStatus StopSpeech(SpeechChannel channel);
OSStatus SetSpeechInfo(SpeechChannel channel, uint32_t selector, const void* info);
OSStatus SetSpeechProperty(SpeechChannel channel, CFStringRef property, CFStringRef value);
OSStatus CopyPhonemesFromText(SpeechChannel channel, CFStringRef text, CFStringRef* phonemes);
OSStatus SpeakCFString(SpeechChannel channel, CFStringRef text, PlistObject* options);

// The 42 phoneme symbols of TUNE texts, in the order of the speech mode's choice list.
const std::vector<std::string>& speechPhonemeSymbols();
// The eSpeak phoneme mnemonic of a symbol ("" for an unknown one).
std::string espeakPhonemeOf(const std::string& symbol);
// Whether eSpeak NG and its voice data can be started here.
bool speechEngineAvailable();

// Every text a channel was asked to speak, for tests (set before the channel speaks).
using SpeechRecorder = std::function<void(const std::string& text)>;
void setSpeechRecorder(SpeechRecorder recorder);

// Registers the speech-synthesis unit once; returns its component.
AudioComponent registerSpeechSynthesisUnit();
constexpr AudioComponentDescription speechSynthesisCodes{auCode("augn"), auCode("ttsp"), auCode("appl"), 0, 0};
