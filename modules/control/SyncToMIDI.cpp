#include "modules/control/SyncToMIDI.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "core/TickRounding.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// One MIDI output. 0 "Stop and Start on Song Position"  check box, off
SyncToMIDI::SyncToMIDI() {
    typeId = "com.quorel.SyncToMIDI";
    typeName = "Sync To MIDI Clock";
    NamedObject::setName("Sync To MIDI Clock");
    numMidiOut = 1;
    flags = defaultFlags | flagFollowsSync;
    parameters.emplace(idStopStartOnPosition,
                       makeCheckBox(this, idStopStartOnPosition, "Stop and Start on Song Position", false));
}

SyncToMIDI::~SyncToMIDI() = default;

// A block holds at most its clocks (24 per quarter note) and five other messages; the list is
// sized for far more than any tempo the ranges allow, and what does not fit is not sent.
void SyncToMIDI::reserveEvents() {
    if (midiOutputs.empty() || dspInfo == nullptr) return;
    midiOutputs[0].reserve(static_cast<size_t>(dspInfo->blockSize) + 8);
}

void SyncToMIDI::initialize() { reserveEvents(); }

void SyncToMIDI::dspInfoChanged() { reserveEvents(); }

void SyncToMIDI::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idStopStartOnPosition || id == -1)
        stopAndStart.store(boolOf(getParameter(idStopStartOnPosition)), std::memory_order_relaxed);
}

void SyncToMIDI::append(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset, uint64_t stamp) {
    std::vector<MIDIEvent>& out = midiOutputs[0];
    if (out.size() >= out.capacity()) return;
    MIDIEvent event;
    event.status = status;
    event.data1 = data1;
    event.data2 = data2;
    event.sampleOffset = offset;
    event.reserved1 = stamp;
    out.push_back(event);
}

namespace {

uint64_t stampOf(double nanoseconds) {
    if (!(nanoseconds >= 0.0)) return 0;
    if (nanoseconds >= 1.8e19) return UINT64_MAX;
    return static_cast<uint64_t>(nanoseconds);
}

}  // namespace

void SyncToMIDI::process() {
    const TransportInfo* record = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    if (record == nullptr || midiOutputs.empty() || dspInfo == nullptr) return;
    const uint32_t n = portBlockSize;
    const double rate = dspInfo->sampleRate;
    const double seconds = rate > 0.0 ? n / rate : 0.0;
    double ppq = record->ppqPos;
    const double tempo = record->tempo;
    const double q = seconds / 60.0 * tempo;  // quarter notes in this block

    const bool resumed = record->playing && lastPlaying == 0;
    if (record->transportChanged || record->playing != lastPlaying) {
        if (record->playing && ppq == 0.0) {
            previousPosition = 0.0;
            previousReported = 0.0;
            previousSpan = 0.0;
            runningTime = 0.0;
            append(start, 0, 0, 0, 0);
            append(clock, 0, 0, 0, 0);
            nextClock = 1;
            counting = true;
        } else if (record->playing) {
            append(continueMessage, 0, 0, 0, stampOf(runningTime));
        } else {
            append(stop, 0, 0, 0, stampOf(runningTime));
        }
        lastPlaying = record->playing;
    }
    if (!record->playing) return;

    // The position goes on when it lies between the last playing block's start and a little past
    // its end: a stop inside that block and a Continue from there go on too. The little is one
    // percent of a block, or a host's rounding of its positions to ticks where that is more. It is
    // judged on the positions the source reported, so that what the clocks below take from their
    // own count never adds to it (a tempo that moves inside the source's blocks makes that count
    // fall behind or run ahead of the source).
    const double reported = ppq;
    const double jump = reported - previousReported;
    previousReported = reported;

    // A host that rounds its positions (to ticks) reports one a little off where the block before
    // ended: taken from there, the clocks keep their even spacing. A farther one is taken as it is.
    const double expected = previousPosition + previousSpan;
    if (counting && std::fabs(ppq - expected) <= roundedPositionSlack) ppq = expected;

    // A Continue from less than a block past where the clocks stopped goes on as well (a source
    // that stopped and started again inside one of its blocks shows the stop from that block's
    // start): the clocks it passed come at its start.
    const double span = std::max(q, previousSpan);
    const double limit = std::max(span * 1.01, span + roundedPositionSlack) + (resumed ? span : 0.0);
    if (jump > limit || !(jump >= 0.0)) {
        const uint64_t stamp = stampOf(runningTime);
        const bool around = stopAndStart.load(std::memory_order_relaxed);
        if (around) append(stop, 0, 0, 0, stamp);
        const double sixteenths = std::trunc(ppq * 4.0);
        int64_t v = 0;
        if (sixteenths > static_cast<double>(largestSongPosition)) {
            v = largestSongPosition;
            if (!positionCapLogged) {
                positionCapLogged = true;
                logError() << "SyncToMIDI: position " << ppq
                           << " lies beyond the Song Position Pointer's 14 bits, sent as its largest value";
            }
        } else if (sixteenths > 0.0) {
            v = static_cast<int64_t>(sixteenths);
        }
        append(songPosition, static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>((v >> 7) & 0x7F), 0, stamp);
        if (around) append(start, 0, 0, 0, stamp);
        counting = false;
    }

    const double end = ppq + q;
    const double scaled = ppq * 24.0;
    // The truncation is taken as unsigned: a negative position gives no clocks.
    if (q > 0.0 && scaled >= 0.0 && scaled < 4294967295.0) {
        // Where the position goes on, the count does: a clock the block before ended short of
        // (its position rounded down, or a block boundary right on the clock) comes at the start
        // of this one, and one it already sent (its position rounded up, or a stop inside it)
        // does not come again. Elsewhere the clocks start strictly after the position.
        const int64_t after = static_cast<int64_t>(static_cast<uint32_t>(scaled)) + 1;
        int64_t k = counting ? nextClock : after;
        std::vector<MIDIEvent>& out = midiOutputs[0];
        for (double c = static_cast<double>(k) / 24.0; c < end && out.size() < out.capacity();
             c = static_cast<double>(++k) / 24.0) {
            const double u = std::max((c - ppq) / q, 0.0);
            const auto offset = static_cast<int32_t>((n - 1) * u);
            append(clock, 0, 0, offset, stampOf(std::lrint(std::floor(0.5 + runningTime + u * 1e9 * seconds))));
        }
        nextClock = k;
        counting = true;
    } else {
        counting = false;
    }
    previousPosition = ppq;
    previousSpan = q;
    runningTime += seconds * 1e9;
}

}  // namespace quorel
