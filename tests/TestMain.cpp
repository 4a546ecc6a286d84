#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Platform.h"

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    // Every test process gets its own empty home, so no test reads or writes
    // a real user's settings, and parallel test processes never share files.
    std::string home = "/tmp/vyr-test-home-XXXXXX";
    if (char* made = mkdtemp (home.data()))
        setenv ("HOME", made, 1);

    Platform::initialiseLocale();
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();

    juce::File (juce::String (home)).deleteRecursively();
    return result;
}
