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
            out.back().switchedOff = ! isSwitchedOn (id);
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
        out.back().switchedOff = ! isSwitchedOn (id);
    }
    return out;
}

SweepPanel::ListsFiller SweepPanel::listsFiller()
{
    // Lent in the order of the record the save collects now: for each result
    // and then each baseline entry, its impulse response, magnitude and phase.
    constexpr size_t listsEach = 3;
    std::vector<const std::vector<float>*> lists;
    lists.reserve (listsEach * (results.size() + baseline.size()));
    std::map<juce::String, size_t> resultAt, baselineAt;
    for (const auto& [id, r] : results)
    {
        resultAt[id] = lists.size();
        lists.insert (lists.end(), { &r.ir, &r.magDb, &r.phaseDeg });
    }
    for (const auto& [id, entry] : baseline)
    {
        baselineAt[id] = lists.size();
        const auto& m = entry.measurement;
        lists.insert (lists.end(), { &m.ir, &m.magDb, &m.phaseDeg });
    }

    return [loan = lender.lend (std::move (lists)), resultAt = std::move (resultAt), baselineAt = std::move (baselineAt)] (
               std::vector<ChannelMeasurement>& channels, std::vector<ChannelMeasurement>& before) {
        // Copied aside and taken over only once every list came whole: a loan
        // withdrawn part of the way fills nothing.
        struct Copy
        {
            ChannelMeasurement* into;
            size_t first;
            std::vector<float> ir, magDb, phaseDeg;
        };
        std::vector<Copy> copies;
        copies.reserve (channels.size() + before.size());
        for (auto [set, at] : { std::pair { &channels, &resultAt }, std::pair { &before, &baselineAt } })
            for (auto& m : *set)
            {
                const auto it = at->find (m.id);
                if (it == at->end())
                    return false;
                copies.push_back ({ &m, it->second, {}, {}, {} });
            }

        for (auto& c : copies)
            if (! (loan->copy (c.first, c.ir) && loan->copy (c.first + 1, c.magDb) && loan->copy (c.first + 2, c.phaseDeg)))
                return false;

        for (auto& c : copies)
        {
            c.into->ir = std::move (c.ir);
            c.into->magDb = std::move (c.magDb);
            c.into->phaseDeg = std::move (c.phaseDeg);
        }
        return true;
    };
}

void SweepPanel::resultsChanging()
{
    lender.withdrawAll();
    ++stateMark;
}

void SweepPanel::restoreResults (std::vector<ChannelMeasurement> measurements)
{
    resultsChanging();
    dropPendingCurves();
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

    // What the file calls the channels this catalogue lacks.
    restoredOutsideCatalogue.clear();
    for (auto& m : measurements)
        if (! inCatalogue (m.id))
            restoredOutsideCatalogue[m.id] = { m.id, m.name, m.colour };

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
    resultsChanging();
    baseline.clear();
    for (auto& [id, r] : results)
        if (hasBothCurves (r) && ! r.clipped)
        {
            auto m = toMeasurement (id, r);
            m.newest = id == newestId;
            m.switchedOff = ! isSwitchedOn (id);
            baseline[id] = { std::move (m), r.measuredHere, r.deviceName, r.bufferSize };
        }
}

void SweepPanel::setBaseline (std::vector<ChannelMeasurement> measurements)
{
    resultsChanging();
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
        out.back().switchedOff = ! isSwitchedOn (id);
    }
    return out;
}

Session::SweepOutputs SweepPanel::exportOutputs() const
{
    Session::SweepOutputs out;
    out.kept = true;
    out.choice = OutputChoice::outputForId (outputChoice.getSelectedId());
    // The catalogue's channels (in its order): an output kept for a channel
    // since taken out of it fixes nothing a session could use. Then those of
    // loaded results the catalogue lacks (a session of another
    // installation), which the session keeps as its file had them.
    for (auto& c : channelList)
        if (auto it = outputAssignments.find (c.id); it != outputAssignments.end())
            out.assignments.push_back ({ c.id, it->second });
    for (auto& [id, entry] : restoredOutsideCatalogue)
        if (auto it = outputAssignments.find (id); it != outputAssignments.end() && ! inCatalogue (id))
            out.assignments.push_back ({ id, it->second });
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
    ++stateMark;
    refreshViews();
}
