#pragma once
// A real FFT of a fixed power-of-two length N, for the spectral modules. The object holds only
// read-only state (the transform plans, shared process-wide per length), so any number of
// modules on any threads may use one object at once; each passes a work buffer of its own.
//
// Packing of a spectrum of N doubles: element k (0 to N/2) holds Re X[k], element N/2 + k
// (1 to N/2 - 1) holds -Im X[k], with X[k] = sum of x[n] e^(-2 pi i k n / N). Neither
// direction scales: forward then inverse multiplies by N.

#include <cstddef>
#include <cstdint>

namespace quorel {

class FFTReal {
public:
    // Main thread only (planning is not safe on the audio thread). A length that is not a power
    // of two from 2 up, or whose plans cannot be made, gives an object that is not ready.
    explicit FFTReal(uint32_t length);
    FFTReal(const FFTReal&) = delete;
    FFTReal& operator=(const FFTReal&) = delete;

    bool isReady() const { return forwardPlan != nullptr && inversePlan != nullptr; }
    uint32_t getLength() const { return length; }

    // Audio-thread safe. input and packed hold N doubles; work is the caller's own N doubles.
    // The three must not overlap. input is left as it was.
    void forward(const double* input, double* packed, double* work) const;
    // Audio-thread safe. packed is left as it was; output gets N times the signal.
    void inverse(const double* packed, double* output, double* work) const;

    // A zeroed array of count doubles suited to the transform (null on failure), and its release.
    static double* allocateArray(size_t count);
    static void freeArray(double* array);

private:
    uint32_t length = 0;
    void* forwardPlan = nullptr;  // shared, never destroyed while the process runs
    void* inversePlan = nullptr;
};

}  // namespace quorel
