/*
 * Reads a periodic table of points at a fractional index, with a choice of six ways to
 * interpolate. The points are parameters: parameterChanged() copies them into an atomic table
 * through setCell(), which also maintains copies beyond both ends, and process() and
 * processDiscrete() read that table through read(). Picking an audio file makes takeFile() rewrite
 * the point parameters, and the media pool's callbacks keep the list of files current. The table
 * size is a power of two, so indexes wrap with a bit mask.
 */
#include "modules/control/LookupTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/files/MediaPoolChoice.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

const char* const kindLabels[] = {"Truncation",       "Rounding",         "2-point linear",
                                  "4-point spline4",  "4-point hermite",  "6-point spline"};
const char* const noFile = "        None";
constexpr int32_t mediaPoolShortcutControl = 8;
// 1/24 at single precision, as the six-point kind has always used it.
constexpr double sixth24 = 0.0416666679084301;

// The position's whole part (wrapped into the table) and fraction in [0, 1). Every finite input
// reads the table periodically, also below 0 and beyond the 32-bit range.
inline bool split(double x, uint32_t mask, uint32_t& i, double& f) {
    if (x >= 0.0 && x < 2147483648.0) {
        const auto whole = static_cast<int32_t>(x);
        f = x - whole;
        i = static_cast<uint32_t>(whole) & mask;
        return true;
    }
    // A NaN fails the range test above and is caught here, together with the infinities.
    if (!std::isfinite(x)) return false;
    // Floor, not truncation, keeps the fraction non-negative: -0.25 becomes whole -1 with fraction
    // 0.75, and -1 wraps to 511 in a table of 512, between the last point and the first. The wrap
    // is done in doubles because the whole part may not fit an integer.
    const double whole = std::floor(x);
    f = x - whole;
    double wrapped = std::fmod(whole, static_cast<double>(mask) + 1.0);
    if (wrapped < 0.0) wrapped += static_cast<double>(mask) + 1.0;
    i = static_cast<uint32_t>(wrapped) & mask;
    return true;
}

}  // namespace

// "Index [0,N-1]" -> "Value".
// 0 .. N-1  "Point %d"            -1 .. 1, one period of a sine
// N         "Interpolation"       choice, "2-point linear"
// N+1       "Audio File"          the media pool's audio files
// N+2       "MediaPool Shortcut"  for the panel
LookupTable::LookupTable(int n) {
    // Accepts powers of two from 4 up and falls back to 512: 256 is kept, while 100 has more than
    // one bit set and becomes 512. The masks used for wrapping depend on this.
    size = n >= 4 && (n & (n - 1)) == 0 ? n : 512;
    mask = static_cast<uint32_t>(size - 1);
    table.reset(new std::atomic<double>[static_cast<size_t>(size) + 2 * spare]);
    for (int32_t k = 0; k < size + 2 * spare; ++k) table[k].store(0.0, std::memory_order_relaxed);
    // The default size has no suffix; a table of 256 gets the id "com.quorel.LookupTable256".
    typeId = size == 512 ? "com.quorel.LookupTable" : "com.quorel.LookupTable" + std::to_string(size);
    typeName = "Lookup Table";
    NamedObject::setName("Lookup Table");
    numSampleIn = 1;
    numSampleOut = 1;
    flags |= flagValueSignal;

    for (int32_t k = 0; k < size; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "Point %d", static_cast<int>(k));
        // Point ids equal their table index, so with 512 points id 128 starts at 1.0, a quarter of
        // the way through the sine. The other parameters take the ids after the last point.
        auto* point = new Parameter(this, k, translate(name), controlSlider, true,
                                    std::sin(2.0 * M_PI * k / size), -1.0, 1.0, 0.01, "", 6, Parameter::curveLinear, "");
        parameters.emplace(k, point);
    }
    parameters.emplace(interpolationId(), makeChoice(this, interpolationId(), "Interpolation", kindLabels, 2.0));
    auto* file = new Parameter(this, audioFileId(), translate("Audio File"), translate(noFile), controlChoice, true, "",
                               Parameter::curveLinear);
    std::vector<std::string> choices{translate(noFile)};
    file->setChoices(choices);
    file->setAttribute("isMediaPoolAudio", "1");
    parameters.emplace(audioFileId(), file);
    auto* shortcut = new Parameter(this, shortcutId(), translate("MediaPool Shortcut"), mediaPoolShortcutControl, false,
                                   0.0, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, "");
    shortcut->setHostListed(true);
    parameters.emplace(shortcutId(), shortcut);

    pool = ensureMediaPool();
    // Comes after the parameters are created, since fileAdded() looks up the audio file parameter
    // and skips the file if there is none. The destructor has to take the registration back, or
    // the pool would keep a dangling pointer.
    if (pool != nullptr) pool->addUser(kindAudio, this);
}

LookupTable::~LookupTable() {
    if (pool != nullptr) pool->removeUser(kindAudio, this);
}

void LookupTable::nameChannels() {
    if (!inputPorts.empty())
        inputPorts[0].name = size == 512 ? translate("Index [0,511]")
                                         : translate("Index") + "[0," + std::to_string(size - 1) + "]";
    if (!outputPorts.empty()) outputPorts[0].name = translate("Value");
}

// Clears the margins too. The lookup then yields 0 until parameterChanged() brings the points
// back.
void LookupTable::initialize() {
    for (int32_t k = 0; k < size + 2 * spare; ++k) table[k].store(0.0, std::memory_order_relaxed);
}

// Writes a point and, near an end, its copy one period away: with 512 points, point 0 is repeated
// at 512 and point 511 at -1. The copies reach from -2 to size + 2, so spare must be at least 3.
// Both conditions can hold at once: in a table of 4, point 2 has a copy on either side.
void LookupTable::setCell(int32_t k, double v) {
    table[k + spare].store(v, std::memory_order_relaxed);
    if (k <= 2) table[size + k + spare].store(v, std::memory_order_relaxed);
    if (k >= size - 2) table[k - size + spare].store(v, std::memory_order_relaxed);
}

// Storing each end point's own value again makes setCell() renew its copy.
void LookupTable::refreshCopies() {
    for (int32_t k : {0, 1, 2, size - 2, size - 1}) setCell(k, at(k));
}

void LookupTable::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        for (int32_t k = 0; k < size; ++k) setCell(k, doubleOf(getParameter(k), 0.0));
        refreshCopies();
        kind.store(intOf(getParameter(interpolationId()), 2), std::memory_order_relaxed);
        // Only notes the file name on a full refresh and does not load the file, so the point
        // values just read are kept rather than overwritten by the file's samples.
        if (Parameter* file = getParameter(audioFileId())) lastApplied = file->getStringValue();
        return;
    }
    if (id >= 0 && id < size) {
        float single = 0.0f;
        if (parameter != nullptr && parameter->getValue(single)) setCell(id, static_cast<double>(single));
        return;
    }
    if (id == interpolationId()) {
        kind.store(intOf(getParameter(interpolationId()), 2), std::memory_order_relaxed);
        return;
    }
    // Reached for an id outside the points; takeFile() itself decides whether the name is really
    // new.
    if (id == audioFileId()) takeFile();
}

// A new file name that the pool holds as audio: its first channel becomes the points (zeros past
// its end), each announced as an edit would be.
void LookupTable::takeFile() {
    Parameter* file = getParameter(audioFileId());
    // Stops a repeated notification for the same file from undoing points edited since it was
    // loaded.
    if (file == nullptr || file->getStringValue() == lastApplied) return;
    // Remembered before the pool is asked, so a name the pool cannot supply is not tried again
    // until the selection changes.
    lastApplied = file->getStringValue();
    mediachoice::FirstChannel channel;
    if (!mediachoice::pooledFirstChannel(lastApplied, channel)) return;
    // A channel of 300 frames fills points 0 to 299 of a table of 512 and zeroes the rest; a
    // longer one is cut at the table size. Taking the minimum before the cast keeps a huge frame
    // count within range.
    const int32_t taken = static_cast<int32_t>(std::min<size_t>(channel.frames, static_cast<size_t>(size)));
    for (int32_t k = 0; k < size; ++k) {
        Parameter* point = getParameter(k);
        if (point == nullptr) continue;
        if (k < taken)
            setParameterValue(point, channel.samples[k]);
        else
            setParameterValue(point, 0.0f);
        fireParameterUpdate(point, true);
    }
}

// Only extends the list of choices; the current selection and the points stay as they are.
void LookupTable::fileAdded(const std::string&, const std::string& uniqueName, int32_t fileKind) {
    if (fileKind != kindAudio) return;
    if (Parameter* file = getParameter(audioFileId())) {
        file->addChoice(uniqueName);
        parameterChoicesChanged(file);
    }
}

void LookupTable::fileRemoved(const std::string&, const std::string& uniqueName, int32_t fileKind) {
    if (fileKind != kindAudio) return;
    Parameter* file = getParameter(audioFileId());
    if (file == nullptr) return;
    // Determined before the choice is removed, while the parameter still refers to the old list.
    const bool selected = file->getStringValue() == uniqueName;
    file->removeChoice(uniqueName);
    parameterChoicesChanged(file);
    if (selected) {
        // Choice 0 is the "None" entry placed first by the constructor.
        setParameterValue(file, 0);
        fireParameterUpdate(file, true);
    }
}

// Kind is the index into kindLabels, and the constexpr branches leave only one method in each
// instantiation. Every kind returns 0.0 for NaN or infinite input.
template <int32_t Kind>
double LookupTable::read(double x) const {
    if constexpr (Kind == 1) {
        // The limit is one below 2^31 so that adding 0.5 stays in range. At 511.5 the sum is 512,
        // which the mask turns into point 0.
        if (x >= 0.0 && x < 2147483647.0) return at(static_cast<int32_t>(static_cast<uint32_t>(x + 0.5) & mask));
        if (!std::isfinite(x)) return 0.0;
        // Halves round upwards below zero as well: -0.5 gives point 0, while -0.6 gives -1 and so
        // the last point.
        const double r = std::floor(x + 0.5);
        double wrapped = std::fmod(r, static_cast<double>(size));
        if (wrapped < 0.0) wrapped += size;
        return at(static_cast<int32_t>(static_cast<uint32_t>(wrapped) & mask));
    } else if constexpr (Kind == 0) {
        // Truncation toward zero, then wrapped.
        if (x >= 0.0 && x < 2147483648.0) return at(static_cast<int32_t>(static_cast<uint32_t>(x) & mask));
        if (!std::isfinite(x)) return 0.0;
        // Everything between -1 and 1 reads point 0, and -1.5 becomes -1, the last point.
        double wrapped = std::fmod(std::trunc(x), static_cast<double>(size));
        if (wrapped < 0.0) wrapped += size;
        return at(static_cast<int32_t>(static_cast<uint32_t>(wrapped) & mask));
    } else {
        uint32_t i = 0;
        double f = 0.0;
        if (!split(x, mask, i, f)) return 0.0;
        // The offset is added in unsigned arithmetic, where -1 wraps around: from point 0 it gives
        // 0xFFFFFFFF, which a mask of 511 reduces to 511. Neighbours fetched this way do not need
        // the spare copies.
        auto y = [&](int32_t k) { return at(static_cast<int32_t>((i + static_cast<uint32_t>(k)) & mask)); };
        const double y0 = at(static_cast<int32_t>(i));
        if constexpr (Kind == 2) {
            const double y1 = at(static_cast<int32_t>(i) + 1);  // the spare copies cover the wrap
            return y0 + (y1 - y0) * f;
        } else if constexpr (Kind == 3) {
            const double ym1 = y(-1), y1 = y(1), y2 = y(2);
            // A fifth-degree polynomial written as nested products. At f = 0 it gives y0, and at f
            // = 1 the ym1 and y2 terms cancel and leave y1, so the curve passes through the
            // points.
            return y0 + 0.5 * f *
                            ((y1 - ym1) +
                             f * ((ym1 - 2 * y0 + y1) +
                                  f * (9 * (y1 - y0) + 3 * (ym1 - y2) +
                                       f * (15 * (y0 - y1) + 5 * (y2 - ym1) + f * (6 * (y1 - y0) + 2 * (ym1 - y2))))));
        } else if constexpr (Kind == 4) {
            const double ym1 = y(-1), y1 = y(1), y2 = y(2);
            // A Catmull-Rom cubic: the slope at each point is half the difference of its two
            // neighbours, so adjacent segments meet with the same slope.
            const double c1 = 0.5 * (y1 - ym1);
            const double c2 = ym1 - 2.5 * y0 + 2 * y1 - 0.5 * y2;
            const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
            return ((c3 * f + c2) * f + c1) * f + y0;
        } else {
            const double ym2 = y(-2), ym1 = y(-1), y1 = y(1), y2 = y(2), y3 = y(3);
            // The terms a1 to a5 are scaled by 24. At f = 1 they add up to 24 * (y1 - y0), which
            // the common factor brings back to y1 within about 3e-8 of the step; replacing that
            // factor by an exact 1/24 would change the output slightly.
            const double a1 = 2 * (ym2 - y2) + 16 * (y1 - ym1);
            const double a2 = 16 * (ym1 + y1) - 30 * y0 - ym2 - y2;
            const double a3 = -9 * ym2 + 39 * ym1 - 70 * y0 + 66 * y1 - 33 * y2 + 7 * y3;
            const double a4 = 13 * ym2 - 64 * ym1 + 126 * y0 - 124 * y1 + 61 * y2 - 12 * y3;
            const double a5 = 5 * (y3 - ym2) + 25 * (ym1 - y2) + 50 * (y1 - y0);
            return y0 + (f * sixth24) * (a1 + f * (a2 + f * (a3 + f * (a4 + f * a5))));
        }
    }
}

double LookupTable::lookup(double x) const {
    switch (kind.load(std::memory_order_relaxed)) {
        case 0: return read<0>(x);
        case 1: return read<1>(x);
        case 2: return read<2>(x);
        case 3: return read<3>(x);
        case 4: return read<4>(x);
        case 5: return read<5>(x);
        default: return 0.0;
    }
}

namespace {

// Each lambda passed in has its own type, so every interpolation kind gets its own loop in which
// the read can be inlined.
template <class Read>
void lookupBlock(const double* in, double* out, uint32_t n, Read read) {
    for (uint32_t k = 0; k < n; ++k) out[k] = read(in[k]);
}

}  // namespace

void LookupTable::process() {
    if (sampleInputs.empty() || m_sampleOut.empty()) return;
    const double* in = sampleInput(0);
    double* out = m_sampleOut[0];
    const uint32_t n = portBlockSize;
    // The kind is fixed for the block, but the cells are separate atomics, so a point edited
    // meanwhile can take effect in the middle of it.
    switch (kind.load(std::memory_order_relaxed)) {
        case 0: lookupBlock(in, out, n, [this](double x) { return read<0>(x); }); break;
        case 1: lookupBlock(in, out, n, [this](double x) { return read<1>(x); }); break;
        case 2: lookupBlock(in, out, n, [this](double x) { return read<2>(x); }); break;
        case 3: lookupBlock(in, out, n, [this](double x) { return read<3>(x); }); break;
        case 4: lookupBlock(in, out, n, [this](double x) { return read<4>(x); }); break;
        case 5: lookupBlock(in, out, n, [this](double x) { return read<5>(x); }); break;
        default: break;  // the output stays as it was
    }
}

void LookupTable::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.empty()) return;
    const int32_t current = kind.load(std::memory_order_relaxed);
    // Needed because lookup() returns 0.0 for an unknown kind; leaving here keeps the previous
    // output, as process() does.
    if (current < 0 || current > 5) return;
    sampleOutputValues[0] = lookup(sampleInputValues[0]);
}

}  // namespace quorel
