// The speech channel on eSpeak NG and the speech-synthesis unit.

#include "platform/audiounit/SpeechSynthesis.h"

#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

// One finished piece of speech. The worker fills it completely before handing it over and does not
// touch the samples afterwards, so the render can read them without a lock.
struct Utterance {
    std::vector<float> samples;  // at the unit's output rate
};

// Guards eSpeak's process-wide state. The mutex is not recursive and engineRate() takes it on its
// first call, so callers must ask for engineRate() before they lock it themselves.
std::mutex& engineLock() {
    static std::mutex lock;
    return lock;
}

SpeechRecorder& recorder() {
    static SpeechRecorder made;
    return made;
}

// eSpeak NG, loaded when the first speech is asked for: a process that never speaks never maps it
// (nor the sound server libraries it brings). Complete once engineRate() answered a rate.
struct EspeakLibrary {
    int (*initialize)(espeak_AUDIO_OUTPUT output, int length, const char* path, int options) = nullptr;
    espeak_ERROR (*setVoiceByName)(const char* name) = nullptr;
    const espeak_VOICE** (*listVoices)(espeak_VOICE* spec) = nullptr;
    const char* (*textToPhonemes)(const void** text, int textMode, int phonemeMode) = nullptr;
    void (*setSynthCallback)(t_espeak_callback* callback) = nullptr;
    espeak_ERROR (*setParameter)(espeak_PARAMETER parameter, int value, int relative) = nullptr;
    espeak_ERROR (*synth)(const void* text, size_t size, unsigned int position, espeak_POSITION_TYPE type,
                          unsigned int endPosition, unsigned int flags, unsigned int* identifier, void* userData) = nullptr;
    espeak_ERROR (*synchronize)() = nullptr;
};
// Its pointers may be null or only partly filled until engineRate() has answered a rate above 0,
// so that check comes before any call through them.
EspeakLibrary s_espeak;

template <typename F>
bool take(void* library, const char* name, F& target) {
    target = reinterpret_cast<F>(::dlsym(library, name));
    return target != nullptr;
}

bool loadEspeak(EspeakLibrary& out) {
    // RTLD_LOCAL keeps the library's symbols out of the host process's own lookups. The handle
    // stays open because the pointers taken from it remain in use.
    void* library = ::dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && take(library, "espeak_Initialize", out.initialize) &&
           take(library, "espeak_SetVoiceByName", out.setVoiceByName) && take(library, "espeak_ListVoices", out.listVoices) &&
           take(library, "espeak_TextToPhonemes", out.textToPhonemes) &&
           take(library, "espeak_SetSynthCallback", out.setSynthCallback) &&
           take(library, "espeak_SetParameter", out.setParameter) && take(library, "espeak_Synth", out.synth) &&
           take(library, "espeak_Synchronize", out.synchronize);
}

// The engine, started once (its sample rate; 0 when it cannot start).
int engineRate() {
    // The static initialiser runs once even when threads race here, so a failed start is
    // remembered as 0 and not tried again.
    static const int rate = [] {
        std::lock_guard<std::mutex> guard(engineLock());
        if (!loadEspeak(s_espeak)) return 0;
        // Synchronous output delivers the samples through the callback instead of playing them.
        // DONT_EXIT turns missing voice data into an error result; without it eSpeak would end the
        // whole host process.
        const int r = s_espeak.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        // Without a voice eSpeak cannot convert or speak anything.
        if (r <= 0 || s_espeak.setVoiceByName("en") != EE_OK) return 0;
        return r;
    }();
    return rate;
}

std::vector<std::string> voiceNames() {
    std::vector<std::string> names;
    if (engineRate() == 0) return names;
    std::lock_guard<std::mutex> guard(engineLock());
    const espeak_VOICE** voices = s_espeak.listVoices(nullptr);
    for (size_t i = 0; voices != nullptr && voices[i] != nullptr; ++i)
        if (voices[i]->name != nullptr) names.emplace_back(voices[i]->name);
    return names;
}

// Built once and then fixed, because a VoiceSpec id is a position in this list counted from 1. If
// the engine cannot start, the list stays empty.
const std::vector<std::string>& voices() {
    static const std::vector<std::string> list = voiceNames();
    return list;
}

struct Mapping {
    const char* symbol;
    const char* espeak;
};
// Read in both directions. AX and @ share the mnemonic "@", so AX comes back as @ after a trip
// through eSpeak, while the other mnemonics each belong to one symbol. The order is also what
// speechPhonemeSymbols() returns.
constexpr Mapping phonemeTable[] = {
    {"%", "_:"}, {"@", "@"},  {"AE", "a"},  {"EY", "eI"}, {"AO", "O:"}, {"AX", "@"},  {"IY", "i:"},
    {"EH", "E"}, {"IH", "I"}, {"AY", "aI"}, {"IX", "I2"}, {"AA", "A:"}, {"UW", "u:"}, {"UH", "U"},
    {"UX", "V"}, {"OW", "oU"}, {"AW", "aU"}, {"OY", "OI"}, {"b", "b"},  {"C", "tS"}, {"d", "d"},
    {"D", "D"},  {"f", "f"},  {"g", "g"},  {"h", "h"},  {"j", "dZ"}, {"k", "k"},  {"l", "l"},
    {"m", "m"},  {"n", "n"},  {"N", "N"},  {"p", "p"},  {"r", "r"},  {"s", "s"},  {"S", "S"},
    {"t", "t"},  {"T", "T"},  {"v", "v"},  {"w", "w"},  {"y", "j"},  {"z", "z"},  {"Z", "Z"},
};

// The symbol of an eSpeak phoneme mnemonic, longest match first; "" when none.
std::string symbolOfEspeak(const std::string& text, size_t& at) {
    size_t best = 0;
    const char* symbol = nullptr;
    for (const Mapping& m : phonemeTable) {
        const size_t n = std::strlen(m.espeak);
        // Only a longer match replaces the best one. At "aI" the entry "a" matches with length 1,
        // then "aI" with length 2, so the result is AY and not AE followed by IH. AX is left out
        // so that "@" reads back as @.
        if (n > best && text.compare(at, n, m.espeak) == 0 && std::strcmp(m.symbol, "AX") != 0) {
            best = n;
            symbol = m.symbol;
        }
    }
    if (symbol == nullptr) {
        // Steps over one byte that starts no known mnemonic, so the caller's loop moves on and the
        // byte is dropped.
        ++at;
        return std::string();
    }
    at += best;
    return symbol;
}

int pitchSetting(double hertz) {
    // The negated test catches NaN as well as zero and negative values. Plain text passes 0 and so
    // gets eSpeak's middle setting.
    if (!(hertz > 0.0)) return 50;
    // eSpeak's default voice sits near 118 Hz at 50; a step of 50 is about an octave and a half.
    const double setting = 50.0 + 50.0 * std::log2(hertz / 118.0) / 1.5;
    // 118 Hz gives 50, 236 Hz gives 83.3 and is cut to 83, and 59 Hz gives 16. The clamp keeps
    // extreme pitches within 0 to 99.
    return static_cast<int>(std::clamp(setting, 0.0, 99.0));
}

// Longer phonemes mean slower speech: an average of 80 ms gives 175 words a minute, 40 ms gives
// 350, and 20 ms would give 700 but is held at 450. Without an average the default 175 is used.
int rateSetting(double averageMilliseconds) {
    if (!(averageMilliseconds > 0.0)) return 175;
    // About 80 ms a phoneme at eSpeak's default 175 words a minute.
    return static_cast<int>(std::clamp(175.0 * 80.0 / averageMilliseconds, 80.0, 450.0));
}

// eSpeak calls this for each chunk of sound while synth runs. The events carry the user data given
// to synth, here the caller's sample vector, and chunks are appended in order. A null wave marks
// the end of synthesis; answering 0 tells eSpeak to go on.
int collect(short* wave, int count, espeak_EVENT* events) {
    if (wave != nullptr && count > 0 && events != nullptr && events->user_data != nullptr) {
        auto* out = static_cast<std::vector<short>*>(events->user_data);
        out->insert(out->end(), wave, wave + count);
    }
    return 0;
}

}  // namespace

// A channel: the voice, the modes, and the utterance hand-over to the unit's render.
struct SpeechChannelRecord {
    // Empty until SetSpeechInfo picks a voice; while it is empty, no voice is set before
    // synthesis.
    std::string voice;
    bool phonemeInput = false;
    // The rate utterances are resampled to. The unit replaces this default with its output
    // format's rate when it is initialized.
    double outputRate = 44100.0;
    // The newest utterance the render has not taken yet. Whoever exchanges the pointer out owns
    // the utterance, which is how ownership crosses threads without a lock.
    std::atomic<Utterance*> pending{nullptr};
    // The utterance the render has finished with, parked here so that the worker frees it and the
    // render never has to.
    std::atomic<Utterance*> retired{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> spoken{0};

    // Frees only what is still in the two slots; the utterance being played belongs to the unit,
    // which deletes it itself.
    ~SpeechChannelRecord() {
        delete pending.load();
        delete retired.load();
    }
    // Worker thread: hands a finished utterance to the render.
    void publish(Utterance* utterance) {
        // Both exchanges hand back an owned pointer or null. The first frees what the render put
        // aside, the second an older utterance the render never took, so a quick second speak
        // replaces the first instead of queueing after it.
        delete retired.exchange(nullptr);
        delete pending.exchange(utterance);
        spoken.fetch_add(1);
    }
};

const std::vector<std::string>& speechPhonemeSymbols() {
    static const std::vector<std::string> symbols = [] {
        std::vector<std::string> list;
        for (const Mapping& m : phonemeTable) list.emplace_back(m.symbol);
        return list;
    }();
    return symbols;
}

// The comparison is case-sensitive and has to be, since pairs such as "d" and "D" or "s" and "S"
// are different phonemes.
std::string espeakPhonemeOf(const std::string& symbol) {
    for (const Mapping& m : phonemeTable)
        if (symbol == m.symbol) return m.espeak;
    return std::string();
}

bool speechEngineAvailable() { return engineRate() > 0 && !voices().empty(); }

// An empty function turns recording off again, because SpeakCFString tests the recorder before
// calling it.
void setSpeechRecorder(SpeechRecorder made) { recorder() = std::move(made); }

OSStatus CountVoices(int16_t* count) {
    if (count == nullptr) return paramErr;
    *count = static_cast<int16_t>(std::min<size_t>(voices().size(), 32767));
    return noErr;
}

// Indexes start at 1, and the index itself becomes the voice's id, which GetVoiceDescription and
// SetSpeechInfo turn back into a list position by subtracting 1.
OSStatus GetIndVoice(int16_t index, VoiceSpec* voice) {
    if (voice == nullptr || index < 1 || static_cast<size_t>(index) > voices().size()) return paramErr;
    *voice = {auCode("espk"), static_cast<uint32_t>(index)};
    return noErr;
}

OSStatus GetVoiceDescription(const VoiceSpec* voice, VoiceDescription* description, int32_t length) {
    if (voice == nullptr || description == nullptr || length < static_cast<int32_t>(sizeof(VoiceDescription)) ||
        voice->id < 1 || voice->id > voices().size())
        return paramErr;
    *description = VoiceDescription{};
    description->length = sizeof(VoiceDescription);
    description->voice = *voice;
    const std::string& name = voices()[voice->id - 1];
    // The first of the 64 name bytes holds the length, which leaves 63 for the text. Longer names
    // are cut.
    const size_t n = std::min<size_t>(name.size(), 63);
    description->name[0] = static_cast<uint8_t>(n);
    std::memcpy(description->name + 1, name.data(), n);
    return noErr;
}

OSStatus StopSpeech(SpeechChannel channel) {
    if (channel == nullptr) return paramErr;
    // Only raises a flag; the render reads it at its next call and writes silence until
    // SpeakCFString clears it.
    channel->stop.store(true);
    return noErr;
}

OSStatus SetSpeechInfo(SpeechChannel channel, uint32_t selector, const void* info) {
    if (channel == nullptr || info == nullptr) return paramErr;
    if (selector == soCurrentVoice) {
        const auto* voice = static_cast<const VoiceSpec*>(info);
        // An id outside the list leaves the current voice unchanged, and the call still answers
        // noErr, as it does for selectors not handled here.
        if (voice->id >= 1 && voice->id <= voices().size()) channel->voice = voices()[voice->id - 1];
    } else if (selector == soInputMode) {
        channel->phonemeInput = *static_cast<const uint32_t*>(info) == modePhonemes;
    }
    return noErr;
}

OSStatus SetSpeechProperty(SpeechChannel channel, CFStringRef property, CFStringRef value) {
    if (channel == nullptr || property == nullptr || value == nullptr) return paramErr;
    if (property->text() == kSpeechInputModeProperty) channel->phonemeInput = value->text() == kSpeechModePhoneme;
    return noErr;
}

// Builds a TUNE text with one line per phoneme and a "~ {W 1}" line between words. When the engine
// cannot start, the result is just the opening and closing mode lines. The caller receives the new
// string's one reference and must release it.
OSStatus CopyPhonemesFromText(SpeechChannel channel, CFStringRef text, CFStringRef* phonemes) {
    if (channel == nullptr || text == nullptr || phonemes == nullptr) return paramErr;
    std::string out = "[[inpt TUNE]]\n";
    if (engineRate() > 0) {
        std::lock_guard<std::mutex> guard(engineLock());
        if (!channel->voice.empty()) s_espeak.setVoiceByName(channel->voice.c_str());
        const std::string source = text->text();
        const void* at = source.c_str();
        bool firstWord = true;
        // eSpeak converts one clause per call, moves the pointer past it, and sets it to null once
        // the text is used up.
        while (at != nullptr) {
            const char* clause = s_espeak.textToPhonemes(&at, espeakCHARS_UTF8, 0);
            if (clause == nullptr) break;
            const std::string phonemeText = clause;
            size_t i = 0;
            bool wordOpen = false;
            while (i < phonemeText.size()) {
                const char c = phonemeText[i];
                if (c == ' ') {
                    ++i;
                    wordOpen = false;
                    continue;
                }
                if (!wordOpen) {
                    // The separator goes before every word but the first. firstWord lives outside
                    // the clause loop, so a new clause also starts with one. The mnemonics "aI t"
                    // become an AY line, a "~ {W 1}" line and a t line.
                    if (!firstWord) out += "~ {W 1}\n";
                    firstWord = false;
                    wordOpen = true;
                }
                const std::string symbol = symbolOfEspeak(phonemeText, i);
                if (!symbol.empty()) out += symbol + " {D 80; P 118.0:0 118.0:100}\n";
            }
        }
    }
    out += "[[inpt TEXT]]\n";
    *phonemes = PlistObject::makeString(out);
    return noErr;
}

namespace {

// The eSpeak input of a TUNE text: phonemes in "[[ ]]", with the average duration and first pitch.
std::string tuneToEspeak(const std::string& tune, double& averageMilliseconds, double& pitch) {
    std::istringstream lines(tune);
    std::string line, phonemes;
    double total = 0.0;
    int count = 0;
    pitch = 0.0;
    while (std::getline(lines, line, '\n')) {
        // Cuts the 13 characters of the mode marker, so a phoneme written on the same line is
        // still read.
        if (line.rfind("[[inpt TUNE]]", 0) == 0) line = line.substr(13);
        const size_t open = line.find(" {");
        // Lines without a brace part, such as the closing "[[inpt TEXT]]" or blank ones, carry no
        // phoneme.
        if (open == std::string::npos) continue;
        const std::string symbol = line.substr(0, open);
        if (line.find("{W ") != std::string::npos) {
            phonemes += " ";
            continue;
        }
        const std::string mnemonic = espeakPhonemeOf(symbol);
        if (mnemonic.empty()) continue;
        phonemes += mnemonic;
        const size_t d = line.find("{D ");
        const size_t p = line.find("; P ");
        if (d != std::string::npos) {
            // atof stops at the first character that is not part of a number, so "{D 80; P
            // 118.0:0" yields 80 here and 118.0 for the pitch below. Durations of 80 and 120
            // average to 100, which rateSetting turns into 140 words a minute.
            total += std::atof(line.c_str() + d + 3);
            ++count;
        }
        if (p != std::string::npos && pitch == 0.0) pitch = std::atof(line.c_str() + p + 4);
    }
    averageMilliseconds = count > 0 ? total / count : 0.0;
    return "[[" + phonemes + "]]";
}

}  // namespace

OSStatus SpeakCFString(SpeechChannel channel, CFStringRef text, PlistObject*) {
    if (channel == nullptr || text == nullptr) return paramErr;
    // Comes before the engine check, so a test sees the text even where eSpeak is not installed.
    if (recorder()) recorder()(text->text());
    if (engineRate() == 0) return kAudioUnitErr_CannotDoInCurrentContext;
    double average = 0.0, pitch = 0.0;
    // A text that opens with the TUNE marker is read as phonemes even when the channel is in text
    // mode.
    const bool tune = channel->phonemeInput || text->text().rfind("[[inpt TUNE]]", 0) == 0;
    const std::string input = tune ? tuneToEspeak(text->text(), average, pitch) : text->text();
    std::vector<short> wave;
    {
        // Voice, rate, pitch and callback are global to the engine, so they are set and used under
        // one lock. The block ends before the resampling, which needs no engine call that locks.
        std::lock_guard<std::mutex> guard(engineLock());
        s_espeak.setSynthCallback(collect);
        if (!channel->voice.empty()) s_espeak.setVoiceByName(channel->voice.c_str());
        // Set on every call because eSpeak keeps its parameters. Plain text has average and pitch
        // 0 and so returns to 175 and 50 after a TUNE text.
        s_espeak.setParameter(espeakRATE, rateSetting(average), 0);
        s_espeak.setParameter(espeakPITCH, pitchSetting(pitch), 0);
        // The size includes the terminating zero. The call is synchronous, so collect has filled
        // the local vector before it goes out of scope.
        s_espeak.synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8 | (tune ? espeakPHONEMES : 0), nullptr, &wave);
        s_espeak.synchronize();
    }
    auto utterance = std::make_unique<Utterance>();
    // Without sound or a resampler the utterance stays empty but is still published, so it
    // replaces the previous one with silence.
    if (!wave.empty()) {
        std::vector<float> in(wave.size());
        for (size_t i = 0; i < wave.size(); ++i) in[i] = static_cast<float>(wave[i]) / 32768.0f;
        const auto inRate = static_cast<spx_uint32_t>(engineRate());
        const auto outRate = static_cast<spx_uint32_t>(channel->outputRate);
        int error = 0;
        SpeexResamplerState* resampler = speex_resampler_init(1, inRate, outRate, 5, &error);
        if (resampler != nullptr) {
            spx_uint32_t inLength = static_cast<spx_uint32_t>(in.size());
            // Room for the converted length plus a margin: 1000 samples from 22050 to 44100 Hz get
            // 2064. The resampler then sets outLength to the number written, and the second resize
            // cuts the rest.
            spx_uint32_t outLength = static_cast<spx_uint32_t>(in.size() * (static_cast<double>(outRate) / inRate) + 64);
            utterance->samples.resize(outLength);
            speex_resampler_process_float(resampler, 0, in.data(), &inLength, utterance->samples.data(), &outLength);
            utterance->samples.resize(outLength);
            speex_resampler_destroy(resampler);
        }
    }
    // Cleared before the hand-over; otherwise the render could take the new utterance while still
    // stopped and skip its beginning in silence.
    channel->stop.store(false);
    channel->publish(utterance.release());
    return noErr;
}

namespace {

// The unit: one output bus, no input; renders the channel's utterances.
class SpeechSynthesisUnit : public AUUnit {
public:
    // The table allows no input with either one or two output channels.
    SpeechSynthesisUnit() : AUUnit(speechSynthesisCodes, 0, 1, 1) { channelTable = {{0, 1}, {0, 2}}; }
    ~SpeechSynthesisUnit() override { delete playing; }

    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                         uint32_t* size) override {
        if (id != kAudioUnitProperty_SpeechChannel) return AUUnit::getProperty(id, scope, element, data, size);
        if (data == nullptr || size == nullptr || *size < sizeof(SpeechChannel)) return paramErr;
        // The caller gets a pointer into this unit, not a copy, so it is valid only as long as the
        // unit lives.
        SpeechChannel pointer = &channel;
        std::memcpy(data, &pointer, sizeof(pointer));
        *size = sizeof(pointer);
        return noErr;
    }
    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, uint32_t* size,
                             bool* writable) override {
        if (id != kAudioUnitProperty_SpeechChannel) return AUUnit::getPropertyInfo(id, scope, element, size, writable);
        if (size != nullptr) *size = sizeof(SpeechChannel);
        if (writable != nullptr) *writable = false;
        return noErr;
    }
    OSStatus initialize() override {
        // Affects utterances made from now on; one that is already resampled keeps its old rate.
        channel.outputRate = outputFormat(0).mSampleRate;
        return AUUnit::initialize();
    }

protected:
    OSStatus renderBus(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                       AudioBufferList* data) override {
        // A new utterance is taken only once the worker has collected the one retired before.
        if (channel.retired.load() == nullptr) {
            if (Utterance* next = channel.pending.exchange(nullptr)) {
                // The old utterance is parked before playing is overwritten, so each utterance has
                // exactly one owner. For the first utterance this stores null, which leaves the
                // slot free.
                channel.retired.store(playing);
                playing = next;
                position = 0;
            }
        }
        const bool stopped = channel.stop.load(std::memory_order_relaxed);
        for (uint32_t k = 0; k < data->mNumberBuffers; ++k) {
            auto* out = static_cast<float*>(data->mBuffers[k].mData);
            if (out == nullptr) continue;
            for (uint32_t i = 0; i < frames; ++i) {
                const size_t at = position + i;
                // Speech is mono, so every buffer gets the same samples. Past the end, when
                // stopped, or before the first utterance the output is zero.
                out[i] = !stopped && playing != nullptr && at < playing->samples.size() ? playing->samples[at] : 0.0f;
            }
        }
        // Advances even while stopped, so a stop does not act as a pause: the passed part is not
        // played later.
        position += frames;
        return noErr;
    }

private:
    SpeechChannelRecord channel;
    Utterance* playing = nullptr;  // the render's own
    size_t position = 0;
};

}  // namespace

AudioComponent registerSpeechSynthesisUnit() {
    // The static runs the registration once; later calls return the same component.
    static AudioComponent component = [] {
        AudioComponentRegistration registration;
        registration.description = speechSynthesisCodes;
        registration.name = "Apple: Speech Synthesis";
        registration.version = 65536;
        registration.make = [] { return static_cast<AUUnit*>(new SpeechSynthesisUnit); };
        return registerAudioComponent(std::move(registration));
    }();
    return component;
}
