#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Platform.h"

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    // Like the tests, the benchmarks run in an empty home of their own: what
    // they make (settings, calibration paths) never lands in the user's.
    std::string home = "/tmp/vyr-bench-home-XXXXXX";
    if (char* made = mkdtemp (home.data()))
        setenv ("HOME", made, 1);

    int result = 0;
    {
        Platform::initialiseLocale();
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    juce::File (juce::String (home)).deleteRecursively();
    return result;
}
