/*
 * Finds the band a loudspeaker channel plays in, estimates the curve expected of it there, and
 * scores a measured spectrum against a target with equaliser suggestions. A band comes from the
 * driver type or from the slopes of the spectrum, and scoringRange narrows it to the part that is
 * judged. The judging functions first shift the spectrum to the target's mean level and then score
 * it, while score takes the level as it is. Both paths read band levels through BandLevels and
 * leave out points too near the noise. The functions hold no state between calls; unusable input
 * mostly yields an empty, zero or default result.
 */
#include "core/ChannelTarget.h"

#include "core/ChannelCatalogue.h"
#include "core/CurveTools.h"
#include "core/EngineFilters.h"
#include "core/NoiseMargin.h"
#include "core/LiveEqMath.h"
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

// The n values run from 0 Hz to half the sample rate, so there are n - 1 steps between them. The
// lower limit of 1 avoids dividing by zero for a single value.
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

// Returns one span from the lowest to the highest edge, including gaps between the channels. A
// midrange (378 to 3968 Hz) with a midwoofer (88 to 2381 Hz) gives about 88 to 3968 Hz. The start
// values are swapped so that the first channel sets both edges.
std::pair<float, float> defaultRange (const juce::StringArray& channelIds)
{
    if (channelIds.isEmpty())
        return { 20.0f, 20000.0f };
    float from = 20000.0f, to = 20.0f;
    for (const auto& id : channelIds)
    {
        const auto range = scoringRange (defaultBand (id));
        from = std::min (from, range.first);
        to = std::max (to, range.second);
    }
    return { from, to };
}

namespace
{
/** Power averages of one spectrum over bands (bandAverageDb on its bin grid),
    through its block sums when it has them, moved by shiftDb. */
struct BandLevels
{
    // Held by reference: the spectrum must outlive this object and keep its values meanwhile, or
    // the block sums no longer describe it.
    const std::vector<float>& dB;
    double binHz = 1.0;
    const SpectrumPowers* powers = nullptr;
    float shiftDb = 0.0f;

    BandLevels (const std::vector<float>& spectrumDb, double sampleRate, const SpectrumPowers* p = nullptr, float shift = 0.0f)
        : dB (spectrumDb), binHz (binWidth (spectrumDb.size(), sampleRate)),
          powers (p != nullptr && p->builtFrom (spectrumDb) ? p : nullptr), shiftDb (shift)
    {
    }

    float at (float centreHz, float octaves) const
    {
        const float level = powers != nullptr ? powers->bandAverageDb (dB, binHz, centreHz, octaves)
                                              : bandAverageDb (dB, binHz, centreHz, octaves);
        // Raising each bin by a number of dB raises their power average by the same number, so a
        // shifted curve needs neither a copy nor new block sums.
        return shiftDb == 0.0f ? level : level + shiftDb;
    }
};

/** Whether the spectrum stands clear of the noise in a band; true without a
    noise of its size. */
bool clearOf (const BandLevels& spectrum, const BandLevels* noise, float centreHz, float octaves)
{
    if (noise == nullptr || noise->dB.size() != spectrum.dB.size() || spectrum.dB.empty())
        return true;
    return standingOverNoise (spectrum.at (centreHz, octaves), noise->at (centreHz, octaves)) != NoiseStanding::nearNoise;
}

// Samples the spectrum on a logarithmic grid and walks outward from its loudest point until the
// slope reaches 12 dB per octave on either side. A side without such a slope keeps the corner the
// caller put in band, so band must be reset beforehand.
bool detectWith (const BandLevels& levels, Band& band)
{
    constexpr int points = 160;

    std::array<float, points> grid {};
    std::array<double, points> level {};
    for (int i = 0; i < points; ++i)
    {
        grid[(size_t) i] = 20.0f * std::pow (1000.0f, (float) i / 159.0f);
        level[(size_t) i] = levels.at (grid[(size_t) i], 1.0f / 6.0f); // one sixth of an octave
    }

    const double step = std::log2 (1000.0) / 159.0;
    // The grid step is about 0.063 octave, which makes h 3: a slope is taken across six steps,
    // roughly 0.38 octave, so that single ripples count for less.
    const int h = std::max (1, (int) std::lround (0.333 / step / 2.0));
    auto slopeAt = [&] (int j)
    {
        // Near the ends of the grid the window is cut short, so the slope is divided by the
        // distance really spanned.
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

    // A corner this close to the end of the grid counts as no corner; 0 stands for that
    // throughout.
    if (band.hpfHz < 22.0f)
        band.hpfHz = 0.0f;
    if (band.lpfHz > 19000.0f)
        band.lpfHz = 0.0f;

    // Fails only when both corners were found less than an octave apart, and band still holds them
    // then. Finding no corner at all is a success.
    return ! (band.hpfHz > 0.0f && band.lpfHz > 0.0f && band.lpfHz < 2.0f * band.hpfHz);
}

bool detectable (const std::vector<float>& spectrumDb, double sampleRate)
{
    return spectrumDb.size() >= 16 && usableRate (sampleRate) && allFinite (spectrumDb);
}
} // namespace

// Unusable input leaves the default band, because band is reset before the check.
bool detectBand (const std::vector<float>& spectrumDb, double sampleRate, Band& band, const SpectrumPowers* powers)
{
    band = Band {};
    if (! detectable (spectrumDb, sampleRate))
        return false;
    return detectWith (BandLevels (spectrumDb, sampleRate, powers), band);
}

bool detectUnitBand (const std::vector<float>& spectrumDb, double sampleRate, Band& band, const SpectrumPowers* powers)
{
    if (! detectBand (spectrumDb, sampleRate, band, powers))
        return false;
    // A third of an octave as a frequency ratio, 2^(1/3). A corner within that distance of a limit
    // of the measured range may come from the measurement's edge instead of the unit, so it is
    // dropped. If no corner remains, the unit's band counts as undetected.
    const float third = 1.259921f;
    if (band.hpfHz > 0.0f && band.hpfHz <= measuredLowHz * third)
        band.hpfHz = 0.0f;
    if (band.lpfHz > 0.0f && band.lpfHz >= measuredHighHz / third)
        band.lpfHz = 0.0f;
    return band.hpfHz > 0.0f || band.lpfHz > 0.0f;
}

bool standsClearOfNoise (const std::vector<float>& spectrumDb, const std::vector<float>& noiseDb,
                         double sampleRate, float centreHz, float octaves)
{
    if (noiseDb.size() != spectrumDb.size() || spectrumDb.empty() || ! usableRate (sampleRate))
        return true;
    const BandLevels noise (noiseDb, sampleRate);
    return clearOf (BandLevels (spectrumDb, sampleRate), &noise, centreHz, octaves);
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
std::vector<double> deviations (const BandLevels& spectrum, const BandLevels* noise,
                                const std::vector<float>& targetHz, const std::vector<float>& targetDb, float from, float to)
{
    std::vector<double> d;
    d.reserve ((size_t) scoringPoints);
    for (int i = 0; i < scoringPoints; ++i)
    {
        // The points are evenly spaced in octaves and include both ends: from 100 to 1600 Hz, the
        // middle one (i = 24) is 400 Hz.
        const auto f = (float) (from * std::pow ((double) to / from, i / (double) (scoringPoints - 1)));
        if (clearOf (spectrum, noise, f, 1.0f / 6.0f))
            d.push_back (spectrum.at (f, 1.0f / 6.0f) - interpolateCurve (targetHz, targetDb, f));
    }
    return d;
}

float alignmentWith (const BandLevels& spectrum, const BandLevels* noise,
                     const std::vector<float>& targetHz, const std::vector<float>& targetDb, float fromHz, float toHz)
{
    if (! isFinite (fromHz) || ! isFinite (toHz) || fromHz <= 0.0f || toHz <= 0.0f)
        return 0.0f;
    const auto d = deviations (spectrum, noise, targetHz, targetDb, fromHz, toHz);
    if (d.empty())
        return 0.0f;
    double sum = 0.0;
    for (auto x : d)
        sum += x;
    // The sign is turned so that the result can be added to the spectrum: deviations of +3 and +1
    // dB give -2 dB.
    return (float) (-sum / (double) d.size());
}

/** Where a unit's fixes may fall: rules for judgeUnit. */
struct FixRules
{
    // True when the band is the unit's crossover, which permits boosts at all eligible centres;
    // false makes fixesWith find out where the unit plays.
    bool crossoverBand = false;
};

/** The equaliser suggestions at the one-third-octave centres within
    from ... to where the spectrum stands clear of the noise, largest
    deviation first, at most five; with rules, only those the live EQ can
    carry out on the unit (see judgeUnit). */
std::vector<Fix> fixesWith (const BandLevels& spectrum, const BandLevels* noise,
                            const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                            float from, float to, const FixRules* rules)
{
    const auto& centres = eqBandCentres();
    const size_t count = centres.size();
    std::vector<bool> eligible (count, false);
    std::vector<float> deviation (count, 0.0f);
    // 2^(1/6), half the width of a one-third-octave band: dividing and multiplying a centre by it
    // gives the band's edges.
    const float sixth = 1.122462f;
    for (size_t c = 0; c < count; ++c)
    {
        const float centre = centres[c];
        if (centre < from || centre > to || ! clearOf (spectrum, noise, centre, 1.0f / 3.0f))
            continue;
        if (rules != nullptr && (centre / sixth < measuredLowHz || centre * sixth > measuredHighHz))
            continue; // its band reaches past the measured range
        eligible[c] = true;
        deviation[c] = spectrum.at (centre, 1.0f / 3.0f) - interpolateCurve (targetHz, targetDb, centre);
    }

    // Boosts only where the unit plays: its crossover band, else the longest
    // run of bands standing within reach of the target (gaps of up to two
    // bands between playing ones bridged: a dip inside the band).
    std::vector<bool> boostable = eligible;
    if (rules != nullptr && ! rules->crossoverBand)
    {
        std::vector<bool> plays (count, false);
        // Only a shortfall of more than reachDb rules a band out; one far above the target still
        // counts as playing.
        for (size_t c = 0; c < count; ++c)
            plays[c] = eligible[c] && deviation[c] >= -reachDb;
        std::vector<bool> inBand = plays;
        for (size_t c = 0; c < count;)
        {
            if (inBand[c])
            {
                ++c;
                continue;
            }
            size_t e = c;
            // The scan stops at an ineligible band as well, so a gap is never bridged across a
            // band that could not be judged.
            while (e < count && ! inBand[e] && eligible[e])
                ++e;
            if (c > 0 && e < count && inBand[e] && e - c <= 2)
                std::fill (inBand.begin() + (std::ptrdiff_t) c, inBand.begin() + (std::ptrdiff_t) e, true);
            // On an ineligible band e equals c; the step of one keeps the loop from standing
            // still.
            c = std::max (e, c + 1);
        }
        size_t bestFirst = 0, bestLength = 0;
        for (size_t c = 0; c < count;)
        {
            if (! inBand[c])
            {
                ++c;
                continue;
            }
            size_t e = c;
            while (e < count && inBand[e])
                ++e;
            // The strict comparison keeps the first of equally long runs. When no band plays, the
            // length stays 0 and boosts are ruled out, while cuts remain possible.
            if (e - c > bestLength)
            {
                bestLength = e - c;
                bestFirst = c;
            }
            c = e;
        }
        for (size_t c = 0; c < count; ++c)
            boostable[c] = eligible[c] && c >= bestFirst && c < bestFirst + bestLength;
    }

    std::vector<Fix> fixes;
    for (size_t c = 0; c < count; ++c)
    {
        const float dev = deviation[c];
        if (! eligible[c] || std::abs (dev) < 1.0f)
            continue;
        // The opposite of the deviation, rounded to half a dB: +3.3 dB gives -3.5, and -1.2 dB
        // gives +1.0.
        float gain = (float) (std::round (-2.0 * (double) dev) / 2.0);
        if (rules != nullptr && gain > 0.0f)
        {
            if (! boostable[c])
                continue;
            // Only the gain is capped. The fix keeps its full deviation, and the sort below ranks
            // by that.
            gain = std::min (gain, liveEqMaxBoostDb);
        }
        fixes.push_back ({ centres[c], gain, dev });
    }
    // Sorting comes before the cut to five so that the largest deviations survive; equal ones stay
    // in the order of the centres.
    std::stable_sort (fixes.begin(), fixes.end(),
                      [] (const Fix& a, const Fix& b) { return std::abs (a.deviationDb) > std::abs (b.deviationDb); });
    if (fixes.size() > 5)
        fixes.resize (5);
    return fixes;
}

Score scoreWith (const BandLevels& spectrum, const BandLevels* noise,
                 const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
                 const FixRules* rules)
{
    Score result;
    const auto [from, to] = scoringRange (band);
    result.fromHz = from;
    result.toHz = to;
    // Narrowing can leave less than an octave, or even reversed edges: corners at 100 and 250 Hz
    // give 126 to 198 Hz. Such a result stays invalid but still reports its range.
    if (to < 2.0f * from)
        return result;

    const auto d = deviations (spectrum, noise, targetHz, targetDb, from, to);
    if (d.empty())
    {
        // Tells a spectrum buried in noise apart from a band too narrow to score; both leave valid
        // unset.
        result.allInNoise = true;
        return result;
    }
    double sum = 0.0;
    for (auto x : d)
        sum += x * x;
    result.rmsDb = (float) std::sqrt (sum / (double) d.size());
    // Each dB of RMS deviation costs 100/12 points: 0 dB scores 100, 3 dB scores 75, and 12 dB or
    // more scores 0.
    result.score = std::clamp (100.0f - 8.333333f * result.rmsDb, 0.0f, 100.0f);
    result.fixes = fixesWith (spectrum, noise, targetHz, targetDb, from, to, rules);
    result.valid = true;
    return result;
}

Judged judgeWith (const std::vector<float>& spectrumDb, double sampleRate,
                  const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
                  const std::vector<float>& noiseDb, const SpectrumPowers* powers, const FixRules* rules,
                  bool keepAligned)
{
    Judged judged;
    // Copied before the checks, so that unusable input still returns the curve, unshifted.
    if (keepAligned)
        judged.aligned = spectrumDb;
    if (! scoreable (spectrumDb, sampleRate, targetHz, targetDb) || ! isFinite (band.hpfHz) || ! isFinite (band.lpfHz))
        return judged;

    const bool withNoise = noiseDb.size() == spectrumDb.size();
    const auto [from, to] = scoringRange (band);
    const BandLevels asMeasured (spectrumDb, sampleRate, powers), noiseAsMeasured (noiseDb, sampleRate);
    // Aligned over the same range that is scored, so the score judges the shape of the response
    // and not how loud it was measured.
    const float shift = alignmentWith (asMeasured, withNoise ? &noiseAsMeasured : nullptr, targetHz, targetDb, from, to);
    if (keepAligned)
        for (auto& v : judged.aligned)
            v += shift;

    // The curve and the noise moved by the same amount.
    const BandLevels moved (spectrumDb, sampleRate, powers, shift), noiseMoved (noiseDb, sampleRate, nullptr, shift);
    // Shifting the noise along with the curve keeps the distance between them. The block sums in
    // powers were built from the unshifted spectrum, which is why moved refers to that and not to
    // judged.aligned.
    judged.score = scoreWith (moved, withNoise ? &noiseMoved : nullptr, targetHz, targetDb, band, rules);
    return judged;
}
} // namespace

// Returns the dB to add to the spectrum. Unusable input and a spectrum wholly in the noise also
// give 0, which can't be told from a curve already aligned.
float alignmentDb (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::vector<float>& targetHz, const std::vector<float>& targetDb, float fromHz, float toHz,
                   const std::vector<float>& noiseDb)
{
    if (! scoreable (spectrumDb, sampleRate, targetHz, targetDb))
        return 0.0f;
    const BandLevels spectrum (spectrumDb, sampleRate), noise (noiseDb, sampleRate);
    return alignmentWith (spectrum, noiseDb.size() == spectrumDb.size() ? &noise : nullptr, targetHz, targetDb, fromHz, toHz);
}

std::pair<float, float> scoringRange (const Band& band)
{
    // The edges lie a third of an octave inside the corners, where the crossover's own roll-off
    // weighs less: a low-pass at 80 Hz ends the range at about 63.5 Hz. Without a corner the edge
    // is 20 Hz or 20 kHz.
    return { std::clamp (band.hpfHz > 0.0f ? band.hpfHz * 1.259921f : 20.0f, 20.0f, 20000.0f),
             std::clamp (band.lpfHz > 0.0f ? band.lpfHz / 1.259921f : 20000.0f, 20.0f, 20000.0f) };
}

Score score (const std::vector<float>& spectrumDb, double sampleRate,
             const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
             const std::vector<float>& noiseDb)
{
    if (! scoreable (spectrumDb, sampleRate, targetHz, targetDb) || ! isFinite (band.hpfHz) || ! isFinite (band.lpfHz))
        return {};
    const BandLevels spectrum (spectrumDb, sampleRate), noise (noiseDb, sampleRate);
    // Without rules the fixes are neither capped nor limited to where the unit plays, and without
    // alignment a level difference counts as deviation.
    return scoreWith (spectrum, noiseDb.size() == spectrumDb.size() ? &noise : nullptr, targetHz, targetDb, band, nullptr);
}

Judged judgeCurve (const std::vector<float>& spectrumDb, double sampleRate,
                   const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
                   const std::vector<float>& noiseDb)
{
    return judgeWith (spectrumDb, sampleRate, targetHz, targetDb, band, noiseDb, nullptr, nullptr, true);
}

Judged judgeUnit (const std::vector<float>& spectrumDb, double sampleRate,
                  const std::vector<float>& targetHz, const std::vector<float>& targetDb, const Band& band,
                  bool crossoverBand, const std::vector<float>& noiseDb, const SpectrumPowers* powers, bool keepAligned)
{
    const FixRules rules { crossoverBand };
    return judgeWith (spectrumDb, sampleRate, targetHz, targetDb, band, noiseDb, powers, &rules, keepAligned);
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
        // Pink noise loses about 3 dB per octave in equal-width bins, which this adds back around
        // 1 kHz: +3 dB at 2 kHz, -10 dB at 100 Hz. Bin 0 borrows the frequency of bin 1, since the
        // logarithm of 0 Hz is not finite.
        const double f = (double) std::max<size_t> (k, 1) * w;
        response[k] = spectrumDb[k] + (float) (10.0 * std::log10 (f / 1000.0));
    }
    return response;
}

// The band is taken from the crossover if given, else from the response, else from the driver
// type. A failed detection may leave traces in band, but the default overwrites it whole.
Score scoreUnit (const juce::String& channelId, const std::vector<float>& responseDb, double sampleRate,
                 const Band* crossover, const std::vector<float>& targetHz, const std::vector<float>& targetDb)
{
    Band band;
    if (crossover != nullptr)
        band = *crossover;
    else if (! detectUnitBand (responseDb, sampleRate, band))
        band = defaultBand (channelId);

    std::vector<float> expectedHz, expectedDb;
    // The target is shaped by the band's own filters first, so the unit isn't marked down for
    // rolling off where it should. If the estimate comes back empty, judgeCurve returns a default
    // score.
    estimateChannelResponse (targetHz, targetDb, band, { 0.0f, 0.0f }, sampleRate, expectedHz, expectedDb);
    return judgeCurve (responseDb, sampleRate, expectedHz, expectedDb, band).score;
}

// The output vectors must not be the base vectors: they are resized and filled while the base is
// still being read. Non-finite input empties both outputs, which estimateSum relies on to notice a
// failure.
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
        // Without a usable base the curve is flat up to 2 kHz and falls 3 dB per octave above it,
        // reaching -6 dB at 8 kHz.
        const double base = haveBase ? (double) interpolateCurve (baseHz, baseDb, f)
                                     : -3.0 * std::log2 (std::max (f, 2000.0f) / 2000.0);
        const double hp = crossoverMagnitudeDb (f, fs, band.hpfHz, band.hpfSlope, band.hpfType, true);
        const double lp = crossoverMagnitudeDb (f, fs, band.lpfHz, band.lpfSlope, band.lpfType, false);
        outHz[(size_t) i] = f;
        // The tilt is in dB per octave and turns about 1 kHz: a tilt of -1 takes 2 dB off at 4 kHz
        // and adds 1 dB at 500 Hz.
        outDb[(size_t) i] = (float) (tilt * std::log2 (f / 1000.0) + (hp + base + lp) + offset);
    }
}

// Adds the bands' powers without regard to phase, so two equal bands give about 3 dB more than
// one. Since each band carries the same tilt and offset, the sum carries them once. No bands, or
// one unusable band, leave both outputs empty.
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
    // The small constant keeps the logarithm finite where the power of all bands underflows to
    // zero; the floor is then -300 dB.
    for (size_t i = 0; i < power.size(); ++i)
        outDb[i] = (float) (10.0 * std::log10 (power[i] + 1e-30));
}
} // namespace ChannelTarget
