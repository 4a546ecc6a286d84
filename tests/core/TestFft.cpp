/*
 * Checks the FFT class against a directly summed DFT and then under concurrent use. Seeded noise
 * goes through both; the real-only transforms work in place on interleaved real and imaginary
 * floats, so buffers hold twice the transform size and are refilled before each forward run. The
 * complex transform is checked both in place and between buffers, and inverses must return the
 * input without further scaling. The threaded test takes one result computed before the threads
 * start and requires the same floats from each of them.
 */
#include <gtest/gtest.h>

#include "core/Fft.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{
// A fixed seed gives the same samples on each run, so a failure can be repeated. Values lie in -1
// up to, but not including, 1.
std::vector<float> randomSignal (int n, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = 2.0f * random.nextFloat() - 1.0f;
    return x;
}

/** The textbook DFT in double precision. */
std::vector<std::complex<double>> dft (const std::vector<float>& x)
{
    const auto n = x.size();
    std::vector<std::complex<double>> X (n);
    // Reducing k * j modulo n keeps the angle within one turn, where the double stays accurate:
    // for n = 4, k = j = 3 gives 9 % 4 = 1, a quarter turn. The cost grows with n squared, about
    // 16.8 million terms at order 12.
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j)
            X[k] += (double) x[j] * std::polar (1.0, -2.0 * M_PI * (double) ((k * j) % n) / (double) n);
    return X;
}
} // namespace

TEST (Fft, ForwardAndInverseMatchTheDefinitionInEveryAlignment)
{
    for (int order : { 0, 1, 2, 5, 10, 12 })
        for (int offset : { 0, 1 })   // a 16-byte aligned buffer and one a float off
        {
            SCOPED_TRACE (testing::Message() << "order " << order << ", offset " << offset);
            const Fft fft (order);
            const int n = 1 << order;
            ASSERT_EQ (fft.getSize(), n);
            ASSERT_EQ (fft.getOrder(), order);

            const auto x = randomSignal (n, 100 + order);
            const auto X = dft (x);
            // Grows with the size because the bins and the float rounding do: about 3.5e-3 at
            // order 10, 1e-5 at order 0.
            const double tolerance = 1e-5 * std::sqrt ((double) n) * (order + 1);

            // The full spectrum needs 2 * n floats; the extra 8 leave room for the offset.
            std::vector<float> storage ((size_t) (2 * n + 8), 0.0f);
            float* data = storage.data() + offset;

            // Full spectrum: every pair, negative frequencies mirrored.
            std::copy (x.begin(), x.end(), data);
            fft.performRealOnlyForwardTransform (data, false);
            for (int k = 0; k < (n == 1 ? 1 : n); ++k)
            {
                ASSERT_NEAR (data[2 * k], X[(size_t) k].real(), tolerance) << "bin " << k;
                if (n > 1)
                {
                    ASSERT_NEAR (data[2 * k + 1], X[(size_t) k].imag(), tolerance) << "bin " << k;
                }
            }

            // Non-negative half, then back: the signal again (1/N scaling).
            std::fill (storage.begin(), storage.end(), 0.0f);
            std::copy (x.begin(), x.end(), data);
            fft.performRealOnlyForwardTransform (data, true);
            for (int k = 0; k <= n / 2; ++k)
                ASSERT_NEAR (data[2 * k], X[(size_t) k].real(), tolerance) << "bin " << k;
            // Reads the half spectrum just written, so the imaginary parts not compared above
            // still affect the outcome.
            fft.performRealOnlyInverseTransform (data);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (data[i], x[(size_t) i], 1e-5) << "sample " << i;
        }

    // Complex transforms, from one buffer to another and in place, aligned or
    // not: the definition, and back with 1/N.
    for (int order : { 0, 3, 9 })
        for (int offset : { 0, 1 })
            for (bool inPlace : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "complex order " << order << ", offset " << offset << ", in place " << inPlace);
                const Fft fft (order);
                const int n = 1 << order;
                const auto re = randomSignal (n, 7), im = randomSignal (n, 8);
                const auto R = dft (re), I = dft (im);
                std::vector<float> storage ((size_t) (4 * n + 8)), result ((size_t) (2 * n + 8));
                auto* input = reinterpret_cast<std::complex<float>*> (storage.data() + offset);
                // In place, the transform overwrites the input, so the later checks compare with
                // re and im instead.
                auto* output = inPlace ? input : reinterpret_cast<std::complex<float>*> (result.data() + offset);
                for (int i = 0; i < n; ++i)
                    input[i] = { re[(size_t) i], im[(size_t) i] };
                fft.perform (input, output, false);
                for (int k = 0; k < n; ++k)
                {
                    const auto expected = R[(size_t) k] + std::complex<double> (0.0, 1.0) * I[(size_t) k];
                    ASSERT_NEAR (output[k].real(), expected.real(), 1e-4) << "bin " << k;
                    ASSERT_NEAR (output[k].imag(), expected.imag(), 1e-4) << "bin " << k;
                }
                std::vector<std::complex<float>> back ((size_t) n);
                fft.perform (output, back.data(), true);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_NEAR (back[(size_t) i].real(), re[(size_t) i], 1e-5);
                    ASSERT_NEAR (back[(size_t) i].imag(), im[(size_t) i], 1e-5);
                }
            }

    // Orders outside 0 … 24 are clamped.
    EXPECT_EQ (Fft (-3).getSize(), 1);
    EXPECT_EQ (Fft (30).getOrder(), 24);
}

TEST (Fft, ThreadsShareThePlansAndTransformAtOnce)
{
    // Several threads make and use transforms of the same and of new sizes at
    // the same time; every result must be the one a lone thread gets.
    Fft::prepare (10);
    const auto x = randomSignal (4096, 9);
    std::vector<float> expected (8192, 0.0f);
    std::copy (x.begin(), x.end(), expected.begin());
    Fft (12).performRealOnlyForwardTransform (expected.data(), true);

    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back ([&, t] {
            // Built inside the thread so that constructions overlap. Six threads give orders 13,
            // 14, 15, 13, 14, 15, so each new size is requested by two of them.
            const Fft shared (12), fresh (13 + t % 3);
            std::vector<float> buffer (8192), other ((size_t) fresh.getSize() * 2, 0.0f);
            for (int round = 0; round < 50; ++round)
            {
                std::fill (buffer.begin(), buffer.end(), 0.0f);
                std::copy (x.begin(), x.end(), buffer.begin());
                shared.performRealOnlyForwardTransform (buffer.data(), true);
                // Exact comparison without a tolerance, covering the whole buffer and not just the
                // first half.
                if (buffer != expected)
                    ++wrong;
                // Zeros transform to zeros, so this buffer needs no refill between rounds.
                fresh.performRealOnlyForwardTransform (other.data(), true);
            }
        });
    // The threads hold references to x, expected and wrong, so they must finish before the count
    // is read and these go out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (wrong.load(), 0);
}
