#include "pages/level/ImagingPanel.h"

#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/ImpulseChecks.h"
#include "core/SweepEvents.h"
#include "core/SweepLevel.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A side's recording turned into its smoothed spectrum and arrival time, the
// verdict on the centre and the bands where one side is louder.

namespace
{
constexpr juce::uint32 offCentreColour = VYRLookAndFeel::caution;
} // namespace

ImagingPanel::SideResult ImagingPanel::analyseSide (const std::vector<float>& recording) const
{
    return analyseRecording (recording, *sweep, sampleRate, grid, smoothingN);
}

ImagingPanel::SideResult ImagingPanel::analyseRecording (const std::vector<float>& recording, const ExpSweep& sweep,
                                                         double sampleRate, const std::vector<float>& grid, int n)
{
    SideResult result;
    if (recording.size() < sweep.sweep.size() || sweep.inverseFilter.empty())
        return result;
    // The capture starts with the sweep, in whatever hum the car has; nothing
    // arrives before it.
    auto measured = sweepEvents::measureFromSweepStart (recording, sweep);
    if (! measured.h.valid || measured.h.samples.empty())
        return result;
    if (measured.eventOnSound)
    {
        result.eventOnSound = true;
        return result;
    }
    const auto arrival = measured.arrival;
    if (! arrival.found)
    {
        result.noArrival = true;
        return result;
    }

    result.arrivalMs = (float) ((arrival.peakPosition - (double) (std::max<size_t> (sweep.sweep.size(), 1) - 1)) * 1000.0 / sampleRate);
    const auto reading = sweepLevel::readFromSweepStart (recording, std::move (measured), sweep, levelLowHz, levelHighHz);
    if (reading.disturbed)
    {
        result.levelDisturbed = true;
        return result;
    }
    const auto& ir = reading.h;
    const auto window = sweepLevel::windowAt (ir.samples.size(), arrival.peakIndex, sampleRate);
    const int length = (int) window.length;
    if (length < 64)
        return result;

    Fft fft (fftOrderFor ((size_t) std::max (length, 2)));
    const int nfft = fft.getSize();
    std::vector<float> buffer ((size_t) nfft * 2, 0.0f);
    for (int j = 0; j < length; ++j)
        buffer[(size_t) j] = ir.samples[window.start + (size_t) j] * sweepLevel::windowWeight ((size_t) j, window.length);
    fft.performRealOnlyForwardTransform (buffer.data());
    result.binHz = sampleRate / nfft;
    result.power.resize ((size_t) nfft / 2);
    for (int k = 0; k < nfft / 2; ++k)
        result.power[(size_t) k] = buffer[(size_t) (2 * k)] * buffer[(size_t) (2 * k)] + buffer[(size_t) (2 * k + 1)] * buffer[(size_t) (2 * k + 1)];
    result.valid = true;
    smoothOn (result, grid, n);
    return result;
}

void ImagingPanel::smoothSide (SideResult& r) const
{
    smoothOn (r, grid, smoothingN);
}

void ImagingPanel::smoothOn (SideResult& r, const std::vector<float>& grid, int smoothingN)
{
    r.smoothedDb.assign (grid.size(), std::numeric_limits<float>::quiet_NaN());
    if (! r.valid || r.power.empty() || r.binHz <= 0.0)
        return;
    const double a = std::pow (2.0, 1.0 / (2.0 * smoothingN));
    const int top = (int) r.power.size() - 1;
    for (size_t g = 0; g < grid.size(); ++g)
    {
        const double f = grid[g];
        const int lo = juce::jlimit (1, std::max (1, top), (int) std::ceil (f / a / r.binHz));
        const int hi = juce::jlimit (1, std::max (1, top), (int) std::floor (f * a / r.binHz));
        const int last = std::max (lo, hi);
        double sum = 0.0;
        for (int k = lo; k <= last && k < (int) r.power.size(); ++k)
            sum += r.power[(size_t) k];
        r.smoothedDb[g] = (float) (10.0 * std::log10 (sum / (last - lo + 1) + 1e-20));
    }
}

std::vector<float> ImagingPanel::displayGrid (int n)
{
    std::vector<float> g;
    for (int k = 0;; ++k)
    {
        const float f = 20.0f * std::pow (2.0f, (float) k / (float) n);
        if (f > 20020.0f)
            break;
        g.push_back (f);
    }
    return g;
}

void ImagingPanel::setSmoothing (int n)
{
    smoothingN = std::max (1, n);
    grid = displayGrid (smoothingN);
    smoothSide (leftResult);
    smoothSide (rightResult);
    findRegions();
    regionList->repaint();
    updatePreviewControls();
    repaint();
}

ImagingPanel::Verdict ImagingPanel::verdictFor (const SideResult& left, const SideResult& right, const std::vector<float>& grid)
{
    Verdict v;
    if (! left.valid || ! right.valid)
    {
        v.title = utf8 ("측정 전");
        return v;
    }
    double sum = 0.0;
    int count = 0;
    for (size_t g = 0; g < grid.size() && g < left.smoothedDb.size() && g < right.smoothedDb.size(); ++g)
        if (grid[g] >= levelLowHz && grid[g] <= levelHighHz && std::isfinite (left.smoothedDb[g]) && std::isfinite (right.smoothedDb[g]))
        {
            sum += (double) left.smoothedDb[g] - right.smoothedDb[g];
            ++count;
        }
    const float a = count > 0 ? (float) (sum / count) : 0.0f;
    const float dt = left.arrivalMs - right.arrivalMs;
    v.position = juce::jlimit (-1.0f, 1.0f, dt / 0.7f - a / 10.0f);
    if (std::abs (a) <= 1.0f && std::abs (dt) <= 0.05f)
    {
        v.title = utf8 ("중앙 - 대시보드 정중앙에서 들립니다");
        v.colour = VYRLookAndFeel::switchOn;
    }
    else
    {
        v.title = (v.position < 0.0f ? utf8 ("왼쪽") : utf8 ("오른쪽")) + utf8 ("으로 치우쳐 있습니다");
        v.colour = offCentreColour;
    }
    v.detail = utf8 ("레벨차 ") + juce::String (a, 2) + " dB (" + (a >= 0.0f ? utf8 ("왼쪽이 큼") : utf8 ("오른쪽이 큼")) + utf8 (")   ·   ")
               + utf8 ("도달차 ") + juce::String (dt, 3) + " ms (" + (dt <= 0.0f ? utf8 ("왼쪽이 빠름") : utf8 ("오른쪽이 빠름")) + ")";
    return v;
}

ImagingPanel::Verdict ImagingPanel::judgeCentre() const
{
    return verdictFor (leftResult, rightResult, grid);
}

//==============================================================================
std::vector<ImagingPanel::Region> ImagingPanel::findRegionsIn (const SideResult& left, const SideResult& right,
                                                               const std::vector<float>& grid)
{
    std::vector<Region> found;
    if (! left.valid || ! right.valid)
        return found;
    const auto& L = left.smoothedDb;
    const auto& R = right.smoothedDb;
    const size_t n = std::min ({ grid.size(), L.size(), R.size() });
    float maxL = -1e9f, maxR = -1e9f;
    for (size_t k = 0; k < n; ++k)
    {
        if (std::isfinite (L[k]))
            maxL = std::max (maxL, L[k]);
        if (std::isfinite (R[k]))
            maxR = std::max (maxR, R[k]);
    }
    auto qualifies = [&] (size_t k) {
        return std::isfinite (L[k]) && std::isfinite (R[k]) && L[k] > maxL - 25.0f && R[k] > maxR - 25.0f
               && std::abs (L[k] - R[k]) >= 1.5f;
    };
    size_t j = 0;
    while (j < n)
    {
        if (! qualifies (j))
        {
            ++j;
            continue;
        }
        const bool positive = L[j] - R[j] > 0.0f;
        size_t last = j;
        double sum = (double) L[j] - R[j];
        while (last + 1 < n && qualifies (last + 1) && ((L[last + 1] - R[last + 1] > 0.0f) == positive))
        {
            ++last;
            sum += (double) L[last] - R[last];
        }
        const int count = (int) (last - j + 1);
        if (count >= 2 && grid[last] / grid[j] >= std::pow (2.0f, 0.25f) * 0.999f)
            found.push_back ({ grid[j], grid[last], (float) (sum / count), count });
        j = last + 1;
    }
    std::stable_sort (found.begin(), found.end(), [] (const Region& a, const Region& b) {
        return std::abs (a.meanDiffDb) * (float) a.points > std::abs (b.meanDiffDb) * (float) b.points;
    });
    return found;
}

void ImagingPanel::findRegions()
{
    regions = findRegionsIn (leftResult, rightResult, grid);
    selectedRegion = regions.empty() ? -1 : 0;
}

juce::String ImagingPanel::fixAdvice (const Region& r)
{
    const auto amount = juce::String (std::abs (r.meanDiffDb), 1);
    return r.meanDiffDb > 0.0f ? utf8 ("왼쪽을 ") + amount + utf8 (" dB 내리거나 ") + utf8 ("오른쪽을 ") + utf8 ("그만큼 올리세요")
                               : utf8 ("오른쪽을 ") + amount + utf8 (" dB 내리거나 ") + utf8 ("왼쪽을 ") + utf8 ("그만큼 올리세요");
}

juce::String ImagingPanel::formatBandHz (float v)
{
    if (v >= 10000.0f)
        return juce::String (juce::roundToInt (v / 1000.0f)) + "k";
    if (v >= 1000.0f)
        return juce::String (v / 1000.0f, 1) + "k";
    if (v >= 100.0f)
        return juce::String (juce::roundToInt (v));
    return juce::String (v, 1);
}
