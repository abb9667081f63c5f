#pragma once
// The base of the spectral modules that hold a value for every bin: one or more per-bin graphs,
// each bin mirrored in a hidden-until-live double parameter (so links, OSC, presets and layouts
// reach it), saved as "valuesForBin" with the "SampleRate" and "FFTSize" it was made for and
// mapped onto the current bins when either has changed since.
//
// Threads: the graphs are written by whichever thread changes a parameter and read by process on
// the audio thread; every bin is one atomic float, so neither side waits. The arrays themselves
// are replaced only while processing is stopped (init and DSP changes).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

struct ParameterBasic;

// Stored bins onto current bins: what a graph saved at one sample rate and FFT size becomes at
// another. `bins` holds the current values on entry (their count is the current bin count) and
// the mapped ones on return; a bin no stored value reaches keeps its value. Values beyond the
// end of `stored` count as 0. Settings that cannot be mapped (a stored size or rate of 0, sizes
// beyond any transform) map the values one to one and answer false.
bool mapStoredGraph(const std::vector<float>& stored, uint32_t storedRate, uint32_t storedFFTSize,
                    uint32_t currentRate, uint32_t currentFFTSize, double currentRateDouble, std::vector<double>& bins);

// The numbers of a "valuesForBin" text (comma-separated, the last comma ends the list). A piece
// that is not a number counts what the reader made of it and raises `damaged`.
std::vector<float> readGraphValues(const std::string& text, bool& damaged);

class SpectralUsingGraph : public Dorvel {
public:
    // Per-bin parameters made for each exposed graph: the bins of the largest offered FFT size.
    static constexpr int32_t parametersPerGraph = 8192;

    ~SpectralUsingGraph() override;

    // Flat index g * bins + i. The value is held at getMinValue from below.
    virtual void setBinValue(int32_t index, float value);
    // 0 for an index outside every graph.
    virtual float getBinValue(int32_t index) const;
    virtual void clearGraphs();
    virtual void setFrozen(bool flag);
    virtual float getRangeMin() const = 0;
    virtual float getRangeMax() const = 0;
    // What "All to max" gives every bin, and the scale of "Inverse".
    virtual float getMaxValue() const = 0;
    virtual float getMinValue() const = 0;
    virtual bool hasChanged() const { return changed.load(std::memory_order_relaxed); }

    void preSave() override;
    void postLoad() override;
    void saveCustomState() override;
    void loadCustomState() override;
    void dspInfoChanged() override;
    void resetStaticDSP() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getNumBins() const { return numBins; }
    int32_t getNumGraphs() const { return numGraphs; }
    // Bin i's centre frequency in Hz (a file's frequency after a file reload); 0 outside the bins.
    float getBinFrequency(int32_t bin) const;
    // The parameter that mirrors a flat index, null when that bin has none (FFT sizes above the
    // offered ones, graphs without parameters) or the index is outside the graphs.
    Parameter* binParameter(int32_t index) const;

protected:
    // exposedGraphs: graphs with per-bin parameters (parametersPerGraph each, ids from 0).
    SpectralUsingGraph(int32_t graphCount, int32_t savedGraphCount, int32_t exposedGraphCount, double maximum);

    bool graphsReady() const { return graphBlock != nullptr && numBins > 0; }
    std::atomic<float>* graph(int32_t g) const { return graphBlock.get() + static_cast<size_t>(g) * static_cast<size_t>(numBins); }
    // The bin of graph g the flat index names; false when it names none.
    bool splitIndex(int32_t index, int32_t& g, int32_t& bin) const;
    void storeBin(int32_t index, float value);
    // Live bins of the exposed graphs get "<prefix><frequency> Hz" and are listed; hideBins returns every per-bin
    // parameter to the hidden "unused" state.
    void showBins(const char* prefix);
    void hideBins();
    // The frequency as a bin name holds it: six significant digits, right-aligned in 8 places.
    static std::string frequencyField(double hz);
    void setFileFrequency(int32_t bin, float hz) {
        if (bin >= 0 && bin < numBins && binFrequencies) binFrequencies[static_cast<size_t>(bin)].store(hz, std::memory_order_relaxed);
    }

    int32_t numGraphs = 1;
    int32_t numSavedGraphs = 1;
    int32_t exposedGraphs = 1;  // graphs 0 .. exposedGraphs - 1 have parameters
    int32_t numBins = 0;
    std::atomic<bool> changed{false};

private:
    // The stored graph under "valuesForBin" of one attribute map mapped onto the current bins,
    // starting from their current values; false when the map holds no graph.
    bool mappedGraph(const std::map<std::string, std::string>& source, std::vector<double>& bins);
    std::string graphText(const std::map<int32_t, ParameterBasic>* values) const;
    void writeGraphAttributes(std::map<std::string, std::string>& target,
                              const std::map<int32_t, ParameterBasic>* values) const;

    std::vector<Parameter*> binParameters;  // owned by the parameter map; id = index
    std::unique_ptr<std::atomic<float>[]> binFrequencies;  // numBins; a file reload rewrites them
    std::unique_ptr<std::atomic<float>[]> graphBlock;
    std::string unusedName;
};

}  // namespace quorel
