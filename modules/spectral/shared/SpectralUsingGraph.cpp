/*
 * Holds one value per bin and graph in relaxed atomics and mirrors the exposed graphs in a fixed
 * pool of parameters. A flat index, graph x numBins + bin, addresses both, so a parameter stands
 * for another frequency once the FFT size changes. initialize creates the storage for the current
 * settings, parameterChanged fills it, and setBinValue writes storage and parameter together.
 * Saving turns the values into text along with the sample rate and FFT size; loading sends that
 * text through mapStoredGraph, so a curve keeps its place in frequency under other settings.
 */
#include "modules/spectral/shared/SpectralUsingGraph.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <new>
#include <sstream>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/ModulePreset.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/spectral/shared/GraphAttributes.h"

namespace quorel {

namespace {

const char* const keyValues = graphattributes::values;
const char* const keySampleRate = graphattributes::sampleRate;
const char* const keyFFTSize = graphattributes::fftSize;

// Stored settings beyond these were never written by a transform: mapping them would run for
// hours over the ratio.
constexpr uint32_t largestStoredFFTSize = 1u << 20;
constexpr uint32_t largestStoredRate = 10'000'000;

// The stored values as the mappings read them: nothing past the end.
struct Stored {
    const std::vector<float>& v;
    // Reads beyond the saved values give 0, so a text that is too short loads as silence at the
    // top.
    float operator[](uint64_t k) const { return k < v.size() ? v[static_cast<size_t>(k)] : 0.0f; }
};

// Mappings 4 and 5 share the placement of one value at bin t with the filling of the gap
// behind it.
struct Placer {
    std::vector<double>& bins;
    uint64_t m;
    uint64_t previous = 0;

    // Positions must never fall from one call to the next, as the gap is measured forward from
    // previous. It is filled in a straight line: from bin 2 at 1.0 to bin 5 at 4.0 the step is
    // 1.0, which gives bins 3 and 4 the values 2.0 and 3.0.
    void place(double position, float value) {
        const uint64_t t = position >= 1e18 ? UINT64_MAX : static_cast<uint64_t>(position);
        if (t < m) {
            bins[t] = static_cast<double>(value);
            if (t > previous + 1) {
                const double yt = bins[t];
                const double yp = bins[previous];
                const float step = static_cast<float>((yt - yp) / static_cast<double>(t - previous));
                for (uint64_t k = previous + 1; k < t && k < m; ++k)
                    bins[k] = bins[previous] + static_cast<double>(k - previous) * static_cast<double>(step);
            }
        }
        previous = t;
    }
};

}  // namespace

// r0 and n0 are the sample rate and FFT size the values were saved under, r1 and n1 the current
// ones, rd the current rate as a double. Bins a mapping does not reach keep what the caller put in
// them, so bins must be filled beforehand. False means the settings could not be mapped and the
// values were copied bin by bin.
bool mapStoredGraph(const std::vector<float>& stored, uint32_t r0, uint32_t n0, uint32_t r1, uint32_t n1, double rd,
                    std::vector<double>& bins) {
    const Stored v{stored};
    const uint64_t m = bins.size();
    const auto set = [&](uint64_t k, float x) {
        if (k < m) bins[k] = static_cast<double>(x);
    };
    // Besides the upper limits, this keeps zeros out of the divisions below.
    const bool mappable = n0 > 0 && r0 > 0 && n1 > 0 && rd > 0.0 && n0 <= largestStoredFFTSize &&
                          r0 <= largestStoredRate;
    if (!mappable || (r0 == r1 && n0 == n1)) {
        for (uint64_t i = 0; i < m; ++i) set(i, v[i]);
        return mappable;
    }
    const uint64_t m0 = n0 / 2;
    if (r0 == r1 && n0 > n1) {
        // Coarser bins at the same rate take the mean of r old ones: from 2048 to 1024, new bin 3
        // averages old bins 6 and 7.
        const uint64_t r = n0 / n1;
        for (uint64_t i = 0; i < m; ++i) {
            float sum = 0.0f;
            for (uint64_t k = 0; k < r; ++k) sum += v[i * r + k];
            set(i, sum / static_cast<float>(r));
        }
    } else if (r0 == r1) {
        // Finer bins at the same rate are interpolated: from 1024 to 2048, old bin 3 goes to bin
        // 6, and bin 7 gets the midpoint of old bins 3 and 4.
        const uint64_t r = n1 / n0;
        for (uint64_t u = 0; u < m0; ++u) {
            // The last old bin has no right neighbour; it is held flat instead of sloping towards
            // the value read past it.
            const float slope = u + 1 == m0 ? 0.0f : (v[u + 1] - v[u]) / static_cast<float>(r);
            set(u * r, v[u]);
            for (uint64_t k = 1; k < r; ++k) set(u * r + k, v[u] + static_cast<float>(k) * slope);
        }
    } else if (n0 == n1) {
        // Same size, other rate: the bin number scales by r0 / rd. From 48000 to 96000 Hz old bin
        // 10 moves to bin 5, and where two values meet on one bin the later one stays. The other
        // way round values spread out and Placer fills the gaps.
        Placer placer{bins, m};
        const double hz0 = static_cast<double>(r0) / static_cast<double>(n0);
        for (uint64_t s = 0; s < m; ++s)
            placer.place(static_cast<double>(s) * hz0 * static_cast<double>(n0) / rd, v[s]);
    } else if (n0 > n1) {
        const uint64_t r = n0 / n1;
        const double hz0 = static_cast<double>(r0) / static_cast<double>(n0);
        // Here r old bins are averaged in frequency and in value, then placed. From 2048 at 48000
        // Hz to 1024 at 96000 Hz, old bins 20 and 21 average 480.47 Hz, which is position 5.125
        // and so bin 5.
        Placer placer{bins, m};
        for (uint64_t i = 0; i < m; ++i) {
            float f = 0.0f;
            float sum = 0.0f;
            for (uint64_t k = 0; k < r; ++k) {
                f += static_cast<float>(static_cast<double>(i * r + k) * hz0);
                sum += v[i * r + k];
            }
            f /= static_cast<float>(r);
            placer.place(static_cast<double>(f) * static_cast<double>(n1) / rd, sum / static_cast<float>(r));
        }
    } else if (m0 > 0) {
        const double hz0 = static_cast<double>(r0) / static_cast<double>(n0);
        const double hz1 = rd / static_cast<double>(n1);
        const auto binOf = [&](uint64_t u) {
            const double x = std::floor(static_cast<double>(static_cast<float>(static_cast<double>(u) * hz0)) / hz1);
            return x >= 1e18 ? UINT64_MAX : static_cast<uint64_t>(x);
        };
        // An old bin covers the new bins from its own frequency up to the next old one's. From
        // 1024 at 96000 Hz to 2048 at 48000 Hz that is four bins: old bin 3 starts at bin 12 and
        // ramps through 13 to 15 towards old bin 4.
        for (uint64_t u = 0; u < m0; ++u) {
            const uint64_t lo = binOf(u);
            const uint64_t hi = std::min(binOf(u + 1), m);
            set(lo, v[u]);
            if (hi <= lo) continue;
            const uint64_t n = hi - lo;
            const float slope = u + 1 == m0 ? 0.0f : (v[u + 1] - v[u]) / static_cast<float>(n);
            for (uint64_t k = 1; k < n && lo + k < m; ++k) set(lo + k, v[u] + static_cast<float>(k) * slope);
        }
    }
    return true;
}

std::vector<float> readGraphValues(const std::string& text, bool& damaged) {
    std::vector<float> values;
    size_t start = 0;
    // graphText ends each value with a comma, after which the loop stops; a last value without a
    // comma is still read.
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        double value = 0.0;
        if (!QStringToDouble(std::string_view(text).substr(start, end - start), value)) damaged = true;
        // A number is kept as the parameter would hold it; what is none counts as silence.
        values.push_back(std::isfinite(value) ? static_cast<float>(value) : 0.0f);
        start = end + 1;
    }
    return values;
}

// ---------------------------------------------------------------------------------------------

SpectralUsingGraph::SpectralUsingGraph(int32_t graphCount, int32_t savedGraphCount, int32_t exposedGraphCount,
                                       double maximum)
    : numGraphs(std::max(1, graphCount)), numSavedGraphs(std::clamp(savedGraphCount, 0, numGraphs)),
      exposedGraphs(std::clamp(exposedGraphCount, 0, numGraphs)), unusedName(translate("unused")) {
    // The pool is sized for parametersPerGraph bins per exposed graph, whatever the FFT size, and
    // starts out disabled and unlisted to the host; showBins names and lists the part in use.
    const int32_t count = std::max(0, exposedGraphs) * parametersPerGraph;
    binParameters.reserve(static_cast<size_t>(count));
    for (int32_t id = 0; id < count; ++id) {
        auto* parameter = new Parameter(this, id, unusedName, controlSlider, false, 0.0, 0.0, maximum, 0.01, "", 6,
                                        Parameter::curveLinear, "");
        parameter->setHostListed(false);
        parameter->setAttribute("isDisabled", "1");
        parameters.emplace(id, parameter);
        binParameters.push_back(parameter);
    }
}

SpectralUsingGraph::~SpectralUsingGraph() = default;

Parameter* SpectralUsingGraph::binParameter(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= binParameters.size()) return nullptr;
    // Keeps a bin of an unexposed graph from borrowing a spare parameter: with one exposed graph
    // of 512 bins, index 512 gives null even if the pool is larger.
    if (numBins > 0 && index / numBins >= exposedGraphs) return nullptr;
    return binParameters[static_cast<size_t>(index)];
}

bool SpectralUsingGraph::splitIndex(int32_t index, int32_t& g, int32_t& bin) const {
    if (index < 0 || numBins <= 0) return false;
    // With 2 graphs of 512 bins, index 700 is graph 1, bin 188. Index 1024 is held at graph 1,
    // giving bin 512, which the return line rejects.
    g = std::min(index / numBins, numGraphs - 1);
    bin = index - g * numBins;
    return bin < numBins;
}

void SpectralUsingGraph::storeBin(int32_t index, float value) {
    int32_t g = 0;
    int32_t bin = 0;
    if (!graphsReady() || !splitIndex(index, g, bin)) return;
    // A damaged layout or a link may carry no number; the graph holds silence instead.
    graph(g)[bin].store(std::isfinite(value) ? value : 0.0f, std::memory_order_relaxed);
}

float SpectralUsingGraph::getBinFrequency(int32_t bin) const {
    if (!binFrequencies || bin < 0 || bin >= numBins) return 0.0f;
    return binFrequencies[static_cast<size_t>(bin)].load(std::memory_order_relaxed);
}

void SpectralUsingGraph::setBinValue(int32_t index, float value) {
    value = std::max(value, getMinValue());
    storeBin(index, value);
    if (Parameter* parameter = binParameter(index)) {
        setParameterValue(parameter, value);
        fireParameterUpdate(parameter, true);
    }
}

float SpectralUsingGraph::getBinValue(int32_t index) const {
    int32_t g = 0;
    int32_t bin = 0;
    if (!graphsReady() || !splitIndex(index, g, bin)) return 0.0f;
    return graph(g)[bin].load(std::memory_order_relaxed);
}

// Zeroes the storage of all graphs but leaves the parameters as they are; changed is raised even
// when there is no storage.
void SpectralUsingGraph::clearGraphs() {
    if (graphsReady())
        for (size_t k = 0; k < static_cast<size_t>(numGraphs) * static_cast<size_t>(numBins); ++k)
            graphBlock[k].store(0.0f, std::memory_order_relaxed);
    changed.store(true, std::memory_order_relaxed);
}

void SpectralUsingGraph::setFrozen(bool) {}

void SpectralUsingGraph::initialize() {
    numBins = dspInfo != nullptr ? static_cast<int32_t>(dspInfo->numBins) : 0;
    if (numBins <= 0) return;
    const size_t bins = static_cast<size_t>(numBins);
    binFrequencies.reset(new (std::nothrow) std::atomic<float>[bins]);
    const double hz = dspInfo->sampleRate / static_cast<double>(dspInfo->fftSize);
    if (binFrequencies)
        for (size_t i = 0; i < bins; ++i)
            binFrequencies[i].store(static_cast<float>(static_cast<double>(i) * hz), std::memory_order_relaxed);
    graphBlock.reset(new (std::nothrow) std::atomic<float>[static_cast<size_t>(numGraphs) * bins]);
    // numBins stays set on this path, so readers must test the storage itself and not just the bin
    // count.
    if (!graphBlock) {
        logError() << "SpectralUsingGraph: no memory for the graphs of " << getName();
        return;
    }
    for (size_t k = 0; k < static_cast<size_t>(numGraphs) * bins; ++k) graphBlock[k].store(0.0f, std::memory_order_relaxed);
}

// numBins keeps its old value until initialize runs again, while getBinFrequency answers 0 once
// its table is gone.
void SpectralUsingGraph::dspInfoChanged() {
    binFrequencies.reset();
    graphBlock.reset();
}

// Writes the curve out with the settings it was drawn under, which postLoad needs to remap it
// under another rate or size.
void SpectralUsingGraph::resetStaticDSP() { preSave(); }

void SpectralUsingGraph::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        // The first exchange: every live bin's parameter into its graph.
        const int32_t count = std::min(exposedGraphs * numBins, static_cast<int32_t>(binParameters.size()));
        for (int32_t k = 0; k < count; ++k) {
            float value = 0.0f;
            binParameters[static_cast<size_t>(k)]->getValue(value);
            storeBin(k, value);
        }
        return;
    }
    Parameter* own = binParameter(id);
    if (own == nullptr) return;
    float value = 0.0f;
    own->getValue(value);
    storeBin(id, value);
}

std::string SpectralUsingGraph::frequencyField(double hz) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // 468.75 comes out with two blanks in front; the classic locale keeps the decimal point
    // whatever the global locale.
    out << std::setw(8) << hz;
    return out.str();
}

void SpectralUsingGraph::showBins(const char* prefix) {
    const double hz = dspInfo != nullptr ? dspInfo->sampleRate / static_cast<double>(dspInfo->fftSize) : 0.0;
    // Only live bins are touched. When the bin count shrinks, hideBins must run first, or the
    // surplus parameters stay listed under their old names.
    for (int32_t g = 0; g < exposedGraphs; ++g)
        for (int32_t i = 0; i < numBins; ++i) {
            Parameter* parameter = binParameter(g * numBins + i);
            if (parameter == nullptr) break;
            parameter->setName(prefix + frequencyField(static_cast<double>(i) * hz) + " Hz");
            parameter->setListed(true);
            parameter->setHostListed(true);
            parameter->setAttribute("isDisabled", "0");
        }
}

void SpectralUsingGraph::hideBins() {
    for (Parameter* parameter : binParameters) {
        parameter->setName(unusedName);
        parameter->setListed(false);
        parameter->setHostListed(false);
        parameter->setAttribute("isDisabled", "1");
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

// values null: the module's parameters (the graph where a bin has none); else a preset's.
std::string SpectralUsingGraph::graphText(const std::map<int32_t, ParameterBasic>* values) const {
    std::string text;
    std::string number;
    const int32_t count = numSavedGraphs * numBins;
    text.reserve(static_cast<size_t>(count) * 10);
    for (int32_t k = 0; k < count; ++k) {
        Parameter* parameter = binParameter(k);
        // A bin the preset has no value for is written as 0, so that later values keep their
        // positions.
        if (values != nullptr) {
            auto found = values->find(k);
            if (found != values->end() && parameter != nullptr)
                parameter->getBasicValueText(found->second, number);
            else
                doubleToString(number, true, found != values->end() ? found->second.doubleValue : 0.0);
        } else if (parameter != nullptr) {
            parameter->getValueText(number);
        } else {
            doubleToString(number, true, static_cast<double>(getBinValue(k)));
        }
        text += number;
        text += ',';
    }
    return text;
}

void SpectralUsingGraph::writeGraphAttributes(std::map<std::string, std::string>& target,
                                              const std::map<int32_t, ParameterBasic>* values) const {
    // Without DSP settings the attributes stay as they were, because values lacking their rate and
    // size could not be remapped.
    if (dspInfo == nullptr) return;
    target[keySampleRate] = std::to_string(dspInfo->sampleRateInt);
    target[keyFFTSize] = std::to_string(dspInfo->fftSize);
    target[keyValues] = graphText(values);
}

void SpectralUsingGraph::preSave() {
    Dorvel::preSave();
    writeGraphAttributes(attributes, nullptr);
}

void SpectralUsingGraph::saveCustomState() {
    Dorvel::saveCustomState();
    for (ModulePreset* preset : presets)
        if (preset != nullptr) writeGraphAttributes(preset->attributes, &preset->values);
}

// Returns true whenever graph text was found, even if it could only be copied; bins must hold the
// fallback values on entry.
bool SpectralUsingGraph::mappedGraph(const std::map<std::string, std::string>& source, std::vector<double>& bins) {
    auto values = source.find(keyValues);
    if (values == source.end() || dspInfo == nullptr) return false;
    bool damaged = false;
    const std::vector<float> stored = readGraphValues(values->second, damaged);
    if (damaged) logError() << "SpectralUsingGraph::internalLoad1";
    // An absent rate or size is taken as the current one. One out of range becomes 0, which
    // mapStoredGraph refuses, so the values then load bin by bin.
    uint32_t rate = dspInfo->sampleRateInt;
    if (auto found = source.find(keySampleRate); found != source.end()) {
        double number = 0.0;
        if (!QStringToDouble(found->second, number)) logError() << "SpectralUsingGraph::internalLoad2";
        rate = std::isfinite(number) && number > 0.0 && number < 4294967296.0 ? static_cast<uint32_t>(number) : 0;
    }
    uint32_t size = dspInfo->fftSize;
    if (auto found = source.find(keyFFTSize); found != source.end()) {
        double number = 0.0;
        QStringToDouble(found->second, number);
        size = std::isfinite(number) && number > 0.0 && number < 4294967296.0 ? static_cast<uint32_t>(number) : 0;
    }
    if (!mapStoredGraph(stored, rate, size, dspInfo->sampleRateInt, dspInfo->fftSize, dspInfo->sampleRate, bins))
        logError() << "SpectralUsingGraph: " << getName() << " has a graph of sample rate " << rate << " and FFT size "
                   << size << ", loaded without remapping";
    return true;
}

void SpectralUsingGraph::postLoad() {
    Dorvel::postLoad();
    if (numBins > 0) {
        std::vector<double> bins(static_cast<size_t>(numBins));
        // The current values are the fallback for bins the mapping leaves alone.
        for (int32_t k = 0; k < numBins; ++k) {
            Parameter* parameter = binParameter(k);
            double value = static_cast<double>(getBinValue(k));
            if (parameter != nullptr) parameter->getValue(value);
            bins[static_cast<size_t>(k)] = value;
        }
        if (mappedGraph(attributes, bins))
            for (int32_t k = 0; k < numBins; ++k) {
                if (Parameter* parameter = binParameter(k))
                    parameter->setValue(bins[static_cast<size_t>(k)]);
                else
                    storeBin(k, static_cast<float>(bins[static_cast<size_t>(k)]));
            }
    }
    // setValue above addressed the parameters only; this pass carries their values into the
    // storage and announces them.
    for (int32_t k = 0; k < numSavedGraphs * numBins; ++k) {
        Parameter* parameter = binParameter(k);
        if (parameter == nullptr) continue;
        float value = 0.0f;
        parameter->getValue(value);
        storeBin(k, value);
        setParameterValue(parameter, value);
        fireParameterUpdate(parameter, true);
    }
}

void SpectralUsingGraph::loadCustomState() {
    Dorvel::loadCustomState();
    if (numBins <= 0) return;
    for (ModulePreset* preset : presets) {
        if (preset == nullptr) continue;
        std::vector<double> bins(static_cast<size_t>(numBins), 0.0);
        for (int32_t k = 0; k < numBins; ++k)
            if (auto found = preset->values.find(k); found != preset->values.end())
                bins[static_cast<size_t>(k)] = found->second.doubleValue;
        // A preset without graph text keeps the values it has.
        if (!mappedGraph(preset->attributes, bins)) continue;
        for (int32_t k = 0; k < numBins; ++k) {
            Parameter* parameter = binParameter(k);
            if (parameter == nullptr) break;
            auto found = preset->values.find(k);
            // The mapping may reach bins the preset never listed; they get an entry taken from the
            // parameter, whose number is then replaced.
            if (found == preset->values.end()) {
                ParameterBasic basic;
                parameter->getBasic(basic, false);
                found = preset->values.emplace(k, basic).first;
            }
            found->second.doubleValue = bins[static_cast<size_t>(k)];
        }
    }
}

}  // namespace quorel
