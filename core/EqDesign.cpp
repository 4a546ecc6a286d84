#include "core/EqDesign.h"

#include "core/CurveTools.h"
#include "core/EngineFilters.h"
#include "core/SampleChecks.h"

#include <algorithm>
#include <cmath>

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
EqRecommendation designEqRecommendation (const std::vector<float>& measuredHz, const std::vector<float>& measuredDb,
                                         const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                         const EqRecommendSettings& settings, const float* previousGains)
{
    EqRecommendation result;
    if (measuredHz.size() < 4 || measuredHz.size() != measuredDb.size())
        return result;

    // A NaN or infinite level (a damaged session file can carry one) would
    // spread into every gain, and the gains go straight to the live EQ.
    if (! allFinite (measuredHz) || ! allFinite (measuredDb) || ! allFinite (targetHz) || ! allFinite (targetDb))
        return result;

    // A start at or below 0 Hz, or any non-finite number, would give an endless
    // grid or NaN gains: nothing to correct.
    if (! isFinite (settings.lowHz) || settings.lowHz <= 0.0f || ! isFinite (settings.highHz)
        || ! isFinite (settings.sampleRate) || settings.sampleRate <= 0.0
        || ! isFinite (settings.minCorrectionDb) || ! isFinite (settings.maxCutDb) || ! isFinite (settings.maxBoostDb))
        return result;

    GraphicEqGains previous {};
    if (previousGains != nullptr)
        for (int b = 0; b < numBands; ++b)
        {
            if (! isFinite (previousGains[b]))
                return result;
            previous[(size_t) b] = previousGains[b];
        }

    const bool haveTarget = ! targetHz.empty() && targetHz.size() == targetDb.size();
    const double fs = settings.sampleRate;

    // Analysis grid, 1/24 octave.
    EqFitState st;
    st.sampleRate = fs;
    st.grid.hz = twentyFourthOctaveGrid (settings.lowHz, settings.highHz);
    const size_t count = st.grid.hz.size();
    if (count < 8)
        return result;
    const auto& grid = st.grid.hz;

    std::vector<double> m6 (count), m24 (count), target (count), prev (count), raw (count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto f = (float) grid[i];
        m6[i] = curveBandAverageDb (measuredHz, measuredDb, f, 1.0f / 12.0f);
        m24[i] = curveBandAverageDb (measuredHz, measuredDb, f, 1.0f / 48.0f);
        target[i] = haveTarget ? curveValueAt (targetHz, targetDb, f) : 0.0;
        prev[i] = graphicEqResponseDb (previous, grid[i], fs);
        raw[i] = m6[i] - prev[i] - target[i];
    }

    // Pass band of the loudspeaker: within 12 dB of the upper quartile, short
    // gaps bridged, longest run.
    auto sorted = raw;
    std::sort (sorted.begin(), sorted.end());
    const double p75 = sorted[(size_t) ((double) (count - 1) * 0.75)];

    std::vector<bool> inBand (count);
    for (size_t i = 0; i < count; ++i)
        inBand[i] = raw[i] > p75 - 12.0;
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
    result.bandLowHz = (float) grid[v];
    result.bandHighHz = (float) grid[t];

    // Core band: the pass band without its weak edges.
    size_t D = v, E = t;
    while (raw[D] < p75 - 6.0 && D < t)
        ++D;
    while (raw[E] < p75 - 6.0 && E > D)
        --E;

    std::vector<double> mid, core;
    for (size_t i = D; i <= E; ++i)
    {
        core.push_back (raw[i]);
        if (grid[i] >= 200.0 && grid[i] <= 4000.0)
            mid.push_back (raw[i]);
    }
    result.levelOffsetDb = (float) upperMedian (mid.size() >= 12 ? mid : core);

    std::vector<double> e6 (count), e24 (count);
    for (size_t i = 0; i < count; ++i)
    {
        e6[i] = m6[i] - result.levelOffsetDb - target[i];
        e24[i] = m24[i] - result.levelOffsetDb - target[i];
    }

    auto& weight = st.grid.weight;
    weight.assign (count, 0.0);
    for (size_t i = v; i <= t; ++i)
        weight[i] = 1.0;

    // Narrow dips (cancellations) are left alone: no boost, no weight.
    std::vector<bool> notchPoint (count, false);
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
            result.notches.push_back ({ (float) grid[deepest], (float) -e24[deepest], (float) width });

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

    st.desired.resize (count);
    for (size_t i = 0; i < count; ++i)
        st.desired[i] = prev[i] - e6[i];
    result.errorBeforeDb = (float) eqFitError (st.grid, e6);

    // Limits per band.
    const auto& centres = eqBandCentres();
    const double third = std::pow (2.0, 1.0 / 3.0), sixth = std::pow (2.0, 1.0 / 6.0);
    const float cut = std::max (0.0f, settings.maxCutDb), boost = std::max (0.0f, settings.maxBoostDb);
    for (int b = 0; b < numBands; ++b)
    {
        const double c = centres[(size_t) b];
        st.lower[(size_t) b] = -cut;
        float upper = boost;
        if (c < grid[D] * third || c > grid[E] / third)
            upper = 0.0f;
        for (size_t k = 0; k < count && upper > 0.0f; ++k)
            if (notchPoint[k] && std::abs (std::log2 (grid[k] / c)) < 1.0 / 6.0)
                upper = 0.0f;
        st.upper[(size_t) b] = upper;

        st.excluded[(size_t) b] = c < settings.lowHz / sixth || c > settings.highHz * sixth
                               || c < result.bandLowHz / sixth || c > result.bandHighHz * sixth;
        st.gains[(size_t) b] = st.excluded[(size_t) b] ? 0.0f
                                                       : std::clamp (previous[(size_t) b], st.lower[(size_t) b], upper);
    }

    st.prepare();
    st.updateAll();
    fitEqGains (st);

    // Pruning: drop bands too small to matter, then the smallest until the
    // allowed number remains, refitting after each change.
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
        result.activeBands = m;

        if (! excludedNow)
        {
            if (m <= std::max (0, settings.bands) || smallest < 0)
                break;
            st.excluded[(size_t) smallest] = true;
        }

        for (int b = 0; b < numBands; ++b)
            if (st.excluded[(size_t) b])
                st.gains[(size_t) b] = 0.0f;
        st.updateAll();
        fitEqGains (st);
    }

    for (int b = 0; b < numBands; ++b)
        if (st.atLimit[(size_t) b] && st.upper[(size_t) b] > 0.0f && st.gains[(size_t) b] >= st.upper[(size_t) b] - 0.001f)
            result.boostLimited = true;

    for (int b = 0; b < numBands; ++b)
        st.gains[(size_t) b] = quantiseGain (st.gains[(size_t) b], st.lower[(size_t) b], st.upper[(size_t) b]);
    st.updateAll();

    std::vector<double> after (count);
    for (size_t i = 0; i < count; ++i)
        after[i] = st.model[i] + e6[i] - prev[i];
    result.errorAfterDb = (float) eqFitError (st.grid, after);

    for (int b = 0; b < numBands; ++b)
        result.gains[(size_t) b] = st.gains[(size_t) b];
    return result;
}
