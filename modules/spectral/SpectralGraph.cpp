/*
 * Sends a drawn magnitude curve out as every frame of the block, and can fill that curve from a
 * PVOC file. A change of file and a change of DSP settings both run reloadFromFile(), which passes
 * values through the bin parameters where they exist and straight to the graph otherwise.
 * process() reads the curve through relaxed atomics, without a lock. As a user of the media pool,
 * the module adds and removes file choices as files come and go.
 */
#include "modules/spectral/SpectralGraph.h"

#include <algorithm>

#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "media/PVOCFile.h"
#include "modules/files/MediaPoolChoice.h"

namespace quorel {

// Ports: magnitude output 1, frequency output 1.
SpectralGraph::SpectralGraph() : SpectralUsingGraph(1, 1, 1, 1.0) {
    typeId = "com.quorel.SpectralGraph";
    typeName = "Spectral Graph";
    NamedObject::setName(typeName);
    numMagOut = 1;
    numFreqOut = 1;
    // Registration happens before the file parameter exists; fileAdded() and fileRemoved() look
    // the parameter up and do nothing without it.
    MediaPool::instance()->addUser(MediaKind::PVOC, this);
    registered = true;
    parameters.emplace(idFile, mediachoice::makeFileParameter(this, idFile, "PVOC File", MediaKind::PVOC));
    parameters.emplace(idShortcut, mediachoice::makeShortcut(this, idShortcut));
}

SpectralGraph::~SpectralGraph() {
    if (registered)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::PVOC, this);
}

void SpectralGraph::initialize() {
    SpectralUsingGraph::initialize();
    showBins("Mag for ");
}

// The order matters: the bins are hidden and shown again for the new layout, then the file is
// read, and postLoad() runs last so that what it restores is not overwritten by the file.
void SpectralGraph::dspInfoChanged() {
    SpectralUsingGraph::dspInfoChanged();
    hideBins();
    initialize();
    reloadFromFile();
    postLoad();
}

void SpectralGraph::parameterChanged(int32_t id, Parameter* parameter) {
    SpectralUsingGraph::parameterChanged(id, parameter);
    if (id == -1 || id == idFile) reloadFromFile();
}

void SpectralGraph::reloadFromFile() {
    Parameter* file = getParameter(idFile);
    MediaPool* pool = MediaPool::existingInstance();
    if (file == nullptr || pool == nullptr || numBins <= 0) return;
    const std::string path = pool->pathOfUniqueName(file->getStringValue());
    // addRef() stands last in the test, so an early return on a missing path or another file kind
    // leaves no reference to give back.
    if (path.empty() || pool->getFileKind(path) != MediaKind::PVOC || !pool->addRef(path)) return;
    auto* pvoc = dynamic_cast<PVOCFile*>(pool->findFile(path));
    if (pvoc != nullptr && pvoc->m_numFrames > 0 && !pvoc->m_magnitudes.empty()) {
        const int32_t fileBins = std::max(0, pvoc->binCount());
        const float* magnitudes = pvoc->m_magnitudes[0];
        const float* frequencies = pvoc->m_frequencies[0];
        for (int32_t i = 0; i < numBins; ++i) {
            Parameter* bin = binParameter(i);
            const bool inFile = i < fileBins;
            // With 512 bins and a file of 257, bins 257 to 511 get magnitude 0 and their file
            // frequency is left untouched.
            const float value = inFile ? magnitudes[i] : 0.0f;
            if (inFile) setFileFrequency(i, frequencies[i]);
            if (bin != nullptr) {
                setParameterValue(bin, value);
                fireParameterUpdate(bin, true);
            } else {
                storeBin(i, value);
            }
        }
    }
    // Released only now, because magnitudes and frequencies point into the file's own data.
    pool->removeRef(path);
}

void SpectralGraph::fileAdded(const std::string&, const std::string& uniqueName, int32_t) {
    if (Parameter* file = getParameter(idFile)) file->addChoice(uniqueName);
}

void SpectralGraph::fileRemoved(const std::string&, const std::string& uniqueName, int32_t) {
    Parameter* file = getParameter(idFile);
    if (file == nullptr) return;
    // Compared before the choice is removed, as the removal may change the string the parameter
    // reports.
    const bool current = file->getStringValue() == uniqueName;
    file->removeChoice(uniqueName);
    if (current) {
        setParameterValue(file, 0);
        fireParameterUpdate(file, true);
    }
}

void SpectralGraph::process() {
    if (!buffersReady || !graphsReady() || portFrames == 0) return;
    const uint32_t bins = std::min<uint32_t>(portBins, static_cast<uint32_t>(numBins));
    const std::atomic<float>* values = graph(0);
    float* const* magnitudes = magnitudeOutputFrames(0);
    float* const* frequencies = frequencyOutputFrames(0);
    for (uint32_t f = 0; f < portFrames; ++f)
        for (uint32_t j = 0; j < bins; ++j) {
            const float value = values[j].load(std::memory_order_relaxed);
            magnitudes[f][j] = value;
            frequencies[f][j] = value != 0.0f ? getBinFrequency(static_cast<int32_t>(j)) : 0.0f;
        }
}

}  // namespace quorel
