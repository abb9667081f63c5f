// The real FFT against a direct DFT written here, in the packing the spectral modules use, both
// ways, and against FFTW's own halfcomplex output, so that the sign convention is pinned.

#include "platform/fft/FFTReal.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace quorel {
namespace {

using Signal = std::vector<double>;

Signal randomSignal(uint32_t n, uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Signal x(n);
    for (double& v : x) v = uniform(generator);
    return x;
}

// X[k] = sum of x[n] e^(-2 pi i k n / N), packed: Re X[k] at k (0 to N/2), -Im X[k] at N/2 + k.
Signal directPacked(const Signal& x) {
    const size_t n = x.size();
    const size_t half = n / 2;
    // e^(-2 pi i m / N) for every m, so that each term's angle is exact before its cosine.
    std::vector<std::complex<double>> twiddle(n);
    for (size_t m = 0; m < n; ++m) twiddle[m] = std::polar(1.0, -2.0 * std::numbers::pi * m / n);
    Signal packed(n, 0.0);
    for (size_t k = 0; k <= half; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t t = 0; t < n; ++t) sum += x[t] * twiddle[(k * t) % n];
        packed[k] = sum.real();
        if (k > 0 && k < half) packed[half + k] = -sum.imag();
    }
    return packed;
}

double relativeError(const Signal& got, const Signal& expected) {
    double difference = 0.0;
    double norm = 0.0;
    for (size_t i = 0; i < got.size(); ++i) {
        difference += (got[i] - expected[i]) * (got[i] - expected[i]);
        norm += expected[i] * expected[i];
    }
    return std::sqrt(difference / norm);
}

constexpr uint32_t sizes[] = {32, 64, 128, 256, 512, 1024, 2048, 4096};

TEST(FFTRealTest, ForwardMatchesTheDirectTransformInThePackedOrder) {
    for (uint32_t n : sizes) {
        SCOPED_TRACE(n);
        FFTReal transform(n);
        ASSERT_TRUE(transform.isReady());
        const Signal x = randomSignal(n, n);
        Signal packed(n), work(n);
        transform.forward(x.data(), packed.data(), work.data());
        EXPECT_LT(relativeError(packed, directPacked(x)), 1e-12);
    }
}

TEST(FFTRealTest, InverseOfThePackingGivesTheSignalTimesN) {
    for (uint32_t n : sizes) {
        SCOPED_TRACE(n);
        FFTReal transform(n);
        const Signal x = randomSignal(n, 7 * n);
        const Signal packed = directPacked(x);
        Signal y(n), work(n);
        transform.inverse(packed.data(), y.data(), work.data());
        Signal scaled(n);
        for (uint32_t i = 0; i < n; ++i) scaled[i] = x[i] * n;
        EXPECT_LT(relativeError(y, scaled), 1e-12);

        Signal again(n);
        transform.forward(x.data(), again.data(), work.data());
        EXPECT_EQ(std::vector<double>(x), randomSignal(n, 7 * n)) << "the forward input is left alone";
        Signal unchanged = again;
        transform.inverse(again.data(), y.data(), work.data());
        EXPECT_EQ(again, unchanged) << "the inverse input is left alone";
    }
}

// A sine at bin 3 puts -N/2 into -Im X[3]'s slot when X[3] = -i N/2 (a sine is the imaginary part).
TEST(FFTRealTest, PackingIsFFTWsHalfcomplexWithTheImaginaryHalfNegatedAndReversed) {
    const uint32_t n = 64;
    const Signal x = randomSignal(n, 3);
    Signal halfcomplex(n);
    Signal in = x;
    fftw_plan plan = fftw_plan_r2r_1d(static_cast<int>(n), in.data(), halfcomplex.data(), FFTW_R2HC, FFTW_ESTIMATE);
    ASSERT_NE(plan, nullptr);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    FFTReal transform(n);
    Signal packed(n), work(n);
    transform.forward(x.data(), packed.data(), work.data());
    for (uint32_t k = 0; k <= n / 2; ++k) EXPECT_DOUBLE_EQ(packed[k], halfcomplex[k]) << k;
    for (uint32_t k = 1; k < n / 2; ++k) EXPECT_DOUBLE_EQ(packed[n / 2 + k], -halfcomplex[n - k]) << k;

    Signal sine(n);
    for (uint32_t t = 0; t < n; ++t) sine[t] = std::sin(2.0 * std::numbers::pi * 3.0 * t / n);
    transform.forward(sine.data(), packed.data(), work.data());
    EXPECT_NEAR(packed[3], 0.0, 1e-12);
    EXPECT_NEAR(packed[n / 2 + 3], n / 2.0, 1e-12);  // -Im X[3] = N/2
}

TEST(FFTRealTest, LengthsThatAreNoPowerOfTwoGiveATransformThatDoesNothing) {
    for (uint32_t n : {0u, 1u, 3u, 48u, 1000u}) {
        FFTReal transform(n);
        EXPECT_FALSE(transform.isReady()) << n;
        Signal packed(8, 5.0), work(8), x(8, 1.0);
        transform.forward(x.data(), packed.data(), work.data());
        EXPECT_EQ(packed, Signal(8, 5.0));
    }
    EXPECT_TRUE(FFTReal(131072).isReady());
}

// The object is shared read-only; each user passes its own work buffer.
TEST(FFTRealTest, OneObjectServesSeveralThreadsAtOnce) {
    const uint32_t n = 1024;
    FFTReal transform(n);
    const Signal x = randomSignal(n, 11);
    Signal expected(n), work(n);
    transform.forward(x.data(), expected.data(), work.data());
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            double* own = FFTReal::allocateArray(n);
            double* out = FFTReal::allocateArray(n);
            for (int round = 0; round < 200; ++round) {
                transform.forward(x.data(), out, own);
                for (uint32_t i = 0; i < n; ++i) mismatches[t] += out[i] != expected[i];
            }
            FFTReal::freeArray(own);
            FFTReal::freeArray(out);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace quorel
