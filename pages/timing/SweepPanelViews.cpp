/*
 * Turns the stored sweep results into what the page displays. Raw magnitude and phase curves pass
 * through displayCurve and curveTrace to the charts, either at once on the calling thread or one
 * by one on a single worker thread whose output comes back through curveMade.
 * computeRelativeDelays fills the table and the advice from currentDelays and then places the
 * impulse traces, while refreshViews builds the lanes, car plan, cards and DSP rows in one pass
 * and ends with the gauges. Both paths share the results map, the queue of pending curves and the
 * one curve in flight. That curve has to be left before the raw values it reads are changed or
 * freed.
 */
#include "pages/timing/SweepPanel.h"

#include "core/ChannelCatalogue.h"
#include "core/CurveTools.h"
#include "core/Utf8.h"
#include "pages/timing/CarPlanView.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "pages/timing/SweepChart.h"

#include <algorithm>
#include <cmath>
#include <mutex>

// What the page shows of its results: the display curves, the relative
// delays and the results table, the charts, the lanes, plan and cards, and
// the quality gauges.

int SweepPanel::largestMagnitudeIndex (const std::vector<float>& x)
{
    // The strict comparison lets the first of equal peaks win: {0.2, -0.9, 0.9} gives 1. An empty
    // list gives 0, which is no valid index, so callers check for an empty response themselves.
    int p = 0;
    float best = -1.0f;
    for (int i = 0; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > best)
        {
            best = std::abs (x[(size_t) i]);
            p = i;
        }
    return p;
}

//==============================================================================
// Display curves

void SweepPanel::smoothMagnitude (std::vector<float>& dB, float octaves)
{
    // Written as a negated test so that a NaN width returns here too. Curves of fewer than four
    // bins stay as they are.
    if (! (octaves > 0.0f) || dB.size() < 4)
        return;

    const int n = (int) dB.size();
    // P[k] is the summed power of the bins before k. The sum over lo to hi is then one
    // subtraction, P[hi + 1] - P[lo], so the cost per bin does not grow with the width of the
    // window. Doubles keep that difference accurate when the running sum is much larger than the
    // window's share.
    std::vector<double> P ((size_t) n + 1, 0.0);
    for (int k = 0; k < n; ++k)
        P[(size_t) k + 1] = P[(size_t) k] + std::pow (10.0, 0.1 * dB[(size_t) k]);

    // Half the width goes to each side of the bin. For a third of an octave the factors are about
    // 0.891 and 1.122, so bin 100 is averaged over bins 89 to 112, 24 bins in total.
    const double down = std::pow (2.0, -octaves / 2.0), up = std::pow (2.0, octaves / 2.0);
    // Starts as a copy because a bin whose window holds only itself is not written below and keeps
    // its value.
    std::vector<float> out (dB);
    for (int i = 1; i < n; ++i)
    {
        // The lower limit of 1 keeps the 0 Hz bin out of the averages, and the upper one stops the
        // window at the last bin. At bin 1 with a third of an octave both ends become 1, so that
        // bin is left alone.
        const int lo = juce::jlimit (1, n - 1, (int) (i * down));
        const int hi = juce::jlimit (1, n - 1, (int) (i * up));
        if (hi > lo)
            out[(size_t) i] = (float) (10.0 * std::log10 ((P[(size_t) hi + 1] - P[(size_t) lo]) / (hi - lo + 1) + 1e-20));
    }
    // Bin 0 has no octave around it, so it takes the value of its neighbour.
    out[0] = out[1];
    dB = std::move (out);
}

void SweepPanel::makeDisplayCurves (SweepResult& r) const
{
    makeDisplayCurve (r, Curve::magnitude);
    makeDisplayCurve (r, Curve::phase);
}

// Makes the curve on the calling thread from the raw list, which stays untouched, so a later
// change of smoothing starts from the measured values again and not from smoothed ones.
void SweepPanel::makeDisplayCurve (SweepResult& r, Curve curve) const
{
    const bool original = phaseModeChoice.getSelectedId() == 2;
    if (curve == Curve::magnitude)
        r.displayMagDb = displayCurve (r.magDb, curve, smoothingFraction, original, r.sampleRate, r.peakMs);
    else
        r.displayPhaseDeg = displayCurve (r.phaseDeg, curve, smoothingFraction, original, r.sampleRate, r.peakMs);
}

// Works on its arguments alone and reads nothing of the page, which is what lets the curve thread
// call it. The values come in by value, so the caller's list is not altered.
std::vector<float> SweepPanel::displayCurve (std::vector<float> values, Curve curve, float smoothing, bool original,
                                             double sampleRate, float peakMs)
{
    // "위상: 원본" puts the peak's delay back into the phase and smooths the
    // magnitude alone; otherwise both are smoothed alike.
    if (curve == Curve::magnitude)
    {
        // smoothMagnitude returns early for a width of zero, so a fraction of zero or below leaves
        // the magnitude as measured.
        if (original)
            smoothMagnitude (values, std::max (smoothing, 0.0f));
        else if (smoothing > 0.0f)
            smoothMagnitude (values, smoothing);
        return values;
    }

    if (original)
        removeArrivalPhase (values, sampleRate, -peakMs);
    else if (smoothing > 0.0f)
        smoothPhase (values, sampleRate, smoothing, nullptr);
    return values;
}

void SweepPanel::remakeDisplayCurves (bool magnitudes)
{
    // What is queued or in flight was asked for under the previous settings, so it is discarded
    // before the new round is queued.
    dropPendingCurves();
    size_t points = 0;
    for (auto& [id, r] : results)
    {
        if (magnitudes)
        {
            pendingCurves.push_back ({ id, Curve::magnitude });
            // A magnitude curve brings the impulse trace with it, so the length of the impulse
            // response counts towards the work as well.
            points += r.ir.size() + r.magDb.size();
        }
        pendingCurves.push_back ({ id, Curve::phase });
        points += r.phaseDeg.size();
    }
    // A small total is drawn before this returns. A larger one goes through the curve thread a
    // curve at a time, which keeps the page responsive meanwhile.
    drawPendingCurves (points <= curvePointsPerSlice);
}

//==============================================================================
// Relative delays, table and charts

void SweepPanel::computeRelativeDelays()
{
    tableModel->rows.clear();
    const auto remembered = referenceId;

    // The box is rebuilt without notifications, since its change handler should react to the
    // user's choice and not to this refill. Item id 1 is the automatic choice, and the channel at
    // index n of referenceIds has id n + 2.
    referenceChoice.clear (juce::dontSendNotification);
    referenceChoice.addItem (utf8 ("자동 (가장 빠른 채널)"), 1);
    referenceIds.clear();
    int n = 0;
    for (auto& [id, r] : results)
    {
        const auto name = displayName (id);
        if (name.isNotEmpty())
            referenceChoice.addItem (name, n + 2);
        // Added even when the channel has no name and so no item, because the position in this
        // list must stay the item id minus 2.
        referenceIds.push_back (id);
        ++n;
    }

    // A chosen channel that has left the results is forgotten, and the choice falls back to
    // automatic.
    const auto found = std::find (referenceIds.begin(), referenceIds.end(), remembered);
    if (remembered.isNotEmpty() && found != referenceIds.end())
        referenceChoice.setSelectedId ((int) (found - referenceIds.begin()) + 2, juce::dontSendNotification);
    else
    {
        referenceChoice.setSelectedId (1, juce::dontSendNotification);
        referenceId.clear();
    }

    if (results.empty())
    {
        adviceLabel.setText ({}, juce::dontSendNotification);
        impulseChart->setNote ({});
        resultsTable.updateContent();
        return;
    }

    // Only the switched-on results corrected alike take part; the others are
    // shown as switched off or waiting for a new sweep.
    const auto toAdd = currentDelays();
    // at() throws for an unknown key, so this relies on currentDelays having an entry for every
    // result.
    auto takesPart = [&toAdd] (const juce::String& id) { return toAdd.at (id).hasValue(); };

    // A local copy, so that the fallback to another channel does not overwrite the user's choice
    // in referenceId.
    juce::String refId = referenceId;
    if (refId.isEmpty() || ! takesPart (refId))
    {
        refId.clear();
        // The fallback is the earliest arrival among the channels that take part, the first in key
        // order among equals. If none takes part, refId stays empty and the reference delay is 0.
        float smallest = 1e9f;
        for (auto& [id, r] : results)
            if (takesPart (id) && r.delayMs < smallest)
            {
                smallest = r.delayMs;
                refId = id;
            }
    }
    // Counted first because operator[] would insert an empty result for an unknown id.
    const float refDelay = results.count (refId) > 0 ? results[refId].delayMs : 0.0f;

    // The box names the reference in use: a chosen channel that takes no
    // part (switched off, or waiting for a new sweep) gives way to the
    // automatic one, and is the reference again once it takes part.
    if (refId != referenceId)
        referenceChoice.setSelectedId (1, juce::dontSendNotification);

    // The latest arrival keeps 0 ms (the first in key order among equals).
    juce::String furthestId;
    for (auto& [id, r] : results)
        if (takesPart (id) && (furthestId.isEmpty() || r.delayMs > results[furthestId].delayMs))
            furthestId = id;

    // The advice in the words of the table: a delay to type in, or why a
    // channel that takes part has none (an overloaded recording counts for
    // the others, but its own delay is measured again).
    juce::String advice;
    const auto overloaded = utf8 ("입력 과부하 — 재측정 필요");
    for (auto& [id, r] : results)
    {
        const auto& add = toAdd.at (id);
        TableModel::Row row;
        row.id = id;
        row.name = displayName (id);
        row.arrival = arrivalText (r.delayMs, add, "ms");
        // Positive means later than the reference: an arrival of 4.35 ms against a reference of
        // 3.10 ms gives +1.25 ms.
        const float rel = r.delayMs - refDelay;
        row.isReference = id == refId;
        const auto relText = delayMsText (rel);
        // The sign is part of the text, and cellText later picks the colour from a leading plus,
        // so the two have to be changed together.
        row.relative = row.isReference ? utf8 ("기준") : (relText.startsWithChar ('-') ? "" : "+") + relText + "ms";
        // Channels that take no part get the reason in place of the difference, because their
        // delay is not comparable with the reference's.
        if (add.kind == DelayToAdd::Kind::switchedOff)
            row.relative = utf8 ("꺼짐");
        else if (add.kind == DelayToAdd::Kind::remeasure)
            row.relative = utf8 ("재측정");
        else if (add.kind == DelayToAdd::Kind::needsLoopback)
            row.relative = utf8 ("보정 필요");
        row.switchedOff = add.kind == DelayToAdd::Kind::switchedOff;
        row.snr = juce::String (r.snrDb, 1);
        row.colour = colourFor (id);
        row.polarityPositive = r.polarityPositive;
        row.clipped = r.clipped;
        // At a sharpness of 0.25 or less the sign of the peak is not reported as a polarity.
        // refreshViews uses the same limit, so a change here belongs there too.
        row.polarityCertain = r.sharpness > 0.25f;
        row.polarity = row.polarityCertain ? (row.polarityPositive ? utf8 ("정상") : utf8 ("역상")) : utf8 ("판정 불가");
        tableModel->rows.push_back (row);

        // The latest channel is skipped here because the closing line speaks for it. Delays of 0.1
        // ms or less are not worth an entry and are left out.
        if (add.hasValue() && id != furthestId && ! add.writable())
            advice << row.name << ": " << overloaded << "\n";
        else if (add.writable() && add.ms > 0.1f)
            advice << row.name << utf8 (": DSP 지연 +") << juce::String (add.ms, 2) << utf8 (" ms 추가\n");
    }

    // The closing line appears only below other advice. It looks up furthestId with at(), so it
    // counts on each advised channel being one that takes part, which makes furthestId non-empty.
    if (advice.isNotEmpty())
        advice << "(" << displayName (furthestId) << utf8 (": 가장 늦게 도착")
               << (toAdd.at (furthestId).writable() ? utf8 (" — 지연 0 ms 그대로") : ", " + overloaded) << ")";

    adviceLabel.setText (advice.trimEnd(), juce::dontSendNotification);
    resultsTable.updateContent();
    resultsTable.repaint();
    placeImpulseTraces (toAdd);
}

void SweepPanel::placeImpulseTraces (const std::map<juce::String, DelayToAdd>& toAdd)
{
    // Whether a result has an arrival to show changes with the others (the
    // set that is switched on, the newest correction): the chart follows. A
    // result whose magnitude curve is still to be made gets its trace with
    // that curve (off the message thread's way, for a large session).
    auto drawnLater = [this] (const juce::String& id)
    {
        // The curve in flight has already been taken off the queue, so it has to be asked about
        // separately.
        if (curveInFlight.busy && curveInFlight.id == id && curveInFlight.curve == Curve::magnitude)
            return true;
        return std::find (pendingCurves.begin(), pendingCurves.end(), std::make_pair (id, Curve::magnitude)) != pendingCurves.end();
    };
    const float o = (float) offsetSlider.getValue();
    bool added = false;
    juce::StringArray unplaced;
    for (auto& [id, r] : results)
    {
        const bool placed = arrivalPlaced (id, r, toAdd);
        const bool onChart = impulseChart->getTraces().count (id) > 0;
        // Only responses held back for want of a loopback correction are named in the chart's
        // note; the ones switched off or waiting for a new sweep are not.
        if (! placed && ! r.ir.empty() && toAdd.at (id).kind == DelayToAdd::Kind::needsLoopback)
            unplaced.add (displayName (id));
        // Traces already on the chart are left alone, so this call adds and removes but does not
        // move them. setImpulseTraces is the one that places each of them afresh.
        if (placed && ! onChart && ! r.ir.empty() && ! drawnLater (id))
        {
            setImpulseTrace (id, r, o);
            added = true;
        }
        else if (! placed && onChart)
            impulseChart->removeTrace (id);
    }
    impulseChart->setNote (unplaced.isEmpty() ? juce::String()
                                              : utf8 ("루프백 보정 필요 (도달 시간 없음, 표시 안 함): ")
                                                    + unplaced.joinIntoString (", "));
    // The visible time range is fitted again only when a trace has come in; a removal alone leaves
    // the view where it was.
    if (added)
        showShownTimeRange();
}

void SweepPanel::setImpulseTraces()
{
    const float o = (float) offsetSlider.getValue();
    for (auto& [id, r] : results)
        setImpulseTrace (id, r, o);
    showShownTimeRange();
}

void SweepPanel::setTracesOf (const juce::String& id)
{
    // Taken off all three charts first, because setChartTraces returns without touching the chart
    // when a curve is empty, and a result that is gone has nothing to replace its old trace.
    for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
        chart->removeTrace (id);
    if (const auto it = results.find (id); it != results.end())
    {
        const float o = (float) offsetSlider.getValue();
        setChartTraces (id, it->second, Curve::magnitude, o);
        setChartTraces (id, it->second, Curve::phase, o);
    }
    showShownTimeRange();
}

SweepChart::Trace SweepPanel::curveTrace (const std::vector<float>& values, double sampleRate)
{
    // A curve over the bins 0 … fs/2, drawn from bin 1.
    SweepChart::Trace t;
    // Fewer than two bins give an empty trace, which the callers test for before they set it on a
    // chart.
    const auto n = values.size();
    if (n < 2)
        return t;
    // The n bins have n - 1 steps between them, the last one ending at half the rate. At 48000 Hz
    // with 4097 bins a step is 24000 / 4096, about 5.86 Hz, and x[0] belongs to bin 1.
    const double step = (usableRate (sampleRate) / 2.0) / (double) (n - 1);
    t.x.resize (n - 1);
    for (size_t i = 1; i < n; ++i)
        t.x[i - 1] = (float) (i * step);
    t.y.assign (values.begin() + 1, values.end());
    return t;
}

bool SweepPanel::arrivalPlaced (const juce::String& id, const SweepResult& r,
                                const std::map<juce::String, DelayToAdd>& toAdd)
{
    // Uses find, unlike the at() elsewhere, so an id without a delay entry simply counts as not
    // placed.
    const auto it = toAdd.find (id);
    return it != toAdd.end() && showsArrival (r.delayMs, it->second);
}

void SweepPanel::setImpulseTrace (const juce::String& id, const SweepResult& r, float offsetMs)
{
    // An arrival before the sound could have arrived says nothing: the
    // response is not placed on the time axis (as the lanes leave it off).
    if (r.ir.empty() || ! arrivalPlaced (id, r, currentDelays()))
    {
        impulseChart->removeTrace (id);
        return;
    }
    const double fs = usableRate (r.sampleRate);
    SweepChart::Trace t { {}, {}, colourFor (id), displayName (id), r.shown };
    // The largest sample stands for the arrival, so it is the one put at delayMs on the axis.
    const int p = largestMagnitudeIndex (r.ir);
    t.x.resize (r.ir.size());
    // Samples are counted from the peak and shifted to the arrival less the offset. At 48000 Hz, a
    // sample 48 after the peak with a delay of 5 ms and an offset of 1 ms lands at 1 + 4 = 5 ms.
    for (size_t i = 0; i < r.ir.size(); ++i)
        t.x[i] = (float) (((double) i - p) * 1000.0 / fs) + (r.delayMs - offsetMs);
    t.y = r.ir;
    impulseChart->setTrace (id, std::move (t));
}

void SweepPanel::setChartTraces (const juce::String& id, const SweepResult& r, Curve curve, float offsetMs)
{
    // The impulse trace has no curve kind of its own and travels with the magnitude. It is set
    // before the empty test below, so a result without a magnitude curve still gets its response.
    if (curve == Curve::magnitude)
        setImpulseTrace (id, r, offsetMs);

    auto t = curveTrace (curve == Curve::magnitude ? r.displayMagDb : r.displayPhaseDeg, r.sampleRate);
    if (t.x.empty())
        return;
    t.colour = colourFor (id);
    t.label = displayName (id);
    t.visible = r.shown;
    (curve == Curve::magnitude ? magnitudeChart : phaseChart)->setTrace (id, std::move (t));
}

void SweepPanel::showShownTimeRange()
{
    const float o = (float) offsetSlider.getValue();
    const auto toAdd = currentDelays();
    // The first shown arrival sets both ends, so the initial zeros do not stretch the range. With
    // arrivals at 3, 7 and 5 ms the range is 3 to 7; with none shown the chart keeps the range it
    // has.
    float lo = 0.0f, hi = 0.0f;
    bool anyShown = false;
    for (auto& [id, r] : results)
        if (r.shown && arrivalPlaced (id, r, toAdd))
        {
            const float at = r.delayMs - o;
            lo = anyShown ? std::min (lo, at) : at;
            hi = anyShown ? std::max (hi, at) : at;
            anyShown = true;
        }

    if (anyShown)
        impulseChart->showTimeRange (lo, hi);
}

/** A display curve being made on the curve thread: the values it is made
    from stay the page's, and are read there under the lock until the page
    leaves the job (before it changes or frees them). */
struct SweepPanel::CurveJob
{
    // Guards both the left flag and the reading of the values, so once the page has set the flag
    // under it no read is running or will start.
    std::mutex lock;
    // Points into an entry of the results map and may be followed only while left is false.
    const std::vector<float>* values = nullptr;
    bool left = false;
};

// With all set, the queue is emptied before this returns. Otherwise at most one curve is handed to
// the thread, and curveMade asks for the next.
void SweepPanel::drawPendingCurves (bool all)
{
    if (all)
    {
        // The curve in flight is made here as well.
        if (curveInFlight.busy)
            pendingCurves.push_front ({ curveInFlight.id, curveInFlight.curve });
        // Comes after the id has been put back on the queue, because leaving resets curveInFlight.
        // The thread's own version, if it still arrives, is refused by its generation.
        leaveCurveInFlight();

        const float o = (float) offsetSlider.getValue();
        for (; ! pendingCurves.empty(); pendingCurves.pop_front())
        {
            // These names refer into the front entry, which is popped only after the loop body has
            // finished with them.
            const auto& [id, curve] = pendingCurves.front();
            if (const auto it = results.find (id); it != results.end())
            {
                makeDisplayCurve (it->second, curve);
                setChartTraces (id, it->second, curve, o);
            }
        }
        showShownTimeRange();
        return;
    }

    if (curveInFlight.busy)
        return;   // the next one is asked for when this one is in

    while (! pendingCurves.empty())
    {
        // Copied, since the entry is popped before they are used.
        const auto id = pendingCurves.front().first;
        const auto curve = pendingCurves.front().second;
        pendingCurves.pop_front();
        const auto it = results.find (id);
        if (it == results.end())
            continue;   // reset since

        // The curve thread reads the values where they are and gets the
        // settings; it makes the display curve and the chart's trace of it.
        const auto& r = it->second;
        // Shared by the page and the thread's task, so the lock outlives whichever of them lets go
        // first.
        auto job = std::make_shared<CurveJob>();
        job->values = curve == Curve::magnitude ? &r.magDb : &r.phaseDeg;
        // The controls and members are read here, on the page's side, and passed as plain values,
        // so that the task does not reach into the page while it works.
        const bool original = phaseModeChoice.getSelectedId() == 2;
        const float smoothing = smoothingFraction, peakMs = r.peakMs;
        const double rate = usableRate (r.sampleRate);
        // Remembers which round this job belongs to; each leaving of a job raises the page's
        // number.
        const int generation = curveGeneration;
        curveInFlight = { id, curve, true, job };

        // Created on first need, with a single thread, in line with the one curve in flight at a
        // time.
        if (curveThread == nullptr)
            curveThread = std::make_unique<juce::ThreadPool> (1);
        // The pointer is resolved only in the callback on the message thread, where it gives null
        // if the page has been deleted in the meantime.
        juce::Component::SafePointer<SweepPanel> safe (this);
        curveThread->addJob ([safe, generation, curve, job, smoothing, original, rate, peakMs]
        {
            std::vector<float> values;
            {
                // The lock covers only the copy. The smoothing runs outside it, so a page that
                // leaves the job waits no longer than one copy takes.
                std::lock_guard<std::mutex> guard (job->lock);
                if (job->left)
                    return;
                values = *job->values;
            }
            auto made = displayCurve (std::move (values), curve, smoothing, original, rate, peakMs);
            auto trace = curveTrace (made, rate);
            juce::MessageManager::callAsync ([safe, generation, made = std::move (made), trace = std::move (trace)]() mutable
            {
                if (auto* page = safe.getComponent())
                    page->curveMade (generation, std::move (made), std::move (trace));
            });
        });
        return;
    }
}

void SweepPanel::curveMade (int generation, std::vector<float> made, SweepChart::Trace trace)
{
    // Refuses results from an abandoned round. A job started in generation 7 still reports 7 after
    // dropPendingCurves has moved the page to 8, and is ignored.
    if (generation != curveGeneration || ! curveInFlight.busy)
        return;

    // Copied because leaving clears the id and curve needed below. Leaving also clears busy,
    // without which the last call here would not start the next curve.
    const auto done = curveInFlight;
    leaveCurveInFlight();
    if (const auto it = results.find (done.id); it != results.end())
    {
        auto& r = it->second;
        (done.curve == Curve::magnitude ? r.displayMagDb : r.displayPhaseDeg) = std::move (made);
        const float o = (float) offsetSlider.getValue();
        // Set whether or not the trace has points, as in setChartTraces, because
        // placeImpulseTraces has left this response to the magnitude curve.
        if (done.curve == Curve::magnitude)
            setImpulseTrace (done.id, r, o);
        if (trace.x.size() >= 1)
        {
            trace.colour = colourFor (done.id);
            trace.label = displayName (done.id);
            trace.visible = r.shown;
            (done.curve == Curve::magnitude ? magnitudeChart : phaseChart)->setTrace (done.id, std::move (trace));
        }
        showShownTimeRange();
    }
    // Keeps the chain going until the queue is empty.
    drawPendingCurves (false);
}

// Pairs each measurement with the magnitude list the page itself holds under the same id, in the
// baseline or in the results.
std::shared_ptr<ListLoan> SweepPanel::lendMagnitudes (const std::vector<ChannelMeasurement>& of, bool ofBaseline)
{
    std::vector<const std::vector<float>*> lists;
    lists.reserve (of.size());
    for (const auto& m : of)
    {
        const std::vector<float>* kept = nullptr;
        if (ofBaseline)
        {
            if (const auto it = baseline.find (m.id); it != baseline.end())
                kept = &it->second.measurement.magDb;
        }
        else if (const auto it = results.find (m.id); it != results.end())
            kept = &it->second.magDb;
        // A null entry is added when the page no longer holds the id, so the lists keep the length
        // and order of the measurements.
        lists.push_back (kept);
    }
    return lender.lend (std::move (lists));
}

// Once this returns, the thread no longer reads the page's values: it has either finished its copy
// or will see the flag and stop. The generation rises even without a job in flight, which does no
// harm, as only equality is tested.
void SweepPanel::leaveCurveInFlight()
{
    if (auto job = curveInFlight.job)
    {
        std::lock_guard<std::mutex> guard (job->lock);
        job->left = true;
    }
    curveInFlight = {};
    ++curveGeneration;
}

// To be called before raw curves in the results are replaced or erased, and whenever a change of
// settings makes the queued work obsolete.
void SweepPanel::dropPendingCurves()
{
    pendingCurves.clear();
    leaveCurveInFlight();
}

//==============================================================================
// Views

void SweepPanel::refreshViews()
{
    // The plan, the cards and the DSP list are used below without a test of their own, so they
    // must exist whenever the lanes do.
    if (irLanes == nullptr)
        return;

    const float o = (float) offsetSlider.getValue();

    std::vector<const ChannelEntry*> enabled;
    for (auto& c : channelList)
        if (enabledIds.count (c.id) > 0)
            enabled.push_back (&c);
    // Loaded channels the catalogue lacks, switched on by their file.
    std::vector<ChannelEntry> outside;
    for (auto& [id, r] : results)
        if (! inCatalogue (id) && isSwitchedOn (id))
            outside.push_back ({ id, displayName (id), colourFor (id) });
    // A separate loop, because pointers taken while outside was still growing would dangle as soon
    // as it reallocated.
    for (auto& c : outside)
        enabled.push_back (&c);

    // The delays to add of the switched-on channels corrected alike.
    const auto toAdd = currentDelays();

    // A calibration counts only at the sample rate it was made at; the half hertz allows for
    // rounding in the stored rates.
    const bool loopbackValid = loopbackCalibrated && std::abs (loopbackSampleRate - sampleRate) < 0.5;
    const auto& catalogue = ChannelCatalogue::instance();

    std::vector<IRLanes::Lane> lanes;
    std::vector<CarPlanView::Speaker> speakers;
    std::vector<ChannelCards::Card> cards;
    std::vector<DspValuesCard::Row> rows;
    lanes.reserve (enabled.size());
    speakers.reserve (enabled.size());
    cards.reserve (enabled.size());

    for (auto* c : enabled)
    {
        const auto it = results.find (c->id);
        const SweepResult* r = it != results.end() ? &it->second : nullptr;
        const bool has = r != nullptr;
        // Polarity is read as inverted only when the peak is sharp enough, so uncertain and
        // inverted exclude each other.
        const bool uncertain = has && r->sharpness <= 0.25f;
        const bool inverted = has && ! uncertain && ! r->polarityPositive;
        const bool clipped = has && r->clipped;
        // A channel without a result is given the plain kind, so neither of the two warnings below
        // applies to it.
        const auto kind = has ? toAdd.at (c->id).kind : DelayToAdd::Kind::value;
        const bool stale = kind == DelayToAdd::Kind::remeasure;           // corrected with another latency
        const bool uncalibrated = kind == DelayToAdd::Kind::needsLoopback; // arrived too early: the latency is wrong
        const float add = has && ! stale && ! uncalibrated ? toAdd.at (c->id).ms : 0.0f;
        const auto addText = "+" + juce::String (add, 2);
        // A distance needs the loopback latency in the result itself: the
        // driver's latency figure is no measure of the time of flight.
        const bool distance = has && r->loopbackApplied && loopbackValid && r->delayMs > 0.0f && r->delayMs < 20.0f;

        IRLanes::Lane lane;
        lane.id = c->id;
        lane.name = c->name;
        if (has)
        {
            lane.ir = r->ir;
            lane.sampleRate = r->sampleRate;
            // A response of fewer than two samples has no peak worth searching for and uses index
            // 0.
            lane.peakIndex = r->ir.size() < 2 ? 0 : largestMagnitudeIndex (r->ir);
            lane.arrivalMs = r->delayMs - o;
        }
        lane.delayToAddMs = add;
        lane.stale = stale;
        lane.needsLoopback = uncalibrated;
        lane.hasResult = has;
        lane.inverted = inverted;
        lane.uncertain = uncertain;
        lane.clipped = clipped;
        lane.hidden = has && ! r->shown;
        lanes.push_back (std::move (lane));

        CarPlanView::Speaker sp;
        sp.id = c->id;
        if (auto* def = catalogue.find (c->id))
        {
            sp.label = speakerShortLabel (*def);
            sp.driverType = def->driverType;
            sp.side = def->side;
            sp.group = def->group;
        }
        else
            sp.label = c->name;
        // A doubt about the measurement outranks an inverted polarity. An uncertain polarity marks
        // the speaker but leaves its delay text in place, since the delay does not depend on the
        // sign.
        sp.state = ! has ? 0 : (uncertain || clipped || stale || uncalibrated) ? 4 : inverted ? 3 : 2;
        if (has && ! clipped && ! stale && ! uncalibrated)
            sp.valueText = addText;
        speakers.push_back (std::move (sp));

        ChannelCards::Card card;
        card.id = c->id;
        card.name = c->name;
        // Overload comes first, then the missing correction, then polarity. A stale result has no
        // state of its own here and shows only in the texts set below.
        card.state = ! has ? 0 : clipped ? 5 : uncalibrated ? 6 : inverted ? 3 : uncertain ? 4 : 2;
        card.valueText = ! has ? juce::String ("- ms") : clipped ? utf8 ("재측정") : addText + " ms";
        card.detailText = ! has ? utf8 ("누르면 측정") : "SNR " + juce::String ((int) std::nearbyint (r->snrDb)) + " dB";
        // An overloaded card keeps its texts from above. Stale and uncalibrated come from the same
        // kind, so only one of these two blocks can apply.
        if (stale && ! clipped)
        {
            card.valueText = utf8 ("재측정");
            card.detailText = utf8 ("지연 보정 다름");
        }
        if (uncalibrated && ! clipped)
        {
            card.valueText = utf8 ("보정 필요");
            card.detailText = utf8 ("루프백 보정 필요");
        }
        // Placed after the other detail texts so that it replaces them.
        if (noSignalIds.count (c->id) > 0)
            card.detailText = utf8 ("신호 없음");
        // Sound covers about 0.343 m per millisecond, so 10 ms reads as 3.43 m. The 20 ms limit
        // above keeps the figure below 6.86 m. The delay is used without the slider's offset.
        if (distance)
            card.distanceText = utf8 ("≈") + juce::String (r->delayMs * 0.343, 2) + " m";
        // Outputs are stored from 0 and shown from 1.
        if (auto a = outputAssignments.find (c->id); a != outputAssignments.end())
            card.outputText = "Out " + juce::String (a->second + 1);
        card.hidden = has && ! r->shown;
        cards.push_back (std::move (card));

        // Only measured channels get a row, whereas lanes, speakers and cards exist for each
        // switched-on channel.
        if (has)
        {
            DspValuesCard::Row row;
            row.channel = c->name;
            row.polarity = uncertain ? utf8 ("판정 불가") : inverted ? utf8 ("극성 반전") : utf8 ("정상");
            row.delay = clipped || stale ? utf8 ("재측정 필요") : uncalibrated ? utf8 ("루프백 보정 필요") : addText + " ms";
            row.polarityAttention = inverted || uncertain;
            row.delayAttention = clipped || stale || uncalibrated;
            row.attention = row.polarityAttention || row.delayAttention;
            rows.push_back (std::move (row));
        }
    }

    irLanes->setLanes (std::move (lanes));
    carPlan->setSpeakers (std::move (speakers));
    channelCards->setCards (std::move (cards));
    dspCard->setRows (std::move (rows));

    // Done before the gauges are refreshed, so they are emptied when the selected channel has lost
    // its result.
    if (selectedChannelId.isNotEmpty() && results.count (selectedChannelId) == 0)
        selectedChannelId.clear();

    refreshGauges();
    resized();
    repaint();
}

void SweepPanel::refreshGauges()
{
    auto it = results.find (selectedChannelId);
    if (selectedChannelId.isEmpty() || it == results.end())
    {
        snrGauge.clear();
        sharpnessGauge.clear();
        scroller.getContent().repaint (gaugeArea);
        return;
    }

    const auto& r = it->second;
    // An overloaded recording fills the gauge in the warning colour for bad values instead of
    // showing its SNR. Otherwise 50 dB is full scale: 30 dB fills 0.6 of it and counts as good.
    if (r.clipped)
        snrGauge.setValue (1.0f, utf8 ("과부하"), bad);
    else
        snrGauge.setValue (r.snrDb / 50.0f, juce::String ((int) std::nearbyint (r.snrDb)) + " dB",
                           r.snrDb > 15.0f ? good : (r.snrDb > 5.0f ? warning : bad));

    // A negative sharpness is shown as 0%, and values above 1 are capped at 100%. In between, 0.4
    // reads 40% in the middle colour; the lowest colour starts at the limit where polarity is no
    // longer stated.
    if (r.sharpness < 0.0f)
        sharpnessGauge.setValue (0.0f, "0%", bad);
    else
    {
        const float c = std::min (r.sharpness, 1.0f);
        sharpnessGauge.setValue (c, juce::String ((int) std::nearbyint (c * 100.0f)) + "%",
                                 c > 0.5f ? good : (c > 0.25f ? warning : bad));
    }
    scroller.getContent().repaint (gaugeArea);
}

//==============================================================================
// Results table

int SweepPanel::TableModel::getNumRows()
{
    return (int) rows.size();
}

void SweepPanel::TableModel::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    g.fillAll (juce::Colour (selected ? VYRLookAndFeel::sliderTrack : (row % 2 == 1 ? VYRLookAndFeel::controlFace : VYRLookAndFeel::popupBackground)));
}

// Returns text and colour together, so paintCell needs no knowledge of the columns. The ids have
// to match those given to the table's header.
std::pair<juce::String, juce::uint32> SweepPanel::TableModel::cellText (const Row& row, int columnId)
{
    switch (columnId)
    {
        case 1: return { row.name, row.colour };
        case 2: return { row.arrival, VYRLookAndFeel::highlight };
        case 3:
            if (row.switchedOff)
                return { row.relative, VYRLookAndFeel::mutedText };
            // A plus sign, meaning later than the reference, gets the middle colour. Text without
            // it is marked bad, which covers earlier arrivals as well as the notes that ask for a
            // new sweep or a correction.
            return { row.relative, row.isReference ? good : (row.relative.startsWith ("+") ? warning : bad) };
        case 4:
            if (row.clipped)
                return { utf8 ("과부하"), bad };
            {
                // Read back from the rounded text, so the colour agrees with the number on screen:
                // 15.04 is shown as 15.0 and is therefore not above 15.
                const float v = row.snr.getFloatValue();
                return { row.snr, v > 15.0f ? good : (v > 5.0f ? warning : bad) };
            }
        case 5: return { row.polarity, ! row.polarityCertain ? warning : (row.polarityPositive ? good : bad) };
        default: return { {}, VYRLookAndFeel::secondaryText };
    }
}

void SweepPanel::TableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // The rows are cleared and refilled apart from the table's own row count, so an index is
    // checked before use.
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto [text, colour] = cellText (rows[(size_t) row], columnId);
    g.setFont (juce::Font (13.0f));
    g.setColour (juce::Colour (colour));
    g.drawText (text, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}
