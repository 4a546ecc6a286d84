#include <benchmark/benchmark.h>

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"

#include <cmath>

// The pages correct every new spectrum on their display timer (33 ms for the
// fastest ones); the fraction is the share of that tick one correction takes.
static void BM_MicCalibrationApplyToSpectrum (benchmark::State& state)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("vyr-bench-cal", ".txt");
    juce::String text;
    for (int i = 0; i < 600; ++i)
        text << juce::String (10.0 * std::pow (2000.0, i / 599.0), 3) << "\t" << juce::String (std::sin (i * 0.05), 3) << "\n";
    file.replaceWithText (text);

    // Loading remembers the file in the user's reference-level settings; put
    // back whatever was remembered there, so a benchmark run does not leave
    // the program pointing at a deleted temporary file.
    auto& levels = ReferenceLevels::instance();
    const auto rememberedPath = levels.getMicCalPath();

    MicCalibration cal;
    juce::String error;
    cal.loadFile (file, error);
    file.deleteFile();
    levels.setMicCalPath (rememberedPath);

    std::vector<float> spectrum ((size_t) state.range (0), -60.0f);
    for (auto _ : state)
    {
        cal.applyToSpectrum (spectrum, 48000.0);
        benchmark::DoNotOptimize (spectrum.data());
    }

    state.counters["rt_fraction"] = benchmark::Counter (
        (double) state.iterations() * 0.033, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_MicCalibrationApplyToSpectrum)->Arg (4097)->Arg (16385)->Arg (65537);
