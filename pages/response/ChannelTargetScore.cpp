/*
 * Turns a set of units into one curve, a pass band, an expected response and a score, and puts the
 * outcome on the page. evaluate does the scoring from the page's live results, sweeps, target and
 * adjustments; the one thing it writes back is the band it locks in a live result. refreshScore
 * runs it for the selection, copies the outcome into the page's members and widgets, then runs it
 * for the single units to form the average. applyFixes hands on the fixes the last refreshScore
 * left in score, so a changed selection or measurement has to be scored again before they are
 * handed over.
 */
#include "pages/response/ChannelTargetPanel.h"

#include "core/CurveTools.h"
#include "core/MicCalibration.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

// The channel target page's scoring: the band of the selection, the data it
// scores (live, a sweep or the sum of sweeps), the signal-to-noise gate, the
// status and information lines and the average over the units.

using ChannelTarget::minSnrDb;

// Averages the dB values themselves, not their powers, so one loud third-octave does not outweigh
// the others. The points have equal frequency ratios: from 50 to 5000 Hz with count 25, the middle
// one (i = 12) lies at 500 Hz. Needs count of at least 2, because the exponent divides by count -
// 1, and fromHz above 0.
float ChannelTargetPanel::meanBandLevel (const std::vector<float>& dB, double rate, float fromHz, float toHz, int count)
{
    // Bin spacing in Hz: the bins run from 0 to half the sample rate with both ends included,
    // hence size - 1 steps.
    const double delta = rate / 2.0 / (double) std::max<size_t> (dB.size() - 1, 1);
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const float f = fromHz * std::pow (toHz / fromHz, (float) i / (float) (count - 1));
        sum += bandAverageDb (dB, delta, f, 1.0f / 3.0f);
    }
    return (float) (sum / count);
}

// The microphone correction is applied in place to the already levelled response. Signal and cabin
// noise both have to come through here, or judgeUnit would compare curves on different scales.
std::vector<float> ChannelTargetPanel::liveResponse (const std::vector<float>& spectrumDb, double rate)
{
    auto response = ChannelTarget::pinkNoiseResponse (spectrumDb, rate);
    MicCalibration::instance().applyToSpectrum (response, rate);
    return response;
}

// Gives 80.4 as "80", 2500 as "2.50k" and 12500 as "12.5k". The unit is left out; callers append
// "Hz" themselves.
juce::String ChannelTargetPanel::frequencyLabel (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + "k";
    return juce::String ((int) std::round (hz));
}

// Opaque ARGB. The limits belong to the better class: exactly 85 is green, exactly 70 is yellow.
juce::uint32 ChannelTargetPanel::scoreColour (float value)
{
    return value >= 85.0f ? 0xff30d158 : (value >= 70.0f ? 0xffffd60a : 0xffff453a);
}

juce::String ChannelTargetPanel::bandSourceText (BandSource source)
{
    return source == 0 ? utf8 ("크로스오버 설정 기준") : source == 1 ? utf8 ("측정에서 읽은 대역") : utf8 ("기본값 기준");
}

// Tries the sources from most to least certain: bandProvider, the given curve, the unit's own
// sweeps, the default for the id. The first that yields a band wins and sets source to 0, 1 or 2,
// so a live curve without a clear roll-off still falls back to the sweep.
ChannelTarget::Band ChannelTargetPanel::resolveBand (const juce::String& id, const std::vector<float>* curve,
                                                     double rate, BandSource& source) const
{
    ChannelTarget::Band band;
    if (bandProvider && bandProvider (id, band))
    {
        source = 0;
        return band;
    }
    // Read from a measurement only where it shows a roll-off of the unit's
    // own: the edges of the sweep are no cut-offs of the loudspeaker.
    band = {};
    if (curve != nullptr)
    {
        // The record is found by address, not by content: only a pointer to a magDb inside
        // measured reuses the stored analysis. A live curve matches no record and is analysed here
        // on each call.
        const Measured* record = nullptr;
        for (auto& m : measured)
            if (&m.magDb == curve)
                record = &m;
        const auto* known = record != nullptr ? bandsOf (*record) : nullptr;
        if (known != nullptr ? known->detected : ChannelTarget::detectUnitBand (*curve, rate, band))
        {
            source = 1;
            return known != nullptr ? known->band : band;
        }
    }
    for (auto& m : measured)
    {
        if (m.id != id || m.magDb.empty())
            continue;
        // Starts again from an empty band, so nothing an earlier attempt wrote carries over.
        band = {};
        const auto* known = bandsOf (m);
        if (known != nullptr ? known->detected : ChannelTarget::detectUnitBand (m.magDb, m.sampleRate, band))
        {
            source = 1;
            return known != nullptr ? known->band : band;
        }
    }
    source = 2;
    return ChannelTarget::defaultBand (id);
}

// An edge of 0 means the unit has no cut-off on that side, and one such unit leaves the whole
// combination open there. HP 80 / LP 2500 with HP 2000 / LP 0 gives HP 80 / LP 0. No bands at all
// give a default Band.
ChannelTarget::Band ChannelTargetPanel::combineBands (const std::vector<ChannelTarget::Band>& bands)
{
    if (bands.empty())
        return {};
    auto band = bands.front();
    for (size_t i = 1; i < bands.size(); ++i)
    {
        const auto& b = bands[i];
        band.hpfHz = band.hpfHz > 0.0f && b.hpfHz > 0.0f ? std::min (band.hpfHz, b.hpfHz) : 0.0f;
        band.lpfHz = band.lpfHz > 0.0f && b.lpfHz > 0.0f ? std::max (band.lpfHz, b.lpfHz) : 0.0f;
    }
    return band;
}

// Without ids or without a curve the result keeps its defaults, with hasCurve false. With draw
// false judgeUnit is told that the curve is not wanted for display, as for the units of the
// average.
ChannelTargetPanel::Evaluation ChannelTargetPanel::evaluate (const std::set<juce::String>& ids, bool draw)
{
    Evaluation e;
    if (ids.empty())
        return e;

    // Live results belong to a combination: two units measured one by one give no live result for
    // the pair.
    const auto key = keyOf (ids);
    const auto liveIt = live.find (key);
    LiveState* state = liveIt != live.end() ? &liveIt->second : nullptr;

    // Data to score.
    float sweepSnr = 0.0f;
    const std::vector<float>* curve = nullptr;
    const MeasuredBands* curveBands = nullptr;   // the analysis of a swept curve
    std::vector<float> liveCurve, liveNoise;
    if (state != nullptr && state->frames >= liveFrames)
    {
        liveCurve = liveResponse (state->spectrum, state->sampleRate);
        // Noise is used only when it lies on the same bins as the signal. Otherwise liveNoise
        // stays empty, and the signal-to-noise step below sets neither a ratio nor tooQuiet.
        if (state->noiseFrames >= 1 && state->noise.size() == state->spectrum.size())
            liveNoise = liveResponse (state->noise, state->sampleRate);
        curve = &liveCurve;
        e.rate = state->sampleRate;
        e.usingLive = true;
    }
    else if (ids.size() == 1)
    {
        for (auto& m : measured)
            if (m.id == *ids.begin() && ! m.magDb.empty())
            {
                curve = &m.magDb;
                curveBands = bandsOf (m);
                e.rate = m.sampleRate;
                sweepSnr = m.snrDb;
            }
    }
    else
    {
        // Adds the sweeps as powers, without regard to phase: two units at 70 dB each give about
        // 73 dB. The first usable record fixes the bin count and the rate.
        std::vector<double> acc;
        size_t n = 0;
        bool first = true;
        for (auto& id : ids)
            for (auto& m : measured)
            {
                if (m.id != id || m.magDb.empty())
                    continue;
                if (acc.empty())
                {
                    acc.assign (m.magDb.size(), 0.0);
                    e.rate = m.sampleRate;
                }
                if (acc.size() != m.magDb.size())
                    continue;
                for (size_t i = 0; i < acc.size(); ++i)
                    acc[i] += std::pow (10.0, m.magDb[i] / 10.0);
                ++n;
                // The poorest ratio among the summed sweeps stands for the sum.
                sweepSnr = first ? m.snrDb : std::min (sweepSnr, m.snrDb);
                first = false;
            }
        // A sum lacking one of the units would be scored as if that unit were silent, so an
        // incomplete set gives no curve at all.
        if (n == ids.size() && ! acc.empty())
        {
            e.summedSweeps.resize (acc.size());
            // The tiny offset keeps the logarithm finite for a bin with no power.
            for (size_t i = 0; i < acc.size(); ++i)
                e.summedSweeps[i] = (float) (10.0 * std::log10 (acc[i] + 1e-30));
            curve = &e.summedSweeps;
            e.usingSum = true;
        }
    }
    if (curve == nullptr)
        return e;
    e.hasCurve = true;

    // Band of the units.
    std::vector<ChannelTarget::Band> bands;
    // Starts at the most certain source and takes the largest value met, so the combination is
    // only as certain as its weakest unit: crossover (0) with default (2) reports 2.
    e.bandSource = 0;
    for (auto& id : ids)
    {
        BandSource source = 2;
        // Only a single unit may have its band read from the curve being scored; the curve of
        // several units shows their joint edges, not those of one.
        bands.push_back (resolveBand (id, ids.size() == 1 ? curve : nullptr, e.rate, source));
        e.bandSource = std::max (e.bandSource, source);
    }
    e.band = combineBands (bands);
    // A band read from live data could shift as the average settles, moving the scored range with
    // it. The first one is therefore kept in the LiveState and used for as long as that state
    // stays locked.
    if (e.bandSource == 1 && e.usingLive)
    {
        if (state->bandLocked)
            e.band = state->band;
        else
        {
            state->band = e.band;
            state->bandLocked = true;
        }
    }

    // Expected response, with the tilt and level set for the combination.
    const auto found = adjust.find (key);
    const TargetAdjust adj = found != adjust.end() ? found->second : TargetAdjust {};
    if (ids.size() == 1)
        ChannelTarget::estimateChannelResponse (targetFreqs, targetDb, e.band, { adj.tilt, adj.level }, e.rate,
                                                e.targetHz, e.targetDb);
    else
    {
        // The sum is estimated from each unit's own band, as the combined band no longer tells
        // where one unit hands over to the next. The sources are discarded here so that
        // e.bandSource stays as found above.
        std::vector<ChannelTarget::Band> own;
        for (auto& id : ids)
        {
            BandSource unused = 2;
            own.push_back (resolveBand (id, nullptr, e.rate, unused));
        }
        ChannelTarget::estimateSum (targetFreqs, targetDb, own, { adj.tilt, adj.level }, e.rate, e.targetHz, e.targetDb);
    }

    // Judged and drawn moved onto the target, only where the units stand
    // clear of the cabin heard in silence; the signal-to-noise ratio below
    // reads the spectra as measured.
    // Fixes only where the units play, and no boost the live EQ would not
    // apply.
    auto judged = ChannelTarget::judgeUnit (*curve, e.rate, e.targetHz, e.targetDb, e.band, e.bandSource == 0, liveNoise,
                                            curveBands != nullptr ? &curveBands->powers : nullptr, draw);
    e.drawn = std::move (judged.aligned);
    e.score = judged.score;

    // Without either flag the score gives no range over which to measure levels. allInNoise is let
    // in so that a unit drowned by the cabin is reported as too quiet and not as unmeasured.
    if (e.score.valid || e.score.allInNoise)
    {
        if (e.usingLive && ! liveNoise.empty())
        {
            // Levels are taken from the raw spectra over the scored range: a signal at -42 dB over
            // noise at -51 dB gives a ratio of 9 dB.
            const float s = meanBandLevel (state->spectrum, e.rate, e.score.fromHz, e.score.toHz, 25);
            const float n = meanBandLevel (state->noise, e.rate, e.score.fromHz, e.score.toHz, 25);
            e.signalDbfs = s;
            e.snrDb = s - n;
            e.tooQuiet = e.snrDb < minSnrDb || e.score.allInNoise;
        }
        else if (! e.usingLive && sweepSnr > 0.0f)
        {
            // A sweep brings its own ratio; 0 or less means none is known, and then the curve is
            // not held back. signalDbfs keeps its default, as there is no live level to show.
            e.snrDb = sweepSnr;
            e.tooQuiet = sweepSnr < minSnrDb;
        }
    }
    // No correction is offered from a curve that may be mostly noise; the empty list also disables
    // the apply button.
    if (e.tooQuiet)
        e.score.fixes.clear();
    return e;
}

// Call after a change to the selection, the measurements, the target or the run state.
void ChannelTargetPanel::refreshScore()
{
    // Reset ahead of the early returns, so that with nothing selected applyFixes finds no fixes
    // from an earlier selection.
    score = {};
    usingLive = false;
    tooQuiet = false;
    signalDbfs = -120.0f;
    snrDb = 0.0f;

    auto clearView = [this]
    {
        chart->clearAllTraces();
        chart->clearTarget();
        gauge->clear();
    };

    if (entries.empty())
    {
        clearView();
        statusLabel.setText (utf8 ("Channels 화면에서 채널을 먼저 선택해 주세요."), juce::dontSendNotification);
        infoLabel.setText ({}, juce::dontSendNotification);
        averageLabel.setText ({}, juce::dontSendNotification);
        applyButton.setEnabled (false);
        repaint();
        return;
    }
    if (selected.empty())
    {
        clearView();
        statusLabel.setText (utf8 ("잴 채널을 하나 이상 눌러 주세요. 두 개 이상 고르면 함께 울려서 잽니다."),
                             juce::dontSendNotification);
        infoLabel.setText ({}, juce::dontSendNotification);
        repaint();
        return;
    }

    const auto key = selectionKey();
    auto shown = evaluate (selected);
    score = shown.score;
    bandSource = shown.bandSource;
    usingLive = shown.usingLive;
    usingSum = shown.usingSum;
    summedSweeps = shown.summedSweeps;
    tooQuiet = shown.tooQuiet;
    signalDbfs = shown.signalDbfs;
    snrDb = shown.snrDb;

    const auto found = adjust.find (key);
    const TargetAdjust adj = found != adjust.end() ? found->second : TargetAdjust {};

    if (! shown.hasCurve)
    {
        clearView();
        infoLabel.setText ({}, juce::dontSendNotification);
    }
    else
    {
        const auto& band = shown.band;
        chart->clearAllTraces();
        chart->sampleRate = shown.rate;
        juce::uint32 colour = VYRLookAndFeel::highlight;
        // Several units share one trace, drawn in the colour of the first id in set order.
        for (auto& e : entries)
            if (e.id == *selected.begin())
                colour = e.colour;
        chart->setTrace (0, shown.drawn, colour, selectionLabel().toStdString(), false, true);
        chart->setTarget (shown.targetHz, shown.targetDb);
        chart->targetTolerance = 3.6f;
        chart->repaint();
        if (score.valid && ! tooQuiet)
            gauge->setScore (score.score);
        else
            gauge->clear();

        auto info = (usingLive ? utf8 ("핑크노이즈 실시간") : usingSum ? utf8 ("스윕 합산(추정)") : utf8 ("스윕 측정값"))
                  + utf8 (" · ") + bandSourceText (bandSource) + "   "
                  + (band.hpfHz > 0.0f ? "HP " + frequencyLabel (band.hpfHz) + "Hz" : utf8 ("HP 없음")) + utf8 (" · ")
                  + (band.lpfHz > 0.0f ? "LP " + frequencyLabel (band.lpfHz) + "Hz" : utf8 ("LP 없음"));
        if (score.valid)
            info << "   " << utf8 ("채점 구간 ") << frequencyLabel (score.fromHz) << " ~ " << frequencyLabel (score.toHz) << "Hz";
        // The default of -120 marks that no live level was measured, so a sweep's ratio does not
        // appear in this line.
        if (signalDbfs > -119.0f)
            info << "   " << juce::String (signalDbfs, 1) << " dBFS" << utf8 ("  ·  신호 대 잡음 ")
                 << juce::String (snrDb, 1) << " dB";
        if (std::abs (adj.level) > 0.05f)
            info << utf8 ("   ·  목표 레벨 ") << (adj.level > 0.0f ? "+" : "") << juce::String (adj.level, 1) << " dB";
        infoLabel.setText (info, juce::dontSendNotification);
    }

    // Status line.
    const auto liveIt = live.find (key);
    const LiveState* state = liveIt != live.end() ? &liveIt->second : nullptr;
    // Later assignments override earlier ones: a device notice beats the stopped text, which beats
    // the messages on level and progress. A valid score with a ratio of 20 dB or more, or none
    // known, leaves the line empty unless one of those two applies.
    juce::String status;
    const auto snrText = juce::String (snrDb, 1);
    if (tooQuiet)
        status = utf8 ("소리가 너무 작습니다 — 소음보다 ") + snrText + utf8 (" dB 클 뿐입니다 (채점에는 ") + "12"
               + utf8 (" dB 이상 필요). 출력을 올리고 다시 재세요.");
    else if (! score.valid)
    {
        if (running && noisePhase)
            status = utf8 ("차 안 소음을 먼저 재고 있습니다. 조용히 해주세요...");
        else if (running && state != nullptr && state->frames < liveFrames)
            status = utf8 ("측정 중입니다. 잠시만 기다려 주세요...");
        else
            status = utf8 ("'핑크노이즈 재생'을 눌러 고른 채널을 측정하세요.");
    }
    else if (snrDb > 0.0f && snrDb < 20.0f)
        status = utf8 ("신호가 소음보다 ") + snrText + utf8 (" dB 큽니다. 점수는 나오지만, 출력을 조금 더 올리면 더 정확합니다.");
    if (! running && stoppedKey.isNotEmpty() && stoppedKey == key)
        status = stoppedText();
    if (! running && deviceNotice.isShown())
        status = deviceNotice.getText();
    statusLabel.setText (status, juce::dontSendNotification);

    // Average over the units measured alone: each unit's score as the gauge
    // shows it with that unit alone selected.
    unitSum = 0.0f;
    unitCount = 0;
    liveResults.clear();
    for (auto& entry : entries)
    {
        if (entry.switchedOff)
            continue;
        // The key of a single unit is its id, so equality means this unit alone is selected and
        // its evaluation can be reused.
        const auto unit = entry.id == key ? shown : evaluate ({ entry.id }, false);
        // A live unit that is too quiet is still listed, with an empty score, so a reader can tell
        // it from one not measured live.
        if (unit.usingLive)
            liveResults[entry.id] = { unit.tooQuiet ? ChannelTarget::Score {} : unit.score, unit.tooQuiet };
        if (! unit.score.valid || unit.tooQuiet)
            continue;
        unitSum += unit.score.score;
        ++unitCount;
    }
    if (unitCount >= 1)
    {
        // The text shows the rounded value while the colour follows the exact one: 84.6 reads as
        // 85 but is yellow.
        const float average = unitSum / (float) unitCount;
        averageLabel.setText (utf8 ("유닛 평균 ") + juce::String ((int) std::round (average)) + utf8 ("점  ·  측정된 유닛 ")
                                  + juce::String (unitCount) + utf8 ("개"),
                              juce::dontSendNotification);
        averageLabel.setColour (juce::Label::textColourId, juce::Colour (scoreColour (average)));
    }
    else
        averageLabel.setText ({}, juce::dontSendNotification);

    applyButton.setEnabled (! score.fixes.empty() && (onApplyChannelFixes != nullptr || onApplyFixes != nullptr));
    repaint();
}

// Just one callback is called, the one with channel ids taking precedence. The pairs are a copy,
// so they stay intact if the receiver causes a rescoring that replaces score.
void ChannelTargetPanel::applyFixes()
{
    if ((! onApplyChannelFixes && ! onApplyFixes) || score.fixes.empty())
        return;
    std::vector<std::pair<float, float>> pairs;
    for (auto& fix : score.fixes)
        pairs.emplace_back (fix.hz, fix.gainDb);
    if (onApplyChannelFixes)
        onApplyChannelFixes (fixChannels(), pairs);
    else
        onApplyFixes (pairs);
}

juce::StringArray ChannelTargetPanel::fixChannels() const
{
    juce::StringArray ids;
    for (auto& e : entries)
        if (selected.count (e.id) > 0)
            ids.addIfNotAlreadyThere (e.id);
    // Selected ids without a chip follow in set order; ids already added are skipped.
    for (auto& id : selected)
        ids.addIfNotAlreadyThere (id);
    return ids;
}
