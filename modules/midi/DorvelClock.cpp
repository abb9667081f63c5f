/*
 * Counts processed samples on the audio thread and turns them, with the sync source's position,
 * into the two texts on the idle side. clockTick is the only writer of the counters; the reset
 * button just raises a flag that the next tick consumes. onNonGuiIdle compares what it reads with
 * what it last showed and rebuilds a text only on a difference. The object registers with the
 * clock and the idle context in initialize and leaves both in the destructor.
 */
#include "modules/midi/DorvelClock.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "core/TransportInfo.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

// No ports.
// 0 "Time"          read-only text, "00:00:00"
// 1 "Musical Time"  read-only text, "00.00.00"
// 2 "Reset clock"   push button

namespace {

// The limits also protect later arithmetic: a denominator from this list is never 0, divides the
// 480 ticks of musicalText evenly, and stays below 64, so numerator * 64 + denominator can be
// taken apart again.
bool validSignature(int32_t numerator, int32_t denominator) {
    if (numerator < 1 || numerator > 64) return false;
    for (int32_t d : {1, 2, 4, 8, 16, 32})
        if (denominator == d) return true;
    return false;
}

Parameter* makeDisplay(ParameterSource* owner, int32_t id, const char* name, const char* text) {
    auto* display = new Parameter(owner, id, translate(name), text, controlLargeDisplay, true, "", Parameter::curveLinear);
    display->setSaveable(false);
    return display;
}

}  // namespace

DorvelClock::DorvelClock() {
    typeId = "com.quorel.Clock";
    typeName = "Clock";
    NamedObject::setName("Clock");
    flags = (flags & ~(flagRandomizeParameters | flagPresets)) | flagFollowsSync;
    parameters.emplace(idTime, makeDisplay(this, idTime, "Time", "00:00:00"));
    parameters.emplace(idMusicalTime, makeDisplay(this, idMusicalTime, "Musical Time", "00.00.00"));
    parameters.emplace(idReset, new Parameter(this, idReset, translate("Reset clock"), false, controlPushButton, true,
                                              Parameter::curveLinear));
}

DorvelClock::~DorvelClock() {
    clockLink.detach(this, getContext(), dspInfo);
    // The removal goes to the context that took the listener, remembered in idleContext.
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void DorvelClock::initialize() {
    clockLink.attach(this, getContext(), dspInfo);
    // A repeated initialize must not add the listener twice.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void DorvelClock::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void DorvelClock::dspInfoChanged() { clockLink.afterChange(this, getContext(), dspInfo); }

void DorvelClock::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    bool pressed = false;
    // The counter is not cleared here, because clockTick updates it with a separate load and store
    // and could overwrite a zero written from another thread.
    if (id == idReset && parameter != nullptr && parameter->getValue(pressed) && pressed)
        resetPending.store(true, std::memory_order_relaxed);
}

// Bars and beats count from 1, ticks from 0 with 480 / d to a beat. In 6/8 a bar is 3 quarter
// notes, so position 4.25 is in the second bar, 1.25 quarters in; that is 2.5 eighths, and half of
// 60 ticks is 30: "2.03.030".
void DorvelClock::musicalText(double x0, int32_t n, int32_t d, char (&text)[32]) {
    const double barLength = static_cast<double>(n) / static_cast<double>(d) * 4.0;
    const double e = std::trunc(x0 / barLength);
    const double x = static_cast<double>(n) * (x0 - e * barLength) / barLength;
    const double f = std::trunc(x);
    const double tick = std::trunc((x - f) * static_cast<double>(480 / d));
    // Positions past the int range would make the conversions undefined; the text stays short.
    auto whole = [](double v) { return v > 2e9 ? 2000000000 : v < -2e9 ? -2000000000 : static_cast<int>(v); };
    std::snprintf(text, sizeof text, "%d.%02d.%03d", whole(e + 1.0), whole(f + 1.0), whole(tick));
}

void DorvelClock::clockTick(int64_t, int32_t) {
    // The reset comes before the addition, so the block that notices the press is the first one
    // counted.
    if (resetPending.exchange(false, std::memory_order_relaxed)) elapsed.store(0, std::memory_order_relaxed);
    if (dspInfo != nullptr)
        elapsed.store(elapsed.load(std::memory_order_relaxed) + dspInfo->blockSize, std::memory_order_relaxed);
    double x0 = 0.0;
    if (getSyncSource() != nullptr) {
        const TransportInfo* info = getSyncInfo();
        if (info == nullptr) return;
        // A signature that fails the test is ignored and the last valid one stays in use.
        if ((info->timeSigNumerator != numerator || info->timeSigDenominator != denominator) &&
            validSignature(info->timeSigNumerator, info->timeSigDenominator)) {
            numerator = info->timeSigNumerator;
            denominator = info->timeSigDenominator;
        }
        x0 = info->ppqPos;
        // The negated comparison also catches NaN. For such a position, or one below 0, the last
        // stored position stays on display.
        if (!(x0 >= 0.0) || !std::isfinite(x0)) return;
    }
    position.store(x0, std::memory_order_relaxed);
    signature.store(numerator * 64 + denominator, std::memory_order_relaxed);
}

void DorvelClock::onNonGuiIdle() {
    const double rate = dspInfo != nullptr ? dspInfo->sampleRate : 0.0;
    if (rate > 0.0) {
        // Whole seconds, rounded down: 161450100 samples at 44100 Hz are 3661 seconds and read
        // "01:01:01".
        const auto s = static_cast<int64_t>(static_cast<double>(elapsed.load(std::memory_order_relaxed)) / rate);
        if (s != lastShownSeconds) {
            char text[32];
            std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(s / 3600),
                          static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
            if (Parameter* time = getParameter(idTime)) {
                setParameterValue(time, std::string(text));
                fireParameterUpdate(time, false);
            }
            lastShownSeconds = s;
        }
    }
    const double x0 = position.load(std::memory_order_relaxed);
    // Both sides start at 0, so the constructor's text stands until the position first leaves 0.
    if (x0 != lastShownPosition) {
        const int32_t packed = signature.load(std::memory_order_relaxed);
        char text[32];
        musicalText(x0, packed / 64, packed % 64, text);
        if (Parameter* musical = getParameter(idMusicalTime)) {
            setParameterValue(musical, std::string(text));
            fireParameterUpdate(musical, false);
        }
        lastShownPosition = x0;
    }
}

}  // namespace quorel
