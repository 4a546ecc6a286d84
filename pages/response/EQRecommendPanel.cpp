/*
 * Turns the stored channel measurements into a recommended graphic EQ and lets the user apply it
 * or copy it as a table. A refresh pulls the measurements and builds the list of sources: one per
 * channel, one per left/right pair and one common average. A computation refreshes first, then
 * averages the chosen source, designs gains against a target and draws the chart traces. Applying
 * hands the gains to a callback and stores them in a history by source key. A later computation
 * can continue from that entry, and the history can be exported and restored. The table and the
 * apply and copy actions depend on a result being present, and choosing another source or
 * restoring a history drops it.
 */
#include "pages/response/EQRecommendPanel.h"

#include "core/ChannelMeasurement.h"
#include "core/AudioEngine.h"
#include "core/ChannelTarget.h"
#include "core/CurveTools.h"
#include "core/EngineFilters.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// Bound in both directions for gains coming in through restoreRecommendations. It equals the top
// of the cut slider (12) and lies above that of the boost slider (6), so it is no tighter than
// what the sliders permit.
constexpr float gainLimitDb = 12.0f;
const juce::Colour boostColour (VYRLookAndFeel::good);
const juce::Colour cutColour (VYRLookAndFeel::highlight);

/** A number's text without trailing zeros after the point ("1.50" → "1.5", "2.00" → "2"). */
juce::String formatTrimmedNumber (double value, int decimals)
{
    auto s = juce::String (value, decimals);
    // The check for a point protects whole numbers: without it "200" would lose its zeros and
    // become "2".
    if (s.containsChar ('.'))
    {
        s = s.trimCharactersAtEnd ("0");
        s = s.trimCharactersAtEnd (".");
    }
    return s;
}

/** A letter of a channel name: Latin letters, and any character beyond
    ASCII (Hangul and others) that is not white space. */
bool isNameLetter (juce::juce_wchar c)
{
    // Digits and punctuation are not letters here, so in "Door2L" the L still counts as a side
    // mark, while in "Tweeter" the letter before the final r rules it out.
    if (c < 128)
        return juce::CharacterFunctions::isLetter (c);
    return ! juce::CharacterFunctions::isWhitespace (c);
}

/** Takes `wanted` pixels from `left` (never more than is left). */
int take (int& left, int wanted)
{
    // The clamp at zero lets callers pass a negative or oversized request: the first takes
    // nothing, the second takes what remains, so `left` does not drop below zero.
    const int w = std::max (0, std::min (wanted, left));
    left -= w;
    return w;
}
} // namespace

//==============================================================================
EQRecommendPanel::Recommendation EQRecommendPanel::Recommendation::fromSession (const Session::RecommendEntry& entry)
{
    Recommendation r;
    r.key = entry.key;
    // Copies only as many gains as both sides hold. A shorter entry leaves the remaining bands as
    // a new Recommendation has them, and a longer one is cut off. Values are not checked here;
    // restoreRecommendations does that.
    std::copy_n (entry.gains.begin(), std::min (entry.gains.size(), r.gains.size()), r.gains.begin());
    r.round = entry.round;
    return r;
}

Session::RecommendEntry EQRecommendPanel::Recommendation::toSession() const
{
    Session::RecommendEntry e;
    e.key = key;
    e.gains.assign (gains.begin(), gains.end());
    e.round = round;
    return e;
}

// Finds the side from the end of the name, ignoring case, and returns the rest in `base` so that
// two channels can be paired by equal bases. "Front L" gives left and "Front", "Front_R" gives
// right and "Front". Without a side mark the base is the whole trimmed name.
EQRecommendPanel::Side EQRecommendPanel::splitChannelSide (const juce::String& name, juce::String& base)
{
    const auto t = name.trim();
    static const struct { const char* suffix; Side side; } suffixes[] = {
        { "Left", Side::left }, { "Right", Side::right }, { "L", Side::left },
        { "R", Side::right },   { "\xec\xa2\x8c", Side::left }, { "\xec\x9a\xb0", Side::right },   // 좌, 우
    };

    for (auto& s : suffixes)
    {
        const auto suffix = utf8 (s.suffix);
        // A name that is nothing but the suffix, such as "L", is left whole, since no base would
        // remain to pair by. It also guarantees that `rest` below has a last character.
        if (t.length() <= suffix.length() || ! t.endsWithIgnoreCase (suffix))
            continue;

        const auto rest = t.dropLastCharacters (suffix.length());
        const auto last = rest.getLastCharacter();
        // A suffix directly after a letter is part of a word, not a side mark. This holds for
        // Hangul too, so a Korean side mark needs a space, digit or other separator before it.
        if (isNameLetter (last))
            continue;

        base = rest.trimEnd().trimCharactersAtEnd ("-_ ");
        return s.side;
    }

    base = t;
    return Side::none;
}

juce::String EQRecommendPanel::formatFrequency (float hz)
{
    if (hz < 1000.0f)
        return formatTrimmedNumber (hz, hz < 100.0f ? 1 : 0);

    const double k = hz / 1000.0;
    return formatTrimmedNumber (k, k < 10.0 ? 2 : 1) + "k";
}

// The key identifies a source across refreshes and in the history, where labels would not do
// because they change. A pair lists its left id first, as refreshMeasurements builds it, so its
// key stays the same. An empty id list stands for the common average and gives "*".
juce::String EQRecommendPanel::sourceKey (const Source& source)
{
    return source.channelIds.isEmpty() ? juce::String ("*") : source.channelIds.joinIntoString ("+");
}

//==============================================================================
EQRecommendPanel::EQRecommendPanel (AudioEngine& e)
    : engine (e)
{
    chart = std::make_unique<SpectrumDisplay>();
    chart->setDbRange (-24.0f, 12.0f);

    sourceBox.setTextWhenNothingSelected (utf8 ("측정된 채널 없음"));
    sourceBox.setTextWhenNoChoicesAvailable (utf8 ("측정된 채널 없음"));
    sourceBox.onChange = [this] { sourceChanged(); };
    addAndMakeVisible (sourceBox);

    // Item ids are the position plus one, and currentSettings looks the count up by id in its own
    // copy of this list. The two lists must keep the same order; id 3 is the default of 10 bands.
    const int bandCounts[] = { 5, 7, 10, 15, 31 };
    for (int i = 0; i < 5; ++i)
        bandBox.addItem (juce::String (bandCounts[i]) + utf8 ("밴드"), i + 1);
    bandBox.setSelectedId (3, juce::dontSendNotification);
    addAndMakeVisible (bandBox);

    // The ids do not follow the display order. targetCurve tests for 3 and 2 and treats the rest
    // as the sloped curve, so reordering the items is harmless but renumbering them is not.
    targetBox.addItem (utf8 ("현재 목표 곡선"), 3);
    targetBox.addItem ("Harman In-Car", 1);
    targetBox.addItem (utf8 ("평탄"), 2);
    targetBox.setSelectedId (3, juce::dontSendNotification);
    addAndMakeVisible (targetBox);

    addSliderRow (cutSlider, cutLabel, 3.0, 12.0, 6.0, utf8 ("최대 컷"));
    addSliderRow (boostSlider, boostLabel, 0.0, 6.0, 3.0, utf8 ("최대 부스트"));
    addSliderRow (minSlider, minLabel, 0.5, 3.0, 1.0, utf8 ("최소 보정"));

    continueToggle.setButtonText (utf8 ("보정 포함 재측정"));
    continueToggle.setTooltip (utf8 ("차량 DSP에 이전 보정을 넣은 뒤 다시 측정했다면 켜세요. 이전 값에서 이어서 맞춥니다."));
    addAndMakeVisible (continueToggle);

    computeButton.setButtonText (utf8 ("EQ 계산"));
    computeButton.onClick = [this] { computeRecommendation(); };
    applyButton.setButtonText (utf8 ("라이브 EQ에 적용"));
    applyButton.onClick = [this] { applyToLiveEq(); };
    copyButton.setButtonText (utf8 ("복사"));
    copyButton.onClick = [this] { copyTable(); };
    addAndMakeVisible (computeButton);
    addAndMakeVisible (applyButton);
    addAndMakeVisible (copyButton);

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    statusLabel.setFont (juce::Font (13.0f));
    addAndMakeVisible (statusLabel);

    addAndMakeVisible (*chart);
}

EQRecommendPanel::~EQRecommendPanel() = default;

void EQRecommendPanel::addSliderRow (juce::Slider& slider, juce::Label& label, double minimum, double maximum,
                                     double value, const juce::String& caption)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (minimum, maximum, 0.5);
    slider.setValue (value, juce::dontSendNotification);

    // The callback keeps references to the slider and label, so both must live as long as it can
    // fire; the caller passes members. The caption is captured by value because the argument is a
    // temporary that is gone after the constructor.
    auto update = [&slider, &label, caption]
    {
        label.setText (caption + " " + juce::String (slider.getValue(), 1) + " dB", juce::dontSendNotification);
    };
    slider.onValueChange = update;
    // setValue above sent no notification, so the label gets its first text from this direct call.
    update();

    label.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    label.setFont (juce::Font (13.0f));
    addAndMakeVisible (slider);
    addAndMakeVisible (label);
}

//==============================================================================
void EQRecommendPanel::refreshMeasurements()
{
    // The source shown stays chosen (by its channels: a channel switched
    // on or off changes its label).
    const auto* before = selectedSource();
    // The key must be taken as a string before `sources` is cleared, since `before` points into
    // that vector and dangles afterwards.
    const auto shown = before != nullptr ? sourceKey (*before) : juce::String();

    if (measuredProvider)
        measured = measuredProvider();

    // A switched-off channel's result is kept and may still be chosen, but
    // it reads as switched off, and the common EQ of all channels leaves it
    // out.
    sources.clear();
    // Single channels come first, so with no earlier selection to restore, the first measured
    // channel is chosen.
    for (auto& m : measured)
        sources.push_back ({ listedChannelName (m.name, m.switchedOff), juce::StringArray (m.id) });

    if (! measured.empty())
    {
        // Each left channel is matched with the right channels of exactly the same base, so "Front
        // L" and "Front R" yield one extra entry holding both ids. The outer loop takes lefts
        // only, which keeps a pair from appearing twice with its sides swapped.
        for (auto& left : measured)
        {
            juce::String leftBase;
            if (splitChannelSide (left.name, leftBase) != Side::left)
                continue;
            for (auto& right : measured)
            {
                juce::String rightBase;
                if (&right != &left && splitChannelSide (right.name, rightBase) == Side::right
                    && rightBase == leftBase)
                    sources.push_back ({ leftBase + utf8 (" 좌우 평균")
                                             + (left.switchedOff || right.switchedOff ? utf8 (" (꺼진 채널 포함)") : juce::String()),
                                         juce::StringArray (left.id, right.id) });
            }
        }
    }

    // A common average makes sense from two switched-on channels up. Its empty id list is what
    // averageChannelResponse, sourceKey and computeRecommendation read as "all switched-on
    // channels".
    const auto switchedOn = std::count_if (measured.begin(), measured.end(), [] (const Measured& m) { return ! m.switchedOff; });
    if (switchedOn >= 2)
        sources.push_back ({ utf8 ("전체 채널 평균 (공통 EQ)"), {} });

    sourceBox.clear (juce::dontSendNotification);
    // Falls back to the first source when the earlier one no longer exists. Ids start at 1 because
    // a ComboBox uses 0 for no selection.
    int selected = 1;
    for (size_t k = 0; k < sources.size(); ++k)
    {
        // A source without a label is not listed but still uses up its number, so item ids keep
        // matching positions in `sources`.
        if (sources[k].label.isNotEmpty())
            sourceBox.addItem (sources[k].label, (int) k + 1);
        if (sourceKey (sources[k]) == shown && shown.isNotEmpty())
            selected = (int) k + 1;
    }
    // Selecting silently matters: a notification would run sourceChanged and throw away the
    // current result on every refresh.
    if (! sources.empty())
        sourceBox.setSelectedId (selected, juce::dontSendNotification);

    if (measured.empty())
        statusLabel.setText (utf8 ("타임 얼라인먼트에서 채널을 먼저 측정하세요"), juce::dontSendNotification);
}

// Returns null when nothing is selected. The pointer leads into `sources` and is valid only until
// the next refreshMeasurements.
const EQRecommendPanel::Source* EQRecommendPanel::selectedSource() const
{
    const int index = sourceBox.getSelectedId() - 1;
    return index >= 0 && index < (int) sources.size() ? &sources[(size_t) index] : nullptr;
}

// Resamples the selected channels onto one grid of 48 points per octave from 20 Hz to 20 kHz and
// averages them there, so channels with different bin counts or sample rates can be combined.
// Returns false, with the outputs untouched, when no channel matches.
bool EQRecommendPanel::averageChannelResponse (const Source& source, std::vector<float>& freqs,
                                               std::vector<float>& levels) const
{
    std::vector<const Measured*> selected;
    for (auto& m : measured)
        if (source.channelIds.isEmpty() ? ! m.switchedOff : source.channelIds.contains (m.id))
            selected.push_back (&m);
    if (selected.empty())
        return false;

    freqs.clear();
    const double step = std::pow (2.0, 1.0 / 48.0);
    for (double f = 20.0; f <= 20000.0; f *= step)
        freqs.push_back ((float) f);

    std::vector<double> sum (freqs.size(), 0.0);
    std::vector<float> binHz;
    for (auto* m : selected)
    {
        const auto n = m->magDb.size();
        if (n <= 3)
            continue;
        binHz.resize (n);
        // The bins run evenly from 0 Hz to half the sample rate, both ends included. With 4097
        // bins at 48000 Hz the spacing is 24000 / 4096, about 5.86 Hz.
        const double spacing = m->sampleRate * 0.5 / (double) std::max<size_t> (n - 1, 1);
        for (size_t i = 0; i < n; ++i)
            binHz[i] = (float) ((double) i * spacing);
        for (size_t j = 0; j < freqs.size(); ++j)
        {
            const float level = curveBandAverageDb (binHz, m->magDb, freqs[j], 1.0f / 96.0f);
            // Averages power rather than decibels, and phase plays no part. Two channels at 0 and
            // -10 dB give (1 + 0.1) / 2 = 0.55, about -2.6 dB, where a mean of the decibel values
            // would give -5.
            sum[j] += std::pow (10.0, level / 10.0);
        }
    }

    levels.resize (freqs.size());
    // The floor of 1e-30 keeps the logarithm away from zero; the lowest possible level is thus
    // -300 dB.
    for (size_t j = 0; j < freqs.size(); ++j)
        levels[j] = (float) (10.0 * std::log10 (std::max (sum[j] / (double) selected.size(), 1e-30)));
    return true;
}

void EQRecommendPanel::targetCurve (std::vector<float>& freqs, std::vector<float>& dB) const
{
    const int choice = targetBox.getSelectedId();
    // The current target comes from the provider if it delivers a usable curve, otherwise from the
    // copy left by setTarget. If both are empty or have mismatched lengths, the code falls through
    // to the sloped curve below.
    if (choice == 3)
    {
        std::vector<float> f, d;
        if (targetProvider && targetProvider (f, d) && ! f.empty() && f.size() == d.size())
        {
            freqs = std::move (f);
            dB = std::move (d);
            return;
        }
        if (! targetFreqs.empty() && targetFreqs.size() == targetDb.size())
        {
            freqs = targetFreqs;
            dB = targetDb;
            return;
        }
    }

    freqs.clear();
    dB.clear();
    const double step = std::pow (2.0, 1.0 / 12.0);
    double f = 20.0;
    for (int k = 0; k < 120 && f <= 20000.0; ++k, f *= step)
    {
        freqs.push_back ((float) f);
        // Choice 2 is flat at 0 dB. Otherwise the curve is flat up to 2 kHz and then falls 3 dB
        // per octave: -3 dB at 4 kHz, -6 dB at 8 kHz.
        dB.push_back (choice == 2 ? 0.0f : (float) (-3.0 * std::log2 (std::max (f, 2000.0) / 2000.0)));
    }
}

EqRecommendSettings EQRecommendPanel::currentSettings() const
{
    static const int bandCounts[] = { 5, 7, 10, 15, 31 };
    EqRecommendSettings s;
    const int id = bandBox.getSelectedId();
    s.bands = id >= 1 && id <= 5 ? bandCounts[id - 1] : 10;
    s.minCorrectionDb = (float) minSlider.getValue();
    s.maxCutDb = (float) cutSlider.getValue();
    s.maxBoostDb = (float) boostSlider.getValue();
    s.lowHz = 40.0f;
    s.highHz = 16000.0f;
    const double rate = engine.sampleRate.load();
    // A rate of zero or less from the engine is replaced by 48000, so the filter calculations get
    // a positive rate.
    s.sampleRate = rate > 0.0 ? rate : 48000.0;
    return s;
}

void EQRecommendPanel::computeRecommendation()
{
    // Must come before selectedSource, because it rebuilds the vector that the returned pointer
    // leads into.
    refreshMeasurements();

    const auto* source = selectedSource();
    if (source == nullptr)
    {
        statusLabel.setText (utf8 ("측정된 채널이 없습니다. 타임 얼라인먼트에서 먼저 측정하세요."), juce::dontSendNotification);
        return;
    }

    std::vector<float> freqs, levels;
    if (! averageChannelResponse (*source, freqs, levels))
        return;

    std::vector<float> targetF, targetL;
    targetCurve (targetF, targetL);
    const auto key = sourceKey (*source);

    const auto previous = history.find (key);
    // Continuing needs both the toggle and an entry for this same source. Only applying or
    // restoring writes the history, so repeated computations without applying start from the same
    // gains and show the same round.
    const bool continuing = continueToggle.getToggleState() && previous != history.end();
    auto settings = currentSettings();
    // No boost below the band the source's units are meant to play: a unit
    // measured flat (a tweeter) would otherwise be boosted in the bass.
    auto units = source->channelIds;
    if (units.isEmpty())
        for (const auto& m : measured)
            if (! m.switchedOff)   // as the average of every channel
                units.add (m.id);
    settings.boostFromHz = ChannelTarget::defaultRange (units).first;

    result = designEqRecommendation (freqs, levels, targetF, targetL, settings,
                                     continuing ? previous->second.gains.data() : nullptr);
    resultKey = key;
    // A copy, not the pointer, since the next refresh rebuilds `sources` while the result may
    // still be shown and applied.
    resultSource = *source;

    if (continuing)
    {
        round = previous->second.round + 1;
        maxChange = 0.0f;
        // The largest change in a single band decides whether the status reports convergence. If
        // the biggest move is from -4.0 to -4.5 dB, the change of 0.5 lies under a minimum
        // correction of 1.0 and counts as converged.
        for (size_t b = 0; b < result.gains.size(); ++b)
            maxChange = std::max (maxChange, std::abs (result.gains[b] - previous->second.gains[b]));
    }
    else
    {
        round = 1;
        maxChange = 0.0f;
    }
    hasResult = true;

    std::vector<float> measuredCurve (freqs.size()), predicted (freqs.size()), eq (freqs.size());
    for (size_t j = 0; j < freqs.size(); ++j)
    {
        measuredCurve[j] = curveBandAverageDb (freqs, levels, freqs[j], 1.0f / 12.0f) - result.levelOffsetDb;
        eq[j] = (float) graphicEqResponseDb (result.gains, freqs[j], settings.sampleRate);
        predicted[j] = measuredCurve[j] + eq[j];
        // When continuing, the measurement already contains the earlier correction, so only the
        // difference may be added. With +2 dB measured, -4 dB earlier and -6 dB now, the
        // prediction is 2 - 6 + 4 = 0 dB.
        if (continuing)
            predicted[j] -= (float) graphicEqResponseDb (previous->second.gains, freqs[j], settings.sampleRate);
    }
    chart->setTraceXY (0, freqs, measuredCurve, 0xd9ff5d6c, utf8 ("측정").toStdString());
    chart->setTraceXY (1, freqs, predicted, VYRLookAndFeel::good, utf8 ("보정 후 예상").toStdString());
    chart->setTraceXY (2, freqs, eq, 0xb24fd1ff, utf8 ("EQ 곡선").toStdString());
    chart->setTarget (targetF, targetL);

    auto status = utf8 ("오차 ") + juce::String (result.errorBeforeDb, 1) + utf8 (" → ")
                + juce::String (result.errorAfterDb, 1) + " dB RMS";
    if (continuing)
    {
        status << utf8 (" · ") << round << utf8 ("회차");
        if (maxChange < settings.minCorrectionDb)
            status << utf8 (" · 수렴 — 더 바꿀 필요 없음");
        else
            status << utf8 (" · 최대 변화 ") << juce::String (maxChange, 1) << " dB";
    }
    statusLabel.setText (status, juce::dontSendNotification);
    repaint();
}

void EQRecommendPanel::applyToLiveEq()
{
    if (! hasResult)
    {
        statusLabel.setText (utf8 ("먼저 EQ 계산을 누르세요"), juce::dontSendNotification);
        return;
    }

    // The gains belong to the source they were computed for, whatever the
    // box shows after a refresh.
    if (onApply)
        onApply (resultSource.channelIds, result.gains);

    // Replaces the source's earlier entry and becomes the starting point for the next round. The
    // round number is set by the computation, so applying the same result twice does not raise it.
    history[resultKey] = { resultKey, result.gains, round };

    statusLabel.setText (resultSource.label + utf8 (" — ") + juce::String (result.activeBands) + utf8 ("밴드 적용 (")
                             + juce::String (round) + utf8 ("회차)"),
                         juce::dontSendNotification);
}

juce::String EQRecommendPanel::tableText() const
{
    juce::String csv ("Freq(Hz),Gain(dB),Q\n");
    const auto& centres = eqBandCentres();
    for (size_t b = 0; b < result.gains.size() && b < centres.size(); ++b)
    {
        const float gain = result.gains[b];
        // Gains under 0.05 dB would print as 0.0 and are left out; paint uses the same threshold,
        // so both tables follow one rule.
        if (std::abs (gain) < 0.05f)
            continue;
        const float hz = centres[b];
        // Frequencies are written as plain numbers without the "k" form, so the column stays
        // numeric: a band at 1000 Hz with -3.5 dB becomes "1000,-3.5,1.41".
        csv << juce::String (hz, hz < 100.0f ? 1 : 0) << "," << juce::String (gain, 1) << ",1.41\n";
    }
    return csv;
}

void EQRecommendPanel::copyTable()
{
    if (! hasResult)
        return;

    const auto csv = tableText();
    juce::SystemClipboard::copyTextToClipboard (csv);

    // The clipboard may take nothing (no owner, no display): read it back.
    const bool taken = juce::SystemClipboard::getTextFromClipboard() == csv;
    statusLabel.setText (taken ? utf8 ("표를 클립보드에 복사했습니다") : utf8 ("클립보드에 복사하지 못했습니다"),
                         juce::dontSendNotification);
}

void EQRecommendPanel::sourceChanged()
{
    // Gains on show would no longer match the source in the box. Dropping them brings back the
    // hint in the table and makes applying and copying refuse until the next computation; the
    // chart keeps its last traces.
    hasResult = false;
    repaint();
}

// Keeps a copy for targetCurve to fall back on. Nothing is recomputed here, so a new target takes
// effect with the next computation.
void EQRecommendPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    targetFreqs = freqs;
    targetDb = dB;
}

std::vector<EQRecommendPanel::Recommendation> EQRecommendPanel::exportRecommendations() const
{
    std::vector<Recommendation> out;
    for (auto& [key, rec] : history)
        out.push_back (rec);
    // Sorting by key gives a fixed output order that does not depend on how the history container
    // orders its entries.
    std::sort (out.begin(), out.end(), [] (const Recommendation& a, const Recommendation& b)
               { return a.key.toStdString() < b.key.toStdString(); });
    return out;
}

void EQRecommendPanel::restoreRecommendations (const std::vector<Recommendation>& records)
{
    // The restored records replace the history entirely instead of merging with it. If two records
    // share a key, the later one wins.
    history.clear();
    for (auto rec : records)
    {
        for (auto& g : rec.gains)
            g = std::isfinite (g) ? juce::jlimit (-gainLimitDb, gainLimitDb, g) : 0.0f;
        history[rec.key] = rec;
    }
    hasResult = false;
    repaint();
}

void EQRecommendPanel::visibilityChanged()
{
    // Measurements are made elsewhere, so the list is brought up to date each time the panel
    // becomes visible.
    if (isVisible())
        refreshMeasurements();
}

//==============================================================================
void EQRecommendPanel::resized()
{
    const int W = std::max (0, getWidth() - 16);
    const int H = std::max (0, getHeight() - 16);

    // Row 1.
    const int r1 = std::min (44, H);
    int left = W, x = 8;
    // Places controls from left to right out of a shrinking width budget, so a narrow panel
    // shortens or hides the last ones instead of letting them overrun. With 700 px available, the
    // first four and their gaps use 622, the apply button gets 78 of its 150 and the copy button
    // gets none.
    auto place = [&] (juce::Component& c, int wanted, int y, int h)
    {
        const int w = take (left, wanted);
        c.setBounds (x, y, w, h);
        x += w;
    };
    auto gap = [&] { x += take (left, 8); };

    place (sourceBox, 220, 8, r1);      gap();
    place (targetBox, 160, 8, r1);      gap();
    place (bandBox, 100, 8, r1);        gap();
    place (computeButton, 110, 8, r1);  gap();
    place (applyButton, 150, 8, r1);    gap();
    place (copyButton, 80, 8, r1);

    // Row 2.
    int vLeft = H - r1;
    // `vLeft` is the height still free and must be reduced together with each step of `y`; the
    // chart and table get whatever remains at the end.
    int y = 8 + r1 + take (vLeft, 8);
    const int r2 = take (vLeft, 44);
    left = W;
    x = 8;
    for (auto [slider, label] : { std::pair<juce::Slider*, juce::Label*> { &cutSlider, &cutLabel },
                                  { &boostSlider, &boostLabel }, { &minSlider, &minLabel } })
    {
        const int w = take (left, 200);
        const int captionH = std::min (22, r2);
        label->setBounds (x, y, w, captionH);
        slider->setBounds (x, y + captionH, w, r2 - captionH);
        x += w;
        x += take (left, 12);
    }
    place (continueToggle, 190, y, r2);
    y += r2;

    // Status line.
    y += take (vLeft, 8);
    const int statusH = take (vLeft, 36);
    statusLabel.setBounds (8, y, W, statusH);
    y += statusH;

    // Chart and table panel.
    y += take (vLeft, 8);
    const int chartH = vLeft;
    // The table gets a third of the width but at least 260 px, with a 12 px gap. At W = 900 the
    // chart is 900 - 300 - 12 = 588 px wide and the table 300. When nothing is left for the chart
    // its width becomes 0 and the table uses the space.
    int chartW = W - std::max (260, W / 3) - 12;
    if (chartW < 1)
        chartW = 0;
    chart->setBounds (8, y, chartW, chartH);
    const int tableX = 8 + chartW + 12;
    tableBounds = { tableX, y, std::max (0, getWidth() - 8 - tableX), chartH };
}

void EQRecommendPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    // resized sets these bounds, so nothing is drawn in the card before a layout or when no height
    // is left.
    if (tableBounds.isEmpty())
        return;
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (tableBounds.toFloat(), 16.0f);

    const int x0 = tableBounds.getX() + 16;
    const int iw = std::max (0, tableBounds.getWidth() - 32);
    int y = tableBounds.getY() + 16;
    int h = std::max (0, tableBounds.getHeight() - 32);
    // Moves `y` down and shrinks `h` by the same amount, so `h` is the free height inside the
    // card's padding. Each drawn block must be followed by this call or the next one lands on top
    // of it.
    auto consume = [&] (int wanted) { const int got = take (h, wanted); y += got; return got; };

    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    {
        const int lineH = std::min (24, h);
        g.drawText (utf8 ("권장 EQ (라이브 EQ 31밴드, Q ") + "1.41" + ")", x0, y, iw, lineH,
                    juce::Justification::centredLeft, true);
        consume (lineH);
    }
    consume (8);

    if (! hasResult)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (utf8 ("채널을 고르고 [EQ 계산]을 누르세요.\n\n표의 값이 그대로 라이브 EQ에 적용되고, "
                                "차량 DSP에 같은 값을 입력하면 됩니다."),
                          x0, y, iw, std::min (120, h), juce::Justification::topLeft, 6);
        return;
    }

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (12.0f));
    {
        const int lineH = std::min (18, h);
        g.drawText (utf8 ("보정 범위 ") + formatFrequency (result.bandLowHz) + utf8 ("–")
                        + formatFrequency (result.bandHighHz) + utf8 (" Hz (스피커 재생 대역 밖은 건드리지 않음)"),
                    x0, y, iw, lineH, juce::Justification::centredLeft, true);
        consume (lineH);
    }
    consume (4);

    g.setFont (juce::Font (15.0f));
    const auto& centres = eqBandCentres();
    int rows = 0;
    for (size_t b = 0; b < result.gains.size() && b < centres.size(); ++b)
    {
        const float gain = result.gains[b];
        if (std::abs (gain) < 0.05f)
            continue;
        // Stops at the last full row that fits, so rows do not run out of the card; the copied
        // table still contains the bands that are not drawn.
        if (h < 22)
            break;
        g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
        g.drawText (formatFrequency (centres[b]) + " Hz", x0, y, std::min (90, iw), 22,
                    juce::Justification::centredLeft, true);
        g.setColour (gain > 0.0f ? boostColour : cutColour);
        // The plus sign is added by hand because the number's text carries only a minus.
        g.drawText ((gain > 0.0f ? "+" : "") + juce::String (gain, 1) + " dB", x0 + 90, y,
                    std::max (0, std::min (80, iw - 90)), 22, juce::Justification::centredRight, true);
        consume (22);
        ++rows;
    }
    if (rows == 0)
    {
        g.setColour (boostColour);
        const int lineH = std::min (22, h);
        g.drawText (utf8 ("보정할 대역이 없습니다 — 목표에 충분히 가깝습니다"), x0, y, iw, lineH,
                    juce::Justification::centredLeft, true);
        consume (lineH);
    }

    consume (12);
    g.setFont (juce::Font (13.0f));
    if (result.boostLimited && h > 36)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::notice));
        g.drawFittedText (utf8 ("부스트 한도에 걸린 대역이 있습니다. 그만큼 모자란 곳은 EQ보다 위상·배치 문제일 가능성이 큽니다."),
                          x0, y, iw, 36, juce::Justification::topLeft, 2);
        consume (36);
    }
    for (auto& dip : result.notches)
    {
        // Each note needs a full 36 px block for its two lines, so the list ends when less than
        // that remains.
        if (h <= 35)
            break;
        g.setColour (juce::Colour (VYRLookAndFeel::caution));
        // The text supplies the minus sign itself and so expects the depth as a positive number:
        // 7.6 is shown as −8 dB.
        g.drawFittedText (formatFrequency (dip.hz) + utf8 (" Hz 좁은 딥 −") + juce::String (juce::roundToInt (dip.depthDb))
                              + utf8 (" dB — EQ로 메우지 않음. 딜레이·극성·마이크 위치를 확인하세요."),
                          x0, y, iw, 36, juce::Justification::topLeft, 2);
        consume (36);
    }
}
