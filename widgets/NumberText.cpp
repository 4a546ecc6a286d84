#include "widgets/NumberText.h"

#include "core/DistortionResult.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace NumberText
{
    juce::String general (double value)
    {
        char buffer[32];
        std::snprintf (buffer, sizeof (buffer), "%g", value);
        return buffer;
    }

    juce::String fixed (double value, int decimals)
    {
        if (! std::isfinite (value))
            return general (value);

        // Up to 308 digits before the point and 17 after it.
        char buffer[400];
        std::snprintf (buffer, sizeof (buffer), "%.*f", std::clamp (decimals, 0, 17), value);
        return buffer;
    }

    juce::String wholeHertz (double hz)
    {
        return (std::isfinite (hz) ? fixed (std::round (hz), 0) : general (hz)) + " Hz";
    }

    juce::String worstPercentAt (double percent, double hz)
    {
        if (! distortionAboveNoise (percent))
            return belowNoise();
        return fixed (percent, 2) + "% @ " + wholeHertz (hz);
    }

    juce::String belowNoise()
    {
        return utf8 ("노이즈 이하");
    }

    juce::String delayDistance (double ms)
    {
        const double mm = std::round (ms * 343.0);
        if (! std::isfinite (mm))
            return "-";

        // Whole centimetres and the tenth from the millimetres, so the tenth
        // is the one rounded above and not rounded again.
        const double tenth = std::fmod (std::abs (mm), 10.0);
        const double cm = (std::abs (mm) - tenth) / 10.0;
        return (mm < 0.0 ? "-" : "") + fixed (cm, 0) + "." + fixed (tenth, 0) + " cm";
    }
}
