#include "modules/audio/BufferGranulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "engine/DSPInfo.h"
#include "modules/audio/shared/SharedRandom.h"
#include "modules/shared/Angles.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

constexpr double unitScale = 4.656612875245797e-10;  // 1 / 2147483647
// A walk step is taken from a range that straddles the current pitch, so a candidate inside the
// range comes up about every other draw; the bound only keeps the audio loop finite.
constexpr int32_t walkAttempts = 32;

// The shared lock-free source: the C library's rand takes a lock, which the audio thread must not.
double uniform() { return sharedRandom() * unitScale; }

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
    ringLength = static_cast<float>(span) - 1.0f;
    minStatic = staticRange = 0;
    jitterUnit = static_cast<int32_t>(10 * bs);
    silenceThreshold = 0;
    lastStart = 0.0;
    one = Head{};
    two = Head{};
    phase = headOneAlone;
    ringL.assign(span + 4, 0.0);
    ringR.assign(span + 4, 0.0);
    writeBlock = 0;
    for (Window& w : windows) w.table.assign(span > 0 ? span : 1, 0.0);
    front = 0;
    back = 2;
    middle.store(1, std::memory_order_relaxed);
    fadeIndex = 0;
}

// A rising raised cosine: window[0] = 0, the last entry just below 1.
void BufferGranulator::fillWindow(Window& window, int32_t length) {
    const int32_t n = std::clamp<int32_t>(length, 1, static_cast<int32_t>(window.table.size()));
    for (int32_t i = 0; i < n; ++i) window.table[static_cast<size_t>(i)] = 1 - (std::cos(i * (math::pi / n)) + 1) * 0.5;
    window.length = n;
}

int32_t BufferGranulator::fadeFromParameter() const {
    // A damaged layout may carry any number here; the window is held to its table later.
    const double n = std::trunc(bs * settings[idFade].load(std::memory_order_relaxed));
    if (!(n >= 1.0)) return 1;
    return n < static_cast<double>(INT32_MAX) ? static_cast<int32_t>(n) : INT32_MAX;
}

void BufferGranulator::initialize() {
    reset();
    fillWindow(windows[front], static_cast<int32_t>(ringBlocks * bs));
    fadeLength = windows[front].length;
}

void BufferGranulator::dspInfoChanged() {
    reset();
    fillWindow(windows[front], fadeFromParameter());
    fadeLength = windows[front].length;
}

// Builds the window for the newest wish into the spare table and hands it over whole. Two
// threads may change "Fade" at once: the one already building takes the other's wish as well.
void BufferGranulator::publishWindow(int32_t length) {
    wantedFade.store(length, std::memory_order_release);
    for (;;) {
        if (building.test_and_set(std::memory_order_acquire)) return;
        int32_t built = -1;
        for (int32_t wanted = wantedFade.load(std::memory_order_acquire); wanted != built;
             wanted = wantedFade.load(std::memory_order_acquire)) {
            fillWindow(windows[back], wanted);
            built = wanted;
            back = middle.exchange(back | dirty, std::memory_order_acq_rel) & 3;
        }
        building.clear(std::memory_order_release);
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
    front = middle.exchange(front, std::memory_order_acq_rel) & 3;
    fadeLength = windows[front].length;
    fadeIndex = 0;
}

void BufferGranulator::readParameters() {
    auto value = [&](int32_t id) { return settings[id].load(std::memory_order_relaxed); };
    const auto u = static_cast<int32_t>(std::trunc(bs * value(idMinStatic)));
    const auto v = static_cast<int32_t>(std::trunc(bs * value(idMaxStatic)));
    minStatic = std::min(u, v);
    staticRange = std::abs(u - v);
    silenceThreshold = static_cast<int32_t>(std::trunc(value(idZeroPercent) * 2147483647.0));
    pitchLow = std::min(value(idMinPitch), value(idMaxPitch));
    pitchHigh = std::max(value(idMinPitch), value(idMaxPitch));
    pitchStep = (pitchHigh - pitchLow) * value(idChangePitch);
    pitchHalfStep = pitchStep / 2;
    one.pitch = two.pitch = (pitchLow + pitchHigh) / 2;
    stretch1 = value(idStretch1);
    stretch2 = value(idStretch2);
    frozen = value(idFreeze) != 0.0;
}

double BufferGranulator::wrap(double pos) const {
    if (pos >= ringLength)
        pos -= ringLength;
    else if (pos < 0)
        pos += ringLength;
    return pos;
}

void BufferGranulator::readRings(double pos, double& left, double& right) const {
    if (!(pos >= 0.0 && pos < ringLength)) pos = 0.0;  // keeps a stray position inside the ring
    const auto c = static_cast<size_t>(pos);
    const double fraction = pos - static_cast<double>(c);
    left = ringL[c] + (ringL[c + 1] - ringL[c]) * fraction;
    right = ringR[c] + (ringR[c + 1] - ringR[c]) * fraction;
}

void BufferGranulator::walkPitch(Head& head) {
    for (int32_t attempt = 0; attempt < walkAttempts; ++attempt) {
        const double candidate = head.pitch + uniform() * pitchStep - pitchHalfStep;
        if (candidate < pitchLow || candidate > pitchHigh) continue;
        head.pitch = candidate;
        return;
    }
}

void BufferGranulator::enter(Head& head) {
    const double jitter = jitterUnit * stretch1;
    const double start =
        wrap(uniform() * jitter + lastStart + (fadeLength + head.count) * stretch2 - 0.5 * jitter);
    lastStart = start;
    head.pos = start;
    head.silent = sharedRandom() > silenceThreshold;
    fadeIndex = 0;
}

void BufferGranulator::drawStaticLengths() {
    one.count = minStatic + static_cast<int32_t>(std::trunc(staticRange * uniform()));
    two.count = minStatic + static_cast<int32_t>(std::trunc(staticRange * uniform()));
}

void BufferGranulator::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.size() < 2 || bs == 0 || ringL.empty()) return;
    const uint32_t length = portBlockSize < bs ? portBlockSize : bs;
    takeWindow();
    readParameters();
    if (!frozen) {
        const size_t at = static_cast<size_t>(writeBlock) * bs;
        std::memcpy(&ringL[at], sampleInput(0), length * sizeof(double));
        std::memcpy(&ringR[at], sampleInput(1), length * sizeof(double));
        writeBlock = writeBlock + 1 == ringBlocks ? 0 : writeBlock + 1;
    }
    double* outL = sampleOutput(0);
    double* outR = sampleOutput(1);
    const double* window = windows[front].table.data();
    for (uint32_t j = 0; j < length; ++j) {
        const bool soloPhase = phase == headOneAlone || phase == headTwoAlone;
        Head& lead = phase == headOneAlone || phase == fadeToHeadTwo ? one : two;
        Head& other = &lead == &one ? two : one;
        double l = 0.0, r = 0.0;
        if (!lead.silent) readRings(lead.pos, l, r);
        if (soloPhase) {
            lead.pos = wrap(lead.pos + lead.pitch);
            walkPitch(lead);
            if (lead.count == 0) {
                phase = phase == headOneAlone ? fadeToHeadTwo : fadeToHeadOne;
                enter(other);
            } else {
                --lead.count;
            }
            outL[j] = l;
            outR[j] = r;
            continue;
        }
        double inL = 0.0, inR = 0.0;
        if (!other.silent) readRings(other.pos, inL, inR);
        lead.pos = wrap(lead.pos + lead.pitch);
        other.pos = wrap(other.pos + other.pitch);
        walkPitch(lead);
        walkPitch(other);
        const double w = window[fadeIndex];
        ++fadeIndex;
        outL[j] = l + w * (inL - l);
        outR[j] = r + w * (inR - r);
        if (fadeIndex >= fadeLength) {
            phase = phase == fadeToHeadTwo ? headTwoAlone : headOneAlone;
            drawStaticLengths();
        }
    }
}

}  // namespace quorel
