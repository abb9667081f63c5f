// The speech-synthesis unit as a singing voice: notes trigger the chosen phoneme or the next unit
// of a text's transcription, at the note's pitch. The audio thread only sets flags; the idle side
// queues the module's work, which makes every speech call on the worker thread.

#include <algorithm>
#include <cmath>
#include <sstream>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "hosting/au/DorvelAU.h"
#include "platform/audiounit/PropertyList.h"
#include "platform/audiounit/SpeechSynthesis.h"

namespace quorel {

namespace {

// The caller gets null when the unit refuses the property; otherwise the handle still belongs to
// the unit, and nothing here disposes of it.
SpeechChannel channelOf(AudioUnit unit) {
    SpeechChannel channel = nullptr;
    uint32_t size = sizeof(channel);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_SpeechChannel, kAudioUnitScope_Global, 0, &channel, &size) != noErr)
        return nullptr;
    return channel;
}

// Both marks must occur in the line: "AA {D 120; P 100:0}" passes, a bare "{D 120}" does not.
// readSpeechUnits drops what fails here, so convertSpeechLine can count on a pitch part in the
// units it gets.
bool hasPhonemeData(const std::string& line) {
    return line.find("{D") != std::string::npos && line.find("; P") != std::string::npos;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // getline removes the newline but not a carriage return before it, which would otherwise
        // end up inside the text sent to the synthesizer. Empty lines are kept.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A missing parameter reads as empty text, which leaves readSpeechUnits with no units instead of a
// null access.
std::string textOf(Parameter* parameter) { return parameter != nullptr ? parameter->getStringValue() : std::string(); }

}  // namespace

void DorvelAU::createSpeechParameters() {
    std::vector<std::string> voiceNames;
    int16_t count = 0;
    CountVoices(&count);
    // The speech API numbers its voices from 1 and count is the last valid number, hence the
    // inclusive bound.
    for (int16_t i = 1; i <= count; ++i) {
        VoiceSpec voice{};
        VoiceDescription description{};
        if (GetIndVoice(i, &voice) != noErr ||
            GetVoiceDescription(&voice, &description, sizeof(description)) != noErr)
            continue;
        // The name is a Pascal string: byte 0 holds the length and the characters follow without a
        // terminator, so the length has to be passed along.
        voiceNames.emplace_back(reinterpret_cast<const char*>(description.name + 1), description.name[0]);
    }
    auto add = [&](Parameter* parameter) { parameters[parameter->getId()] = parameter; };
    // The values are zero-based, so 3 voices give the range 0 to 2. Without any voice the maximum
    // is held at 0 rather than becoming -1.
    auto* voice = new Parameter(this, idVoice, translate("Voice"), 0, 3, true, "", 0,
                                std::max<int32_t>(0, static_cast<int32_t>(voiceNames.size()) - 1), Parameter::curveLinear);
    voice->setChoices(voiceNames);
    add(voice);
    auto* phoneme = new Parameter(this, idPhoneme, translate("Phoneme"), 0, 3, true, "", 0, 41, Parameter::curveLinear);
    phoneme->setChoices(speechPhonemeSymbols());
    add(phoneme);
    add(new Parameter(this, idPhonemeDuration, translate("Phoneme Duration"), 1, true, 1.0, 1.0, 10000.0, 0.01, "ms", 3,
                      Parameter::curveLinear, ""));
    add(new Parameter(this, idSinglePhonemeMode, translate("Single Phoneme Mode"), true, 2, true, Parameter::curveLinear));
    add(new Parameter(this, idSpeechText, translate("Text: "), std::string(), 5, true, "", Parameter::curveLinear));
    // Besides being editable, this parameter receives the transcription that sendSpeechText makes
    // from the plain text. Units are read from here, never from the plain text.
    add(new Parameter(this, idSpeechPhonemes, translate("Text (phonemes): "), std::string(), 5, true, "",
                      Parameter::curveLinear));
    add(new Parameter(this, idDurationScale, translate("Text Mode Duration Scale"), 1, true, 1.0, 0.01, 5.0, 0.01, "x",
                      3, Parameter::curveLinear, ""));
    add(new Parameter(this, idOverridePitch, translate("Text Mode Override Pitch"), true, 2, true, Parameter::curveLinear));
    add(new Parameter(this, idWordMode, translate("Text Mode Word Mode"), false, 2, true, Parameter::curveLinear));
}

// Audio thread: the block's notes and bends set the flags; nothing reaches the unit.
void DorvelAU::speechMIDI() {
    bool notes = false;
    // Events are taken in list order, so within one block the last note-on decides the frequency
    // and the last note event decides whether the trigger stays set.
    for (const std::vector<MIDIEvent>& list : midiInputs) {
        for (const MIDIEvent& event : list) {
            const uint8_t kind = event.status & 0xF0;
            // A note-on with velocity 0 is a note-off by the MIDI convention and falls through to
            // the next branch. The channel bits are masked off above, so notes on any channel
            // count.
            if (kind == 0x90 && (event.data2 & 0x7F) != 0) {
                speechTrigger.store(true);
                // Equal temperament around note 69 at 440 Hz: note 81 gives 880, note 57 gives
                // 220.
                speechNoteFrequency.store(static_cast<double>(
                    static_cast<float>(440.0 * std::pow(2.0, ((event.data1 & 0x7F) - 69) / 12.0))));
                notes = true;
            } else if (kind == 0x80 || kind == 0x90) {
                // Clearing the trigger drops a note that began and ended before the worker got to
                // it.
                speechStop.store(true);
                speechTrigger.store(false);
                notes = true;
            } else if (kind == 0xE0) {
                // The 14-bit bend arrives with its low seven bits first; 8192 is the centre
                // position.
                const int bend = (event.data1 & 0x7F) | ((event.data2 & 0x7F) << 7);
                // The bend is a frequency factor spanning an octave each way: 0 gives 0.5, 8192
                // gives 1, 12288 gives about 1.414. It does not request work by itself, so it
                // takes effect with the next text that is spoken.
                speechPitchBend.store(static_cast<double>(std::exp2(static_cast<float>(bend - 8192) / 8192.0f)));
            }
        }
    }
    // Stored last with release order: a thread that sees it through an acquire load also sees the
    // trigger, stop and frequency values written above.
    if (notes) speechWorkPending.store(true, std::memory_order_release);
}

void DorvelAU::queueSpeechWork() {
    // Both the pool and its worker may be absent, and either case ends in the direct call below.
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::existingInstance();
    WorkerThread* worker = pool != nullptr ? pool->getWorkerThread() : nullptr;
    if (worker != nullptr)
        worker->queueWork(this);
    else
        sendSpeechText();  // no engine running: the idle side does the work itself
}

// Splits the transcription into what one note speaks. Line mode makes a unit of each line with
// phoneme data. Word mode collects the lines between "{W " markers, joined by "|||", which
// sendSpeechText splits again: marker, a, b, marker, c becomes "a|||b" and "c". The position goes
// back to 0, as an old one means nothing in the new list.
void DorvelAU::readSpeechUnits(bool wordMode) {
    speechUnits.clear();
    speechUnitIndex.store(0);
    std::string word;
    for (const std::string& line : linesOf(textOf(getParameter(idSpeechPhonemes)))) {
        // The marker is tested first, so a marker line closes the previous word and adds nothing
        // of its own to the next.
        if (wordMode && line.find("{W ") != std::string::npos) {
            // Two markers in a row, or one at the very start, leave no empty unit behind.
            if (!word.empty()) speechUnits.push_back(word);
            word.clear();
        } else if (hasPhonemeData(line)) {
            if (!wordMode) {
                speechUnits.push_back(line);
                continue;
            }
            if (!word.empty()) word += "|||";
            word += line;
        }
    }
    // The last word has no marker after it to close it.
    if (wordMode && !word.empty()) speechUnits.push_back(word);
}

void DorvelAU::speechParameterChanged(int32_t id, Parameter* parameter) {
    // The two readers yield false and 0 when the parameter does not exist.
    auto flag = [&](int32_t which) {
        bool on = false;
        if (Parameter* p = getParameter(which)) p->getValue(on);
        return on;
    };
    auto number = [&](int32_t which) {
        double value = 0.0;
        if (Parameter* p = getParameter(which)) p->getValue(value);
        return value;
    };
    (void)parameter;
    switch (id) {
    case idVoice: speechVoiceChanged = true; queueSpeechWork(); break;
    case idSinglePhonemeMode:
        singlePhonemeMode = flag(idSinglePhonemeMode);
        // Back in text mode, the next note starts at the first unit again.
        if (!singlePhonemeMode) speechUnitIndex = 0;
        break;
    case idSpeechText: speechTextChanged = true; queueSpeechWork(); break;
    case idSpeechPhonemes: speechPhonemesChanged = true; queueSpeechWork(); break;
    case idDurationScale: speechDurationScale = number(idDurationScale); break;
    case idOverridePitch: speechOverridePitch = flag(idOverridePitch); break;
    // The units are cut differently in the two modes, so the change is passed on as a new
    // transcription and sendSpeechText splits it again.
    case idWordMode:
        speechWordMode = flag(idWordMode);
        speechPhonemesChanged = true;
        queueSpeechWork();
        break;
    // Id -1 names no single parameter and rereads the speech settings together. The text flag
    // stays untouched here, so a stored transcription is not replaced by a fresh conversion of the
    // text.
    case -1:
        singlePhonemeMode = flag(idSinglePhonemeMode);
        speechVoiceChanged = true;
        readSpeechUnits(false);
        speechDurationScale = number(idDurationScale);
        speechOverridePitch = flag(idOverridePitch);
        speechWordMode = flag(idWordMode);
        queueSpeechWork();
        break;
    default: break;
    }
}

// Rewrites one transcription line for the current note. With scale 1.5, "AA {D 120; P 100:0}"
// becomes "AA {D 180; P 100:0}"; with pitch override, everything from "; P" on is replaced by
// pitchTail, which brings its own closing brace.
std::string DorvelAU::convertSpeechLine(const std::string& line, const std::string& pitchTail) const {
    const double scale = speechDurationScale.load();
    const size_t d = line.find(" {D ");
    const size_t p = line.find("; P");
    if (scale != 1.0 && d != std::string::npos && p != std::string::npos && p > d) {
        // The mark " {D " is four characters long, so the number starts at d + 4; atof stops at
        // the semicolon. The scaled result is cut to a whole number: 125 at 1.5 gives 187.
        const double duration = std::atof(line.c_str() + d + 4);
        std::string out = line.substr(0, d + 4) + std::to_string(static_cast<int64_t>(duration * scale));
        return out + (speechOverridePitch ? "; P " + pitchTail : line.substr(p));
    }
    if (speechOverridePitch && p != std::string::npos) return line.substr(0, p) + "; P " + pitchTail;
    return line;
}

// One pass handles what is pending in a fixed order: voice, text, transcription, stop, trigger. A
// new text sets the transcription flag, so its units are ready before a waiting note is spoken in
// the same pass.
void DorvelAU::sendSpeechText() {
    if (audioUnit == nullptr) return;
    SpeechChannel channel = channelOf(audioUnit);
    // exchange clears the flag before the work starts, so a change arriving meanwhile sets it
    // again and is handled by a later pass.
    if (speechVoiceChanged.exchange(false)) {
        int32_t index = 0;
        if (Parameter* voice = getParameter(idVoice)) voice->getValue(index);
        VoiceSpec spec{};
        // The parameter counts from 0, the speech API from 1.
        GetIndVoice(static_cast<int16_t>(index + 1), &spec);
        StopSpeech(channel);
        SetSpeechInfo(channel, soCurrentVoice, &spec);
    }
    if (speechTextChanged.exchange(false)) {
        StopSpeech(channel);
        const int32_t tune = kSpeechGenerateTune;
        SetSpeechInfo(channel, soPhonemeOptions, &tune);
        // An earlier note may have left the channel in phoneme input mode, in which the plain text
        // would be read as phoneme symbols.
        CFStringRef property = PlistObject::makeString(kSpeechInputModeProperty);
        CFStringRef mode = PlistObject::makeString(kSpeechModeText);
        SetSpeechProperty(channel, property, mode);
        CFStringRef text = PlistObject::makeString(textOf(getParameter(idSpeechText)));
        CFStringRef phonemes = nullptr;
        CopyPhonemesFromText(channel, text, &phonemes);
        // When the conversion yields nothing, the previous transcription stays in place.
        if (Parameter* target = getParameter(idSpeechPhonemes); target != nullptr && phonemes != nullptr) {
            target->setValue(phonemes->text());
            fireParameterUpdate(target, false);
        }
        plistRelease(property);
        plistRelease(mode);
        plistRelease(text);
        plistRelease(phonemes);
        speechPhonemesChanged = true;
    }
    if (speechPhonemesChanged.exchange(false)) readSpeechUnits(speechWordMode);
    if (speechStop.load() && speaking.load()) {
        speechStop = false;
        speaking = false;
        return;
    }
    // Without a waiting note, the pass ends after the setup work above.
    if (!speechTrigger.load()) return;
    CFStringRef property = PlistObject::makeString(kSpeechInputModeProperty);
    CFStringRef mode = PlistObject::makeString(kSpeechModePhoneme);
    SetSpeechProperty(channel, property, mode);
    plistRelease(property);
    plistRelease(mode);
    SetSpeechInfo(channel, soInputMode, &modePhonemes);
    std::ostringstream pitch;
    pitch << speechPitchBend.load() * speechNoteFrequency.load();
    // The same pitch at 0 and at 100 percent of the duration holds the note level: for 440 Hz the
    // tail reads "440:0 440:100}".
    const std::string tail = pitch.str() + ":0 " + pitch.str() + ":100}";
    // The embedded command makes the synthesizer read what follows as TUNE data, the notation with
    // durations and pitches in braces.
    std::string text = "[[inpt TUNE]]";
    if (singlePhonemeMode) {
        int32_t index = 0;
        double duration = 0.0;
        if (Parameter* phoneme = getParameter(idPhoneme)) phoneme->getValue(index);
        if (Parameter* length = getParameter(idPhonemeDuration)) length->getValue(duration);
        const std::vector<std::string>& symbols = speechPhonemeSymbols();
        // The index is clamped to the symbol table, so a parameter range wider than the table ends
        // at the last symbol.
        text += symbols[static_cast<size_t>(std::clamp<int32_t>(index, 0, static_cast<int32_t>(symbols.size()) - 1))];
        // The duration loses its fraction, 250.75 becoming 250. This mode uses the note's pitch
        // whatever the override setting says.
        text += " {D " + std::to_string(static_cast<int64_t>(duration)) + "; P " + tail;
    } else {
        if (speechUnits.empty()) return;
        // The index is advanced past the end after the last unit and wrapped here, so three units
        // play as 0, 1, 2, 0.
        if (speechUnitIndex >= speechUnits.size()) speechUnitIndex = 0;
        const std::string& unit = speechUnits[speechUnitIndex];
        if (unit.empty()) return;
        // Undoes the joining of readSpeechUnits and puts each phoneme on a line of its own. For
        // "a|||b" the separator is found at 1, the next part starts at 4, and the search failing
        // there marks the last part.
        if (speechWordMode) {
            size_t start = 0;
            while (start <= unit.size()) {
                const size_t end = unit.find("|||", start);
                text += convertSpeechLine(unit.substr(start, end == std::string::npos ? std::string::npos : end - start),
                                          tail) +
                        "\n";
                if (end == std::string::npos) break;
                start = end + 3;
            }
        } else {
            text += convertSpeechLine(unit, tail);
        }
    }
    CFStringRef spoken = PlistObject::makeString(text);
    SpeakCFString(channel, spoken, nullptr);
    plistRelease(spoken);
    speaking = true;
    // The note is used up; otherwise the next pass, perhaps for a mere parameter change, would
    // speak it again.
    speechTrigger = false;
    if (!singlePhonemeMode) ++speechUnitIndex;
}

}  // namespace quorel
