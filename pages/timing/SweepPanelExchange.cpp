#include "pages/timing/SweepPanel.h"

#include "pages/timing/SweepChart.h"
#include "widgets/OutputChoice.h"

#include <algorithm>
#include <cmath>

// Exchange with the shell and the session: results out and back in, and the
// "before" measurement (baseline) the comparison pages start from.

namespace
{
float finiteOr0 (float x)
{
    return std::isfinite (x) ? x : 0.0f;
}

bool hasBothCurves (const SweepResult& r)
{
    return ! r.magDb.empty() && ! r.phaseDeg.empty();
}

/** A copy of m's values with only the lists asked for. */
ChannelMeasurement copyWith (const ChannelMeasurement& m, int lists)
{
    ChannelMeasurement out;
    out.id = m.id;
    out.name = m.name;
    out.colour = m.colour;
    if ((lists & SweepPanel::impulse) != 0)
        out.ir = m.ir;
    if ((lists & SweepPanel::magnitude) != 0)
        out.magDb = m.magDb;
    if ((lists & SweepPanel::phase) != 0)
        out.phaseDeg = m.phaseDeg;
    out.sampleRate = m.sampleRate;
    out.delayMs = m.delayMs;
    out.snrDb = m.snrDb;
    out.polarityPositive = m.polarityPositive;
    out.polarityCertain = m.polarityCertain;
    out.clipped = m.clipped;
    out.correction = m.correction;
    out.levelDb = m.levelDb;
    out.newest = m.newest;
    out.switchedOff = m.switchedOff;
    return out;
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

ChannelMeasurement SweepPanel::toMeasurement (const juce::String& id, const SweepResult& r, int lists) const
{
    ChannelMeasurement m;
    m.id = id;
    m.name = displayName (id);
    m.colour = colourFor (id);
    if ((lists & impulse) != 0)
        m.ir = r.ir;
    if ((lists & magnitude) != 0)
        m.magDb = r.magDb;
    m.levelDb = r.levelDb;
    if ((lists & phase) != 0)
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

std::vector<ChannelMeasurement> SweepPanel::exportResults (int lists) const
{
    std::vector<ChannelMeasurement> out;
    for (auto& [id, r] : results)
        if (hasBothCurves (r))
        {
            out.push_back (toMeasurement (id, r, lists));
            out.back().newest = id == newestId;
            out.back().switchedOff = enabledIds.count (id) == 0;
        }
    return out;
}

int SweepPanel::exportedCount() const
{
    return (int) std::count_if (results.begin(), results.end(), [] (const auto& entry) { return hasBothCurves (entry.second); });
}

std::vector<ChannelMeasurement> SweepPanel::exportForSession (bool withLists) const
{
    std::vector<ChannelMeasurement> out;
    out.reserve (results.size());
    for (auto& [id, r] : results)
    {
        out.push_back (toMeasurement (id, r, withLists ? allLists : noLists));
        out.back().newest = id == newestId;
        out.back().switchedOff = enabledIds.count (id) == 0;
    }
    return out;
}

struct SweepPanel::ListsShare
{
    std::mutex lock;
    const SweepPanel* page = nullptr;   // null once the page is gone
    juce::int64 changes = 0;            // changes of the results or the baseline
};

SweepPanel::ListsFiller SweepPanel::listsFiller() const
{
    if (listsShare == nullptr)
    {
        listsShare = std::make_shared<ListsShare>();
        listsShare->page = this;
    }
    return [share = listsShare, changes = listsShare->changes] (std::vector<ChannelMeasurement>& channels,
                                                              std::vector<ChannelMeasurement>& before) {
        std::lock_guard<std::mutex> guard (share->lock);
        if (share->page == nullptr || share->changes != changes)
            return false;

        const auto& page = *share->page;
        for (auto& m : channels)
            if (page.results.count (m.id) == 0)
                return false;
        for (auto& m : before)
            if (page.baseline.count (m.id) == 0)
                return false;

        for (auto& m : channels)
        {
            const auto& r = page.results.at (m.id);
            m.ir = r.ir;
            m.magDb = r.magDb;
            m.phaseDeg = r.phaseDeg;
        }
        for (auto& m : before)
        {
            const auto& b = page.baseline.at (m.id).measurement;
            m.ir = b.ir;
            m.magDb = b.magDb;
            m.phaseDeg = b.phaseDeg;
        }
        return true;
    };
}

std::unique_lock<std::mutex> SweepPanel::changingLists()
{
    if (listsShare == nullptr)
        return {};
    std::unique_lock<std::mutex> guard (listsShare->lock);
    ++listsShare->changes;
    return guard;
}

void SweepPanel::leaveListsShare()
{
    if (listsShare == nullptr)
        return;
    std::lock_guard<std::mutex> guard (listsShare->lock);
    listsShare->page = nullptr;
}

void SweepPanel::restoreResults (std::vector<ChannelMeasurement> measurements)
{
    dropPendingCurves();
    auto changing = changingLists();
    results.clear();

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
    if (changing.owns_lock())
        changing.unlock();

    // A few measurements are drawn now; the curves of many are made on the
    // curve thread one after the other, so that the hand-over ends at once
    // and the window goes on while they are made.
    impulseChart->clearTraces();
    magnitudeChart->clearTraces();
    phaseChart->clearTraces();
    remakeDisplayCurves (true);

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
    const auto group = delayGroup (exportResults (noLists));
    loopbackLabel.setText (group.known && group.loopback
                               ? utf8 ("루프백 보정됨 · ") + juce::String (group.latencyMs, 3) + utf8 (" ms (불러온 세션)")
                               : uncalibratedLoopbackText(),
                           juce::dontSendNotification);
}

void SweepPanel::finishPendingCurves()
{
    if (hasPendingCurves())
        drawPendingCurves (true);
}

void SweepPanel::captureBaseline()
{
    lender.withdrawAll();
    const auto changing = changingLists();
    baseline.clear();
    for (auto& [id, r] : results)
        if (hasBothCurves (r) && ! r.clipped)
        {
            auto m = toMeasurement (id, r);
            m.newest = id == newestId;
            m.switchedOff = enabledIds.count (id) == 0;
            baseline[id] = { std::move (m), r.measuredHere, r.deviceName, r.bufferSize };
        }
}

void SweepPanel::setBaseline (std::vector<ChannelMeasurement> measurements)
{
    lender.withdrawAll();
    const auto changing = changingLists();
    baseline.clear();
    for (auto& m : measurements)
    {
        const auto id = m.id;
        baseline[id] = { cleaned (std::move (m)), false, {} };
    }
}

std::vector<ChannelMeasurement> SweepPanel::getBaseline (int lists) const
{
    std::vector<ChannelMeasurement> out;
    out.reserve (baseline.size());
    for (auto& [id, entry] : baseline)
    {
        out.push_back (lists == allLists ? entry.measurement : copyWith (entry.measurement, lists));
        out.back().switchedOff = enabledIds.count (id) == 0;
    }
    return out;
}

Session::SweepOutputs SweepPanel::exportOutputs() const
{
    Session::SweepOutputs out;
    out.kept = true;
    out.choice = OutputChoice::outputForId (outputChoice.getSelectedId());
    // The catalogue's channels alone (in its order): an output kept for a
    // channel since taken out of it fixes nothing a session could use.
    for (auto& c : channelList)
        if (auto it = outputAssignments.find (c.id); it != outputAssignments.end())
            out.assignments.push_back ({ c.id, it->second });
    return out;
}

void SweepPanel::restoreOutputs (const Session::SweepOutputs& outputs)
{
    if (! outputs.kept)
        return;

    const bool offered = outputs.choice >= -1 && outputs.choice <= Session::maxSweepOutput;
    outputChoice.setSelectedId (OutputChoice::idForOutput (offered ? outputs.choice : -1), juce::dontSendNotification);
    // A sweep running now keeps the output it plays on; the next one takes
    // its own (measureChannel, the sequence).
    if (! running.load())
        outputIndex.store (OutputChoice::outputForId (outputChoice.getSelectedId()));

    outputAssignments.clear();
    for (auto& a : outputs.assignments)
        if (a.channel.isNotEmpty() && a.output >= 0 && a.output <= Session::maxSweepOutput)
            outputAssignments[a.channel] = a.output;
    refreshViews();
}
