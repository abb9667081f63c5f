/*
 * Records the stereo input into a ring of blocks and has the grain engine play it back through a
 * crossfade window. Each process call takes a newly published window, then the parameter values,
 * writes the incoming block unless frozen, and last runs the engine, which reads the ring through
 * readRings. parameterChanged copies values into atomics and builds windows in a spare table,
 * whose index travels through middle. initialize or dspInfoChanged must size the buffers before
 * process can do anything.
 */
#include "modules/audio/BufferGranulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/SharedRandom.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/shared/Angles.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

struct Row {
    int32_t id;
    const char* name;
    double min, max, step, value;
    const char* unit;
};
const Row rows[] = {
    {BufferGranulator::idMinStatic, "Min Static Length", 0, 10, 0.01, 0, "buffers"},
    {BufferGranulator::idMaxStatic, "Max Static Length", 0, 10, 0.01, 5, "buffers"},
    {BufferGranulator::idZeroPercent, "Zero Percent", 0, 1, 0.01, 0.5, ""},
    {BufferGranulator::idMinPitch, "Min Pitch", -2, 2, 0.01, -2, "x"},
    {BufferGranulator::idMaxPitch, "Max Pitch", -2, 2, 0.01, 0, "x"},
    {BufferGranulator::idChangePitch, "Change Pitch", 0, 0.01, 0.0001, 0.005, ""},
    {BufferGranulator::idStretch1, "Stretch 1", 0, 2, 0.01, 1, ""},
    {BufferGranulator::idStretch2, "Stretch 2", 0, 0.01, 0.0001, 0.005, ""},
    {BufferGranulator::idFade, "Fade", 0, 100, 0.01, 100, "buffers"},
};

}  // namespace

BufferGranulator::BufferGranulator() {
    typeId = "com.quorel.BufferGranulator";
    typeName = "Buffer Granulator";
    NamedObject::setName("Buffer Granulator");
    numSampleIn = 2;
    numSampleOut = 2;
    // Each default also goes into settings, so a block that runs before the first parameterChanged
    // has valid values. The ids double as indices into settings and must stay within 0 to
    // parameterCount - 1.
    for (const Row& row : rows) {
        auto* p = new Parameter(this, row.id, translate(row.name), controlSlider, true, row.value, row.min, row.max,
                                row.step, row.unit, 3, Parameter::curveLinear, "");
        p->setHostListed(true);
        parameters.emplace(row.id, p);
        settings[row.id].store(row.value, std::memory_order_relaxed);
    }
    auto* freeze = makeCheckBox(this, idFreeze, "Freeze", false);
    freeze->setHostListed(true);
    parameters.emplace(idFreeze, freeze);
    settings[idFreeze].store(0.0, std::memory_order_relaxed);
}

BufferGranulator::~BufferGranulator() = default;

// ---- Set-up (never on the audio thread) --------------------------------------------------------

void BufferGranulator::reset() {
    bs = dspInfo != nullptr ? dspInfo->blockSize : 0;
    const size_t span = static_cast<size_t>(ringBlocks) * bs;
    // Interpolation needs the sample after the position, so positions end one short of the ring:
    // with 512-sample blocks span is 51200 and ringLength 51199.
    ringLength = static_cast<float>(span) - 1.0f;
    engine = GrainEngine{};
    engine.wrapLength = ringLength;
    engine.jitterUnit = static_cast<int32_t>(10 * bs);
    ringL.assign(span + 4, 0.0);
    ringR.assign(span + 4, 0.0);
    writeBlock = 0;
    // One entry even for an empty ring, since fillWindow clamps between 1 and the table size and
    // those bounds must not cross.
    for (Window& w : windows) w.table.assign(span > 0 ? span : 1, 0.0);
    // The three indices must stay distinct, one owner to a table. Storing 1 without the dirty bit
    // also drops a window that was published but not yet taken.
    front = 0;
    back = 2;
    middle.store(1, std::memory_order_relaxed);
}

// A rising raised cosine: window[0] = 0, the last entry just below 1.
void BufferGranulator::fillWindow(Window& window, int32_t length) {
    const int32_t n = std::clamp<int32_t>(length, 1, static_cast<int32_t>(window.table.size()));
    GrainEngine::fillWindow(window.table.data(), n);
    window.length = n;
}

int32_t BufferGranulator::fadeFromParameter() const {
    // A damaged layout may carry any number here; the window is held to its table later.
    const double n = std::trunc(bs * settings[idFade].load(std::memory_order_relaxed));
    // Written as a negation so that a NaN, which fails every comparison, also gives 1. With
    // 512-sample blocks a Fade of 0.5 gives 256.
    if (!(n >= 1.0)) return 1;
    return n < static_cast<double>(INT32_MAX) ? static_cast<int32_t>(n) : INT32_MAX;
}

void BufferGranulator::initialize() {
    reset();
    fillWindow(windows[front], static_cast<int32_t>(ringBlocks * bs));
    engine.fadeLength = windows[front].length;
}

void BufferGranulator::dspInfoChanged() {
    reset();
    fillWindow(windows[front], fadeFromParameter());
    engine.fadeLength = windows[front].length;
}

// Builds the window for the newest wish into the spare table and hands it over whole. Two
// threads may change "Fade" at once: the one already building takes the other's wish as well.
void BufferGranulator::publishWindow(int32_t length) {
    wantedFade.store(length, std::memory_order_release);
    for (;;) {
        if (building.test_and_set(std::memory_order_acquire)) return;
        // No wish equals -1, as fadeFromParameter returns at least 1, so the loop builds at least
        // one window.
        int32_t built = -1;
        for (int32_t wanted = wantedFade.load(std::memory_order_acquire); wanted != built;
             wanted = wantedFade.load(std::memory_order_acquire)) {
            fillWindow(windows[back], wanted);
            built = wanted;
            // Right after reset, back is 2 and middle 1: the exchange leaves 6 (table 2, dirty) in
            // middle and returns 1 as the next spare. A window the audio thread has not taken
            // comes back the same way and is overwritten.
            back = middle.exchange(back | dirty, std::memory_order_acq_rel) & 3;
        }
        building.clear(std::memory_order_release);
        // A thread that stored its wish after the loop's last look, but before the flag was
        // cleared, has already returned. Without this second look its wish would wait for the next
        // change.
        if (wantedFade.load(std::memory_order_acquire) == built) return;
    }
}

void BufferGranulator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    for (int32_t i = 0; i < parameterCount; ++i) {
        if (id != -1 && id != i) continue;
        Parameter* p = getParameter(i);
        double value = 0.0;
        if (p != nullptr) p->getValue(value);
        settings[i].store(value, std::memory_order_relaxed);
    }
    // Has to follow the loop, because fadeFromParameter reads settings, not the parameter.
    if (id == idFade || id == -1) publishWindow(fadeFromParameter());
}

void BufferGranulator::stop() {
    Dorvel::stop();
    std::fill(ringL.begin(), ringL.end(), 0.0);
    std::fill(ringR.begin(), ringR.end(), 0.0);
}

// ---- Audio thread -----------------------------------------------------------------------------

// A new window restarts the running crossfade at its beginning.
void BufferGranulator::takeWindow() {
    if ((middle.load(std::memory_order_acquire) & dirty) == 0) return;
    // Putting front back without the dirty bit marks middle as taken and gives the old table to
    // the builder. If middle holds 6 and front is 0, front becomes 2 and table 0 is free.
    front = middle.exchange(front, std::memory_order_acq_rel) & 3;
    engine.fadeLength = windows[front].length;
    engine.fadeIndex = 0;
}

void BufferGranulator::readParameters() {
    auto value = [&](int32_t id) { return settings[id].load(std::memory_order_relaxed); };
    engine.setShape(static_cast<int32_t>(std::trunc(bs * value(idMinStatic))),
                    static_cast<int32_t>(std::trunc(bs * value(idMaxStatic))), value(idZeroPercent),
                    value(idMinPitch), value(idMaxPitch), value(idChangePitch), value(idStretch1), value(idStretch2));
    frozen = value(idFreeze) != 0.0;
}

void BufferGranulator::readRings(double pos, double& left, double& right) const {
    if (!(pos >= 0.0 && pos < ringLength)) pos = 0.0;  // keeps a stray position inside the ring
    const auto c = static_cast<size_t>(pos);
    const double fraction = pos - static_cast<double>(c);
    // Linear interpolation: position 10.25 takes three quarters of sample 10 and one quarter of
    // sample 11.
    left = ringL[c] + (ringL[c + 1] - ringL[c]) * fraction;
    right = ringR[c] + (ringR[c + 1] - ringR[c]) * fraction;
}

void BufferGranulator::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.size() < 2 || bs == 0 || ringL.empty()) return;
    // Held to bs so the copy stays inside one ring block: with 512-sample blocks the last one
    // starts at 50688 and ends exactly at 51200.
    const uint32_t length = portBlockSize < bs ? portBlockSize : bs;
    takeWindow();
    readParameters();
    // While frozen, neither the ring nor writeBlock changes, but the engine goes on playing what
    // is stored.
    if (!frozen) {
        const size_t at = static_cast<size_t>(writeBlock) * bs;
        std::memcpy(&ringL[at], sampleInput(0), length * sizeof(double));
        std::memcpy(&ringR[at], sampleInput(1), length * sizeof(double));
        writeBlock = writeBlock + 1 == ringBlocks ? 0 : writeBlock + 1;
    }
    engine.run(length, windows[front].table.data(), sampleOutput(0), sampleOutput(1),
               [this](double pos, double& l, double& r) { readRings(pos, l, r); });
}

}  // namespace quorel
