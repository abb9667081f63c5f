/*
 * Runs a transport of its own, driven by buttons, sliders and commands, and publishes it as the
 * record followers read. The control side leaves its wishes in atomics; updateSyncInfo() takes
 * them, moves the musical time in `current` on by one block, applies the loop, fills the record
 * and broadcasts it last. In return it stores `rolling` and `position`, from which the control
 * side decides whether a change applies at once or has to wait, and where a step starts. Signature
 * changes wait for a bar line while playing. Edits to a single loop point pass through setPoint(),
 * which keeps the pair in order.
 */
#include "modules/control/SyncTransport.h"

#include <cmath>
#include <limits>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/control/shared/TimeSignature.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Marks an empty pendingLocate. updateSyncInfo() puts it back as it takes a target, so each locate
// is carried out once.
constexpr double none = -1.0;

// The names must match the strings executeCommand() compares; this table only feeds the name list
// and the help.
constexpr commands::Command ownCommands[] = {
    {"in_set", "Set the in point:\n ppq in float or musical time as string [float|string]"},
    {"out_set", "Set the out point:\n ppq in float or musical time as string [float|string]"},
    {"position_set", "Set the current position:\n in float or musical time as string [float|string]"},
};

// 3/4 becomes 3 * 256 + 4 = 772. With both parts in one value, a single atomic store changes them
// together. The denominator has to fit in 8 bits.
int32_t packed(int32_t numerator, int32_t denominator) { return numerator << 8 | (denominator & 0xff); }

Parameter* makeButton(ParameterSource* owner, int32_t id, const char* name, int32_t control) {
    auto* parameter = new Parameter(owner, id, translate(name), false, control, true, Parameter::curveLinear);
    parameter->setStrictBool(false);
    return parameter;
}

Parameter* makeSlider(ParameterSource* owner, int32_t id, const char* name, double value, double min, double max) {
    return new Parameter(owner, id, translate(name), controlSlider, true, value, min, max, 0.01, "", 3,
                         Parameter::curveLinear, "");
}

// Any type other than int and float returns false and leaves `value` untouched.
bool hasNumber(const OSCArgument& argument, double& value) {
    if (argument.type == OSCArgument::typeInt) value = argument.intValue;
    else if (argument.type == OSCArgument::typeFloat) value = argument.floatValue;
    else return false;
    return true;
}

}  // namespace

// No ports.
// 0 "Play", 1 "Pause"               two-state buttons, off
// 2 "Home", 3 "Rewind", 4 "FF", 5 "End"  momentary buttons
// 6 "BPM"                           0.001 .. 999.999, 120
// 7, 8 time signature               choices, 4/4
// 9 "Loop Mode"                     check box, off
// 10 "InPPQ", 11 "OutPPQ"           0 .. 999999.999, 0 and 512
SyncTransport::SyncTransport() {
    typeId = "com.quorel.SyncTransport";
    typeName = "Sync Transport";
    NamedObject::setName("Sync Transport");
    flags = (defaultFlags | flagIsSyncSource) & ~(flagModeParameters | flagRandomizeParameters | flagPresets);
    setOwnSyncSource(this);
    setSyncOwner(this);
    // NaN means no request: it fails both the self-comparison in controlPosition() and the >= 0.0
    // test in updateSyncInfo(), while 0.0 stays usable as a real target.
    positionRequest.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);

    parameters.emplace(idPlay, makeButton(this, idPlay, "Play", controlCheckBox));
    parameters.emplace(idPause, makeButton(this, idPause, "Pause", controlCheckBox));
    parameters.emplace(idHome, makeButton(this, idHome, "Home", controlPushButton));
    parameters.emplace(idRewind, makeButton(this, idRewind, "Rewind", controlPushButton));
    parameters.emplace(idFF, makeButton(this, idFF, "FF", controlPushButton));
    parameters.emplace(idEnd, makeButton(this, idEnd, "End", controlPushButton));
    parameters.emplace(idBPM, makeSlider(this, idBPM, "BPM", 120.0, 0.001, 999.999));
    parameters.emplace(idNumerator, timesig::makeNumerator(this, idNumerator));
    parameters.emplace(idDenominator, timesig::makeDenominator(this, idDenominator));
    parameters.emplace(idLoopMode, makeCheckBox(this, idLoopMode, "Loop Mode", false));
    parameters.emplace(idInPPQ, makeSlider(this, idInPPQ, "InPPQ", 0.0, 0.0, 999999.999));
    parameters.emplace(idOutPPQ, makeSlider(this, idOutPPQ, "OutPPQ", 512.0, 0.0, 999999.999));
    // These four are momentary commands, so they have no state worth restoring.
    for (int32_t id : {idHome, idRewind, idFF, idEnd}) getParameter(id)->setSaveable(false);
}

SyncTransport::~SyncTransport() {
    // Only a source that was added is removed; the manager must not keep a pointer to a destroyed
    // object.
    if (registeredSource)
        if (DorvelContext* context = getContext())
            if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeSyncSource(this);
}

void SyncTransport::initialize() {
    // A second call adds nothing. Without a context or manager the flag stays false, so a later
    // call can still register.
    if (registeredSource) return;
    if (DorvelContext* context = getContext())
        if (SyncSourceManager* manager = context->getSyncSourceManager()) {
            manager->addSyncSource(this);
            registeredSource = true;
        }
}

// Serves as the base a musical text is parsed onto, and gives the text setPoint() returns. It uses
// the signature in force, not one still waiting for its bar line.
MusicalTime SyncTransport::pointTime(double quarters) const {
    MusicalTime time;
    time.setTimeSignature(getNumerator(), getDenominator());
    time.setPPQ(quarters);
    return time;
}

bool SyncTransport::requestDiffers() const {
    return signature.load(std::memory_order_relaxed) !=
           packed(requestedNumerator.load(std::memory_order_relaxed), requestedDenominator.load(std::memory_order_relaxed));
}

void SyncTransport::takeSignatureRequest() {
    const int32_t numerator = requestedNumerator.load(std::memory_order_relaxed);
    const int32_t denominator = requestedDenominator.load(std::memory_order_relaxed);
    signature.store(packed(numerator, denominator), std::memory_order_relaxed);
}

// Where the control side sees the position: a request not yet taken, else the last publication.
double SyncTransport::controlPosition() const {
    // Only NaN differs from itself. Preferring the waiting request lets quick steps add up while
    // stopped: two FF presses from 0 in 4/4 ask for 4 and then 8, even when no block ran between
    // them.
    const double requested = positionRequest.load(std::memory_order_relaxed);
    return requested == requested ? requested : position.load(std::memory_order_relaxed);
}

// updateSyncInfo() looks at pendingLocate only while playing. A stopped transport therefore also
// gets a position request, which is taken in either state.
void SyncTransport::locate(double target) {
    pendingLocate.store(target, std::memory_order_relaxed);
    if (!rolling.load(std::memory_order_relaxed)) {
        if (target >= 0.0) positionRequest.store(target, std::memory_order_relaxed);
        positionChanged.store(true, std::memory_order_relaxed);
    }
}

// Rewind (-1) and FF (+1): one bar of the signature in force.
void SyncTransport::step(int32_t, double direction) {
    const double bar = timesig::barLength(getNumerator(), getDenominator());
    const double target = controlPosition() + direction * bar;
    // A rewind that would land before zero is dropped, not shortened: at 2.5 in 4/4 the target is
    // -1.5 and the position stays.
    if (target < 0.0) return;
    if (rolling.load(std::memory_order_relaxed)) {
        // Leaves the distance rather than the target, because the position keeps moving until a
        // block takes it. A second press before then replaces the first.
        pendingMove.store(direction * bar, std::memory_order_relaxed);
        return;
    }
    positionRequest.store(target, std::memory_order_relaxed);
    positionChanged.store(true, std::memory_order_relaxed);
}

void SyncTransport::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    auto flag = [&](int32_t which) { return boolOf(getParameter(which)); };
    switch (id) {
        case idPlay: play.store(flag(idPlay), std::memory_order_relaxed); return;
        case idPause: pause.store(flag(idPause), std::memory_order_relaxed); return;
        case idLoopMode: loopMode.store(flag(idLoopMode), std::memory_order_relaxed); return;
        case idBPM: bpm.store(rangedDoubleOf(getParameter(idBPM), 120.0), std::memory_order_relaxed); return;
        case idNumerator:
        case idDenominator:
            // Both parts are read again whichever one changed, so the request is a complete
            // signature.
            requestedNumerator.store(timesig::numeratorOf(getParameter(idNumerator)), std::memory_order_relaxed);
            requestedDenominator.store(timesig::denominatorOf(getParameter(idDenominator)), std::memory_order_relaxed);
            // While rolling the request waits for the next bar line.
            if (!rolling.load(std::memory_order_relaxed) && requestDiffers()) takeSignatureRequest();
            return;
        case idHome:
        case idRewind:
        case idFF:
        case idEnd: {
            // Only a press acts; a button going back to false ends here.
            if (!flag(id)) return;
            if (id == idHome) locate(getInPPQ());
            else if (id == idEnd) locate(getOutPPQ());
            else step(id, id == idRewind ? -1.0 : 1.0);
            // A momentary command: back to false without another exchange.
            setParameterValue(getParameter(id), false);
            return;
        }
        case idInPPQ:
        case idOutPPQ: {
            double ignored = 0.0;
            std::string text;
            // The slider's value goes through text so that it meets the same checks and the same
            // ordering of the points as a command does.
            doubleToString(text, true, doubleOf(getParameter(id), 0.0));
            setPoint(id == idInPPQ, "", text, ignored, false);
            return;
        }
        // Everything is read again at once. The points are stored directly as a pair, since
        // passing them through setPoint() one by one could make the first push the second.
        // signatureDue lets the next block take the signature without waiting for a bar line.
        case -1: {
            bpm.store(rangedDoubleOf(getParameter(idBPM), 120.0), std::memory_order_relaxed);
            requestedNumerator.store(timesig::numeratorOf(getParameter(idNumerator)), std::memory_order_relaxed);
            requestedDenominator.store(timesig::denominatorOf(getParameter(idDenominator)), std::memory_order_relaxed);
            loopMode.store(flag(idLoopMode), std::memory_order_relaxed);
            signatureDue.store(true, std::memory_order_relaxed);
            const double in = doubleOf(getParameter(idInPPQ), 0.0);
            const double out = doubleOf(getParameter(idOutPPQ), 512.0);
            if (in >= 0.0) inPoint.store(in, std::memory_order_relaxed);
            if (out >= 0.0) outPoint.store(out, std::memory_order_relaxed);
            return;
        }
        default: return;
    }
}

std::string SyncTransport::setIn(const std::string& musicalText, const std::string& ppqText, double& result,
                                 bool musical) {
    return setPoint(true, musicalText, ppqText, result, musical);
}

std::string SyncTransport::setOut(const std::string& musicalText, const std::string& ppqText, double& result,
                                  bool musical) {
    return setPoint(false, musicalText, ppqText, result, musical);
}

// Sets one loop point from musical text or from quarter notes as text. Input that does not parse,
// or a negative number of quarter notes, is logged and leaves the point alone. `result`, the
// parameter and the returned text then show the point in force, so a refused entry falls back to
// the old value.
std::string SyncTransport::setPoint(bool in, const std::string& musicalText, const std::string& ppqText,
                                    double& result, bool musical) {
    std::atomic<double>& point = in ? inPoint : outPoint;
    const char* const which = in ? "SyncTransport::setIn" : "SyncTransport::setOut";
    if (musical) {
        MusicalTime time = pointTime(point.load(std::memory_order_relaxed));
        if (MusicalTime::fromString(time, musicalText))
            point.store(time.positionInQuarters, std::memory_order_relaxed);
        else
            logError() << which << " invalid music time:" << musicalText;
    } else {
        double value = 0.0;
        if (!QStringToDouble(ppqText, value))
            logError() << which << " invalid ppq time *" << ppqText << "*";
        else if (value < 0.0)
            logError() << which << " invalid ppq time:" << value;
        else
            point.store(value, std::memory_order_relaxed);
    }
    result = point.load(std::memory_order_relaxed);
    if (in)
        setParameterValue(getParameter(idInPPQ), result);
    else
        setParameterValue(getParameter(idOutPPQ), static_cast<float>(result));

    // The point just set wins and the other gives way by one quarter note. In at 600 with out at
    // 512 moves out to 601; out at 0.5 with in at 4 moves in to 0, as it cannot go below zero.
    // Equal points stay. The other point's parameter is announced here because the caller did not
    // set it.
    const double other = (in ? outPoint : inPoint).load(std::memory_order_relaxed);
    if (in && result > other) {
        outPoint.store(result + 1.0, std::memory_order_relaxed);
        Parameter* out = getParameter(idOutPPQ);
        setParameterValue(out, result + 1.0);
        fireParameterUpdate(out, true);
        pointsChanged.store(true, std::memory_order_relaxed);
    } else if (!in && result < other) {
        const double moved = result - 1.0 > 0.0 ? result - 1.0 : 0.0;
        inPoint.store(moved, std::memory_order_relaxed);
        Parameter* inParameter = getParameter(idInPPQ);
        setParameterValue(inParameter, moved);
        fireParameterUpdate(inParameter, true);
        pointsChanged.store(true, std::memory_order_relaxed);
    }
    return pointTime(point.load(std::memory_order_relaxed)).text;
}

void SyncTransport::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool SyncTransport::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void SyncTransport::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string command = commands::commandOf(address);
    const bool inSet = command == "in_set";
    if (inSet || command == "out_set") {
        if (arguments.empty()) return;
        const OSCArgument& argument = arguments.front();
        double result = 0.0;
        double number = 0.0;
        // A string is read as musical time, a number as quarter notes.
        if (argument.type == OSCArgument::typeString) {
            setPoint(inSet, argument.stringValue, "", result, true);
        } else if (hasNumber(argument, number)) {
            std::string text;
            doubleToString(text, true, number);
            setPoint(inSet, "", text, result, false);
        } else {
            return;
        }
        // setPoint() announces only the other point when it has to move it, so the point the
        // command named is announced here.
        fireParameterUpdate(getParameter(inSet ? idInPPQ : idOutPPQ), false);
        pointsChanged.store(true, std::memory_order_relaxed);
    } else if (command == "position_set") {
        if (arguments.empty()) return;
        const OSCArgument& argument = arguments.front();
        double number = 0.0;
        if (argument.type == OSCArgument::typeString) {
            // The text is parsed onto the position the control side sees, including a request no
            // block has taken yet. A text that fails to parse stores no request.
            MusicalTime time = pointTime(controlPosition());
            if (MusicalTime::fromString(time, argument.stringValue))
                positionRequest.store(time.positionInQuarters, std::memory_order_relaxed);
        } else if (hasNumber(argument, number) && number >= 0.0) {
            positionRequest.store(number, std::memory_order_relaxed);
        }
        positionChanged.store(true, std::memory_order_relaxed);
    } else {
        Dorvel::executeCommand(address, arguments);
    }
}

// The position at x with the bar start the record already holds (the bar start moves on one
// bar at a time while playing, so a bar never begins before its own line).
void SyncTransport::setKeepingBarStart(double x) {
    // In 4/4 with x = 9.5 and the bar start at 8: trunc(9.5 / 4) + 1 gives bar 3, f = 4 * 1.5 / 4
    // = 1.5 gives beat 2, and the remaining 0.5 becomes half a beat of ticks.
    const double bar = timesig::barLength(current.numerator, current.denominator);
    const double bars = std::trunc(x / bar);
    // The limit leaves room for the + 1, so a huge position cannot overflow the 32-bit bar number.
    current.bars = bars < 2147483646.0 ? static_cast<int32_t>(bars) + 1 : 2147483647;
    const double f = current.numerator * (x - current.barStartInQuarters) / bar;
    const double whole = std::trunc(f);
    current.beats = std::fabs(whole) < 2147483646.0 ? static_cast<int32_t>(whole) + 1 : 0;
    current.ticks = static_cast<int32_t>((f - whole) * (MusicalTime::ticksPerWholeNote / current.denominator));
    current.positionInQuarters = x;
    std::snprintf(current.text, 31, "%d.%02d.%03d", current.bars, current.beats, current.ticks);
}

// Each call stands for one block. The order matters: requests and signature come first, since the
// bar length follows from them, then the advance and the loop, then the bar line check on the
// final position, and the record last.
void SyncTransport::updateSyncInfo() {
    const int32_t n = dspInfo != nullptr ? static_cast<int32_t>(dspInfo->blockSize) : 0;
    const double rate = dspInfo != nullptr ? dspInfo->sampleRate : 0.0;
    const double seconds = rate > 0.0 ? n / rate : 0.0;

    bool moved = positionChanged.exchange(false, std::memory_order_relaxed);
    // Reading and clearing in one exchange means a request stored after this point is kept for the
    // next block.
    const double requested = positionRequest.exchange(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
    if (requested >= 0.0) current.setPPQ(requested);
    // Raised by the block before when the bar line was within reach, or by a full parameter
    // reload.
    if (signatureDue.exchange(false, std::memory_order_relaxed) && requestDiffers()) {
        takeSignatureRequest();
        pointsChanged.store(true, std::memory_order_relaxed);
    }

    const double tempo = bpm.load(std::memory_order_relaxed);
    // Pause outranks Play: with both on, the position holds, and releasing Pause goes on from
    // there.
    const bool playing = play.load(std::memory_order_relaxed) && !pause.load(std::memory_order_relaxed);
    rolling.store(playing, std::memory_order_relaxed);
    const bool looping = loopMode.load(std::memory_order_relaxed);
    const double in = inPoint.load(std::memory_order_relaxed);
    const double out = outPoint.load(std::memory_order_relaxed);
    // 480 samples at 48000 Hz are 0.01 s, which at 120 beats per minute is 0.02 quarter notes.
    const double q = seconds / 60.0 * tempo;

    // A stopped transport reaches no bar line, so a request left over from playing is taken now.
    if (!playing && requestDiffers()) {
        takeSignatureRequest();
        pointsChanged.store(true, std::memory_order_relaxed);
    }
    const int32_t numerator = getNumerator();
    const int32_t denominator = getDenominator();
    if (timesig::valid(numerator, denominator) &&
        (current.numerator != numerator || current.denominator != denominator))
        current.setTimeSignature(numerator, denominator);
    const double bar = timesig::barLength(numerator, denominator);

    if (playing) {
        const double locateTo = pendingLocate.exchange(none, std::memory_order_relaxed);
        // A locate outranks a move. The move is then not even read, so it waits for a later block.
        const double moveBy = locateTo != none ? 0.0 : pendingMove.exchange(0.0, std::memory_order_relaxed);
        if (locateTo != none || moveBy != 0.0) {
            const double target = locateTo != none ? locateTo : current.positionInQuarters + moveBy;
            if (target >= 0.0) current.setPPQ(target);
            // After a jump the sample position is derived from the musical one: 8 quarter notes at
            // 120 beats per minute and 48000 Hz give 8 * 48000 * 0.5 = 192000.
            samplePos = current.positionInQuarters * rate * (60.0 / tempo);
            moved = true;  // the position does not advance in this block
        } else {
            const double x = current.positionInQuarters + q;
            // After a jump the bar start has to be worked out anew from the position. Otherwise
            // the one kept from the last block is used, which has already moved on if a bar line
            // was due.
            if (moved) {
                if (x >= 0.0) current.setPPQ(x);
            } else {
                current.barStartInQuarters = lastBarStart;
                if (x >= 0.0) setKeepingBarStart(x);
            }
            // Counts played samples and is not set back when the loop wraps.
            samplePos += n;
            if (looping) {
                // Looping pulls a position before the in point up to it, so playback never runs in
                // from ahead of the loop.
                if (current.positionInQuarters < in) {
                    if (in >= 0.0) current.setPPQ(in);
                    lastBarStart = current.barStartInQuarters;
                }
                if (current.positionInQuarters > out) {
                    // The overshoot is carried over to keep the timing even: with in 4 and out 8,
                    // a position of 8.01 becomes 4.01. A position exactly on the out point does
                    // not wrap yet.
                    const double wrapped = current.positionInQuarters + in - out;
                    if (wrapped >= 0.0) current.setPPQ(wrapped);
                    // The wrapped position lies in another bar; with the old bar start the next
                    // block would count its beats from the wrong line.
                    lastBarStart = current.barStartInQuarters;
                }
            }
        }
    }

    const double x = current.positionInQuarters;
    const double y = current.barStartInQuarters;
    // Looks one block ahead. In 4/4 at 3.99 with q = 0.02 the next position is 4.01, so the bar
    // start for that block becomes 4 and a waiting signature may come in with it.
    if (x + q >= y + bar) {
        signatureDue.store(true, std::memory_order_relaxed);
        lastBarStart = y + bar;
    }
    if (x > y + bar) logError() << "SyncTransport: m_curr->getPPQ() > m_curr->getPPQLastBar()+normSig - investigate!!";
    if (y > x) logError() << "SyncTransport: barStartPos > ppqPos - investigate!!";

    TransportInfo& record = getTransportInfo();
    record.ppqPos = x;
    record.barStartPos = y;
    record.playing = playing ? 1 : 0;
    record.samplePos = samplePos;
    if (looping) {
        record.cycleStartPos = in;
        record.cycleEndPos = out;
        record.cycleActive = 1;
        // Moving a loop point counts as a transport change, but only while looping; with the loop
        // off the points do not reach the record.
        if (in != previousIn || out != previousOut) moved = true;
        previousIn = in;
        previousOut = out;
    } else {
        record.cycleActive = 0;
        record.cycleStartPos = 0.0;
        record.cycleEndPos = 0.0;
    }
    record.samplesToNextClock = 0;
    record.tempo = tempo;
    record.timeSigNumerator = numerator;
    record.timeSigDenominator = denominator;
    // Set for a start or stop, a jump or the loop switching on or off. Plain advance and a loop
    // wrap leave it at 0.
    record.transportChanged = playing != previousPlaying || moved || looping != previousLoop ? 1 : 0;
    record.nanoSeconds = static_cast<double>(hostTimeNanos());
    record.validate(n, typeName, rate);  // the user's name may change under the audio thread

    previousPlaying = playing;
    previousLoop = looping;
    if (moved) lastBarStart = current.barStartInQuarters;
    // From here controlPosition() sees this block's position. The broadcast follows once the
    // record is complete.
    position.store(current.positionInQuarters, std::memory_order_relaxed);
    SyncSource::broadcastSyncInfo();
}

}  // namespace quorel
