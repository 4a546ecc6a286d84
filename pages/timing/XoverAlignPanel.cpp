/*
 * Sums two measured channels as complex vectors and shows how delaying or inverting B changes the
 * result. refreshMeasurements loads the list and fills both selectors; recompute then fetches the
 * two curves, puts them on one frequency grid, finds their overlap, and hands the curves and sums
 * to the chart. autoAlign tries a range of delays with both polarities on the same data, stores
 * the best in the controls and lets recompute redraw. Selector ids are positions in measured plus
 * one, so the list and the selectors have to be refilled together.
 */
#include "pages/timing/XoverAlignPanel.h"

#include "core/Utf8.h"
#include "pages/timing/XoverAlignChart.h"
#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <complex>

namespace
{
    constexpr int gridPoints = 320;
    constexpr double twoPi = 6.283185307179586;

    /** What the page says in place of a delay when A or B was measured with
        another delay correction than the others: a value aligned on it
        cannot be entered until it is measured again. Empty otherwise. */
    juce::String remeasureText (const XoverAlignPanel::Measured& a, const XoverAlignPanel::Measured& b)
    {
        juce::StringArray names;
        for (auto* m : { &a, &b })
            if (m->needsRemeasure)
                names.add (m->name);
        return names.isEmpty() ? juce::String() : names.joinIntoString (", ") + utf8 (" : 재측정 필요 (지연 보정 다름)");
    }

    // An infinite or NaN level counts as unknown too, so that it cannot spread through the
    // magnitudes as an offset.
    bool levelKnown (const XoverAlignPanel::Measured& m)
    {
        return m.levelDb.has_value() && std::isfinite (*m.levelDb);
    }

    /** What the page says in place of the sum when A or B has no level (a
        result from an older file): its curve shows only the shape, so a sum
        with it would be made up. Empty when both levels are known. */
    juce::String unknownLevelText (const XoverAlignPanel::Measured& a, const XoverAlignPanel::Measured& b)
    {
        juce::StringArray names;
        for (auto* m : { &a, &b })
            if (! levelKnown (*m))
                names.add (m->name);
        return names.isEmpty() ? juce::String()
                               : names.joinIntoString (", ") + utf8 (" : 레벨 정보가 없어 합산을 그리지 않습니다 — 다시 측정하세요.");
    }
}

XoverAlignPanel::XoverAlignPanel()
    : chart (std::make_unique<XoverAlignChart>())
{
    channelA.onChange = [this] { recompute(); };
    channelB.onChange = [this] { recompute(); };

    delaySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The step matches the 0.01 ms step of autoAlign, and the range contains its whole search of
    // -3 to 3 ms, so a result found there fits the slider.
    delaySlider.setRange (-5.0, 5.0, 0.01);
    delaySlider.setValue (0.0, juce::dontSendNotification);
    delaySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 22);
    delaySlider.setTextValueSuffix (" ms");
    NumberEntry::guardTextBox (delaySlider);
    delaySlider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (VYRLookAndFeel::mainText));
    delaySlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (VYRLookAndFeel::controlFace));
    delaySlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (VYRLookAndFeel::outline));
    delaySlider.onValueChange = [this] { recompute(); };

    invertButton.setButtonText (utf8 ("B 극성 반전"));
    invertButton.setClickingTogglesState (true);
    invertButton.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::controlFace));
    invertButton.setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::secondaryText));
    invertButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (VYRLookAndFeel::alert));
    invertButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    invertButton.onClick = [this]
    {
        // bInverted is what the sums read; the button's toggle state only mirrors it, here and in
        // autoAlign.
        bInverted = ! bInverted;
        invertButton.setToggleState (bInverted, juce::dontSendNotification);
        recompute();
    };

    autoButton.setButtonText (utf8 ("자동 정렬"));
    stylePrimaryButton (autoButton);
    autoButton.onClick = [this] { autoAlign(); };

    refreshButton.setButtonText (utf8 ("채널 새로고침"));
    refreshButton.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::controlFace));
    refreshButton.setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::secondaryText));
    refreshButton.onClick = [this] { refreshMeasurements(); };

    captionLabel.setText (utf8 ("B 채널 지연"), juce::dontSendNotification);
    captionLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    captionLabel.setFont (juce::Font (11.5f, juce::Font::bold));

    resultLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mainText));
    resultLabel.setFont (juce::Font (13.0f, juce::Font::bold));

    hintLabel.setText (utf8 ("두 유닛의 응답이 겹치는 대역(파란 띠)에서 합이 최대가 되는 지연·극성을 찾습니다. "
                             "결과 값을 차량 DSP의 해당 채널에 그대로 입력하세요."),
                       juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    hintLabel.setFont (juce::Font (11.5f));
    hintLabel.setJustificationType (juce::Justification::topLeft);

    for (auto* c : std::initializer_list<juce::Component*> { chart.get(), &channelA, &channelB, &delaySlider, &invertButton,
                                                             &autoButton, &refreshButton, &captionLabel, &resultLabel, &hintLabel })
        addAndMakeVisible (c);
}

// Defined here because the header only forward-declares XoverAlignChart, and the unique_ptr needs
// the complete type to delete it.
XoverAlignPanel::~XoverAlignPanel() = default;

XoverAlignPanel::Measured XoverAlignPanel::measuredFrom (ChannelMeasurement m, bool needsRemeasure)
{
    Measured out;
    out.id = m.id;
    out.name = m.name;
    out.colour = m.colour;
    out.magDb = std::move (m.magDb);
    out.phaseDeg = std::move (m.phaseDeg);
    out.sampleRate = m.sampleRate;
    out.delayMs = m.delayMs;
    out.needsRemeasure = needsRemeasure;
    out.levelDb = m.levelDb;
    return out;
}

// Takes the nearest measured bin for each grid point, without interpolation. Every non-empty
// result has the same 320 frequencies whatever the channel's sample rate or length, which is what
// lets the other methods compare two channels index by index. Unusable input gives empty curves,
// and callers test for that.
XoverAlignPanel::Curves XoverAlignPanel::resampleToLogGrid (const Measured& m, bool ownLevel)
{
    Curves c;
    const auto n = std::min (m.magDb.size(), m.phaseDeg.size());
    // A rate that is not a positive finite number has no frequency grid.
    if (n < 4 || ! std::isfinite (m.sampleRate) || m.sampleRate <= 0.0)
        return c;

    // Adding the level undoes the normalisation: a bin stored at -3 dB in a channel with a level
    // of -20 dB becomes -23 dB, about 0.071 linear.
    const float offset = ownLevel && levelKnown (m) ? *m.levelDb : 0.0f;
    const auto last = (long long) n - 1;
    // The bins include both 0 Hz and half the sample rate, so n bins span n - 1 steps: 4097 bins
    // at 48 kHz are 24000 / 4096, about 5.86 Hz apart.
    const double binWidth = m.sampleRate * 0.5 / (double) std::max<long long> (last, 1);
    c.freqHz.reserve (gridPoints);
    c.magLin.reserve (gridPoints);
    c.phaseRad.reserve (gridPoints);

    for (int i = 0; i < gridPoints; ++i)
    {
        // Neighbouring points are about 2.2 % apart, running from 20 Hz at i = 0 to 20 kHz at i =
        // 319.
        const float f = 20.0f * std::pow (1000.0f, (float) i / (float) (gridPoints - 1));
        const double position = std::round ((double) f / binWidth);
        // With 5.86 Hz bins, 1000 Hz falls at 170.67 and takes bin 171. The lower limit skips the
        // 0 Hz bin, and points above half the sample rate repeat the last bin. Limiting comes
        // before the cast, so the index stays inside the arrays.
        const auto k = (size_t) juce::jlimit (1.0, (double) last, position);
        c.freqHz.push_back (f);
        c.magLin.push_back (std::pow (10.0f, (m.magDb[k] + offset) / 20.0f));
        c.phaseRad.push_back (m.phaseDeg[k] * juce::MathConstants<float>::pi / 180.0f);
    }
    return c;
}

// Each response is measured against its own peak on the grid, so a level difference between the
// channels does not move the band. The result runs from the first to the last matching point, and
// gaps between them count as inside. A single match gives lo equal to hi, which the callers treat
// as no overlap.
std::pair<float, float> XoverAlignPanel::findOverlapBand (const Curves& a, const Curves& b)
{
    const auto n = std::min (a.magLin.size(), b.magLin.size());
    float peakA = 0.0f, peakB = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        peakA = std::max (peakA, a.magLin[i]);
        peakB = std::max (peakB, b.magLin[i]);
    }
    // Keeps the division below defined for a curve that is zero throughout.
    peakA += 1e-20f;
    peakB += 1e-20f;

    float lo = 0.0f, hi = 0.0f;
    bool found = false;
    for (size_t i = 0; i < n; ++i)
    {
        const float da = 20.0f * std::log10 (a.magLin[i] / peakA + 1e-20f);
        const float db = 20.0f * std::log10 (b.magLin[i] / peakB + 1e-20f);
        // For example, -3 and -9 dB match, being 6 dB apart; -2 and -13 dB do not, although both
        // lie above -15 dB.
        if (da > -15.0f && db > -15.0f && std::abs (da - db) < 10.0f)
        {
            if (! found)
                lo = a.freqHz[i];
            hi = a.freqHz[i];
            found = true;
        }
    }
    return { lo, hi };
}

// Averages the linear magnitude of A plus B over the grid points from lo to hi, both included. The
// points are evenly spaced in log frequency, so each octave weighs about the same. Curves of
// unequal length, or a band without points, give -1e9, which loses against any real score in
// autoAlign.
float XoverAlignPanel::meanSumMagnitude (const Curves& a, const Curves& b, float delayMs, bool inverted, float lo, float hi)
{
    const auto n = a.magLin.size();
    if (n == 0 || n != b.magLin.size() || n != a.freqHz.size() || n != a.phaseRad.size() || n != b.phaseRad.size())
        return -1e9f;

    const float s = inverted ? -1.0f : 1.0f;
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const float f = a.freqHz[i];
        if (f < lo || f > hi)
            continue;
        const auto va = std::polar (a.magLin[i], a.phaseRad[i]);
        // A delay turns the phase in proportion to frequency: 0.5 ms at 1 kHz is half a cycle, so
        // two equal vectors that were in phase cancel from 2 to 0. The factor 0.001 converts
        // milliseconds to seconds.
        const auto vb = std::polar (b.magLin[i], b.phaseRad[i] - (float) twoPi * f * delayMs * 0.001f);
        sum += std::abs (va + s * vb);
        ++count;
    }
    return count > 0 ? (float) (sum / count) : -1e9f;
}

// An empty selector reports id 0 and so becomes -1 here. Both results are valid or both are -1,
// which is why callers test only the first.
std::pair<int, int> XoverAlignPanel::validSelection() const
{
    const int a = channelA.getSelectedId() - 1;
    const int b = channelB.getSelectedId() - 1;
    const int n = (int) measured.size();
    if (a < 0 || b < 0 || a >= n || b >= n || a == b)
        return { -1, -1 };
    return { a, b };
}

// Reloads whenever the page is shown, so that measurements made in the meantime appear.
void XoverAlignPanel::visibilityChanged()
{
    if (isVisible())
        refreshMeasurements();
}

void XoverAlignPanel::refreshMeasurements()
{
    // Read before the selectors are cleared, which empties their text. The choice is carried over
    // by name because a channel's position can differ in the new list.
    const auto previousA = channelA.getText();
    const auto previousB = channelB.getText();

    measured = measuredProvider ? measuredProvider() : std::vector<Measured>();
    // Has to keep the length of measured, since takeCurvesOf indexes both with the same position.
    curvesTaken.assign (measured.size(), false);

    // The refill is silent; otherwise onChange would run recompute while the selectors are only
    // partly set. One call at the end covers all of it.
    channelA.clear (juce::dontSendNotification);
    channelB.clear (juce::dontSendNotification);
    for (size_t i = 0; i < measured.size(); ++i)
    {
        if (measured[i].name.isEmpty())
            continue;
        channelA.addItem (measured[i].name, (int) i + 1);
        channelB.addItem (measured[i].name, (int) i + 1);
    }

    if (measured.size() > 1)
    {
        // The first two entries are the fallback when a former name is gone. If a name occurs
        // twice, the later entry wins.
        int a = 1, b = 2;
        for (size_t i = 0; i < measured.size(); ++i)
        {
            if (measured[i].name.isEmpty())
                continue; // listed nowhere, so never selectable
            if (measured[i].name == previousA)
                a = (int) i + 1;
            if (measured[i].name == previousB)
                b = (int) i + 1;
        }
        channelA.setSelectedId (a, juce::dontSendNotification);
        channelB.setSelectedId (b, juce::dontSendNotification);
    }

    recompute();
}

// curvesTaken separates curves fetched here from those that came with the list: only fetched ones
// are released, because they can be fetched again. Entries are changed in place and measured keeps
// its size, so references to its elements remain valid.
void XoverAlignPanel::takeCurvesOf (int ia, int ib)
{
    if (! curvesProvider)
        return;
    for (size_t i = 0; i < measured.size(); ++i)
    {
        auto& m = measured[i];
        if ((int) i != ia && (int) i != ib)
        {
            if (curvesTaken[i])
            {
                // Swapping with an empty vector gives the memory back, whereas clear() would keep
                // the capacity.
                std::vector<float>().swap (m.magDb);
                std::vector<float>().swap (m.phaseDeg);
                curvesTaken[i] = false;
            }
        }
        else if (m.magDb.empty() && m.phaseDeg.empty())
        {
            // On failure, anything partly filled in is dropped. The channel then resamples to
            // empty curves, and the next call asks for it again.
            if (! curvesProvider (m))
            {
                m.magDb.clear();
                m.phaseDeg.clear();
            }
            curvesTaken[i] = true;
        }
    }
}

// Rebuilds the chart and the result line from the current selection, slider value and bInverted.
// The controls' handlers and autoAlign all come through here, so nothing derived is kept between
// calls.
void XoverAlignPanel::recompute()
{
    const auto [ia, ib] = validSelection();
    if (ia < 0)
    {
        chart->setTraces ({});
        resultLabel.setText (measured.size() < 2 ? utf8 ("Time Alignment에서 두 개 이상의 채널을 측정하세요.")
                                                 : utf8 ("서로 다른 두 채널을 선택하세요."),
                             juce::dontSendNotification);
        return;
    }

    takeCurvesOf (ia, ib);
    const auto& ma = measured[(size_t) ia];
    const auto& mb = measured[(size_t) ib];
    // Both at their own levels, or, when one level is unknown, both as
    // stored: then only their shapes compare, and nothing is summed.
    const auto levelNote = unknownLevelText (ma, mb);
    const bool ownLevels = levelNote.isEmpty();
    const auto a = resampleToLogGrid (ma, ownLevels);
    const auto b = resampleToLogGrid (mb, ownLevels);
    if (a.freqHz.empty() || b.freqHz.empty())
        return;

    if (! ownLevels)
    {
        auto shape = [] (const Curves& c, juce::uint32 colour, const juce::String& name)
        {
            std::vector<float> db (c.magLin.size());
            // The small addend turns a magnitude of zero into -180 dB instead of minus infinity.
            for (size_t i = 0; i < db.size(); ++i)
                db[i] = 20.0f * std::log10 (c.magLin[i] + 1e-9f);
            return XoverAlignChart::Trace { c.freqHz, std::move (db), colour, name, 1.5f };
        };
        chart->setTraces ({ shape (a, VYRLookAndFeel::highlight, ma.name), shape (b, VYRLookAndFeel::notice, mb.name) });
        // No sum is shown for mere shapes, so the band of an earlier pair is taken away as well.
        chart->setOverlap (0.0f, 0.0f);
        resultLabel.setText (levelNote, juce::dontSendNotification);
        return;
    }

    const float delay = (float) delaySlider.getValue();
    const float s = bInverted ? -1.0f : 1.0f;
    // Depends on magnitudes only, so the band stays put while the delay or polarity is changed.
    const auto [lo, hi] = findOverlapBand (a, b);

    const auto n = a.freqHz.size();
    std::vector<float> dbA (n), dbB (n), corrected (n), uncorrected (n);
    for (size_t i = 0; i < n; ++i)
    {
        const auto va = std::polar (a.magLin[i], a.phaseRad[i]);
        // B without delay or inversion, for the curve that shows the sum before correction.
        const auto vb0 = std::polar (b.magLin[i], b.phaseRad[i]);
        // The same rotation as in meanSumMagnitude, so the drawn sum and the reported gain
        // describe the same setting. Two equal vectors in phase sum to about +6 dB; after a
        // half-cycle delay they cancel down to the -180 dB floor.
        const auto vb = std::polar (b.magLin[i], b.phaseRad[i] - (float) twoPi * a.freqHz[i] * delay * 0.001f) * s;
        dbA[i] = 20.0f * std::log10 (a.magLin[i] + 1e-9f);
        dbB[i] = 20.0f * std::log10 (b.magLin[i] + 1e-9f);
        corrected[i] = 20.0f * std::log10 (std::abs (va + vb) + 1e-9f);
        uncorrected[i] = 20.0f * std::log10 (std::abs (va + vb0) + 1e-9f);
    }

    std::vector<XoverAlignChart::Trace> traces;
    // The chart paints traces in this order, so the corrected sum comes last and lies on top.
    // a.freqHz serves all four because both channels share the grid.
    traces.push_back ({ a.freqHz, std::move (uncorrected), juce::Colour (VYRLookAndFeel::mutedText).withAlpha ((juce::uint8) 140).getARGB(),
                        utf8 ("보정 전 합"), 1.2f });
    traces.push_back ({ a.freqHz, std::move (dbA), VYRLookAndFeel::highlight, ma.name, 1.5f });
    traces.push_back ({ a.freqHz, std::move (dbB), VYRLookAndFeel::notice, mb.name, 1.5f });
    traces.push_back ({ a.freqHz, std::move (corrected), VYRLookAndFeel::good, utf8 ("합산"), 2.6f });
    chart->setTraces (std::move (traces));
    chart->setOverlap (lo, hi);

    // The curves are still drawn for such a pair; only the gain line gives way to the note.
    if (const auto note = remeasureText (ma, mb); note.isNotEmpty())
        resultLabel.setText (note, juce::dontSendNotification);
    else if (hi > lo)
    {
        const float current = meanSumMagnitude (a, b, delay, bInverted, lo, hi);
        // The reference is the same pair with no delay and normal polarity, so those settings read
        // 0.0 dB. A mean of 1.8 against 1.2 reads 3.5 dB.
        const float reference = meanSumMagnitude (a, b, 0.0f, false, lo, hi);
        const float gain = 20.0f * std::log10 ((current + 1e-9f) / (reference + 1e-9f));
        auto line = utf8 ("겹침 대역 ") + juce::String ((int) lo) + "~" + juce::String ((int) hi) + " Hz"
                    + utf8 ("      현재 설정 합산 이득 ") + juce::String (gain, 1) + " dB";
        if (bInverted)
            line << utf8 ("  (B 극성 반전)");
        resultLabel.setText (line, juce::dontSendNotification);
    }
    else
    {
        resultLabel.setText (utf8 ("두 채널이 겹치는 대역이 없습니다 — 크로스오버가 서로 떨어져 있으면 정합할 것이 없습니다."),
                             juce::dontSendNotification);
    }
}

// Scores 601 delays for each polarity, 1202 settings in all, and keeps the largest mean sum within
// the overlap band. It gives up before the search, leaving slider and polarity untouched, when the
// selection, curves, levels, delay correction or overlap do not allow a result.
void XoverAlignPanel::autoAlign()
{
    const auto [ia, ib] = validSelection();
    if (ia < 0)
        return;

    takeCurvesOf (ia, ib);
    const auto& mb = measured[(size_t) ib];
    const auto a = resampleToLogGrid (measured[(size_t) ia]);
    const auto b = resampleToLogGrid (mb);
    if (a.freqHz.empty() || b.freqHz.empty())
        return;

    for (const auto& note : { unknownLevelText (measured[(size_t) ia], mb), remeasureText (measured[(size_t) ia], mb) })
        if (note.isNotEmpty())
        {
            resultLabel.setText (note, juce::dontSendNotification);
            return;
        }

    const auto [lo, hi] = findOverlapBand (a, b);
    if (lo >= hi)
    {
        resultLabel.setText (utf8 ("겹치는 대역이 없어 자동 정합을 할 수 없습니다."), juce::dontSendNotification);
        return;
    }

    float best = -1e9f, bestDelay = 0.0f;
    bool bestInverted = false;
    for (bool inverted : { false, true })
        for (int n = -300; n <= 300; ++n)
        {
            // Computing each delay from an integer avoids the rounding error that repeated adding
            // of 0.01 would build up.
            const float delay = (float) n * 0.01f;
            const float score = meanSumMagnitude (a, b, delay, inverted, lo, hi);
            // Only a strictly better score replaces the best, so a tie goes to the setting tried
            // first: normal polarity before inverted, then the lower delay.
            if (score > best)
            {
                best = score;
                bestDelay = delay;
                bestInverted = inverted;
            }
        }

    bInverted = bestInverted;
    invertButton.setToggleState (bestInverted, juce::dontSendNotification);
    // Set silently so that the slider does not start a recompute of its own; the single call below
    // redraws with both new values.
    delaySlider.setValue (bestDelay, juce::dontSendNotification);
    recompute();

    // Zero delay with normal polarity is one of the settings tried, so best is at least as large
    // as this reference.
    const float reference = meanSumMagnitude (a, b, 0.0f, false, lo, hi);
    const float gain = 20.0f * std::log10 ((best + 1e-9f) / (reference + 1e-9f));
    // A processor takes no negative delay: when B must come earlier, the
    // same amount goes to A instead.
    const bool delayA = bestDelay < 0.0f;
    // Only the difference between the two delays affects the magnitude of the sum, so -1.25 ms on
    // B equals 1.25 ms on A. An inversion still belongs to B, which is why the text names B
    // separately when A is the one delayed.
    const auto& delayed = delayA ? measured[(size_t) ia] : mb;
    // Written after recompute, which puts its own text in this label and would otherwise replace
    // the recommendation.
    resultLabel.setText (utf8 ("권장: ") + delayed.name + utf8 (" 에 지연 ") + juce::String (std::abs (bestDelay), 2) + " ms"
                             + (! bestInverted ? utf8 (" (극성 그대로)")
                                : delayA       ? utf8 (" + ") + mb.name + utf8 (" 극성 반전")
                                               : utf8 (" + 극성 반전"))
                             + utf8 ("   →  겹침 대역 ") + juce::String ((int) lo) + "~" + juce::String ((int) hi)
                             + utf8 (" Hz 합산 ") + (gain >= 0.0f ? "+" : "") + juce::String (gain, 1) + " dB",
                         juce::dontSendNotification);
}

void XoverAlignPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}

// Cuts fixed strips off the area and leaves the rest to the chart: of a height of 500 px, margins,
// rows, gap and hint take 118 and the chart gets 382. The hint has to be cut off before the chart
// takes what remains.
void XoverAlignPanel::resized()
{
    auto area = getLocalBounds().reduced (6);

    auto row1 = area.removeFromTop (38);
    channelA.setBounds (row1.removeFromLeft (150).reduced (2));
    channelB.setBounds (row1.removeFromLeft (150).reduced (2));
    refreshButton.setBounds (row1.removeFromLeft (120).reduced (2));
    autoButton.setBounds (row1.removeFromLeft (110).reduced (2));
    invertButton.setBounds (row1.removeFromLeft (110).reduced (2));

    auto row2 = area.removeFromTop (30);
    captionLabel.setBounds (row2.removeFromLeft (90).reduced (2, 0));
    delaySlider.setBounds (row2.removeFromLeft (320).reduced (2, 0));
    resultLabel.setBounds (row2.reduced (8, 0));

    area.removeFromTop (4);
    auto hint = area.removeFromBottom (34);
    hintLabel.setBounds (10, hint.getY(), std::max (0, getWidth() - 20), hint.getHeight());
    chart->setBounds (area);
}
