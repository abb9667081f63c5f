#include "plugin/Adapter.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "plugin/PluginLog.h"

namespace {

// Rings hold three maximum blocks, so that no run wraps. 0 when the size does not fit.
int32_t ringFramesFor(int32_t serverSize, int32_t hostSize) {
    const int64_t needed = 3 * static_cast<int64_t>(std::max(hostSize, serverSize));
    return needed > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(needed);
}

}  // namespace

template <typename T>
T** Adapter::allocateRings(int32_t channels, int32_t frames) {
    if (channels <= 0 || frames <= 0) return nullptr;
    T** rings = new (std::nothrow) T*[static_cast<size_t>(channels)];
    if (rings == nullptr) return nullptr;
    T* block = new (std::nothrow) T[static_cast<size_t>(channels) * static_cast<size_t>(frames)]();
    if (block == nullptr) {
        delete[] rings;
        return nullptr;
    }
    for (int32_t i = 0; i < channels; ++i) rings[i] = block + static_cast<size_t>(i) * static_cast<size_t>(frames);
    return rings;
}

template <typename T>
void Adapter::freeRings(T**& rings) {
    if (rings == nullptr) return;
    delete[] rings[0];
    delete[] rings;
    rings = nullptr;
}

template float** Adapter::allocateRings<float>(int32_t, int32_t);
template double** Adapter::allocateRings<double>(int32_t, int32_t);
template void Adapter::freeRings<float>(float**&);
template void Adapter::freeRings<double>(double**&);

Adapter::Adapter(int32_t numIns, int32_t numOuts, int32_t serverSize, int32_t hostSize, bool doublePrecision)
    : m_numIns(numIns), m_numOuts(numOuts), m_serverSize(serverSize), m_hostSize(hostSize), m_double(doublePrecision) {
    m_ringSize = ringFramesFor(serverSize, hostSize);
    if (m_double) {
        m_inRingsDouble = allocateRings<double>(m_numIns, m_ringSize);
        m_outRingsDouble = allocateRings<double>(m_numOuts, m_ringSize);
    } else {
        m_inRings = allocateRings<float>(m_numIns, m_ringSize);
        m_outRings = allocateRings<float>(m_numOuts, m_ringSize);
    }
}

Adapter::~Adapter() {
    freeRings(m_inRings);
    freeRings(m_outRings);
    freeRings(m_inRingsDouble);
    freeRings(m_outRingsDouble);
}

void Adapter::resetServerSize(int32_t serverSize) {
    if (serverSize == m_serverSize) return;
    // The re-blocking divides by the server size: a bad size must not reach it.
    const int32_t needed = serverSize > 0 ? ringFramesFor(serverSize, m_hostSize) : 0;
    if (needed == 0) {
        quorel::logError() << "Adapter::resetServerSize refused server size " << serverSize;
        return;
    }
    m_serverSize = serverSize;
    m_first = true;
    m_inFill = 0;
    m_outFill = 0;
    m_outDelay = 0;
    m_noLatency = false;
    if (needed <= m_ringSize) return;

    quorel::logInfo() << "Adapter::resetServerSize BAD BAD BAD CASE!";
    if (m_double) {
        freeRings(m_inRingsDouble);
        freeRings(m_outRingsDouble);
        m_inRingsDouble = allocateRings<double>(m_numIns, needed);
        m_outRingsDouble = allocateRings<double>(m_numOuts, needed);
    } else {
        freeRings(m_inRings);
        freeRings(m_outRings);
        m_inRings = allocateRings<float>(m_numIns, needed);
        m_outRings = allocateRings<float>(m_numOuts, needed);
    }
    m_ringSize = needed;
}
