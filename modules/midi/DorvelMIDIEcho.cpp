/*
 * Repeats each played note as a fading series of echoes whose lengths follow how long the key was
 * held. A strike takes a voice that counts the held time, and the release turns that time into a
 * repeating four-step pattern. process moves from one input event to the next: advance plays the
 * steps due in the span, sorts them with the played notes in pending and passes them through the
 * mono rules to output, which flush then writes as MIDI. Voices stand in fixed storage and are
 * found through a map sorted by note and detune.
 */
#include "modules/midi/DorvelMIDIEcho.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "core/TransportInfo.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1, MIDI out 1; the basic variant adds sample in "Duration in PPQ, ]0.0, ...]"
// 0 "Duration"   choice of note values, "1/4" (full variant)
// 1 "Swing"      0 .. 1, step 0.01, precision 8, 0
// 2 "Decay"      0 .. 1, step 0.01, precision 8, 0.3
// 3 "Mono Mode"  check box, on

namespace {

// Runs index for index with durationBeats; the default index 2 is "1/4", one beat.
const char* const durationLabels[] = {"1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16",
                                      "1/32", "1/48", "1/64", "1/96", "1/1", "1/24"};
const double durationBeats[] = {2.0, 4.0 / 3.0, 1.0, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25,
                                0.125, 1.0 / 12.0, 0.0625, 1.0 / 24.0, 4.0, 1.0 / 6.0};

constexpr int32_t noteOnStatus = 0x90;
constexpr int32_t noteOffStatus = 0x80;

// Detune decides only between equal notes.
bool keyBefore(int32_t note, float detune, const int32_t otherNote, float otherDetune) {
    return note != otherNote ? note < otherNote : detune < otherDetune;
}

}  // namespace

DorvelMIDIEcho::DorvelMIDIEcho(bool basicVariant) : basic(basicVariant) {
    typeId = basic ? "com.quorel.MIDIEcho.basic" : "com.quorel.MIDIEcho";
    typeName = "MIDI Echo";
    NamedObject::setName("MIDI Echo");
    numMidiIn = 1;
    numMidiOut = 1;
    if (basic) numSampleIn = 1;
    flags |= flagFollowsSync;
    if (!basic) {
        auto* d = new Parameter(this, idDuration, translate("Duration"), controlChoice, true, 2.0, 0.0, 12.0, 1.0, "",
                                0, Parameter::curveLinear, "");
        d->setChoices(std::vector<std::string>(std::begin(durationLabels), std::end(durationLabels)));
        parameters.emplace(idDuration, d);
    }
    parameters.emplace(idSwing, new Parameter(this, idSwing, translate("Swing"), controlSlider, true, 0.0, 0.0, 1.0,
                                              0.01, "", 8, Parameter::curveLinear, ""));
    parameters.emplace(idDecay, new Parameter(this, idDecay, translate("Decay"), controlSlider, true, 0.3, 0.0, 1.0,
                                              0.01, "", 8, Parameter::curveLinear, ""));
    parameters.emplace(idMonoMode, makeCheckBox(this, idMonoMode, "Mono Mode", true));
}

DorvelMIDIEcho::~DorvelMIDIEcho() = default;

void DorvelMIDIEcho::nameChannels() {
    if (basic) midi::namePort(inputPorts, portSample, 0, translate("Duration in PPQ, ]0.0, ...]"));
}

void DorvelMIDIEcho::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if ((id == -1 || id == idDuration) && !basic) {
        const int32_t index = intOf(getParameter(idDuration), 2);
        durationSetting.store(index >= 0 && index <= 12 ? durationBeats[index] : 0.0, std::memory_order_relaxed);
    }
    if (id == -1 || id == idSwing) swingSetting.store(rangedDoubleOf(getParameter(idSwing), 0.0), std::memory_order_relaxed);
    if (id == -1 || id == idDecay) decaySetting.store(rangedDoubleOf(getParameter(idDecay), 0.3), std::memory_order_relaxed);
    if (id == -1 || id == idMonoMode) monoSetting.store(boolOf(getParameter(idMonoMode), true), std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Voices

DorvelMIDIEcho::Voice* DorvelMIDIEcho::takeVoice() {
    // The search goes on from where the last one stopped and looks at each voice once, so a voice
    // just freed is not the first to be taken again.
    for (size_t probe = 0; probe < voiceCapacity; ++probe) {
        Voice& voice = voices[voiceCursor];
        voiceCursor = (voiceCursor + 1) % voiceCapacity;
        if (voice.free) return &voice;
    }
    return nullptr;
}

DorvelMIDIEcho::Voice* DorvelMIDIEcho::findVoice(int32_t note, float detune) const {
    // The detune must match exactly, so the same key with two detunes has two voices.
    for (size_t i = 0; i < mapped; ++i)
        if (map[i]->note == note && map[i]->detune == detune) return map[i];
    return nullptr;
}

// The voice goes in behind the entries that sort before it, which keeps the map in ascending order
// and so fixes the order in which advance visits the voices.
void DorvelMIDIEcho::mapVoice(Voice* voice) {
    size_t at = 0;
    while (at < mapped && keyBefore(map[at]->note, map[at]->detune, voice->note, voice->detune)) ++at;
    std::copy_backward(map.begin() + static_cast<std::ptrdiff_t>(at), map.begin() + static_cast<std::ptrdiff_t>(mapped),
                       map.begin() + static_cast<std::ptrdiff_t>(mapped + 1));
    map[at] = voice;
    ++mapped;
}

void DorvelMIDIEcho::unmapVoice(Voice* voice) {
    auto* end = map.data() + mapped;
    auto* found = std::find(map.data(), end, voice);
    if (found == end) return;
    std::copy(found + 1, end, found);
    --mapped;
}

// The generation survives the reset, one higher. A Release queued for the voice's earlier use then
// no longer matches, and advance skips it instead of ending the note that uses the voice now.
void DorvelMIDIEcho::freeVoice(Voice* voice) {
    const uint32_t generation = voice->generation + 1;
    *voice = Voice();
    voice->generation = generation;
}

void DorvelMIDIEcho::endVoice(Voice* voice) {
    voice->stepIndex = 0;
    if (voice->sounding) {
        EchoEvent off;
        off.note = voice->note;
        off.velocity = 0.0f;
        off.status = noteOffStatus;
        off.time = static_cast<int32_t>(blockPosition);
        pending.push(off);
        voice->sounding = false;
    }
    // The voice is only queued here: advance may be walking the map, and unmapping at this point
    // would shift the entries under its loop.
    releases.push(Release{voice, voice->generation});
}

void DorvelMIDIEcho::buildPattern(Voice& voice) {
    // While the key was held the countdown ran below zero, so its negative is the held time in
    // samples, here turned into beats: at 120 and 48000 Hz, -12000 gives 0.5.
    const double h = -voice.countdown * tempo / (sampleRate * 60.0);
    const double t = duration;
    // Swing moves every other echo by at most half the duration, so the two spacings t + s and t -
    // s always add up to 2t.
    const double s = 0.5 * swing * t;
    auto step = [&](int32_t k, bool on, double wait) {
        EchoEvent& e = voice.steps[static_cast<size_t>(k)];
        e = EchoEvent();
        e.note = 60;
        e.echo = true;
        e.status = on ? noteOnStatus : noteOffStatus;
        e.velocity = on ? voice.amplitude : 0.0f;
        e.delay = wait;
    };
    if (h <= t) {
        const double r = t - h;
        // Each delay is the wait after its step. With t = 1, h = 0.25 and s = 0.1 the rest r is
        // 0.75: the first echo starts 0.85 after the release, 1.1 after the strike, the next 0.9
        // later, then 1.1 again.
        if (s <= r) {
            step(0, true, h), step(1, false, r - s), step(2, true, h), step(3, false, r + s);
        } else {
            // The rest is too short to give up s, so the first note is shortened instead. With t =
            // 1, h = 0.95 and s = 0.1 it lasts 0.85 and rests 0.05, which keeps the spacing of
            // 0.9.
            step(0, true, h - s), step(1, false, r), step(2, true, h), step(3, false, r + s);
        }
        voice.countdown = beatsToSamples(r + s);
    } else {
        // A key held longer than the duration gives echoes that touch: each off is followed at
        // once by the next on, and the first echo starts without a wait.
        step(0, true, t - s), step(1, false, 0.0), step(2, true, t + s), step(3, false, 0.0);
        voice.countdown = 0.0;
    }
    voice.stepCount = 4;
}

double DorvelMIDIEcho::stepDelay(const Voice& voice) const {
    if (voice.stepIndex < 0 || voice.stepIndex >= voice.stepCount) return 0.0;
    // The steps hold beats and are converted when they play, so a tempo change reaches each wait
    // that has not yet begun.
    return beatsToSamples(voice.steps[static_cast<size_t>(voice.stepIndex)].delay);
}

bool DorvelMIDIEcho::playStep(Voice& voice) {
    if (voice.stepCount == 0 || voice.stepIndex < 0 || voice.stepIndex >= voice.stepCount) {
        endVoice(&voice);
        return false;
    }
    EchoEvent& step = voice.steps[static_cast<size_t>(voice.stepIndex)];
    float a = voice.amplitude;
    // Only note-ons lose amplitude, the first echo included. From 0.8 with a decay of 0.3 the
    // echoes sound at 0.5 and 0.2, and the next would fall below 0 and ends the voice. With a
    // decay of 0 the echoes go on until the key is struck again or the mono setting changes.
    if (step.status == noteOnStatus) a -= decay;
    if (a < 0.0f) {
        endVoice(&voice);
        return false;
    }
    voice.amplitude = a;
    step.velocity = a;
    voice.sounding = step.status == noteOnStatus;
    // The index wraps, so the four steps repeat for as long as the voice lasts.
    voice.stepIndex = (voice.stepIndex + 1) % voice.stepCount;
    EchoEvent e;
    e.note = voice.note;
    e.velocity = a;
    e.status = step.status;
    e.time = static_cast<int32_t>(std::trunc(blockPosition + voice.countdown));
    e.echo = true;
    pending.push(e);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Advancing

void DorvelMIDIEcho::advance(double x, double n) {
    // Plays the n samples from x on. Times computed by the voices below count from this position.
    blockPosition = x;
    for (size_t i = 0; i < mapped; ++i) {
        Voice& voice = *map[i];
        // The key is still down: the countdown goes negative and measures the held time for
        // buildPattern.
        if (voice.stepIndex < 0) {
            voice.countdown -= n;
            continue;
        }
        // A step due exactly at the end of the span is left at 0 and played at the start of the
        // next one. The test against 0 lets it play even when that span has no length.
        if (voice.countdown >= n && voice.countdown != 0.0) {
            voice.countdown -= n;
            continue;
        }
        double t = voice.countdown;
        for (int32_t steps = 0;; ++steps) {
            // The delay is read first, because playStep moves on to the next step. With n = 512, a
            // countdown of 100 and delays of 300, steps play at 100 and 400, and the one due at
            // 700 leaves 188 for the next span.
            const double d = stepDelay(voice);
            voice.countdown = t;
            // The limit stops a run of steps whose delays are too short to leave the span.
            if (steps >= maxStepsPerSpan || !playStep(voice)) break;
            if (t + d >= n) {
                voice.countdown = t + d - n;
                break;
            }
            t += d;
        }
    }
    sortPending();
    for (size_t i = 0; i < pending.count; ++i) moveToOutput(pending.items[i]);
    pending.count = 0;
    justSwitchedOn = false;
    // A note number of 128 means that no mono note sounds. Once the last voice is gone nothing
    // else would end the note, so its off is queued here, not earlier than the last event in
    // output.
    if (mapped == 0 && monoNote.note != 128) {
        queueMonoOff(output.count == 0 ? static_cast<int32_t>(blockPosition) : output.items[output.count - 1].time);
        monoNote = EchoEvent();
    }
    for (size_t i = 0; i < releases.count; ++i) {
        const Release& r = releases.items[i];
        // struck may have freed the voice already, and perhaps given it to a new note.
        if (r.voice->free || r.voice->generation != r.generation) continue;
        unmapVoice(r.voice);
        freeVoice(r.voice);
    }
    releases.count = 0;
    // From here on, an off that endVoice queues for a struck key gets the event's own position. At
    // the end of the block the position wraps to 0, where switchMono needs it in the next block.
    blockPosition = x + n;
    if (blockPosition >= portBlockSize) blockPosition -= portBlockSize;
}

void DorvelMIDIEcho::sortPending() {
    // Stable: same time and status, played before echo, louder first; other ties keep their order.
    auto before = [](const EchoEvent& a, const EchoEvent& b) {
        if (a.time != b.time) return a.time < b.time;
        // An on and an off at the same time count as a tie, so an off queued before a new strike
        // stays before it. Such ties are not transitive, which rules out std::sort; the insertion
        // sort below works with them and needs no memory.
        if (a.status != b.status) return false;
        if (a.echo != b.echo) return !a.echo;
        return a.velocity > b.velocity;
    };
    auto& items = pending.items;
    for (size_t i = 1; i < pending.count; ++i) {
        const EchoEvent moving = items[i];
        size_t j = i;
        while (j > 0 && before(moving, items[j - 1])) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = moving;
    }
}

void DorvelMIDIEcho::queueMonoOff(int32_t time) {
    // The copy keeps the channel and detune of the sounding note. Clearing or replacing monoNote
    // is left to the caller.
    EchoEvent off = monoNote;
    off.status = noteOffStatus;
    off.velocity = 0.0f;
    off.time = time;
    output.push(off);
}

void DorvelMIDIEcho::moveToOutput(const EchoEvent& record) {
    const bool on = record.status == noteOnStatus;
    if (!mono) {
        output.push(record);
        return;
    }
    const bool haveMono = monoNote.note != 128;
    auto become = [&] { monoNote = on ? record : EchoEvent(); };
    // In the first advance after the switch the records pass unfiltered. The offs that switchMono
    // queued would otherwise meet no mono note and be dropped below.
    if (justSwitchedOn) {
        if (haveMono) {
            queueMonoOff(output.count == 0 ? static_cast<int32_t>(blockPosition) : output.items[output.count - 1].time);
            monoNote = EchoEvent();
        }
        output.push(record);
        if (on) monoNote = record;
        return;
    }
    // With nothing sounding, an off has no note to end and is dropped.
    if (!haveMono) {
        if (on) {
            output.push(record);
            monoNote = record;
        }
        return;
    }
    // A played note takes over whatever sounds. The off for the old note goes out first, except
    // when the same key is struck again.
    if (!record.echo) {
        if (record.note != monoNote.note) queueMonoOff(record.time);
        output.push(record);
        become();
        return;
    }
    // Echoes do not interrupt a played note.
    if (!monoNote.echo) return;
    if (!on) {
        // The off of an echo that was never let through must not end the one that sounds.
        if (record.note == monoNote.note) {
            output.push(record);
            monoNote = EchoEvent();
        }
        return;
    }
    // Among echoes the louder one wins: against a sounding 0.5, an echo at 0.4 is dropped and one
    // at 0.6 takes over.
    if (record.velocity > monoNote.velocity) {
        if (record.note != monoNote.note) queueMonoOff(record.time);
        output.push(record);
        monoNote = record;
    }
}

// ---------------------------------------------------------------------------------------------
// Block

void DorvelMIDIEcho::append(std::vector<MIDIEvent>& out, const MIDIEvent& event) {
    // Events beyond either limit are dropped; staying within the capacity means the list does not
    // reallocate while processing.
    if (out.size() < outputLimit && out.size() < out.capacity()) out.push_back(event);
}

void DorvelMIDIEcho::flush(std::vector<MIDIEvent>& out, int32_t limit, bool useLimit) {
    const int32_t last = portBlockSize > 0 ? static_cast<int32_t>(portBlockSize) - 1 : 0;
    for (size_t i = 0; i < output.count; ++i) {
        const EchoEvent& r = output.items[i];
        const bool off = r.status == noteOffStatus;
        // Rounds to the nearest of the 127 steps: 0.5 gives 64.
        const float scaled = std::trunc(r.velocity * 127.0f + 0.5f);
        MIDIEvent e = midi::makeEvent(static_cast<uint8_t>(r.status | (r.channel & 0x0F)),
                                      static_cast<uint8_t>(r.note & 0x7F),
                                      off ? 0 : static_cast<uint8_t>(std::clamp(scaled, 0.0f, 127.0f)),
                                      std::clamp(useLimit ? std::min(r.time, limit) : r.time, 0, last));
        e.detune = r.detune;
        append(out, e);
    }
    output.count = 0;
}

void DorvelMIDIEcho::struck(const MIDIEvent& event, std::vector<MIDIEvent>& out) {
    const int32_t note = midi::keyOf(event.data1);
    Voice* voice = takeVoice();
    if (voice == nullptr) {
        append(out, event);  // every voice busy: the note passes without echo
        return;
    }
    voice->free = false;
    voice->note = note;
    voice->amplitude = midi::keyOf(event.data2) * 0.007874016f;
    voice->detune = event.detune;
    voice->stepIndex = -1;
    voice->countdown = 0.0;
    voice->stepCount = 0;
    // The new voice is not mapped yet, so this can only find the earlier strike of the key. Its
    // off is queued before the new on, and freeing it at once outdates the release that endVoice
    // queued.
    if (Voice* old = findVoice(note, event.detune)) {
        endVoice(old);
        unmapVoice(old);
        freeVoice(old);
    }
    EchoEvent on;
    on.note = note;
    on.velocity = voice->amplitude;
    on.status = noteOnStatus;
    on.channel = midi::channelOf(event);
    on.time = event.sampleOffset;
    pending.push(on);
    mapVoice(voice);
}

void DorvelMIDIEcho::released(const MIDIEvent& event, std::vector<MIDIEvent>& out) {
    const int32_t note = midi::keyOf(event.data1);
    Voice* voice = findVoice(note, event.detune);
    // Another note has taken over in mono mode, so this key's voice is dropped without echoes and
    // its note-off just passes through. The advance before this call has already brought monoNote
    // up to date.
    if (mono && note != monoNote.note) {
        if (voice != nullptr) {
            unmapVoice(voice);
            freeVoice(voice);
        }
        append(out, event);
        return;
    }
    EchoEvent off;
    off.note = note;
    off.velocity = 0.0f;
    off.status = noteOffStatus;
    off.channel = midi::channelOf(event);
    off.time = event.sampleOffset;
    pending.push(off);
    // An index of -1 marks a key still held. Setting it to 0 after the pattern is built starts the
    // countdown to the first echo.
    if (voice != nullptr && voice->stepIndex == -1) {
        buildPattern(*voice);
        voice->stepIndex = 0;
        return;
    }
    append(out, event);
}

void DorvelMIDIEcho::switchMono(bool on) {
    for (size_t i = 0; i < mapped; ++i) endVoice(map[i]);
    // Nothing walks the map between these loops, so the voices can be freed at once and the queued
    // releases cleared. The offs stay in pending for the next advance.
    for (size_t i = 0; i < mapped; ++i) freeVoice(map[i]);
    mapped = 0;
    releases.count = 0;
    mono = on;
    if (on) justSwitchedOn = true;
}

void DorvelMIDIEcho::followTempo() {
    if (getSyncSource() == nullptr) {
        tempo = 120.0;
        wasSynced = false;
        return;
    }
    const TransportInfo* info = getSyncInfo();
    if (info == nullptr || !std::isfinite(info->tempo)) return;
    // After a time without a source the tempo is taken even when it equals the last one seen,
    // since tempo has been put back to 120 meanwhile.
    if (!wasSynced || info->tempo != lastRawTempo) {
        tempo = std::clamp(info->tempo, 10.0, 500.0);
        lastRawTempo = info->tempo;
    }
    wasSynced = true;
}

double DorvelMIDIEcho::durationInput(uint32_t offset) const {
    const double* in = sampleInputs.empty() ? nullptr : sampleInput(0);
    if (in == nullptr || portBlockSize == 0) return 1.0;
    const double beats = in[std::min(offset, portBlockSize - 1)];
    return beats > 0.0 && std::isfinite(beats) ? beats : 1.0;
}

void DorvelMIDIEcho::process() {
    if (midiInputs.empty() || midiOutputs.empty() || dspInfo == nullptr) return;
    sampleRate = dspInfo->sampleRate > 0.0 ? dspInfo->sampleRate : 44100.0;
    swing = swingSetting.load(std::memory_order_relaxed);
    decay = static_cast<float>(decaySetting.load(std::memory_order_relaxed));
    if (!basic) duration = durationSetting.load(std::memory_order_relaxed);
    const bool wantMono = monoSetting.load(std::memory_order_relaxed);
    // Done before the first advance, so the offs it queues go out at the start of this block.
    if (wantMono != mono) switchMono(wantMono);
    followTempo();
    // A Duration of less than one sample would step without end: it is held to one sample.
    const double shortest = tempo / (60.0 * sampleRate);
    // At 120 and 48000 Hz the floor is 1/24000 of a beat.
    auto takeDuration = [&](uint32_t offset) { duration = std::max(durationInput(offset), shortest); };
    if (basic) takeDuration(0);
    std::vector<MIDIEvent>& out = midiOutputs[0];
    const auto end = static_cast<int32_t>(portBlockSize);
    int32_t x = 0;
    for (const MIDIEvent& event : midiInputs[0]) {
        const int32_t o = std::clamp(event.sampleOffset, x, end);
        if (basic) takeDuration(static_cast<uint32_t>(o));
        // Called even when no time has passed: a strike waits in pending until the next advance,
        // and must leave before a second event at the same offset is appended.
        advance(x, o - x);
        flush(out, o, true);
        if (midi::isNoteOn(event))
            struck(event, out);
        else if (midi::isNoteOff(event))
            released(event, out);
        else
            append(out, event);
        x = o;
    }
    // Brings out what the last event left in pending, so played notes leave in the block they
    // arrived in.
    advance(x, end - x);
    flush(out, 0, false);
}

}  // namespace quorel
