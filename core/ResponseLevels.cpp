/*
 * Converts between slider percent, decibels and linear gain on a square-law taper, and shifts one
 * dB spectrum to the level of another. volumePercentToDb ends at a floor of -100 dB, which
 * volumeDbToGain turns into a gain of exactly 0.
 */
#include "core/ResponseLevels.h"

#include "core/CurveTools.h"

#include <algorithm>
#include <cmath>

float volumePercentToDb (double percent)
{
    double v = percent / 100.0;
    if (! (v > 0.0))
        v = 0.0;   // NaN included
    v = std::min (v, 1.0);
    // The square is the linear gain: 50 % gives 0.25, about -12 dB, and gainToVolumePercent takes
    // 0.25 back to 50.
    const float p = (float) (v * v);
    if (p > 0.0f)
        return std::max (-100.0f, 20.0f * std::log10 (p));
    return -100.0f;
}

juce::String volumeLabel (double percent)
{
    const float dB = volumePercentToDb (percent);
    // Bounded before the cast, since converting a double beyond int's range is undefined.
    const int n = std::isfinite (percent) ? (int) std::max (-1.0e9, std::min (1.0e9, percent)) : 0;
    if (dB <= -99.0f)
        return juce::String (n) + "%  mute";
    return juce::String (n) + "%  " + juce::String (dB, 1) + " dB";
}

double gainToVolumePercent (double gain)
{
    const double g = gain > 0.0 ? gain : 0.0;   // NaN counts as 0
    return std::min (100.0 * std::sqrt (g), 100.0);
}

float volumeDbToGain (float dB)
{
    return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
}

void alignCurveLevel (std::vector<float>& curve, double curveRate,
                      const std::vector<float>& reference, double referenceRate)
{
    if (curve.size() < 8 || reference.size() < 8 || ! (curveRate > 0.0) || ! (referenceRate > 0.0))
        return;

    const double curveBin = curveRate * 0.5 / (double) std::max<size_t> (curve.size() - 1, 1);
    const double referenceBin = referenceRate * 0.5 / (double) std::max<size_t> (reference.size() - 1, 1);

    double sumCurve = 0.0, sumReference = 0.0;
    for (int i = 0; i < 25; ++i)
    {
        // Centres are evenly spaced in log frequency: i = 0, 12 and 24 give 200, 1000 and 5000 Hz.
        const float f = 200.0f * std::pow (25.0f, (float) i / 24.0f);
        sumCurve += bandAverageDb (curve, curveBin, f, 1.0f / 3.0f);
        sumReference += bandAverageDb (reference, referenceBin, f, 1.0f / 3.0f);
    }

    const float offset = (float) ((sumReference - sumCurve) / 25.0);
    for (auto& v : curve)
        v += offset;
}
