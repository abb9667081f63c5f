/*
 * Supplies fake plug-ins for tests of the hosting code, all made from one configurable class.
 * Registration stores a maker for a set of component codes; when the maker runs, it builds a unit,
 * lets a set-up function fill in its kind, parameters and channel table, and lists it for tests
 * that look inside. The kind then picks the branch a render takes: a sine, a constant per bus, or
 * the pulled input times the first parameter. What the host passed in goes to one process-wide
 * record whose lists are given room before the first registration, because the units write only
 * into room already reserved.
 */
#pragma once
// In-process Audio Units of the tests' own, registered with the component registry once per
// process: a pass-through effect with parameters, factory presets and value strings; a music
// device without a channel table that sings a sine, reports latency, sends MIDI out and asks
// for host timing; a unit with three output buses; a MIDI processor; a panner; a unit whose
// render nulls one buffer pointer; a unit with parameters in several scopes. Each records
// what the host did to it.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audiounit/AUUnit.h"

namespace quorel::test {

constexpr uint32_t auTestManufacturer = auCode("Dtst");

// What the last unit of each kind was told (written by the units, read by the tests).
struct AUTestRecord {
    // Shared by all units and not emptied here, so a test that counts entries clears it first;
    // clear() keeps the reserved room.
    std::vector<std::array<uint32_t, 4>> midi;  // status, data1, data2, offset
    std::vector<double> sampleTimes;
    AudioUnitRenderActionFlags lastInputFlags = 0;
    // Stay at -1 until a synth renders with a host that supplies a beat and tempo callback.
    double beat = -1.0, tempo = -1.0;
    OSStatus transportStatus = 1;
};
inline AUTestRecord& auTestRecord() {
    static AUTestRecord record;
    return record;
}

// One class plays all the parts; the using-declarations let the set-up functions and tests reach
// the base's settings directly. Tests steer a live unit through its fields: the atomic ones can be
// set while another thread renders, the plain ones belong before rendering starts.
class AUTestUnit : public AUUnit {
public:
    using AUUnit::addParameter;
    using AUUnit::channelTable;
    using AUUnit::clumpNames;
    using AUUnit::factoryPresets;
    using AUUnit::inputCountWritable;
    using AUUnit::inputs;
    using AUUnit::latencySeconds;
    using AUUnit::midiOutputNames;
    using AUUnit::outputCountWritable;
    using AUUnit::outputs;
    using AUUnit::parameters;
    using AUUnit::presentPresetAnswered;
    using AUUnit::presetName;
    using AUUnit::presetNumber;
    using AUUnit::publishesMIDIOutputs;
    using AUUnit::tailSeconds;

    enum Kind { pass, synth, multiBus, midiProcessor, panner, nullBuffer, scopes };
    Kind kind = pass;
    bool recordMIDI = false;
    // In cycles, not radians: 0.25 is a quarter of the wave.
    double phase = 0.0;
    // A flag, not a count of held notes: after two note-ons a single note-off silences the unit.
    std::atomic<int> playing{0};
    uint32_t note = 69;
    std::atomic<bool> sendMIDI{false};
    bool failPresets = false;
    // Anything but noErr is returned as it stands, and the base's initialize is then not run.
    OSStatus initializeStatus = noErr;
    std::atomic<int> hangMilliseconds{0};  // how long the next render sleeps (at most 20 s)
    void* receivedBuffer1 = nullptr;  // the pointer the last render found in buffer 1
    // Constructions less destructions over all kinds, so a test can compare it before and after to
    // see that the host let its units go.
    static inline std::atomic<int> alive{0};
    AUTestUnit(const AudioComponentDescription& codes, uint32_t ins, uint32_t outs, uint32_t channels)
        : AUUnit(codes, ins, outs, channels) {
        ++alive;
    }
    ~AUTestUnit() override { --alive; }
    OSStatus initialize() override { return initializeStatus != noErr ? initializeStatus : AUUnit::initialize(); }

    OSStatus midiEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset) override {
        // Stopping at the capacity means push_back cannot reallocate in a MIDI or render call.
        // Events past the reserved 4096 are dropped, and with nothing reserved none is kept.
        if (recordMIDI && auTestRecord().midi.size() < auTestRecord().midi.capacity())
            auTestRecord().midi.push_back({status, data1, data2, offset});
        // The mask strips the channel, so 0x93 counts as 0x90. A note-on with velocity 0 falls
        // through to the note-off branch, as MIDI defines it.
        if ((status & 0xF0) == 0x90 && data2 > 0) {
            note = data1;
            playing = 1;
        } else if ((status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data2 == 0)) {
            playing = 0;
        }
        return noErr;
    }

protected:
    OSStatus applyFactoryPreset(int32_t number) override {
        return failPresets ? kAudioUnitErr_InvalidPropertyValue : AUUnit::applyFactoryPreset(number);
    }
    OSStatus renderBus(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                       AudioBufferList* data) override {
        // The exchange takes the request, so one render sleeps and the following ones run
        // normally. Zero or a negative value sleeps not at all.
        if (const int hang = std::min(hangMilliseconds.exchange(0), 20000); hang > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(hang));
        // One entry per bus rendered, so a unit with several buses can log the same time more than
        // once.
        if (auTestRecord().sampleTimes.size() < auTestRecord().sampleTimes.capacity())
            auTestRecord().sampleTimes.push_back(timeStamp->mSampleTime);
        // Whichever parameter was added first acts as the gain, and only in the input branch
        // below; the synth's level does not scale its sine.
        const float gain = parameters.empty() ? 1.0f : parameters.front().value.load();
        if (kind == synth) {
            const HostCallbackInfo& host = hostCallbacks();
            if (host.beatAndTempoProc != nullptr)
                host.beatAndTempoProc(host.hostUserData, &auTestRecord().beat, &auTestRecord().tempo);
            // Cycles per sample at 44100 Hz: note 69 gives 440 / 44100, about 0.00998, and note 81
            // twice that.
            const double step = 440.0 * std::pow(2.0, (static_cast<double>(note) - 69.0) / 12.0) / 44100.0;
            for (uint32_t k = 0; k < data->mNumberBuffers; ++k) {
                auto* out = static_cast<float*>(data->mBuffers[k].mData);
                if (out == nullptr) continue;
                // Each channel starts from the same phase; the member moves on once, after the
                // loop, or the second channel would continue where the first ended.
                double p = phase;
                for (uint32_t i = 0; i < frames; ++i, p += step) out[i] = playing ? static_cast<float>(0.5 * std::sin(6.283185307 * p)) : 0.0f;
            }
            // Dropping whole cycles keeps the value small without a jump in the sine: 0.9 plus 512
            // steps of note 69 is about 6.008, kept as 0.008. It advances in silence too.
            phase = std::fmod(phase + step * frames, 1.0);
            // The exchange comes first, so a request is used up even when the host has set no
            // callback.
            if (sendMIDI.exchange(false) && midiOutputCallback().midiOutputCallback != nullptr) {
                AUMIDIPacketList list{};
                list.numPackets = 1;
                list.packet[0].timeStamp = 7;
                list.packet[0].length = 4;
                // Two messages in one packet: a note-on for note 60 at velocity 100, then the
                // single-byte MIDI clock. A receiver has to split them.
                const uint8_t bytes[] = {0x90, 0x3C, 0x64, 0xF8};
                std::memcpy(list.packet[0].data, bytes, 4);
                midiOutputCallback().midiOutputCallback(midiOutputCallback().userData, timeStamp, 0, &list);
            }
            return noErr;
        }
        if (kind == multiBus || kind == panner) {
            // The level names the bus: 0.1 on bus 0, 0.2 on bus 1, 0.3 on bus 2, so a swapped or
            // missing bus shows in the samples. No input is pulled.
            for (uint32_t k = 0; k < data->mNumberBuffers; ++k)
                if (auto* out = static_cast<float*>(data->mBuffers[k].mData))
                    std::fill(out, out + frames, static_cast<float>(bus + 1) * 0.1f);
            return noErr;
        }
        AudioUnitRenderActionFlags inputFlags = 0;
        AudioBufferList* in = pullInput(0, frames, timeStamp, &inputFlags);
        auTestRecord().lastInputFlags = inputFlags;
        for (uint32_t k = 0; k < data->mNumberBuffers; ++k) {
            auto* out = static_cast<float*>(data->mBuffers[k].mData);
            if (out == nullptr) continue;
            // A failed pull, a missing channel or a null pointer gives silence; one input channel
            // into two outputs leaves the second silent, not copied.
            const float* source = in != nullptr && k < in->mNumberBuffers ? static_cast<const float*>(in->mBuffers[k].mData) : nullptr;
            for (uint32_t i = 0; i < frames; ++i) out[i] = source != nullptr ? source[i] * gain : 0.0f;
        }
        if (kind == nullBuffer && data->mNumberBuffers > 1) {
            // Saved before it is nulled, so after a further render a test can tell whether the
            // host put a valid pointer back.
            receivedBuffer1 = data->mBuffers[1].mData;
            data->mBuffers[1].mData = nullptr;
        }
        (void)flags;
        return noErr;
    }
};

// A four-character code of a text.
inline uint32_t auTestCode(const char* text) {
    uint32_t code = 0;
    // First letter ends up highest: "aufx" becomes 0x61756678. The cast stops a char above 127
    // from sign-extending over the earlier letters. The text must have at least four characters.
    for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<uint8_t>(text[i]);
    return code;
}

// The array type accepts only literals of four characters plus the terminator, so a code of the
// wrong length fails to compile.
inline AudioComponentDescription auTestCodes(const char (&type)[5], const char (&subtype)[5]) {
    return {auCode(type), auCode(subtype), auTestManufacturer, 0, 0};
}

// The made units, newest last, for tests that look inside.
inline std::vector<AUTestUnit*>& auTestUnitsMade() {
    // The pointers do not own, and destroying a unit does not take its entry out; look only into a
    // unit the host still holds.
    static std::vector<AUTestUnit*> made;
    return made;
}

inline AudioComponent registerAUTestUnit(const AudioComponentDescription& codes, const std::string& name,
                                         std::function<void(AUTestUnit&)> setUp, uint32_t inputBuses = 1,
                                         uint32_t outputBuses = 1, uint32_t version = 65536) {
    AudioComponentRegistration registration;
    registration.description = codes;
    registration.name = name;
    registration.version = version;
    // Captures copies, since it runs long after this call returns, once per unit made. The set-up
    // is finished before the caller receives the unit.
    registration.make = [codes, setUp, inputBuses, outputBuses]() -> AUUnit* {
        auto* unit = new AUTestUnit(codes, inputBuses, outputBuses, 2);
        setUp(*unit);
        auTestUnitsMade().push_back(unit);
        return unit;
    };
    return registerAudioComponent(std::move(registration));
}

// Registers the standard test units once; safe to call from any test.
inline void registerAUTestUnits() {
    // The static's initialiser runs once even with several threads calling; later calls find it
    // done.
    static const bool done = [] {
        auTestRecord().midi.reserve(4096);
        auTestRecord().sampleTimes.reserve(4096);
        registerAUTestUnit(auTestCodes("aufx", "Dpas"), "Dorvel Tests: Pass", [](AUTestUnit& u) {
            u.kind = AUTestUnit::pass;
            // The Audio Unit convention for any channel count, with as many out as in.
            u.channelTable = {{-1, -1}};
            // Must stay the first parameter added, as the render takes its gain from there; the
            // default of 1 passes the input unchanged.
            u.addParameter(0, "Gain", 0.0f, 2.0f, 1.0f).unit = kAudioUnitParameterUnit_LinearGain;
            auto& mode = u.addParameter(1, "Mode", 0.0f, 2.0f, 0.0f);
            mode.unit = kAudioUnitParameterUnit_Indexed;
            mode.valueStrings = {"Soft", "Medium", "Hard"};
            u.addParameter(2, "Delay", 0.0f, 1000.0f, 10.0f).unit = kAudioUnitParameterUnit_Milliseconds;
            u.addParameter(3, "hidden", 0.0f, 1.0f, 0.0f);
            u.addParameter(4, "Bypass", 0.0f, 1.0f, 0.0f).unit = kAudioUnitParameterUnit_Boolean;
            u.factoryPresets = {{0, "Clean"}, {1, "Wide"}};
        });
        registerAUTestUnit(auTestCodes("aumu", "Dsyn"), "Dorvel Tests: Synth", [](AUTestUnit& u) {
            u.kind = AUTestUnit::synth;
            u.recordMIDI = true;
            // 44.1 samples at 44100 Hz, so a host that counts in samples has to round.
            u.latencySeconds = 0.001;
            u.publishesMIDIOutputs = true;
            u.midiOutputNames = {"Notes Out"};
            u.addParameter(0, "Level", 0.0f, 1.0f, 0.5f);
        }, 0, 1);
        registerAUTestUnit(auTestCodes("aufx", "Dmbs"), "Dorvel Tests: Buses", [](AUTestUnit& u) {
            u.kind = AUTestUnit::multiBus;
            u.channelTable = {{0, 2}};
        }, 0, 3);
        registerAUTestUnit(auTestCodes("aumi", "Dmid"), "Dorvel Tests: Arp", [](AUTestUnit& u) {
            u.kind = AUTestUnit::midiProcessor;
        }, 0, 1);
        registerAUTestUnit(auTestCodes("aupn", "Dpan"), "Dorvel Tests: Pan", [](AUTestUnit& u) {
            u.kind = AUTestUnit::panner;
            u.channelTable = {{1, 2}, {2, 2}};
        });
        registerAUTestUnit(auTestCodes("aufx", "Dnul"), "Dorvel Tests: Null", [](AUTestUnit& u) {
            u.kind = AUTestUnit::nullBuffer;
            u.channelTable = {{2, 2}};
        });
        registerAUTestUnit(auTestCodes("aumu", "Dscp"), "Dorvel Tests: Scopes", [](AUTestUnit& u) {
            u.kind = AUTestUnit::synth;
            u.channelTable = {{0, 2}};
            u.addParameter(7, "Volume", 0.0f, 1.0f, 0.8f);
            // Shares id 7 with the volume but sits in the output scope, so an id alone does not
            // identify a parameter here.
            u.addParameter(7, "Send", 0.0f, 1.0f, 0.2f, kAudioUnitScope_Output, 0);
            auto& part = u.addParameter(9, "Cutoff", 20.0f, 20000.0f, 1000.0f, kAudioUnitScope_Part, 0);
            part.unit = kAudioUnitParameterUnit_Hertz;
            // Added to the flags already set, which a plain assignment would lose; the clump id
            // below matches the key of the name "Filter".
            part.flags |= kAudioUnitParameterFlag_HasClump;
            part.clumpID = 3;
            u.clumpNames[3] = "Filter";
            u.presentPresetAnswered = false;
        }, 0, 1);
        return true;
    }();
    (void)done;
}

}  // namespace quorel::test
