#pragma once
// MIDI Echo: every released note becomes a train of echo notes in musical time, one echo per
// "Duration" (a note value at the sync source's tempo, 120 without one; the basic variant reads
// it in beats from its sample input), every second echo delayed by "Swing", each "Decay" softer
// until the next would fall below 0. Echoes last as long as the played note was held (legato
// when it was held longer than the Duration) and go out on MIDI channel 1. In "Mono Mode" only
// one note sounds at the output at a time.
//
// Storage is made with the module: 128 voices with their four-step patterns, and rings of
// queueCapacity events for the pending and output queues and the voices to release; a full ring
// drops the newest entry, a note-on that finds every voice busy passes through without echo.
// Threads: parameter edits reach the audio thread as atomics; a Mono Mode switch is applied at
// the next block start. Everything else is the audio thread's.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class DorvelMIDIEcho : public Dorvel {
public:
    static constexpr int32_t idDuration = 0;
    static constexpr int32_t idSwing = 1;
    static constexpr int32_t idDecay = 2;
    static constexpr int32_t idMonoMode = 3;

    static constexpr size_t voiceCapacity = 128;
    static constexpr size_t queueCapacity = 1024;
    static constexpr size_t outputLimit = 1024;
    // A span plays no more echo steps than this per voice (a guard: Duration holds a sample).
    static constexpr int32_t maxStepsPerSpan = 4096;

    explicit DorvelMIDIEcho(bool basicVariant = false);
    ~DorvelMIDIEcho() override;

    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void start() override {}
    void stop() override {}

    size_t voicesInUse() const { return mapped; }

private:
    struct EchoEvent {
        int32_t note = 128;
        float velocity = 1.0f;
        int32_t status = 0x90;
        int32_t channel = 0;
        int32_t time = 0;
        double delay = 0.0;  // beats to the next step (pattern steps)
        float detune = 0.0f;
        bool echo = false;
    };
    struct Voice {
        int32_t note = 0;
        float amplitude = 0.0f;
        float detune = 0.0f;
        double countdown = 0.0;
        int32_t stepIndex = -1;
        int32_t stepCount = 0;  // 0: no pattern
        std::array<EchoEvent, 4> steps{};
        bool free = true;
        bool sounding = false;  // an echo note-on of this voice awaits its note-off
        uint32_t generation = 0;
    };
    struct Release {
        Voice* voice;
        uint32_t generation;
    };
    template <class T>
    struct Ring {
        std::vector<T> items;
        size_t count = 0;
        Ring() : items(queueCapacity) {}
        bool push(const T& item) {
            if (count >= items.size()) return false;
            items[count++] = item;
            return true;
        }
    };

    Voice* takeVoice();
    Voice* findVoice(int32_t note, float detune) const;
    void mapVoice(Voice* voice);
    void unmapVoice(Voice* voice);
    void freeVoice(Voice* voice);
    void endVoice(Voice* voice);
    void buildPattern(Voice& voice);
    // False when the voice ended.
    bool playStep(Voice& voice);
    double beatsToSamples(double beats) const { return beats * sampleRate * 60.0 / tempo; }
    double stepDelay(const Voice& voice) const;
    void advance(double x, double n);
    void sortPending();
    void moveToOutput(const EchoEvent& record);
    void queueMonoOff(int32_t time);
    void flush(std::vector<MIDIEvent>& out, int32_t limit, bool useLimit);
    void append(std::vector<MIDIEvent>& out, const MIDIEvent& event);
    void struck(const MIDIEvent& event, std::vector<MIDIEvent>& out);
    void released(const MIDIEvent& event, std::vector<MIDIEvent>& out);
    void switchMono(bool on);
    void followTempo();
    double durationInput(uint32_t offset) const;

    bool basic = false;
    std::atomic<double> durationSetting{1.0};
    std::atomic<double> swingSetting{0.0};
    std::atomic<double> decaySetting{0.3};
    std::atomic<bool> monoSetting{true};

    // Audio thread only.
    std::array<Voice, voiceCapacity> voices{};
    size_t voiceCursor = 0;
    std::array<Voice*, voiceCapacity> map{};  // in (note, detune) order
    size_t mapped = 0;
    Ring<EchoEvent> pending;
    Ring<EchoEvent> output;
    Ring<Release> releases;
    double tempo = 120.0;
    double lastRawTempo = 120.0;
    double sampleRate = 44100.0;
    double duration = 0.5;
    double swing = 0.0;
    float decay = 0.3f;
    bool mono = true;
    bool justSwitchedOn = false;
    double blockPosition = 0.0;
    EchoEvent monoNote;
    bool wasSynced = false;
};

}  // namespace quorel
