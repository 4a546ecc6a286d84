#include "core/ChannelTarget.h"

#include "core/ChannelCatalogue.h"
#include "core/CurveTools.h"
#include "core/EngineFilters.h"
#include "core/NoiseMargin.h"
#include "core/SampleChecks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ChannelTarget
{
namespace
{
bool isFinite (double x) { return std::isfinite (x); }
bool usableRate (double sampleRate) { return isFinite (sampleRate) && sampleRate > 0.0; }

double binWidth (size_t n, double sampleRate)
{
    return (sampleRate / 2.0) / (double) std::max<size_t> (n - 1, 1);
}

constexpr int estimatePoints = 240;
} // namespace

Band defaultBand (const juce::String& channelId)
{
    Band band;
    const auto* channel = ChannelCatalogue::instance().find (channelId);
    if (channel == nullptr)
        return band;

    switch (channel->driverType)
    {
        case 0: band.hpfHz = 2500.0f; break;                          // tweeter
        case 1: band.hpfHz = 300.0f; band.lpfHz = 5000.0f; break;     // midrange
        case 2: band.hpfHz = 70.0f; band.lpfHz = 3000.0f; break;      // midwoofer
        case 3: band.hpfHz = 50.0f; band.lpfHz = 2000.0f; break;      // woofer
        case 4: band.lpfHz = 80.0f; break;                            // subwoofer
        default: break;                                               // other
    }
    return band;
}

bool detectBand (const std::vector<float>& spectrumDb, double sampleRate, Band& band)
{
    band = Band {};
    if (spectrumDb.size() < 16 || ! usableRate (sampleRate) || ! allFinite (spectrumDb))
        return false;

    const double w = binWidth (spectrumDb.size(), sampleRate);
    constexpr int points = 160;

    std::array<float, points> grid {};
    std::array<double, points> level {};
    for (int i = 0; i < points; ++i)
    {
        grid[(size_t) i] = 20.0f * std::pow (1000.0f, (float) i / 159.0f);
        level[(size_t) i] = bandAverageDb (spectrumDb, w, grid[(size_t) i], 1.0f / 6.0f); // one sixth of an octave
    }

    const double step = std::log2 (1000.0) / 159.0;
    const int h = std::max (1, (int) std::lround (0.333 / step / 2.0));
    auto slopeAt = [&] (int j)
    {
        const int lo = std::max (0, j - h), hi = std::min (points - 1, j + h);
        return (level[(size_t) hi] - level[(size_t) lo]) / ((hi - lo) * step);
    };

    const int peak = (int) (std::max_element (level.begin(), level.end()) - level.begin());

    for (int j = peak; j >= 1; --j)
        if (slopeAt (j) >= 12.0)
        {
            band.hpfHz = grid[(size_t) j];
            break;
        }
    for (int j = peak; j <= points - 2; ++j)
        if (slopeAt (j) <= -12.0)
        {
            band.lpfHz = grid[(size_t) j];
            break;
        }

    if (band.hpfHz < 22.0f)
        band.hpfHz = 0.0f;
    if (band.lpfHz > 19000.0f)
        band.lpfHz = 0.0f;

    return ! (band.hpfHz > 0.0f && band.lpfHz > 0.0f && band.lpfHz < 2.0f * band.hpfHz);
}

bool standsClearOfNoise (const std::vector<float>& spectrumDb, const std::vector<float>& noiseDb,
                         double sampleRate, float centreHz, float octaves)
{
    if (noiseDb.size() != spectrumDb.size() || spectrumDb.empty() || ! usableRate (sampleRate))
        return true;
    const double w = binWidth (spectrumDb.size(), sampleRate);
    return standingOverNoise (bandAverageDb (spectrumDb, w, centreHz, octaves),
                              bandAverageDb (noiseDb, w, centreHz, octaves))
        != NoiseStanding::nearNoise;
}

namespace
{
constexpr int scoringPoints = 49;

bool scoreable (const std::vector<float>& spectrumDb, double sampleRate,
                const std::vector<float>& targetHz, const std::vector<float>& targetDb)
{
    return ! spectrumDb.empty() && ! targetHz.empty() && targetHz.size() == targetDb.size() && usableRate (sampleRate)
        && allFinite (spectrumDb) && allFinite (targetHz) && allFinite (targetDb);
}

/** Spectrum minus target at the scoring points from ... to (sixth-octave
    band levels), leaving out the points where the spectrum does not stand
    clear of the noise. */
std::vector<double> deviations (const std::vector<float>& spectrumDb, double sampleRate,
                                const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                float from, float to, const std::vector<float>& noiseDb)
{
    const double w = binWidth (spectrumDb.size(), sampleRate);
    std::vector<double> d;
    d.reserve ((size_t) scoringPoints);
    for (int i = 0; i < scoringPoints; ++i)
    {
        const auto f = (float) (from * std::pow ((double) to / from, i / (double) (scoringPoints - 1)));
        if (standsClearOfNoise (spectrumDb, noiseDb, sampleRate, f, 1.0f / 6.0f))
            d.push_back (bandAverageDb (spectrumDb, w, f, 1.0f / 6.0f) - interpolateCurve (targetHz, targetDb, f));
    }
    return d;
}
} // namespace

float alignmentDb (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::vector<float>& targetHz, const std::vector<float>& targetDb, float fromHz, float toHz,
                   const std::vector<float>& noiseDb)
{
    if (! scoreable (spectrumDb, sampleRate, targetHz, targetDb) || ! isFinite (fromHz) || ! isFinite (toHz)
        || fromHz <= 0.0f || toHz <= 0.0f)
        return 0.0f;
    const auto d = deviations (spectrumDb, sampleRate, targetHz, targetDb, fromHz, toHz, noiseDb);
    if (d.empty())
        return 0.0f;
    double sum = 0.0;
    for (auto x : d)
        sum += x;
    return (float) (-sum / (double) d.size());
}

std::pair<float, float> scoringRange (const Band& band)
{
    return { std::clamp (band.hpfHz > 0.0f ? band.hpfHz * 1.259921f : 20.0f, 20.0f, 20000.0f),
             std::clamp (band.lpfHz > 0.0f ? band.lpfHz / 1.259921f : 20000.0f, 20.0f, 20000.0f) };
}

Score score (const std::vector<float>& spectrumDb, double sampleRate,
             const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
             const std::vector<float>& noiseDb)
{
    Score result;
    if (! scoreable (spectrumDb, sampleRate, targetHz, targetDb) || ! isFinite (band.hpfHz) || ! isFinite (band.lpfHz))
        return result;

    const auto [from, to] = scoringRange (band);
    result.fromHz = from;
    result.toHz = to;
    if (to < 2.0f * from)
        return result;

    const auto d = deviations (spectrumDb, sampleRate, targetHz, targetDb, from, to, noiseDb);
    if (d.empty())
    {
        result.allInNoise = true;
        return result;
    }
    double sum = 0.0;
    for (auto x : d)
        sum += x * x;
    result.rmsDb = (float) std::sqrt (sum / (double) d.size());
    result.score = std::clamp (100.0f - 8.333333f * result.rmsDb, 0.0f, 100.0f);

    const double w = binWidth (spectrumDb.size(), sampleRate);
    for (float centre : eqBandCentres())
    {
        if (centre < from || centre > to || ! standsClearOfNoise (spectrumDb, noiseDb, sampleRate, centre, 1.0f / 3.0f))
            continue;
        const float dev = bandAverageDb (spectrumDb, w, centre, 1.0f / 3.0f) - interpolateCurve (targetHz, targetDb, centre);
        if (std::abs (dev) < 1.0f)
            continue;
        result.fixes.push_back ({ centre, (float) (std::round (-2.0 * (double) dev) / 2.0), dev });
    }
    std::stable_sort (result.fixes.begin(), result.fixes.end(),
                      [] (const Fix& a, const Fix& b) { return std::abs (a.deviationDb) > std::abs (b.deviationDb); });
    if (result.fixes.size() > 5)
        result.fixes.resize (5);

    result.valid = true;
    return result;
}

Judged judgeCurve (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
                   const std::vector<float>& noiseDb)
{
    Judged judged { spectrumDb, {} };
    auto noise = noiseDb.size() == spectrumDb.size() ? noiseDb : std::vector<float>();
    if (isFinite (band.hpfHz) && isFinite (band.lpfHz))
    {
        const auto [from, to] = scoringRange (band);
        const float shift = alignmentDb (spectrumDb, sampleRate, targetHz, targetDb, from, to, noise);
        for (auto& v : judged.aligned)
            v += shift;
        for (auto& v : noise)
            v += shift;
    }
    judged.score = score (judged.aligned, sampleRate, targetHz, targetDb, band, noise);
    return judged;
}

std::vector<float> pinkNoiseResponse (const std::vector<float>& spectrumDb, double sampleRate)
{
    std::vector<float> response;
    if (spectrumDb.empty() || ! usableRate (sampleRate))
        return response;

    const double w = binWidth (spectrumDb.size(), sampleRate);
    response.resize (spectrumDb.size());
    for (size_t k = 0; k < spectrumDb.size(); ++k)
    {
        const double f = (double) std::max<size_t> (k, 1) * w;
        response[k] = spectrumDb[k] + (float) (10.0 * std::log10 (f / 1000.0));
    }
    return response;
}

Score scoreUnit (const juce::String& channelId, const std::vector<float>& responseDb, double sampleRate,
                 const Band* crossover, const std::vector<float>& targetHz, const std::vector<float>& targetDb)
{
    Band band;
    if (crossover != nullptr)
        band = *crossover;
    else if (! detectBand (responseDb, sampleRate, band))
        band = defaultBand (channelId);

    std::vector<float> expectedHz, expectedDb;
    estimateChannelResponse (targetHz, targetDb, band, { 0.0f, 0.0f }, sampleRate, expectedHz, expectedDb);
    return judgeCurve (responseDb, sampleRate, expectedHz, expectedDb, band).score;
}

void estimateChannelResponse (const std::vector<float>& baseHz, const std::vector<float>& baseDb, const Band& band,
                              std::pair<float, float> tiltAndOffset, double sampleRate,
                              std::vector<float>& outHz, std::vector<float>& outDb)
{
    const auto [tilt, offset] = tiltAndOffset;
    if (! isFinite (band.hpfHz) || ! isFinite (band.lpfHz) || ! isFinite (tilt) || ! isFinite (offset)
        || ! allFinite (baseHz) || ! allFinite (baseDb))
    {
        outHz.clear();
        outDb.clear();
        return;
    }

    const double fs = usableRate (sampleRate) ? sampleRate : 48000.0;
    const bool haveBase = ! baseDb.empty() && baseDb.size() == baseHz.size();

    outHz.resize (estimatePoints);
    outDb.resize (estimatePoints);
    for (int i = 0; i < estimatePoints; ++i)
    {
        const float f = 20.0f * std::pow (1000.0f, (float) i / (float) (estimatePoints - 1));
        const double base = haveBase ? (double) interpolateCurve (baseHz, baseDb, f)
                                     : -3.0 * std::log2 (std::max (f, 2000.0f) / 2000.0);
        const double hp = crossoverMagnitudeDb (f, fs, band.hpfHz, band.hpfSlope, band.hpfType, true);
        const double lp = crossoverMagnitudeDb (f, fs, band.lpfHz, band.lpfSlope, band.lpfType, false);
        outHz[(size_t) i] = f;
        outDb[(size_t) i] = (float) (tilt * std::log2 (f / 1000.0) + (hp + base + lp) + offset);
    }
}

void estimateSum (const std::vector<float>& baseHz, const std::vector<float>& baseDb, const std::vector<Band>& bands,
                  std::pair<float, float> tiltAndOffset, double sampleRate,
                  std::vector<float>& outHz, std::vector<float>& outDb)
{
    outHz.clear();
    outDb.clear();
    if (bands.empty())
        return;
    if (bands.size() == 1)
    {
        estimateChannelResponse (baseHz, baseDb, bands.front(), tiltAndOffset, sampleRate, outHz, outDb);
        return;
    }

    std::vector<double> power (estimatePoints, 0.0);
    std::vector<float> hz, dB;
    for (const auto& band : bands)
    {
        estimateChannelResponse (baseHz, baseDb, band, tiltAndOffset, sampleRate, hz, dB);
        if (dB.size() != (size_t) estimatePoints)
        {
            outHz.clear(); // an unusable band makes the sum unusable
            return;
        }
        for (size_t i = 0; i < power.size(); ++i)
            power[i] += std::pow (10.0, dB[i] / 10.0);
        outHz = hz;
    }

    outDb.resize (estimatePoints);
    for (size_t i = 0; i < power.size(); ++i)
        outDb[i] = (float) (10.0 * std::log10 (power[i] + 1e-30));
}
} // namespace ChannelTarget
