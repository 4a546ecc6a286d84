#include "pages/timing/SweepPanel.h"

#include "pages/timing/SweepChart.h"

#include <cmath>

// Exchange with the shell and the session: results out and back in, and the
// "before" measurement (baseline) the comparison pages start from.

namespace
{
float finiteOr0 (float x)
{
    return std::isfinite (x) ? x : 0.0f;
}

} // namespace

double SweepPanel::usableRate (double fs)
{
    return std::isfinite (fs) && fs > 0.0 ? fs : 48000.0;
}

ChannelMeasurement SweepPanel::cleaned (ChannelMeasurement m)
{
    m.sampleRate = usableRate (m.sampleRate);
    m.delayMs = finiteOr0 (m.delayMs);
    m.snrDb = finiteOr0 (m.snrDb);
    if (! std::isfinite (m.correction.latencyMs))
        m.correction = {};
    if (m.levelDb.has_value() && ! std::isfinite (*m.levelDb))
        m.levelDb.reset();
    return m;
}

ChannelMeasurement SweepPanel::toMeasurement (const juce::String& id, const SweepResult& r) const
{
    ChannelMeasurement m;
    m.id = id;
    m.name = displayName (id);
    m.colour = colourFor (id);
    m.ir = r.ir;
    m.magDb = r.magDb;
    m.levelDb = r.levelDb;
    m.phaseDeg = r.phaseDeg;
    m.sampleRate = r.sampleRate;
    m.delayMs = r.delayMs;
    m.snrDb = r.snrDb;
    m.clipped = r.clipped;
    m.polarityPositive = r.polarityPositive;
    m.polarityCertain = r.sharpness > 0.25f;
    m.correction = r.correction;
    return m;
}

std::vector<ChannelMeasurement> SweepPanel::exportResults() const
{
    std::vector<ChannelMeasurement> out;
    for (auto& [id, r] : results)
        if (! r.magDb.empty() && ! r.phaseDeg.empty())
        {
            out.push_back (toMeasurement (id, r));
            out.back().newest = id == newestId;
            out.back().switchedOff = enabledIds.count (id) == 0;
        }
    return out;
}

std::vector<ChannelMeasurement> SweepPanel::exportForSession (bool withLists) const
{
    std::vector<ChannelMeasurement> out;
    out.reserve (results.size());
    for (auto& [id, r] : results)
    {
        if (withLists)
        {
            out.push_back (toMeasurement (id, r));
        }
        else
        {
            SweepResult values = {};
            values.levelDb = r.levelDb;
            values.sampleRate = r.sampleRate;
            values.delayMs = r.delayMs;
            values.snrDb = r.snrDb;
            values.clipped = r.clipped;
            values.polarityPositive = r.polarityPositive;
            values.sharpness = r.sharpness;
            values.correction = r.correction;
            out.push_back (toMeasurement (id, values));
        }
        out.back().newest = id == newestId;
        out.back().switchedOff = enabledIds.count (id) == 0;
    }
    return out;
}

void SweepPanel::restoreResults (std::vector<ChannelMeasurement> measurements)
{
    results.clear();
    pendingCurves.clear();

    // The result that was newest when these were exported keeps choosing
    // which delays compare.
    newestId.clear();
    for (auto& m : measurements)
        if (m.newest)
        {
            newestId = m.id;
            break;
        }

    // Taken over, not copied: the lists of a large session are hundreds of
    // megabytes.
    for (auto& given : measurements)
    {
        auto m = cleaned (std::move (given));
        SweepResult r;
        r.ir = std::move (m.ir);
        r.magDb = std::move (m.magDb);
        r.levelDb = m.levelDb;
        r.phaseDeg = std::move (m.phaseDeg);
        r.sampleRate = m.sampleRate;
        r.delayMs = m.delayMs;
        r.snrDb = m.snrDb;
        r.clipped = m.clipped;
        r.polarityPositive = m.polarityPositive;
        r.sharpness = m.polarityCertain ? 1.0f : 0.0f;
        r.shown = true;
        r.peakMs = r.ir.empty() ? 0.0f : (float) (largestMagnitudeIndex (r.ir) * 1000.0 / r.sampleRate);
        r.correction = m.correction;
        results[m.id] = std::move (r);
    }

    impulseChart->clearTraces();
    magnitudeChart->clearTraces();
    phaseChart->clearTraces();
    for (auto& [id, r] : results)
    {
        pendingCurves.push_back ({ id, Curve::magnitude });
        pendingCurves.push_back ({ id, Curve::phase });
    }
    drawPendingCurves (false);

    computeRelativeDelays();
    refreshViews();
    showLoopbackOfResults();
}

juce::String SweepPanel::uncalibratedLoopbackText()
{
    return utf8 ("루프백 미보정 · 드라이버가 알려준 지연으로 보정 중");
}

void SweepPanel::showLoopbackOfResults()
{
    // A calibration made on this page says itself what it applies to.
    if (loopbackCalibrated)
        return;
    // Restored results keep the calibration their delays were corrected
    // with; it lasts until a sweep here measures with the driver's figure.
    const auto group = delayGroup (exportResults());
    loopbackLabel.setText (group.known && group.loopback
                               ? utf8 ("루프백 보정됨 · ") + juce::String (group.latencyMs, 3) + utf8 (" ms (불러온 세션)")
                               : uncalibratedLoopbackText(),
                           juce::dontSendNotification);
}

void SweepPanel::finishPendingCurves()
{
    if (! pendingCurves.empty())
        drawPendingCurves (true);
}

void SweepPanel::captureBaseline()
{
    baseline.clear();
    for (auto& m : exportResults())
        if (! m.clipped)
        {
            const auto& r = results.at (m.id);
            baseline[m.id] = { m, r.measuredHere, r.deviceName, r.bufferSize };
        }
}

void SweepPanel::setBaseline (std::vector<ChannelMeasurement> measurements)
{
    baseline.clear();
    for (auto& m : measurements)
    {
        const auto id = m.id;
        baseline[id] = { cleaned (std::move (m)), false, {} };
    }
}

std::vector<ChannelMeasurement> SweepPanel::getBaseline() const
{
    std::vector<ChannelMeasurement> out;
    for (auto& [id, entry] : baseline)
    {
        out.push_back (entry.measurement);
        out.back().switchedOff = enabledIds.count (id) == 0;
    }
    return out;
}
