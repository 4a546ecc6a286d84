#include "core/EqDesign.h"

#include "core/CurveTools.h"
#include "core/EngineFilters.h"
#include "core/SampleChecks.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int numBands = EqFitState::numBands;

bool isFinite (double x) { return std::isfinite (x); }

double angleFor (double hz, double sampleRate) { return 2.0 * pi * std::min (hz, sampleRate / 2.0) / sampleRate; }

/** The engine's section for one band; the identity when the band is bypassed. */
Biquad bandSection (int band, float gainDb, double sampleRate)
{
    return designPeaking (eqBandCentres()[(size_t) band], gainDb, equaliserQ, sampleRate);
}

/** 20*log10(max(|H|, 1e-12)) of a section at an angle given by its cosines and sines. */
double sectionDb (const Biquad& s, double c1, double s1, double c2, double s2)
{
    const double nr = (double) s.b0 + (double) s.b1 * c1 + (double) s.b2 * c2;
    const double ni = (double) s.b1 * s1 + (double) s.b2 * s2;
    const double dr = 1.0 + (double) s.a1 * c1 + (double) s.a2 * c2;
    const double di = (double) s.a1 * s1 + (double) s.a2 * s2;
    const double den = dr * dr + di * di;
    const double power = den > 0.0 ? (nr * nr + ni * ni) / den : 0.0;
    return 10.0 * std::log10 (std::max (power, 1e-24));
}

/** Band b's row at the given gain, into out. */
void bandRow (const EqFitState& st, int band, float gainDb, std::vector<double>& out)
{
    out.assign (st.grid.hz.size(), 0.0);
    const auto s = bandSection (band, gainDb, st.sampleRate);
    if (s.isIdentity())
        return;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = sectionDb (s, st.cosW[i], st.sinW[i], st.cos2W[i], st.sin2W[i]);
}

double weightedCost (const EqFitState& st)
{
    double cost = 0.0;
    for (size_t i = 0; i < st.model.size(); ++i)
    {
        const double r = st.desired[i] - st.model[i];
        cost += st.grid.weight[i] * r * r;
    }
    return cost;
}

/** Solves A x = b in place by Gaussian elimination without pivoting (A is
    symmetric positive definite here: a damped normal matrix). */
std::vector<double> solve (std::vector<std::vector<double>> A, std::vector<double> b)
{
    const size_t n = b.size();
    for (size_t k = 0; k < n; ++k)
    {
        const double pivot = A[k][k];
        if (pivot == 0.0 || ! isFinite (pivot))
            return std::vector<double> (n, 0.0);
        for (size_t i = k + 1; i < n; ++i)
        {
            const double f = A[i][k] / pivot;
            if (f == 0.0)
                continue;
            for (size_t j = k; j < n; ++j)
                A[i][j] -= f * A[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<double> x (n, 0.0);
    for (size_t k = n; k-- > 0;)
    {
        double sum = b[k];
        for (size_t j = k + 1; j < n; ++j)
            sum -= A[k][j] * x[j];
        x[k] = sum / A[k][k];
    }
    return x;
}

/** Nearest multiple of 0.1 dB, halves away from zero; kept inside the band's
    limits when a limit is not itself a multiple of 0.1 dB. */
float quantiseGain (float g, float lower, float upper)
{
    float q = (float) (std::round ((double) g * 10.0) / 10.0);
    if (q > upper + 1e-6f)
        q = (float) (std::floor ((double) upper * 10.0 + 1e-6) / 10.0);
    if (q < lower - 1e-6f)
        q = (float) (std::ceil ((double) lower * 10.0 - 1e-6) / 10.0);
    return q;
}
} // namespace

//==============================================================================
void EqFitState::prepare()
{
    const size_t n = grid.hz.size();
    cosW.resize (n);
    sinW.resize (n);
    cos2W.resize (n);
    sin2W.resize (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double w = angleFor (grid.hz[i], sampleRate);
        cosW[i] = std::cos (w);
        sinW[i] = -std::sin (w); // z^-1 = cos w - j sin w
        cos2W[i] = std::cos (2.0 * w);
        sin2W[i] = -std::sin (2.0 * w);
    }
    for (auto& row : rows)
        row.assign (n, 0.0);
    model.assign (n, 0.0);
}

void EqFitState::updateRow (int band)
{
    bandRow (*this, band, gains[(size_t) band], rows[(size_t) band]);
}

void EqFitState::updateModel()
{
    std::fill (model.begin(), model.end(), 0.0);
    for (const auto& row : rows)
        for (size_t i = 0; i < model.size(); ++i)
            model[i] += row[i];
}

void EqFitState::updateAll()
{
    for (int b = 0; b < numBands; ++b)
        updateRow (b);
    updateModel();
}

//==============================================================================
double graphicEqBandResponseDb (int band, float gainDb, double hz, double sampleRate)
{
    if (band < 0 || band >= numBands || ! isFinite (gainDb) || ! isFinite (hz) || ! isFinite (sampleRate)
        || sampleRate <= 0.0 || std::abs (gainDb) < 0.05f)
        return 0.0;

    const auto s = bandSection (band, gainDb, sampleRate);
    return 20.0 * std::log10 (std::max (s.magnitudeAt (std::min (hz, sampleRate / 2.0), sampleRate), 1e-12));
}

double graphicEqResponseDb (const GraphicEqGains& gains, double hz, double sampleRate)
{
    double sum = 0.0;
    for (int b = 0; b < numBands; ++b)
        sum += graphicEqBandResponseDb (b, gains[(size_t) b], hz, sampleRate);
    return sum;
}

double eqFitError (const EqGrid& grid, const std::vector<double>& residualDb)
{
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < grid.weight.size() && i < residualDb.size(); ++i)
        if (grid.weight[i] > 0.0)
        {
            sum += residualDb[i] * residualDb[i];
            ++count;
        }
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

void fitEqGains (EqFitState& st)
{
    const size_t n = st.grid.hz.size();
    if (n == 0 || st.model.size() != n || st.desired.size() != n)
        return;

    const double lambda = (double) n * 1e-6;
    std::vector<double> residual (n), up, down;
    std::vector<std::vector<double>> jacobian ((size_t) numBands);

    for (int iteration = 0; iteration < 30; ++iteration)
    {
        for (size_t i = 0; i < n; ++i)
            residual[i] = st.desired[i] - st.model[i];
        st.atLimit.fill (false);

        std::vector<int> active;
        for (int b = 0; b < numBands; ++b)
        {
            if (st.excluded[(size_t) b])
                continue;

            const float g = st.gains[(size_t) b];
            bandRow (st, b, g + 0.1f, up);
            bandRow (st, b, g - 0.1f, down);
            auto& J = jacobian[(size_t) b];
            J.resize (n);
            double gradient = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                J[i] = (up[i] - down[i]) / 0.2;
                gradient += J[i] * st.grid.weight[i] * residual[i];
            }

            if ((g >= st.upper[(size_t) b] - 1e-4f && gradient > 0.0)
                || (g <= st.lower[(size_t) b] + 1e-4f && gradient < 0.0))
            {
                st.atLimit[(size_t) b] = true;
                continue;
            }
            active.push_back (b);
        }

        if (active.empty())
            return;

        // Damped normal equations (J'WJ + lambda I) x = J'Wr - lambda * gains:
        // a ridge that pulls gains the data do not need back toward 0 dB.
        const size_t m = active.size();
        std::vector<std::vector<double>> A (m, std::vector<double> (m, 0.0));
        std::vector<double> rhs (m, 0.0);
        for (size_t p = 0; p < m; ++p)
        {
            const auto& Jp = jacobian[(size_t) active[p]];
            for (size_t q = p; q < m; ++q)
            {
                const auto& Jq = jacobian[(size_t) active[q]];
                double sum = 0.0;
                for (size_t i = 0; i < n; ++i)
                    sum += Jp[i] * st.grid.weight[i] * Jq[i];
                A[p][q] = A[q][p] = sum;
            }
            A[p][p] += lambda;
            double sum = 0.0;
            for (size_t i = 0; i < n; ++i)
                sum += Jp[i] * st.grid.weight[i] * residual[i];
            rhs[p] = sum - lambda * st.gains[(size_t) active[p]];
        }
        const auto step = solve (std::move (A), std::move (rhs));

        const double cost0 = weightedCost (st);
        const auto oldGains = st.gains;
        std::vector<std::vector<double>> oldRows (m);
        for (size_t p = 0; p < m; ++p)
            oldRows[p] = st.rows[(size_t) active[p]];
        const auto oldModel = st.model;

        bool accepted = false;
        double scale = 1.0;
        for (int attempt = 0; attempt <= 6; ++attempt, scale *= 0.5)
        {
            for (size_t p = 0; p < m; ++p)
            {
                const auto b = (size_t) active[p];
                const double proposed = (double) oldGains[b] + scale * step[p];
                st.gains[b] = (float) std::clamp (proposed, (double) st.lower[b], (double) st.upper[b]);
                st.updateRow ((int) b);
            }
            st.updateModel();
            if (weightedCost (st) <= cost0)
            {
                accepted = true;
                break;
            }
        }

        if (! accepted)
        {
            st.gains = oldGains;
            for (size_t p = 0; p < m; ++p)
                st.rows[(size_t) active[p]] = oldRows[p];
            st.model = oldModel;
            return;
        }

        float largestChange = 0.0f;
        for (auto b : active)
            largestChange = std::max (largestChange, std::abs (st.gains[(size_t) b] - oldGains[(size_t) b]));
        if (largestChange < 0.005f)
            return;
    }
}

//==============================================================================
namespace
{
/** False where a design has nothing to work on: too short or mismatched a
    measurement, a NaN or infinite number anywhere (a damaged session file can
    carry one, it would spread into every gain, and the gains go straight to
    the live EQ), or a range starting at or below 0 Hz (an endless grid). */
bool designInputsUsable (const std::vector<float>& measuredHz, const std::vector<float>& measuredDb,
                         const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                         const EqRecommendSettings& settings)
{
    if (measuredHz.size() < 4 || measuredHz.size() != measuredDb.size())
        return false;
    if (! allFinite (measuredHz) || ! allFinite (measuredDb) || ! allFinite (targetHz) || ! allFinite (targetDb))
        return false;
    return isFinite (settings.lowHz) && settings.lowHz > 0.0f && isFinite (settings.highHz)
        && isFinite (settings.sampleRate) && settings.sampleRate > 0.0
        && isFinite (settings.minCorrectionDb) && isFinite (settings.maxCutDb) && isFinite (settings.maxBoostDb);
}

/** The gains the EQ holds now (all zero without any); false when one of them
    is not a finite number. */
bool readPreviousGains (const float* previousGains, GraphicEqGains& previous)
{
    previous = {};
    if (previousGains != nullptr)
        for (int b = 0; b < numBands; ++b)
        {
            if (! isFinite (previousGains[b]))
                return false;
            previous[(size_t) b] = previousGains[b];
        }
    return true;
}

/** The curves of a design on its analysis grid. */
struct GridCurves
{
    std::vector<double> m6;     // the measurement smoothed over 1/6 octave
    std::vector<double> m24;    // ... and over 1/24 octave (finds narrow dips)
    std::vector<double> target; // the target (0 dB without one)
    std::vector<double> prev;   // the response of the EQ as it is now
    std::vector<double> raw;    // what the loudspeaker does without the EQ, against the target
};

GridCurves curvesOnGrid (const std::vector<double>& grid,
                         const std::vector<float>& measuredHz, const std::vector<float>& measuredDb,
                         const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                         const GraphicEqGains& previous, double fs)
{
    const bool haveTarget = ! targetHz.empty() && targetHz.size() == targetDb.size();
    const size_t count = grid.size();
    GridCurves c;
    c.m6.resize (count);
    c.m24.resize (count);
    c.target.resize (count);
    c.prev.resize (count);
    c.raw.resize (count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto f = (float) grid[i];
        c.m6[i] = curveBandAverageDb (measuredHz, measuredDb, f, 1.0f / 12.0f);
        c.m24[i] = curveBandAverageDb (measuredHz, measuredDb, f, 1.0f / 48.0f);
        c.target[i] = haveTarget ? curveValueAt (targetHz, targetDb, f) : 0.0;
        c.prev[i] = graphicEqResponseDb (previous, grid[i], fs);
        c.raw[i] = c.m6[i] - c.prev[i] - c.target[i];
    }
    return c;
}

/** The loudspeaker's pass band on the grid: the longest run of points within
    12 dB of the upper quartile, gaps of fewer than 8 points bridged; and its
    core, the pass band without the edges more than 6 dB below the quartile. */
struct PassBand
{
    size_t first = 0, last = 0;         // the pass band
    size_t coreFirst = 0, coreLast = 0; // its core
};

/** Fills the runs of points that are not in the band, shorter than 8 points
    and with band on both sides. */
void bridgeShortGaps (std::vector<bool>& inBand)
{
    const size_t count = inBand.size();
    for (size_t i = 0; i < count;)
    {
        if (inBand[i])
        {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < count && ! inBand[j])
            ++j;
        if (i > 0 && j < count && j - i < 8)
            std::fill (inBand.begin() + (std::ptrdiff_t) i, inBand.begin() + (std::ptrdiff_t) j, true);
        i = j;
    }
}

/** The first and last point of the longest run in the band (the first such
    run on a tie); 0 and count - 1 when there is none. */
std::pair<size_t, size_t> longestRun (const std::vector<bool>& inBand)
{
    const size_t count = inBand.size();
    size_t v = 0, t = count - 1, bestLength = 0;
    for (size_t i = 0; i < count;)
    {
        if (! inBand[i])
        {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < count && inBand[j])
            ++j;
        if (j - i > bestLength)
        {
            bestLength = j - i;
            v = i;
            t = j - 1;
        }
        i = j;
    }
    return { v, t };
}

PassBand findPassBand (const std::vector<double>& raw)
{
    const size_t count = raw.size();
    auto sorted = raw;
    std::sort (sorted.begin(), sorted.end());
    const double p75 = sorted[(size_t) ((double) (count - 1) * 0.75)];

    std::vector<bool> inBand (count);
    for (size_t i = 0; i < count; ++i)
        inBand[i] = raw[i] > p75 - 12.0;
    bridgeShortGaps (inBand);

    PassBand band;
    std::tie (band.first, band.last) = longestRun (inBand);

    size_t D = band.first, E = band.last;
    while (raw[D] < p75 - 6.0 && D < band.last)
        ++D;
    while (raw[E] < p75 - 6.0 && E > D)
        --E;
    band.coreFirst = D;
    band.coreLast = E;
    return band;
}

/** Level of the measurement above the target: the upper median over the
    core band's 200 Hz ... 4 kHz when that holds at least 12 points, else over
    the whole core band. */
float levelOffsetDb (const std::vector<double>& raw, const std::vector<double>& grid, const PassBand& band)
{
    std::vector<double> mid, core;
    for (size_t i = band.coreFirst; i <= band.coreLast; ++i)
    {
        core.push_back (raw[i]);
        if (grid[i] >= 200.0 && grid[i] <= 4000.0)
            mid.push_back (raw[i]);
    }
    return (float) upperMedian (mid.size() >= 12 ? mid : core);
}

/** Narrow dips (cancellations) are left alone: a run of at least 6 dB below
    the target narrower than 1/3 octave, not at an end of the grid, becomes a
    notch; it and two points on each side get no weight and are marked in
    notchPoint, so that no band boosts into it. */
void leaveNarrowDipsAlone (const std::vector<double>& e24, const std::vector<double>& grid, std::vector<double>& weight,
                           std::vector<bool>& notchPoint, std::vector<EqNotch>& notches)
{
    const size_t count = grid.size();
    notchPoint.assign (count, false);
    for (size_t i = 0; i < count;)
    {
        if (! (e24[i] <= -6.0 && weight[i] != 0.0))
        {
            ++i;
            continue;
        }
        const size_t first = i;
        size_t last = i;
        while (last + 1 < count && e24[last + 1] <= -6.0)
            ++last;

        const double width = std::log2 (grid[last] / grid[first]) + 1.0 / 24.0;
        if (width < 1.0 / 3.0 && first > 0 && last < count - 1)
        {
            size_t deepest = first;
            for (size_t k = first; k <= last; ++k)
                if (e24[k] < e24[deepest])
                    deepest = k;
            notches.push_back ({ (float) grid[deepest], (float) -e24[deepest], (float) width });

            const size_t from = first >= 2 ? first - 2 : 0;
            const size_t to = std::min (count, last + 3);
            for (size_t k = from; k < to; ++k)
            {
                weight[k] = 0.0;
                notchPoint[k] = true;
            }
        }
        i = last + 1;
    }
}

/** Each band's limits and starting gain. Every band may cut to the largest
    cut; it may boost only with its centre a third of an octave inside the
    core band, within the settings' boost range and a sixth of an octave
    away from every notch point. A band more
    than a sixth of an octave outside the analysis range or the pass band is
    left out and starts at 0 dB; the others start from the EQ as it is. */
void setBandLimits (EqFitState& st, const EqRecommendSettings& settings, const GraphicEqGains& previous,
                    const PassBand& band, float bandLowHz, float bandHighHz, const std::vector<bool>& notchPoint)
{
    const auto& grid = st.grid.hz;
    const size_t count = grid.size();
    const auto& centres = eqBandCentres();
    const double third = std::pow (2.0, 1.0 / 3.0), sixth = std::pow (2.0, 1.0 / 6.0);
    const float cut = std::max (0.0f, settings.maxCutDb), boost = std::max (0.0f, settings.maxBoostDb);
    for (int b = 0; b < numBands; ++b)
    {
        const double c = centres[(size_t) b];
        st.lower[(size_t) b] = -cut;
        float upper = boost;
        if (c < grid[band.coreFirst] * third || c > grid[band.coreLast] / third)
            upper = 0.0f;
        if ((isFinite (settings.boostFromHz) && settings.boostFromHz > 0.0f && c < settings.boostFromHz)
            || (isFinite (settings.boostToHz) && settings.boostToHz > 0.0f && c > settings.boostToHz))
            upper = 0.0f;
        for (size_t k = 0; k < count && upper > 0.0f; ++k)
            if (notchPoint[k] && std::abs (std::log2 (grid[k] / c)) < 1.0 / 6.0)
                upper = 0.0f;
        st.upper[(size_t) b] = upper;

        st.excluded[(size_t) b] = c < settings.lowHz / sixth || c > settings.highHz * sixth
                               || c < bandLowHz / sixth || c > bandHighHz * sixth;
        st.gains[(size_t) b] = st.excluded[(size_t) b] ? 0.0f
                                                       : std::clamp (previous[(size_t) b], st.lower[(size_t) b], upper);
    }
}

/** Pruning: drops the bands too small to matter, then the smallest until the
    allowed number remains, refitting after each change. Returns how many
    bands are left active. */
int pruneBands (EqFitState& st, const EqRecommendSettings& settings)
{
    const float minCorrection = settings.minCorrectionDb;
    for (;;)
    {
        int m = 0, smallest = -1;
        bool excludedNow = false;
        for (int b = 0; b < numBands; ++b)
        {
            const auto g = std::abs (st.gains[(size_t) b]);
            if (st.excluded[(size_t) b] || g < 0.05f)
                continue;
            if (g < minCorrection)
            {
                st.excluded[(size_t) b] = true;
                excludedNow = true;
                continue;
            }
            ++m;
            if (smallest < 0 || g < std::abs (st.gains[(size_t) smallest]))
                smallest = b;
        }

        if (! excludedNow)
        {
            if (m <= std::max (0, settings.bands) || smallest < 0)
                return m;
            st.excluded[(size_t) smallest] = true;
        }

        for (int b = 0; b < numBands; ++b)
            if (st.excluded[(size_t) b])
                st.gains[(size_t) b] = 0.0f;
        st.updateAll();
        fitEqGains (st);
    }
}

/** True when the fit stopped some band at its boost limit. */
bool anyBandAtBoostLimit (const EqFitState& st)
{
    for (int b = 0; b < numBands; ++b)
        if (st.atLimit[(size_t) b] && st.upper[(size_t) b] > 0.0f && st.gains[(size_t) b] >= st.upper[(size_t) b] - 0.001f)
            return true;
    return false;
}
} // namespace

EqRecommendation designEqRecommendation (const std::vector<float>& measuredHz, const std::vector<float>& measuredDb,
                                         const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                         const EqRecommendSettings& settings, const float* previousGains)
{
    EqRecommendation result;
    GraphicEqGains previous;
    if (! designInputsUsable (measuredHz, measuredDb, targetHz, targetDb, settings)
        || ! readPreviousGains (previousGains, previous))
        return result;

    // Analysis grid, 1/24 octave.
    EqFitState st;
    st.sampleRate = settings.sampleRate;
    st.grid.hz = twentyFourthOctaveGrid (settings.lowHz, settings.highHz);
    const size_t count = st.grid.hz.size();
    if (count < 8)
        return result;
    const auto& grid = st.grid.hz;

    const auto curves = curvesOnGrid (grid, measuredHz, measuredDb, targetHz, targetDb, previous, settings.sampleRate);

    const auto band = findPassBand (curves.raw);
    result.bandLowHz = (float) grid[band.first];
    result.bandHighHz = (float) grid[band.last];
    result.levelOffsetDb = levelOffsetDb (curves.raw, grid, band);

    // What is to be corrected: the measurement at its level against the target.
    std::vector<double> e6 (count), e24 (count);
    for (size_t i = 0; i < count; ++i)
    {
        e6[i] = curves.m6[i] - result.levelOffsetDb - curves.target[i];
        e24[i] = curves.m24[i] - result.levelOffsetDb - curves.target[i];
    }

    auto& weight = st.grid.weight;
    weight.assign (count, 0.0);
    for (size_t i = band.first; i <= band.last; ++i)
        weight[i] = 1.0;

    std::vector<bool> notchPoint;
    leaveNarrowDipsAlone (e24, grid, weight, notchPoint, result.notches);

    st.desired.resize (count);
    for (size_t i = 0; i < count; ++i)
        st.desired[i] = curves.prev[i] - e6[i];
    result.errorBeforeDb = (float) eqFitError (st.grid, e6);

    setBandLimits (st, settings, previous, band, result.bandLowHz, result.bandHighHz, notchPoint);

    st.prepare();
    st.updateAll();
    fitEqGains (st);
    result.activeBands = pruneBands (st, settings);
    result.boostLimited = anyBandAtBoostLimit (st);

    // The gains as the EQ takes them, and the error they leave.
    for (int b = 0; b < numBands; ++b)
        st.gains[(size_t) b] = quantiseGain (st.gains[(size_t) b], st.lower[(size_t) b], st.upper[(size_t) b]);
    st.updateAll();

    std::vector<double> after (count);
    for (size_t i = 0; i < count; ++i)
        after[i] = st.model[i] + e6[i] - curves.prev[i];
    result.errorAfterDb = (float) eqFitError (st.grid, after);

    for (int b = 0; b < numBands; ++b)
        result.gains[(size_t) b] = st.gains[(size_t) b];
    return result;
}
