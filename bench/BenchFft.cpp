#include <benchmark/benchmark.h>

#include "core/Fft.h"

#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The program's FFT facility against raw FFTW with the same planning rigour
// (FFTW_ESTIMATE, aligned, in place) and against juce::dsp::FFT, forward real
// transforms of 2^14 and 2^20 points. "rt_fraction" is the cost of one
// transform over the duration of its points at 48 kHz; "vs_raw" (Fft only) is
// its time over raw FFTW's, measured in the same run. The first-call planning
// cost of each is printed once, before any of them ran at that size.

namespace
{
constexpr double rate = 48000.0;

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

std::vector<float> noise (int n)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = uniform (random);
    return x;
}

/** Seconds per transform of raw FFTW, kept for the vs_raw counter. */
double rawSeconds[32] = {};

/** Runs `plan` in a child process, the first planning of the process, and
    returns its milliseconds (FFTW remembers what it planned, so a second
    planner of the same size in one process would pay less). */
template <typename Plan>
double coldPlanningMs (Plan&& plan)
{
    int fds[2];
    if (pipe (fds) != 0)
        return -1.0;
    std::fflush (stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        const auto start = std::chrono::steady_clock::now();
        plan();
        const double ms = millisecondsSince (start);
        [[maybe_unused]] auto written = write (fds[1], &ms, sizeof ms);
        _exit (0);
    }
    double ms = -1.0;
    close (fds[1]);
    if (child > 0)
    {
        [[maybe_unused]] auto got = read (fds[0], &ms, sizeof ms);
        waitpid (child, nullptr, 0);
    }
    close (fds[0]);
    return ms;
}

/** Prints what the first Fft, raw FFTW plan and juce::dsp::FFT of each size
    cost to make in a process that planned nothing before. */
void printFirstCallPlanning()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (int order : { 14, 20 })
    {
        const int n = 1 << order;
        const double ours = coldPlanningMs ([order] { Fft fft (order); });
        const double raw = coldPlanningMs ([n] {
            auto* buffer = fftwf_alloc_real ((size_t) 2 * (size_t) n);
            auto* spectrum = reinterpret_cast<fftwf_complex*> (buffer);
            auto forward = fftwf_plan_dft_r2c_1d (n, buffer, spectrum, FFTW_ESTIMATE);
            auto inverse = fftwf_plan_dft_c2r_1d (n, spectrum, buffer, FFTW_ESTIMATE);
            fftwf_destroy_plan (forward);
            fftwf_destroy_plan (inverse);
            fftwf_free (buffer);
        });
        const double juceMs = coldPlanningMs ([order] { juce::dsp::FFT fft (order); });
        std::printf ("first-call planning 2^%d: Fft %.2f ms (real, complex, in place, unaligned: 12 plans), "
                     "raw FFTW r2c + c2r %.2f ms, juce::dsp::FFT %.2f ms (4 plans)\n", order, ours, raw, juceMs);
    }
    std::fflush (stdout);
}
} // namespace

static void BM_FftRawFftw (benchmark::State& state)
{
    printFirstCallPlanning();
    const int order = (int) state.range (0), n = 1 << order;
    auto* buffer = fftwf_alloc_real ((size_t) 2 * (size_t) n);
    auto* spectrum = reinterpret_cast<fftwf_complex*> (buffer);
    auto plan = fftwf_plan_dft_r2c_1d (n, buffer, spectrum, FFTW_ESTIMATE);
    const auto input = noise (n);
    double total = 0.0;
    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), buffer);
        const auto start = std::chrono::steady_clock::now();
        fftwf_execute_dft_r2c (plan, buffer, spectrum);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (buffer[1]);
    }
    rawSeconds[order] = total / (double) state.iterations();
    state.counters["rt_fraction"] = rawSeconds[order] / (n / rate);
    fftwf_destroy_plan (plan);
    fftwf_free (buffer);
}
BENCHMARK (BM_FftRawFftw)->Arg (14)->Arg (20)->Unit (benchmark::kMicrosecond);

/** Forward transforms through an object with juce::dsp::FFT's interface
    (the program's Fft or JUCE's own) on a buffer of type Buffer. */
template <typename Transform, typename Buffer>
void timeForwardTransforms (benchmark::State& state)
{
    printFirstCallPlanning();
    const int order = (int) state.range (0), n = 1 << order;
    const Transform fft (order);
    Buffer buffer ((size_t) 2 * (size_t) n);
    const auto input = noise (n);
    double total = 0.0;
    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), buffer.begin());
        const auto start = std::chrono::steady_clock::now();
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (buffer[1]);
    }
    const double seconds = total / (double) state.iterations();
    state.counters["rt_fraction"] = seconds / (n / rate);
    if (rawSeconds[order] > 0.0)
        state.counters["vs_raw"] = seconds / rawSeconds[order];
}

static void BM_FftFacility (benchmark::State& state) { timeForwardTransforms<Fft, Fft::Buffer> (state); }
BENCHMARK (BM_FftFacility)->Arg (14)->Arg (20)->Unit (benchmark::kMicrosecond);

static void BM_FftJuce (benchmark::State& state) { timeForwardTransforms<juce::dsp::FFT, std::vector<float>> (state); }
BENCHMARK (BM_FftJuce)->Arg (14)->Arg (20)->Unit (benchmark::kMicrosecond);
