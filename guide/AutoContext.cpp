#include "guide/AutoContext.h"

#include "guide/Assist.h"

#include <algorithm>

float meanOf (const std::vector<float>& values)
{
    if (values.empty())
        return 0.0f;

    double sum = 0.0;
    for (float v : values)
        sum += (double) v;
    return (float) (sum / (double) values.size());
}

float arrivalSpread (const std::vector<ChannelMeasurement>& measurements)
{
    if (measurements.size() < 2)
        return 0.0f;

    float lo = 1.0e9f, hi = -1.0e9f;
    for (const auto& m : measurements)
    {
        lo = std::min (lo, m.delayMs);
        hi = std::max (hi, m.delayMs);
    }
    return hi - lo;
}

std::vector<const ChannelMeasurement*> switchedOnChannels (const std::vector<ChannelMeasurement>& measurements)
{
    std::vector<const ChannelMeasurement*> on;
    for (const auto& m : measurements)
        if (! m.switchedOff)
            on.push_back (&m);
    return on;
}

bool inLeftRightLevels (const juce::String& id, bool switchedOn)
{
    return switchedOn && ! Assist::isSubChannel (id);
}
