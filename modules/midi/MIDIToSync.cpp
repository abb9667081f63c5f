/*
 * Turns the MIDI clock messages of one input into a transport record (tempo, position, bar start,
 * signature) and offers itself as a sync source. parameterChanged decodes the settings into
 * atomics; clockTick pulls the input and hands over to advanceBlock, which reads the messages
 * first, then settles the tempo, then moves the position by one block. That order matters: a Start
 * or Song Position sets the position from which the same block then moves on. The count of clocks
 * is kept apart from the position, which runs on block time and tempo and is set back to the count
 * at resync points.
 */
#include "modules/midi/MIDIToSync.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; no outputs
// 0 "Override tempo"               check box, off
// 1 "Tempo"                        text box, 0.001 .. 999.999 bpm, step 0.001, precision 3, 120
// 2 "Time signature numerator"     choice "1" .. "64", "4"
// 3 "Time signature denominator"   choice "1" .. "32", "4"
// 4 "Hard Clock Resynch"           choice, "each measure"
// 5 "Use last n values"            text box, 1 .. 50, 30
// 6 "Round tempo"                  check box, off

namespace {

// The order is part of the arithmetic in parameterChanged: entries 0 to 3 stand for 1 << index
// measures and entry 4 turns the resync off.
const char* const resyncChoices[] = {"each measure", "each 2 measure", "each 4 measure", "each 8 measure", "never"};

// The caller named in the record's failure lines (a fixed text: the audio thread copies no name).
constexpr std::string_view logName = "MIDI Clock To Sync";

// System messages carry no channel, so advanceBlock compares the whole status byte with these.
constexpr uint8_t songPosition = 0xF2;
constexpr uint8_t timingClock = 0xF8;
constexpr uint8_t startMessage = 0xFA;
constexpr uint8_t continueMessage = 0xFB;
constexpr uint8_t stopMessage = 0xFC;

Parameter* makeNumberedChoice(ParameterSource* owner, int32_t id, const char* name, const std::vector<int>& numbers,
                              double value) {
    auto* parameter = new Parameter(owner, id, translate(name), controlChoice, true, value, 0.0,
                                    static_cast<double>(numbers.size()) - 1.0, 1.0, "", 0, Parameter::curveLinear, "");
    std::vector<std::string> texts;
    for (int n : numbers) texts.push_back(std::to_string(n));
    parameter->setChoices(texts);
    return parameter;
}

// Clocks per measure in the signature, as whole clocks (24 per quarter note).
int64_t clocksPerMeasure(int32_t numerator, int32_t denominator) {
    // A whole note has 96 clocks, so 4/4 gives 96, 7/8 gives 84 and 3/32 gives 9. The denominators
    // on offer all divide 96, so nothing is lost in the division. A result of 0 turns the resync
    // off in advanceBlock.
    return denominator > 0 ? static_cast<int64_t>(numerator) * 96 / denominator : 0;
}

}  // namespace

// The list ties slot 0 of the hand-over to "Tempo"; advanceBlock posts to that number.
MIDIToSync::MIDIToSync() : idle(*this, {idTempo}, "MIDI Clock To Sync") {
    typeId = "com.quorel.MIDIToSync";
    typeName = "MIDI Clock To Sync";
    NamedObject::setName("MIDI Clock To Sync");
    numMidiIn = 1;
    flags |= flagIsSyncSource;
    setOwnSyncSource(this);
    setSyncOwner(this);
    parameters.emplace(idOverride, makeCheckBox(this, idOverride, "Override tempo", false));
    parameters.emplace(idTempo, new Parameter(this, idTempo, translate("Tempo"), controlTextBox, true, 120.0, 0.001,
                                              999.999, 0.001, "bpm", 3, Parameter::curveLinear, ""));
    std::vector<int> numerators(64);
    for (int n = 0; n < 64; ++n) numerators[static_cast<size_t>(n)] = n + 1;
    Parameter* numerator = makeNumberedChoice(this, idNumerator, "Time signature numerator", numerators, 3.0);
    numerator->setAttribute("useCachedChoice", "1");
    parameters.emplace(idNumerator, numerator);
    parameters.emplace(idDenominator, makeNumberedChoice(this, idDenominator, "Time signature denominator",
                                                         {1, 2, 4, 8, 16, 32}, 2.0));
    parameters.emplace(idResync, makeChoice(this, idResync, "Hard Clock Resynch", resyncChoices));
    parameters.emplace(idWindow, new Parameter(this, idWindow, translate("Use last n values"), controlTextBox, true,
                                               30.0, 1.0, 50.0, 1.0, "", 0, Parameter::curveLinear, ""));
    parameters.emplace(idRound, makeCheckBox(this, idRound, "Round tempo", false));
}

MIDIToSync::~MIDIToSync() {
    // The manager was given this object's pointer in initialize, so it is taken back here, and
    // only if that registration took place.
    if (listedAsSource)
        if (SyncSourceManager* manager = getContext() != nullptr ? getContext()->getSyncSourceManager() : nullptr)
            manager->removeSyncSource(this);
    clockLink.detach(this, getContext(), dspInfo);
}

// Fills the record from the settings before the first block, because advanceBlock copies the
// signature only while stopped. Both settings are at least 1, so barLength is above zero and can
// be divided by.
void MIDIToSync::initialize() {
    TransportInfo& record = getTransportInfo();
    record.timeSigNumerator = numeratorSetting.load(std::memory_order_relaxed);
    record.timeSigDenominator = denominatorSetting.load(std::memory_order_relaxed);
    barLength = record.timeSigNumerator * 4.0 / record.timeSigDenominator;
    clockLink.attach(this, getContext(), dspInfo);
    idle.listen(getContext());
    if (SyncSourceManager* manager = getContext() != nullptr ? getContext()->getSyncSourceManager() : nullptr) {
        manager->addSyncSource(this);
        listedAsSource = true;
    }
    if (dspInfo != nullptr)
        record.validate(static_cast<int32_t>(dspInfo->blockSize), logName, dspInfo->sampleRate);
}

// Works as a pair with dspInfoChanged: the clock link is told before the DSP info changes and
// again once the new one is in place.
void MIDIToSync::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void MIDIToSync::dspInfoChanged() { clockLink.afterChange(this, getContext(), dspInfo); }

// An id of -1 reloads all settings. Indices are clamped before use, so a stored value out of range
// can neither shift by too much nor give a signature of 0.
void MIDIToSync::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idOverride) overrideOn.store(boolOf(getParameter(idOverride)), std::memory_order_relaxed);
    if (id == -1 || id == idTempo)
        overrideTempo.store(rangedDoubleOf(getParameter(idTempo), 120.0), std::memory_order_relaxed);
    if (id == -1 || id == idNumerator)
        numeratorSetting.store(std::clamp(intOf(getParameter(idNumerator), 3), 0, 63) + 1, std::memory_order_relaxed);
    // The index is the power of two: 0 gives 1, 3 gives 8, 5 gives 32.
    if (id == -1 || id == idDenominator)
        denominatorSetting.store(1 << std::clamp(intOf(getParameter(idDenominator), 2), 0, 5),
                                 std::memory_order_relaxed);
    if (id == -1 || id == idResync) {
        const int32_t index = std::clamp(intOf(getParameter(idResync)), 0, 4);
        // 0 means never; it makes the resync interval in advanceBlock 0.
        resyncMeasures.store(index == 4 ? 0 : 1 << index, std::memory_order_relaxed);
    }
    if (id == -1 || id == idWindow)
        windowSize.store(static_cast<int32_t>(rangedDoubleOf(getParameter(idWindow), 30.0)), std::memory_order_relaxed);
    if (id == -1 || id == idRound) rounding.store(boolOf(getParameter(idRound)), std::memory_order_relaxed);
}

void MIDIToSync::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    // Outside processing mode the input is not pulled and the record keeps its last state.
    if (getMode() != modeProcessing) return;
    processAsSink(cycleId, true);
    advanceBlock();
}

void MIDIToSync::advanceBlock() {
    // The block time, size and rate are read further down without another check.
    if (dspInfo == nullptr) return;
    TransportInfo& record = getTransportInfo();
    const int32_t window = std::max(windowSize.load(std::memory_order_relaxed), 1);
    if (windowCounter >= window) windowCounter = window - 1;
    // The flag holds for one block; the messages and the resync below raise it again.
    record.transportChanged = 0;

    if (!midiInputs.empty()) {
        for (const MIDIEvent& event : midiInputs[0]) {
            switch (event.status) {
                case songPosition: {
                    // Two 7-bit halves, low one first, count sixteenth notes: a quarter of a beat,
                    // or 6 clocks, each. With data1 = 16 and data2 = 0, v is 16, the position 4.0
                    // quarter notes and the count 96 clocks. The count must move along, or the
                    // next resync would pull the position back to the old place.
                    const uint32_t v = (event.data2 & 0x7Fu) * 128u + (event.data1 & 0x7Fu);
                    record.ppqPos = v * 0.25;
                    record.barStartPos = std::trunc(record.ppqPos / barLength) * barLength;
                    record.transportChanged = 1;
                    clocks = static_cast<uint64_t>(v) * 6;
                    break;
                }
                case timingClock: {
                    const uint64_t t = event.reserved1;
                    intervalSum += static_cast<double>(t - lastClockTime);
                    lastClockTime = t;
                    // The counter runs from 0 to window - 1, so with a window of 30 the 30th clock
                    // closes it; with 1, each clock gives an estimate.
                    if (windowCounter >= window - 1) {
                        // Clocks without time between them measure nothing: the tempo stays.
                        if (intervalSum > 0.0) {
                            // The mean interval is in nanoseconds, and 2500000000 divided by it is
                            // the tempo at 24 clocks per quarter; 7500000000 is three times that,
                            // for the 3/4 weight. From 120 bpm, clocks 25 ms apart (100 bpm) give
                            // (300 + 120) / 4 = 105, and the next window (300 + 105) / 4 = 101.25.
                            const double estimate = (7500000000.0 / (intervalSum / window) + previousEstimate) * 0.25;
                            if (std::isfinite(estimate) && estimate > 0.0) previousEstimate = tempoEstimate = estimate;
                        }
                        windowCounter = 0;
                        intervalSum = 0.0;
                    } else {
                        ++windowCounter;
                    }
                    ++clocks;
                    break;
                }
                case startMessage:
                    record.transportChanged = 1;
                    record.playing = 1;
                    // Position and count go to zero together, since the resync derives one from
                    // the other.
                    record.ppqPos = record.barStartPos = record.samplePos = 0.0;
                    clocks = lastResync = 0;
                    break;
                case continueMessage:
                    record.transportChanged = 1;
                    // Position and clock count stay, so play goes on from where Stop or Song
                    // Position left them.
                    record.playing = 1;
                    break;
                case stopMessage:
                    record.transportChanged = 1;
                    record.playing = 0;
                    break;
                default: break;
            }
        }
    }

    if (overrideOn.load(std::memory_order_relaxed)) {
        record.tempo = overrideTempo.load(std::memory_order_relaxed);
    } else {
        double t = tempoEstimate;
        // Halves go up: 120.5 becomes 121, while 0.4 becomes 0 and is raised by the next step.
        if (rounding.load(std::memory_order_relaxed)) t = static_cast<double>(std::lrint(std::floor(t + 0.5)));
        // A tempo rounded to 0 would stop the position: the smallest tempo the parameter shows.
        record.tempo = std::max(t, 0.001);
        // Posts on a change only, not in each block. The shown value is capped at the parameter's
        // top, while the record and the comparison keep the uncapped tempo.
        if (record.tempo != postedTempo) {
            postedTempo = record.tempo;
            idle.post(0, std::min(postedTempo, 999.999));
        }
    }

    const int32_t numerator = numeratorSetting.load(std::memory_order_relaxed);
    const int32_t denominator = denominatorSetting.load(std::memory_order_relaxed);
    if (record.playing) {
        // Taken from the record, not from the settings just read: a signature changed during play
        // must not move the resync points yet. "each 2 measure" in 4/4 gives 192 clocks.
        const auto interval = static_cast<uint64_t>(resyncMeasures.load(std::memory_order_relaxed) *
                                                    clocksPerMeasure(record.timeSigNumerator, record.timeSigDenominator));
        // Several blocks can pass between two clocks with the count unchanged; lastResync lets a
        // count of 96 act in the first of them only. A count of 0 is the start itself and needs no
        // resync.
        if (interval != 0 && clocks != 0 && clocks % interval == 0 && clocks != lastResync) {
            // A multiple of whole measures is a bar line, so both fields get the same value: 96
            // clocks are 4.0 quarter notes.
            record.ppqPos = record.barStartPos = static_cast<double>(clocks) / 24.0;
            record.transportChanged = 1;
            lastResync = clocks;
        } else {
            // The factor is 1/60, from beats per minute to beats per second. At 120 bpm a block of
            // 10 ms adds 0.02 quarter notes.
            record.ppqPos += dspInfo->blockTime * record.tempo * 0.016666666666666666;
            record.barStartPos = std::trunc(record.ppqPos / barLength) * barLength;
        }
        record.samplePos += dspInfo->blockSize;
    } else {
        // Runs in each stopped block, so a new signature is in place before the next Start. A Stop
        // and Start within one block skip this branch and keep the old one.
        record.timeSigNumerator = numerator;
        record.timeSigDenominator = denominator;
        barLength = numerator * 4.0 / denominator;
    }
    record.cycleStartPos = record.cycleEndPos = 0.0;
    record.nanoSeconds = static_cast<double>(hostTimeNanos());
    // Comes last, when all fields of the block are written.
    record.validate(static_cast<int32_t>(dspInfo->blockSize), logName, dspInfo->sampleRate);
}

}  // namespace quorel
