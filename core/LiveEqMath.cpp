/*
 * Condenses spectra given in dB per evenly spaced bin into display points and band levels, and
 * holds small helpers for gain steps and time text. Levels are averaged as power, not as dB, so a
 * strong bin dominates its band. Frequencies are clamped to existing bins before use as indices.
 */
#include "core/LiveEqMath.h"

#include "core/EngineFilters.h"
#include "core/OctaveSmoothing.h"

#include <algorithm>
#include <cmath>

void smoothSpectrumOctaves (std::vector<float>& dB, double sampleRate, float octaves)
{
    // The negated test also turns NaN away.
    if (! (octaves > 0.0f) || dB.size() < 4)
        return;
    smoothOctaveFraction (dB, sampleRate, octaves);
}

const std::vector<float>& liveEqDisplayGrid()
{
    static const std::vector<float> grid = eqBandFrequencies (100);
    return grid;
}

std::vector<float> spectrumToDisplayGrid (const std::vector<float>& dB, double sampleRate)
{
    std::vector<float> out (100, -200.0f);
    if (dB.empty())
        return out;

    const auto& grid = liveEqDisplayGrid();
    const int n = (int) dB.size();
    // The bins span 0 to half the sample rate, both ends included: 4097 values at 48000 are about
    // 5.86 Hz apart.
    const double binHz = sampleRate * 0.5 / (double) std::max (n - 1, 1);
    if (! (binHz > 0.0) || ! std::isfinite (binHz))
        return out;

    auto binIndex = [&] (float hz)
    {
        const double position = (double) hz / binHz;
        if (! (position > 0.0))
            return 0;
        // The limit is applied as a double, so a huge position never reaches the int cast.
        return (int) std::min (position, (double) (n - 1));
    };

    const int count = (int) grid.size();
    for (int i = 0; i < count && i < 100; ++i)
    {
        const float here = std::log (grid[(size_t) i]);
        // The first and last points have no outer neighbour, so the inner one is mirrored on the
        // log scale; band edges are then geometric means.
        const float below = i > 0 ? std::log (grid[(size_t) i - 1]) : 2.0f * here - std::log (grid[1]);
        const float above = i + 1 < count ? std::log (grid[(size_t) i + 1]) : 2.0f * here - std::log (grid[(size_t) count - 2]);
        const float lower = std::exp ((below + here) * 0.5f);
        const float upper = std::exp ((here + above) * 0.5f);

        int lo = binIndex (lower), hi = binIndex (upper);
        if (hi < lo)
            std::swap (lo, hi);

        double power = 0.0;
        for (int k = lo; k <= hi; ++k)
            power += std::pow (10.0, 0.1 * (double) dB[(size_t) k]);
        // 0 dB and -20 dB average to 0.505, about -3 dB. The added 1e-20 keeps the logarithm
        // finite and sets a floor of -200 dB, the same as the fill value.
        out[(size_t) i] = (float) (10.0 * std::log10 (power / (double) (hi - lo + 1) + 1e-20));
    }
    return out;
}

float bandLevelDb (const std::vector<float>& dB, double binHz, float centreHz)
{
    if (dB.empty() || ! (binHz > 0.0))
        return -200.0f;

    const double last = (double) (dB.size() - 1);
    auto clampIndex = [last] (double position)
    {
        if (! (position > 0.0))
            return 0;
        return (int) std::min (position, last);
    };
    // The factors are a sixth of an octave down and up. Rounding outwards keeps the edge bins:
    // 1000 Hz with 10 Hz bins takes 89 to 113.
    const int lo = clampIndex (std::floor (0.8909 * (double) centreHz / binHz));
    const int hi = clampIndex (std::ceil (1.1225 * (double) centreHz / binHz));

    double power = 0.0;
    for (int k = lo; k <= hi; ++k)
        power += std::pow (10.0, 0.1 * (double) dB[(size_t) k]);
    return (float) (10.0 * std::log10 (power / (double) std::max (hi - lo + 1, 1) + 1e-30));
}

float stepGain (float gain, float step)
{
    const float next = std::clamp (gain + step, -12.0f, 12.0f);
    // A step up stops at the boost limit, but a gain already above it stays where it is instead of
    // dropping.
    if (step > 0.0f)
        return std::min (next, gain < liveEqMaxBoostDb ? liveEqMaxBoostDb : gain);
    return next;
}

juce::String formatMinutesSeconds (double seconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;
    // The cap keeps the cast within int64. Fractions are cut and hours are not split off: 125.9
    // gives 2:05, 3600 gives 60:00.
    const auto t = (juce::int64) std::min (seconds, 1.0e15);
    return juce::String (t / 60) + ":" + juce::String (t % 60).paddedLeft ('0', 2);
}
