/*
 * Compares measurements taken before and after a correction: one row per channel, with both
 * responses levelled to the target, their error against it and the arrival times. refresh()
 * collects target and takes from the providers and has makeRows build the rows, at once for small
 * sets and on the analysis thread for large ones. showRows() then fills the box and the status
 * line, and showChannel() draws the chosen row. A row's index plus one is its id in the box, and
 * paint and showChannel rely on that. Rows are replaced as a whole, never edited in place.
 */
#include "pages/verify/ComparePanel.h"

#include "core/CurveTools.h"
#include "core/Utf8.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

ComparePanel::ComparePanel()
    : chart (std::make_unique<SpectrumDisplay>())
{
    // The range fits curves that have been moved to the target's level by makeRows, not raw
    // levels.
    chart->setDbRange (-30.0f, 12.0f);
    channelBox.setTextWhenNoChoicesAvailable (utf8 ("비교할 측정이 없습니다"));
    channelBox.setTextWhenNothingSelected (utf8 ("비교할 측정이 없습니다"));
    // With nothing selected the id is 0 and the index -1, which showChannel takes as "clear the
    // traces". The repaint moves the highlight in the table, which paint draws itself.
    channelBox.onChange = [this] { showChannel (channelBox.getSelectedId() - 1); repaint(); };
    setBeforeButton.setButtonText (utf8 ("지금 측정을 '보정 전'으로"));
    setBeforeButton.setTooltip (utf8 ("마이크 위치를 바꿨거나 처음부터 다시 비교하려면, 현재 측정을 새 기준(보정 전)으로 삼습니다."));
    setBeforeButton.onClick = [this] {
        if (onSetBefore)
            onSetBefore();
        // The owner has changed the "before" set by now, so the rows are made again from the
        // providers.
        refresh();
    };
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    statusLabel.setFont (juce::Font (13.0f));

    addAndMakeVisible (*chart);
    addAndMakeVisible (channelBox);
    addAndMakeVisible (setBeforeButton);
    addAndMakeVisible (statusLabel);
}

ComparePanel::~ComparePanel() = default;

// Brings a magnitude spectrum onto a fixed grid from 20 Hz to 20 kHz in steps of 1/48 octave, 479
// points. The grid does not depend on sample rate or FFT size, so before and after can share one
// frequency list. Three bins or fewer leave both outputs empty.
void ComparePanel::takeResponse (const Take& take, std::vector<float>& freqs, std::vector<float>& dB)
{
    freqs.clear();
    dB.clear();
    const auto n = take.magDb.size();
    if (n <= 3)
        return;

    const double rate = std::isfinite (take.sampleRate) && take.sampleRate > 0.0 ? take.sampleRate : 48000.0;
    // The bins run from 0 Hz to half the sample rate, both ends included: 2049 bins at 48 kHz lie
    // 11.72 Hz apart.
    const double binHz = rate * 0.5 / (double) std::max<size_t> (n - 1, 1);
    // A level that is not finite counts as -200 dB, so one bad bin cannot spoil an average.
    auto level = [&take] (size_t k) { return std::isfinite (take.magDb[k]) ? take.magDb[k] : -200.0f; };
    // The averaging window reaches 1/12 octave to either side of each point, 1/6 octave in all,
    // and so overlaps its neighbours.
    const double step = std::pow (2.0, 1.0 / 48.0), half = std::pow (2.0, 1.0 / 12.0);

    for (double f = 20.0; f <= 20000.0; f *= step)
    {
        const double lo = f / half, hi = f * half;
        // The small subtraction keeps rounding from skipping a bin that lies right on the lower
        // edge; the loop tests each bin against the edge again.
        const auto first = (size_t) std::max (0.0, std::ceil (lo / binHz - 1e-9));
        double sum = 0.0;
        int count = 0;
        for (size_t k = first; k < n && (double) k * binHz <= hi; ++k)
            if ((double) k * binHz >= lo)
            {
                sum += std::pow (10.0, level (k) / 10.0);
                ++count;
            }

        float value;
        // Levels are averaged as power, not as dB. The floor of 1e-30 keeps the logarithm away
        // from zero.
        if (count >= 2)
            value = (float) (10.0 * std::log10 (std::max (sum / count, 1e-30)));
        else
        {
            // Low down the bins are too far apart for an average, so the level is interpolated.
            // With bins of 11.72 Hz, the window at 20 Hz runs from 18.9 to 21.2 Hz and holds none;
            // position 1.71 gives a value 71 % of the way from bin 1 to bin 2. Points beyond the
            // last bin take its level.
            const double position = f / binHz;
            if (position <= 0.0)
                value = level (0);
            else if (position >= (double) (n - 1))
                value = level (n - 1);
            else
            {
                const auto k = (size_t) position;
                const double t = position - (double) k;
                value = (float) (level (k) + (level (k + 1) - level (k)) * t);
            }
        }
        freqs.push_back ((float) f);
        dB.push_back (value);
    }
}

void ComparePanel::refresh()
{
    // Work begun for older lists is dropped first, so its rows cannot arrive after the ones made
    // here.
    analysis.abandon();
    targetFreqs.clear();
    targetDb.clear();
    if (targetProvider && ! targetProvider (targetFreqs, targetDb))
    {
        // A provider that returns false may have filled the lists in part, so they are emptied
        // again.
        targetFreqs.clear();
        targetDb.clear();
    }

    // The provider of lent takes has priority; the two separate ones are asked only when it is not
    // set.
    LentTakes takes;
    if (lentTakesProvider)
        takes = lentTakesProvider();
    else
    {
        if (beforeProvider)
            takes.before = beforeProvider();
        if (afterProvider)
            takes.after = afterProvider();
    }

    // The size of the work is the number of magnitude values, wherever they are held: a take
    // without its own is counted by the size of its loan.
    size_t values = 0;
    auto count = [&values] (const std::vector<Take>& set, const std::shared_ptr<ListLoan>& loan)
    {
        for (size_t k = 0; k < set.size(); ++k)
            values += set[k].magDb.empty() && loan != nullptr ? loan->sizeOf (k) : set[k].magDb.size();
    };
    count (takes.before, takes.beforeMagnitudes);
    count (takes.after, takes.afterMagnitudes);

    if (values <= rowsAtOnce)
    {
        // On this path a withdrawn loan shows an empty page, whereas the threaded path below
        // starts over.
        auto made = makeRows (takes, targetFreqs, targetDb);
        showRows (made.has_value() ? std::move (*made) : std::vector<Row>());
        return;
    }

    // Many values: the rows are made on the analysis thread; meanwhile the
    // page shows none, and the box and the button (a new "before" would
    // change what is being compared) wait.
    rows.clear();
    chart->clearTrace (0);
    chart->clearTrace (1);
    channelBox.setEnabled (false);
    setBeforeButton.setEnabled (false);
    statusLabel.setText (utf8 ("분석 중…"), juce::dontSendNotification);
    repaint();

    // The worker gets the takes and its own copy of the target, so it does not read members that a
    // later refresh may change. The second function works on components and therefore has to run
    // on the message thread.
    const bool started = analysis.start ([takes = std::move (takes), freqs = targetFreqs, dB = targetDb] (const std::atomic<bool>&)
                                         { return makeRows (takes, freqs, dB); },
                                         [this] (std::optional<std::vector<Row>> made)
                                         {
                                             // Lists changed meanwhile (a new measurement, a session
                                             // loaded): compared again from what there is now.
                                             if (! made.has_value())
                                                 refresh();
                                             else
                                                 showRows (std::move (*made));
                                         });
    if (! started)
    {
        // No result will come to call showRows, so the controls that were locked above are
        // released here.
        channelBox.setEnabled (true);
        setBeforeButton.setEnabled (true);
        statusLabel.setText (utf8 ("분석할 스레드를 만들 수 없습니다 — 다른 프로그램을 닫고 페이지를 다시 여세요."),
                             juce::dontSendNotification);
    }
}

// Works from its arguments alone, without touching the page, so it can run on either thread. It
// returns nullopt when a lent magnitude was withdrawn on the way, which differs from an empty
// list: nothing to compare.
std::optional<std::vector<ComparePanel::Row>> ComparePanel::makeRows (const LentTakes& takes, const std::vector<float>& targetFreqs,
                                                                      const std::vector<float>& targetDb)
{
    const auto& before = takes.before;
    const auto& after = takes.after;
    std::vector<Row> rows;

    // The delays of each set as the time-alignment page and the reports see
    // them: which arrival may be shown at all.
    auto toAdd = [] (const std::vector<Take>& set)
    {
        std::vector<DelayInput> inputs;
        for (const auto& t : set)
            inputs.push_back ({ t.delayMs, t.correction, t.newest, ! t.switchedOff, t.clipped });
        return delaysToAdd (inputs);
    };
    const auto beforeAdd = toAdd (before), afterAdd = toAdd (after);

    // Finds the row with the take's id or adds one. The reference points into the vector and holds
    // only until the next call, since adding a row can move them all. A row keeps the name and
    // colour of the take that created it.
    auto rowFor = [&rows] (const Take& t) -> Row& {
        for (auto& r : rows)
            if (r.id == t.id)
                return r;
        Row r;
        r.id = t.id;
        r.name = t.name;
        r.colour = t.colour;
        rows.push_back (r);
        return rows.back();
    };

    // A take's response, from its own magnitude or the one lent for it
    // (copied for the while it is looked at).
    bool withdrawn = false;
    auto response = [&withdrawn] (const Take& t, const std::shared_ptr<ListLoan>& loan, size_t k, std::vector<float>& freqs,
                                  std::vector<float>& dB)
    {
        if (! t.magDb.empty() || loan == nullptr)
            return takeResponse (t, freqs, dB);
        Take lent;
        lent.sampleRate = t.sampleRate;
        // A failed copy does not end the loop; it marks the whole result, which is thrown away
        // once both sets are through.
        if (! loan->copy (k, lent.magDb))
            withdrawn = true;
        takeResponse (lent, freqs, dB);
    };

    // The "after" takes come first, so their order leads the list, and channels with a "before"
    // alone follow at the end.
    for (size_t k = 0; k < after.size(); ++k)
    {
        const auto& t = after[k];
        auto& r = rowFor (t);
        r.hasAfter = true;
        r.afterDelayMs = t.delayMs;
        r.afterAdd = afterAdd[k];
        r.afterPolarity = t.polarityPositive;
        r.afterCorrection = t.correction;
        r.switchedOff = t.switchedOff;
        response (t, takes.afterMagnitudes, k, r.freqs, r.afterDb);
    }
    for (size_t k = 0; k < before.size(); ++k)
    {
        const auto& t = before[k];
        auto& r = rowFor (t);
        r.hasBefore = true;
        r.beforeDelayMs = t.delayMs;
        r.beforeAdd = beforeAdd[k];
        r.beforePolarity = t.polarityPositive;
        r.beforeCorrection = t.correction;
        // Whether a channel is switched off is the later take's word; the earlier one counts only
        // when it stands alone.
        if (! r.hasAfter)
            r.switchedOff = t.switchedOff;
        std::vector<float> grid;
        response (t, takes.beforeMagnitudes, k, grid, r.beforeDb);
        // Both responses lie on the same grid, so it is taken from here only when the "after" take
        // gave none.
        if (r.freqs.empty())
            r.freqs = grid;
    }
    if (withdrawn)
        return std::nullopt;

    for (auto& r : rows)
    {
        // The band for the comparison comes from one curve, "before" where there is one, and
        // serves both, so the two errors cover the same frequencies.
        const auto& reference = r.hasBefore ? r.beforeDb : r.afterDb;
        if (reference.empty() || reference.size() != r.freqs.size())
            continue;
        const float largest = *std::max_element (reference.begin(), reference.end());
        // Looks from both ends for the first point within 15 dB of the highest one, leaving out
        // what the speaker hardly plays. The highest point passes the test itself, so neither
        // search runs past it.
        size_t j = 0;
        while (j < reference.size() && reference[j] < largest - 15.0f)
            ++j;
        size_t i = reference.size() - 1;
        while (i > j && reference[i] < largest - 15.0f)
            --i;
        // The band stays within 40 Hz to 16 kHz and must span more than a factor of 1.5. Points
        // from 30 to 3000 Hz give 40 to 3000 Hz; 40 to 55 Hz is too narrow, and the row is left
        // without levelling.
        const float lo = std::max (r.freqs[j], 40.0f), hi = std::min (r.freqs[i], 16000.0f);
        if (! (hi > 1.5f * lo))
            continue;

        // Stores the RMS deviation and then takes the level offset out of the curve, so that the
        // chart compares shapes and not volume. The curve changes in place, and the reference is
        // one of them, which is why lo and hi are fixed beforehand.
        auto align = [&] (std::vector<float>& curve, float& error) {
            if (curve.empty() || curve.size() != r.freqs.size())
                return;
            const auto d = deviationFromTarget (r.freqs, curve, targetFreqs, targetDb, lo, hi);
            error = d.rmsDb;
            for (auto& v : curve)
                v -= d.offsetDb;
        };
        if (r.hasBefore)
            align (r.beforeDb, r.beforeErrorDb);
        if (r.hasAfter)
            align (r.afterDb, r.afterErrorDb);
    }
    return rows;
}

void ComparePanel::showRows (std::vector<Row> made)
{
    rows = std::move (made);
    channelBox.setEnabled (true);
    setBeforeButton.setEnabled (true);

    // Read before clear(), which drops the selection. What is remembered is the position in the
    // list, not the channel's id.
    const int remembered = channelBox.getSelectedId();
    channelBox.clear (juce::dontSendNotification);
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k].name.isNotEmpty())
            channelBox.addItem (listedName (rows[k]), (int) k + 1);
    // The first row is chosen when the remembered position no longer exists. The box sends no
    // notification, so showChannel is called directly.
    if (! rows.empty())
        channelBox.setSelectedId (remembered >= 1 && remembered <= (int) rows.size() ? remembered : 1, juce::dontSendNotification);
    showChannel (channelBox.getSelectedId() - 1);

    int both = 0;
    for (const auto& r : rows)
        both += (r.hasBefore && r.hasAfter) ? 1 : 0;
    statusLabel.setText (rows.empty() ? utf8 ("타임 얼라인먼트에서 측정하면, 각 채널의 첫 측정이 '보정 전'으로 저장됩니다.")
                                      : juce::String (both) + utf8 ("개 채널 비교 가능 · 보정 후 다시 측정하면 '보정 후'가 갱신됩니다"),
                         juce::dontSendNotification);
    repaint();
}

// Both traces are cleared first, as a row may have one take only and the other trace would stay
// from the channel before.
void ComparePanel::showChannel (int index)
{
    chart->clearTrace (0);
    chart->clearTrace (1);
    if (index < 0 || index >= (int) rows.size())
        return;
    const auto& r = rows[(size_t) index];
    if (r.hasBefore)
        chart->setTraceXY (0, r.freqs, r.beforeDb, VYRLookAndFeel::mutedText, utf8 ("보정 전").toStdString());
    if (r.hasAfter)
        chart->setTraceXY (1, r.freqs, r.afterDb, VYRLookAndFeel::highlight, utf8 ("보정 후").toStdString());
    if (! targetFreqs.empty())
        chart->setTarget (targetFreqs, targetDb);
}

juce::String ComparePanel::listedName (const Row& r)
{
    return listedChannelName (r.name, r.switchedOff);
}

// Errors of 3.24 and 1.41 read "3.2 → 1.4 dB"; a missing take leaves "-" in its place.
juce::String ComparePanel::errorText (const Row& r)
{
    return (r.hasBefore ? juce::String (r.beforeErrorDb, 1) : juce::String ("-")) + utf8 (" → ")
           + (r.hasAfter ? juce::String (r.afterErrorDb, 1) : juce::String ("-")) + " dB";
}

// A change counts from more than 0.3 dB: 3.0 to 2.6 is shown as better and 3.0 to 3.4 as worse,
// while 3.0 to 2.8 stays neutral, as does a row with one take.
juce::Colour ComparePanel::errorColour (const Row& r)
{
    if (r.hasBefore && r.hasAfter && r.afterErrorDb < r.beforeErrorDb - 0.3f)
        return juce::Colour (VYRLookAndFeel::good);
    if (r.hasBefore && r.hasAfter && r.afterErrorDb > r.beforeErrorDb + 0.3f)
        return juce::Colour (VYRLookAndFeel::caution);
    return juce::Colour (VYRLookAndFeel::secondaryText);
}

namespace
{
/** A take of the row came out too early to be measured: its delay waits for
    a loopback calibration. */
bool awaitsLoopback (const ComparePanel::Row& r)
{
    // A side without a take does not count, whatever its delay entry holds.
    auto waits = [] (bool has, const DelayToAdd& add) { return has && add.kind == DelayToAdd::Kind::needsLoopback; };
    return waits (r.hasBefore, r.beforeAdd) || waits (r.hasAfter, r.afterAdd);
}
} // namespace

juce::String ComparePanel::delayText (const Row& r)
{
    // Delays corrected with different latencies differ by the latencies, not
    // by anything in the car.
    auto arrival = [] (bool has, float ms, const DelayToAdd& add) { return has ? arrivalText (ms, add) : juce::String ("-"); };
    const auto delays = r.delaysDiffer()
                            ? utf8 ("재측정 필요")
                            : arrival (r.hasBefore, r.beforeDelayMs, r.beforeAdd) + utf8 (" → ")
                                  + arrival (r.hasAfter, r.afterDelayMs, r.afterAdd) + " ms"
                                  + (awaitsLoopback (r) ? utf8 (" · 보정 필요") : juce::String());
    // The polarity remark is added in either case, also when the delays themselves cannot be
    // compared.
    return delays + (r.beforePolarity != r.afterPolarity ? utf8 (" · 극성 바뀜") : juce::String());
}

juce::Colour ComparePanel::delayColour (const Row& r)
{
    // A changed polarity takes precedence over the delay warnings, so a row with both has the
    // polarity colour; the text still names both.
    if (r.beforePolarity != r.afterPolarity)
        return juce::Colour (VYRLookAndFeel::notice);
    return juce::Colour (r.delaysDiffer() || awaitsLoopback (r) ? VYRLookAndFeel::caution : VYRLookAndFeel::secondaryText);
}

// The rows are made afresh each time the page appears, so changes made on other pages in the
// meantime are picked up.
void ComparePanel::visibilityChanged()
{
    if (isVisible())
        refresh();
    else if (analysis.isRunning())
    {
        // Left while the rows were being made: they are made anew when the
        // page is shown again.
        analysis.abandon();
        // refresh() locked these for the time of the analysis, and showRows, which would release
        // them, does not follow an abandoned run.
        channelBox.setEnabled (true);
        setBeforeButton.setEnabled (true);
    }
}

void ComparePanel::resized()
{
    auto content = getLocalBounds().reduced (8);
    auto top = content.removeFromTop (std::min (44, content.getHeight()));
    channelBox.setBounds (top.removeFromLeft (240));
    top.removeFromLeft (8);
    setBeforeButton.setBounds (top.removeFromLeft (230));
    top.removeFromLeft (12);
    statusLabel.setBounds (top);
    content.removeFromTop (8);
    // The table gets a third of the width but at least 300 pixels, with a gap of 12. Of 1000
    // pixels, 333 go to the table and 655 to the chart; of 600, 300 and 288.
    const int chartWidth = std::max (0, content.getWidth() - std::max (300, content.getWidth() / 3) - 12);
    chart->setBounds (content.withWidth (chartWidth));
}

void ComparePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    const auto chartBounds = chart->getBounds();
    // The table is painted, not a component: its place follows from the chart's bounds, with the
    // gap of 12 and margin of 8 used in resized(). Those numbers must change together.
    const juce::Rectangle<int> panel (chartBounds.getRight() + 12, chartBounds.getY(),
                                      getWidth() - 8 - (chartBounds.getRight() + 12), chartBounds.getHeight());
    if (panel.getWidth() <= 0 || panel.getHeight() <= 0)
        return;
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (panel.toFloat(), 16.0f);

    auto content = panel.reduced (16);
    const int iw = std::max (0, panel.getWidth() - 32);
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (utf8 ("채널별 변화"), content.removeFromTop (24), juce::Justification::centredLeft);
    content.removeFromTop (4);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (12.0f));
    g.drawText (utf8 ("목표 대비 오차 (dB RMS) · 딜레이 (ms)"), content.removeFromTop (18), juce::Justification::centredLeft);
    content.removeFromTop (8);

    const int selected = channelBox.getSelectedId() - 1;
    // Rows that no longer fit in full are not drawn; the table does not scroll.
    for (size_t k = 0; k < rows.size() && content.getHeight() >= 44; ++k)
    {
        const auto& r = rows[k];
        auto row = content.removeFromTop (44);
        if ((int) k == selected)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
            // The highlight reaches 4 pixels beyond the row on both sides, into the card's
            // padding, so the text keeps its place.
            g.fillRoundedRectangle (row.toFloat().withX ((float) row.getX() - 4.0f).withWidth ((float) iw + 8.0f), 8.0f);
        }
        g.setColour (juce::Colour (r.colour));
        g.fillEllipse ((float) row.getX() + 1.0f, (float) row.getY() + 7.0f, 8.0f, 8.0f);

        g.setColour (juce::Colour (r.switchedOff ? VYRLookAndFeel::mutedText : VYRLookAndFeel::mainText));
        g.setFont (juce::Font (15.0f));
        g.drawText (listedName (r), row.getX() + 16, row.getY(), iw - 16, 22, juce::Justification::centredLeft);

        g.setFont (juce::Font (13.0f));
        // Below the name the row is split in half: the error on the left, the delay on the right.
        const int middle = row.getX() + iw / 2;
        g.setColour (errorColour (r));
        g.drawText (errorText (r), row.getX() + 16, row.getY() + 22, middle - row.getX() - 16, 22, juce::Justification::centredLeft);
        g.setColour (delayColour (r));
        g.drawText (delayText (r), middle, row.getY() + 22, row.getX() + iw - middle, 22, juce::Justification::centredLeft);
    }
}
