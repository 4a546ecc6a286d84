#include "widgets/NumberText.h"

#include <cstdio>

namespace NumberText
{
    juce::String general (double value)
    {
        char buffer[32];
        std::snprintf (buffer, sizeof (buffer), "%g", value);
        return buffer;
    }
}
