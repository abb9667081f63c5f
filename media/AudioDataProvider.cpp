#include "media/AudioDataProvider.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/PluginLog.h"

namespace quorel {

namespace {

int8_t peakByte(double value) {
    float v = static_cast<float>(value);
    if (std::isnan(v)) v = -1.0f;
    v = std::clamp(v, -1.0f, 1.0f);
    // floor(v x 127 + 0.5) without a library call: the sum lies in -126.5..127.5, so moved
    // above zero (exactly, in double) truncation is the floor.
    const float scaled = v * 127.0f + 0.5f;
    return static_cast<int8_t>(static_cast<int>(static_cast<double>(scaled) + 128.0) - 128);
}

// The extremes of one block of 32 samples, each starting from the sentinel passed in: a sample
// replaces an extreme only when strictly beyond it, so not-a-number never does. Without
// fast-math the compiler keeps such a reduction in one scalar chain (a minimum's latency per
// sample), so it runs here on four independent lanes of SSE2, which x86-64 always has. Lanes
// only reorder which of two equal values is kept (0 and -0), and the results are compared and
// converted alone, never by sign.
void blockExtremes(const double* block, double& maximum, double& minimum) {
#if defined(__SSE2__)
    __m128d high0 = _mm_set1_pd(maximum), high1 = high0;
    __m128d low0 = _mm_set1_pd(minimum), low1 = low0;
    for (uint32_t i = 0; i < 32; i += 4) {
        const __m128d first = _mm_loadu_pd(block + i);
        const __m128d second = _mm_loadu_pd(block + i + 2);
        // max_pd(x, m) is x > m ? x : m, lane by lane (m when either is not a number).
        high0 = _mm_max_pd(first, high0);
        high1 = _mm_max_pd(second, high1);
        low0 = _mm_min_pd(first, low0);
        low1 = _mm_min_pd(second, low1);
    }
    const __m128d high = _mm_max_pd(high1, high0);
    const __m128d low = _mm_min_pd(low1, low0);
    maximum = _mm_cvtsd_f64(_mm_max_pd(_mm_unpackhi_pd(high, high), high));
    minimum = _mm_cvtsd_f64(_mm_min_pd(_mm_unpackhi_pd(low, low), low));
#else
    for (uint32_t i = 0; i < 32; ++i) {
        maximum = block[i] > maximum ? block[i] : maximum;
        minimum = block[i] < minimum ? block[i] : minimum;
    }
#endif
}

}  // namespace

bool computeMinMaxPeaks(PeaksModel& model, const double* samples, uint32_t frames) {
    const uint32_t blocks = frames / 32;
    if (blocks != model.numBlocks || frames - blocks * model.blockSize != model.remainderFrames) return false;
    if (blocks == 0) return true;
    int8_t* out = model.pairs.get();
    constexpr uint32_t size = 32;  // blockSize
    for (uint32_t j = 0; j < blocks; ++j) {
        const double* block = samples + static_cast<size_t>(j) * size;
        double maximum = -9999.0, minimum = 9999.0;
        blockExtremes(block, maximum, minimum);
        // The extreme that comes first in time is stored first; a tie puts the maximum first.
        // An extreme never replaced keeps index 0. Otherwise the first sample at either
        // extreme says which one comes first.
        bool minimumFirst = false;
        if (maximum == -9999.0) {
            minimumFirst = false;
        } else if (minimum == 9999.0) {
            minimumFirst = !(block[0] == maximum);
        } else {
            uint32_t i = 0;
            while (i < size && !(block[i] == maximum) && !(block[i] == minimum)) ++i;
            minimumFirst = i < size && !(block[i] == maximum);
        }
        out[2 * j] = peakByte(minimumFirst ? minimum : maximum);
        out[2 * j + 1] = peakByte(minimumFirst ? maximum : minimum);
    }
    return true;
}

std::unique_ptr<PeaksModel> buildPeaksModel(const double* samples, uint32_t frames) {
    auto model = std::make_unique<PeaksModel>();
    model->numFrames = frames;
    model->numBlocks = frames / 32;
    model->remainderFrames = frames - 32 * model->numBlocks;
    model->pairs = std::make_unique<int8_t[]>(2 * static_cast<size_t>(model->numBlocks));
    computeMinMaxPeaks(*model, samples, frames);
    return model;
}

AudioDataProvider::~AudioDataProvider() {
    notify(AudioDataProviderListener::gone);
    peaksCache.clear();
    referenceCounts.clear();
}

std::unique_ptr<PeaksModel> AudioDataProvider::buildModel(uint32_t channel) {
    ++scans;
    return buildPeaksModel(getChannelData(channel), getNumFrames());
}

const PeaksModel* AudioDataProvider::getPeaksModel(uint32_t channel) {
    auto cached = peaksCache.find(channel);
    if (cached != peaksCache.end()) {
        int32_t count = 0;
        auto found = referenceCounts.find(channel);
        if (found == referenceCounts.end())
            logError() << "AudioDataProvider::getPeaksModel - cannot find refCount for: " << channel;
        else
            count = found->second;
        if (count == 0) {
            // Cached but unheld: bring it up to date, or rebuild it when the size changed. A
            // channel whose data went away keeps a model of no frames, never stale pairs.
            const double* samples = getChannelData(channel);
            const uint32_t frames = samples == nullptr ? 0 : getNumFrames();
            ++scans;
            if (!computeMinMaxPeaks(*cached->second, samples, frames)) cached->second = buildPeaksModel(samples, frames);
        }
        referenceCounts[channel] = count + 1;
        return cached->second.get();
    }
    if (getChannelData(channel) == nullptr) {
        logError() << "AudioDataProvider::getPeaksModel - no data for channel: " << channel;
        return nullptr;
    }
    referenceCounts[channel] = 1;
    PeaksModel* model = (peaksCache[channel] = buildModel(channel)).get();
    return model;
}

void AudioDataProvider::releasePeaksModel(uint32_t channel) {
    auto found = referenceCounts.find(channel);
    if (found == referenceCounts.end()) {
        logError() << "AudioDataProvider::releasePeaksModel - invalid channel request: " << channel;
        return;
    }
    if (found->second < 1) {
        logError() << "AudioDataProvider::releasePeaksModel - ref count is below 0?!?";
        found->second = 0;
        return;
    }
    --found->second;
}

int32_t AudioDataProvider::holdCount(uint32_t channel) const {
    auto found = referenceCounts.find(channel);
    return found == referenceCounts.end() ? -1 : found->second;
}

void AudioDataProvider::addListener(AudioDataProviderListener* listener) {
    if (listener != nullptr) listeners.push_back(listener);
}

void AudioDataProvider::removeListener(AudioDataProviderListener* listener) {
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
}

void AudioDataProvider::notify(uint32_t kind) {
    // A listener may remove itself while told: walk a copy.
    const std::vector<AudioDataProviderListener*> told = listeners;
    for (AudioDataProviderListener* listener : told) listener->onAudioDataEvent({kind, this});
}

void AudioDataProvider::notifyChanged() {
    notify(AudioDataProviderListener::aboutToChange);
    notify(AudioDataProviderListener::changed);
}

}  // namespace quorel
