#pragma once
// The plug-in shell's host block adapter: host blocks are collected in ring buffers until a
// whole engine block (the server size) is there, and engine output is paid back from rings of
// the same shape. Each ring set is one zero-filled block of channels x m_ringSize samples with
// one pointer per channel into it (channel i at i x m_ringSize); a set is null when it has no
// channel or its allocation failed, and must then not be used.

#include <cstdint>

class Adapter {
public:
    // Allocates the rings of the precision in use, 3 x max(serverSize, hostSize) frames each.
    Adapter(int32_t numIns, int32_t numOuts, int32_t serverSize, int32_t hostSize, bool doublePrecision);
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // A new engine block size: re-blocking starts again from empty, and the rings of the
    // precision in use grow when the new size needs more than m_ringSize frames. Main thread,
    // while the host does not process. A size of 0 or less is refused with an error line.
    void resetServerSize(int32_t serverSize);

    template <typename T>
    static T** allocateRings(int32_t channels, int32_t frames);
    template <typename T>
    static void freeRings(T**& rings);

    float** m_inRings = nullptr;
    float** m_outRings = nullptr;
    double** m_inRingsDouble = nullptr;
    double** m_outRingsDouble = nullptr;
    int32_t m_numIns = 0;
    int32_t m_numOuts = 0;
    int32_t m_serverSize = 0;  // engine block size, samples
    int32_t m_hostSize = 0;    // host maximum block size, samples
    bool m_first = true;       // the next run starts re-blocking afresh
    int32_t m_inFill = 0;
    int32_t m_outFill = 0;
    int32_t m_outDelay = 0;
    bool m_noLatency = false;  // the next first run starts without the one-block output delay
    int32_t m_ringSize = 0;    // frames per channel of every ring
    bool m_double = false;     // the rings in use hold doubles
};
