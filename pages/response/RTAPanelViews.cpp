/*
 * Turns the panel's latest measurement into what surrounds the charts: three gauges, one piece of
 * advice with an optional link, and three cards. updateAdvice() reads the levels and the
 * deviation, sets the gauges and picks the advice, and asks for a new layout when the result
 * card's note appears or goes. resized() cuts the area into rows, chart and card column and stores
 * the card rectangles and separator positions. paint() and paintCards() draw from those stored
 * values, so a layout has to come first.
 */
#include "pages/response/RTAPanel.h"

#include "core/Utf8.h"
#include "widgets/CardFrame.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/StoppedReading.h"
#include "widgets/VYRLookAndFeel.h"

// What the page shows beside its charts: the quality gauges and the advice,
// the layout and the cards.

void RTAPanel::updateAdvice()
{
    // The level gauges need a running measurement and at least 15 entries in the history, so the
    // first moments of a run show nothing. Otherwise both are cleared, so no reading of an earlier
    // run lingers.
    if (run.isRunning() && ! transferMode && levelHistory.size() >= 15)
    {
        if (haveQuietest)
        {
            // The gauge is full at 40 dB above the quietest level: a mean of -30 dB over a
            // quietest of -50 dB gives a = 20, a half-filled orange gauge. A mean below the
            // quietest level counts as 0.
            const float a = std::max (meanLevelDb - quietestLevelDb, 0.0f);
            snrGauge.setValue (a / 40.0f, juce::String ((int) std::nearbyint (a)),
                               a >= 30.0f ? green : (a >= 15.0f ? orange : red));
        }
        else
        {
            snrGauge.clear();
        }
        const float L = meanLevelDb;
        inputGauge.setValue ((L + 60.0f) / 60.0f, juce::String (juce::roundToInt (L)), inputLevelColour (L));
    }
    else
    {
        snrGauge.clear();
        inputGauge.clear();
    }

    if (deviation.hasDeviation && ! transferMode)
    {
        const float r = deviation.rmsDeviationDb;
        // A smaller deviation fills more: 3 dB gives 0.67 and is still green, 6 dB gives 0.33 and
        // is still orange. The floor of 0.08 takes over from about 8.3 dB, so a poor match still
        // shows a sliver.
        targetGauge.setValue (std::max (1.0f - r / 9.0f, 0.08f), juce::String (r, 1),
                              r <= 3.0f ? green : (r <= 6.0f ? orange : red));
    }
    else
    {
        targetGauge.clear();
    }

    // The first branch that matches wins, so the order is a priority: a device notice hides all
    // other advice, and the tests for data and signal come before those that judge the deviation.
    // The caption stays empty in branches that lead nowhere.
    juce::String caption;
    if (deviceNotice.isShown())
    {
        advice = { deviceNotice.getText(), {} };
    }
    else if (transferMode)
    {
        advice = { utf8 ("전달함수 모드는 핑크노이즈를 재생하며 응답·위상·코히런스를 봅니다."), {} };
    }
    else if (currentCurve.empty())
    {
        advice = { utf8 ("측정 시작을 누르면 결과와 다음 할 일을 알려 드려요."), {} };
    }
    else if (targetCurve.empty())
    {
        advice = { utf8 ("목표 곡선이 없어 편차를 계산할 수 없어요. 목표 곡선을 먼저 고르세요."), "target" };
        caption = utf8 ("목표 곡선 고르기 →");
    }
    else if (! signalAboveNoise)
    {
        advice = { utf8 ("마이크에 들어온 소리가 이번 측정에서 가장 조용했던 순간보다 ") + juce::String ((int) minSignalToNoiseDb)
                       + utf8 (" dB 이상 크지 않아 목표와 비교하지 않았어요. 조용한 상태에서 측정을 시작한 뒤 신호를 재생하세요."), {} };
    }
    else if (deviation.hasLargest && deviation.largestDeviationDb < 0.0f && deviation.largestWidthOct < 0.25f)
    {
        // Tested before the average, so a narrow dip leads to the alignment page even when the
        // average also exceeds 3 dB. A dip of -9 dB over 0.2 octave lands here; the same dip over
        // 0.3 octave falls through.
        advice = { utf8 ("가장 큰 차이가 좁고 깊은 딥이에요. EQ보다 타임 얼라인먼트에서 극성과 도달 시간을 먼저 확인하세요."), "sweep" };
        caption = utf8 ("타임 얼라인먼트 열기 →");
    }
    else if (deviation.hasDeviation && deviation.rmsDeviationDb > 3.0f)
    {
        advice = { utf8 ("목표와 평균 ") + juce::String (deviation.rmsDeviationDb, 1)
                       + utf8 (" dB 차이예요. EQ 자동 추천으로 넓은 차이부터 맞춰 보세요."), "eq_recommend" };
        caption = utf8 ("EQ 자동 추천 열기 →");
    }
    else
    {
        advice = { utf8 ("목표 곡선에 잘 맞아요 (평균 ") + juce::String (deviation.rmsDeviationDb, 1)
                       + utf8 (" dB). 목표 대비 점수에서 최종 확인하세요."), "spl" };
        caption = utf8 ("목표 대비 점수 열기 →");
    }

    // The page id alone decides whether the link shows, so a branch that sets an id has to set a
    // caption too, or the button would be blank.
    adviceLink.setButtonText (caption);
    adviceLink.setVisible (advice.advicePageId.isNotEmpty());
    // noteLaidOut holds the answer the last layout used. Comparing with it keeps ordinary updates
    // from laying out the whole page again.
    if (showsNote() != noteLaidOut)
        resized();   // the result card takes or gives back its note's room
    cardsScroller.getContent().repaint (resultCard);
    cardsScroller.getContent().repaint (nextCard);
}

bool RTAPanel::showsNote() const
{
    // updateAdvice(), cardsHeight() and resized() rely on this one test, and paintCards() repeats
    // it before it draws the note. They have to agree, or the note would lack room or leave a
    // hole.
    return deviation.hasLargest && deviation.deviationLabel.isNotEmpty();
}

int RTAPanel::cardsHeight() const
{
    // The result card: title band, tiles, two rows, and the note or a margin.
    const int result = 36 + 74 + 10 + 52 + (showsNote() ? 6 + 52 : 14);
    // The quality card (176), the result card, the next-step card (156) and two gaps of 12. With
    // the note the result card is 230 high and the total 586; without it 186 and 542. resized()
    // cuts the column with the same numbers, so a change here has to be made there too.
    return 176 + 12 + result + 12 + 156;
}

// Layout ------------------------------------------------------------------------

void RTAPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    separators.clear();

    // First row.
    auto row = juce::Rectangle<int> (0, 0, w, 44);
    firstRow = row;
    // Both helpers eat the row from the left, so the order of the calls below is the order on
    // screen. Controls are 40 high, with 2 px above and below in the 44 px row.
    auto place = [&row] (juce::Component& c, int width) { c.setBounds (row.removeFromLeft (width).withTrimmedTop (2).withHeight (40)); };
    auto gap = [&row] (int width) { row.removeFromLeft (width); };

    place (startButton, 128);
    gap (8);
    place (modeBox, 112);
    gap (12);
    separators.push_back (row.getX());
    gap (12);
    // Room for the label that paint() draws left of the smoothing control: 42 px of text and 4 px
    // of space. The 34 px before the averaging control are made up the same way, 30 and 4.
    gap (46);
    place (smoothing, smoothing.getIdealWidth());
    gap (8);
    if (! transferMode)
    {
        gap (34);
        place (averaging, averaging.getIdealWidth());
        gap (8);
    }
    place (rangeBox, 140);
    gap (8);
    place (peakButton, 92);
    gap (12);
    separators.push_back (row.getX());
    gap (12);

    // The last group keeps room to read its labels: its buttons narrow from
    // their widths down to their texts; when even that does not fit, the
    // group moves to a row of its own under the second row.
    struct GroupButton { juce::TextButton* button; int width; };
    std::vector<GroupButton> group;
    if (! transferMode)
        group = { { &targetButton, 92 }, { &snapshotA, 84 }, { &snapshotB, 84 } };
    group.push_back ({ &resetButton, 72 });
    const int groupGaps = 8 * ((int) group.size() - 1);
    int fullWidth = groupGaps, leastWidth = groupGaps;
    std::vector<int> least;
    for (auto& b : group)
    {
        const auto font = getLookAndFeel().getTextButtonFont (*b.button, 40);
        // The least width is the text plus 22 px, capped at the regular width, so a long text
        // cannot make the narrowed size exceed the full one.
        least.push_back (std::min (b.width, juce::roundToInt (font.getStringWidthFloat (b.button->getButtonText())) + 22));
        fullWidth += b.width;
        leastWidth += least.back();
    }
    const bool ownRow = row.getWidth() < leastWidth;
    // share runs from 0 at the least widths to 1 at the full ones: with 280 least, 356 full and
    // 318 available it is 38 / 76 = 0.5, and each button gets half of its slack back. Equal widths
    // are caught first, since they would divide by zero. In a row of its own the group ignores
    // share.
    const float share = row.getWidth() >= fullWidth || fullWidth == leastWidth
                            ? 1.0f
                            : (float) (row.getWidth() - leastWidth) / (float) (fullWidth - leastWidth);
    auto groupRow = ownRow ? juce::Rectangle<int> (0, 90, w, 34) : row;
    for (size_t i = 0; i < group.size(); ++i)
    {
        const int width = ownRow ? group[i].width : least[i] + (int) (share * (float) (group[i].width - least[i]));
        auto slot = groupRow.removeFromLeft (width);
        group[i].button->setBounds (ownRow ? slot.withTrimmedTop (2).withHeight (30) : slot.withTrimmedTop (2).withHeight (40));
        groupRow.removeFromLeft (8);
    }

    // Second row.
    const int y0 = 50;
    auto second = juce::Rectangle<int> (0, y0, w, 34);
    // Taken from the right before the rest is cut from the left, so the button keeps its place at
    // the edge when the other controls run out of room.
    clearPeaksButton.setBounds (second.removeFromRight (110).withY (y0 + 2).withHeight (30));
    if (! transferMode)
    {
        referenceSlider.setBounds (second.removeFromLeft (140).withY (y0 + 4).withHeight (26));
        referenceLabel.setBounds (second.removeFromLeft (130));
        calibrateButton.setBounds (second.removeFromLeft (110).withY (y0 + 2).withHeight (30));
        second.removeFromLeft (8);
        calibrationStatus.setBounds (second.removeFromLeft (230));
        ncBox.setBounds (second.removeFromLeft (110).withY (y0 + 2).withHeight (30));
        second.removeFromLeft (8);
        ncStatus.setBounds (second.removeFromLeft (200));
    }

    // Content: the chart area and the column of cards.
    const int contentTop = y0 + 34 + (ownRow ? 40 : 0) + 12;
    auto content = juce::Rectangle<int> (0, contentTop, w, std::max (0, h - contentTop));
    // The cards keep their heights and the result card all its rows: where
    // the column is too short for them it scrolls.
    noteLaidOut = showsNote();
    auto column = cardsScroller.place (content.removeFromRight (std::min (w < 1101 ? 300 : 360, w)), cardsHeight());
    qualityCard = column.removeFromTop (176);
    column.removeFromTop (12);
    nextCard = column.removeFromBottom (156);
    column.removeFromBottom (12);
    resultCard = column;

    // Leaves out 34 px for the title and 10 px at the bottom: 132 px of the 176 remain, of which
    // the lowest 16 go to the hint and 116 to the gauges.
    auto inner = qualityCard.withTrimmedTop (34).reduced (10, 0).withHeight (std::max (0, qualityCard.getHeight() - 44));
    auto gaugeRow = inner.removeFromTop (std::max (0, inner.getHeight() - 16));
    const int third = gaugeRow.getWidth() / 3;
    snrGauge.setBounds (gaugeRow.removeFromLeft (third));
    inputGauge.setBounds (gaugeRow.removeFromLeft (third));
    targetGauge.setBounds (gaugeRow);
    hint.setBounds (inner);

    auto link = nextCard.reduced (16, 0).withTrimmedBottom (16);
    adviceLink.setBounds (link.removeFromBottom (std::min (42, std::max (0, nextCard.getHeight() - 32))));

    content.removeFromRight (12);
    if (! transferMode)
    {
        strip.setBounds (content.removeFromBottom (150));
        content.removeFromBottom (12);
        chart.setBounds (content);
    }
    else
    {
        // phaseStrip and transferChart are dereferenced here, so both have to exist before a
        // layout runs in transfer mode.
        phaseStrip->setBounds (content.removeFromBottom (110));
        content.removeFromBottom (8);
        transferChart->setBounds (content);
    }
}

// Drawing -----------------------------------------------------------------------

void RTAPanel::drawCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title) const
{
    drawCardFrame (g, card.toFloat(), 16.0f, VYRLookAndFeel::popupBackground, VYRLookAndFeel::disabledOutline);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (title, card.getX() + 16, card.getY() + 12, card.getWidth() - 32, 14, juce::Justification::centredLeft, true);
}

void RTAPanel::drawTile (juce::Graphics& g, juce::Rectangle<int> tile, const juce::String& value, juce::uint32 valueColour,
                         const juce::String& caption) const
{
    g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
    g.fillRoundedRectangle (tile.toFloat(), 10.0f);
    g.setColour (juce::Colour (valueColour));
    g.setFont (juce::Font (23.0f));
    g.drawText (value, tile.getX() + 10, tile.getY() + 10, tile.getWidth() - 20, 30, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (12.0f));
    g.drawText (caption, tile.getX() + 10, tile.getY() + 44, tile.getWidth() - 20, 18, juce::Justification::centredLeft, true);
}

void RTAPanel::drawResultRow (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label, const juce::String& value,
                              juce::uint32 valueColour) const
{
    g.setColour (juce::Colour (VYRLookAndFeel::disabledOutline));
    g.fillRect (row.getX(), row.getY(), row.getWidth(), 1);
    g.setFont (juce::Font (13.0f));
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.drawText (label, row, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (valueColour));
    g.drawText (value, row, juce::Justification::centredRight, true);
}

void RTAPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    g.setColour (juce::Colour (VYRLookAndFeel::disabledOutline));
    for (int x : separators)
        g.fillRect (x, firstRow.getY() + 8, 1, std::max (0, firstRow.getHeight() - 16));

    if (! transferMode)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText (utf8 ("해상도"), smoothing.getX() - 4 - 42, firstRow.getY(), 42, firstRow.getHeight(), juce::Justification::centredRight, false);
        g.drawText (utf8 ("평균"), averaging.getX() - 4 - 30, firstRow.getY(), 30, firstRow.getHeight(), juce::Justification::centredRight, false);
    }
}

void RTAPanel::paintCards (juce::Graphics& g)
{
    if (qualityCard.getWidth() <= 0 || qualityCard.getHeight() <= 0)
        return;

    drawCard (g, qualityCard, utf8 ("측정 품질"));
    // A stopped run's results stay, grey, under the time they were read.
    drawCard (g, resultCard, readingsStale ? utf8 ("결과 · ") + StoppedReading::text (lastReadingAt) : utf8 ("결과"));
    const juce::uint32 valueColour = readingsStale ? StoppedReading::colour : VYRLookAndFeel::mainText;

    // Result tiles.
    const int W = resultCard.getWidth() - 28;
    const int tileH = std::min (resultCard.getHeight() - 50, 74);
    const int tileY = resultCard.getY() + 36;
    // Half the width less half of the 10 px gap: W = 272 gives two tiles of 131. An odd W leaves
    // the spare pixel to the right tile.
    const int leftW = std::min (W, W / 2) - 5;
    const juce::Rectangle<int> leftTile (resultCard.getX() + 14, tileY, leftW, std::max (0, tileH));
    const juce::Rectangle<int> rightTile (leftTile.getRight() + 10, tileY, std::max (0, W - leftW - 10), std::max (0, tileH));

    const bool haveLevel = ! currentCurve.empty() && ! levelHistory.empty();
    drawTile (g, leftTile, haveLevel ? juce::String (meanLevelDb + calOffsetDb, 1) : juce::String ("--"), valueColour,
              calibrated ? utf8 ("평균 dB SPL") : utf8 ("평균 dBFS · 보정 전"));
    // A negative ncRating stands for no rating and 99 for one above the scale, shown as > 65.
    // Without calibration the tile asks for it instead, whatever ncRating holds.
    if (calibrated)
        drawTile (g, rightTile, ncRating < 0 ? juce::String ("--") : (ncRating == 99 ? juce::String ("> 65") : "NC-" + juce::String (ncRating)),
                  valueColour, utf8 ("배경 소음 등급"));
    else
        drawTile (g, rightTile, utf8 ("보정 필요"), VYRLookAndFeel::mutedText, utf8 ("배경 소음 등급"));

    // Result rows.
    int y = tileY + std::max (0, tileH) + 10;
    const juce::Rectangle<int> row1 (resultCard.getX() + 14, y, W, 26);
    const juce::Rectangle<int> row2 (resultCard.getX() + 14, y + 26, W, 26);
    drawResultRow (g, row1, utf8 ("목표 대비 (200 Hz–8 kHz)"),
                   deviation.hasDeviation ? utf8 ("평균 ") + juce::String (deviation.rmsDeviationDb, 1) + " dB"
                                          : (targetCurve.empty() ? utf8 ("목표 곡선 없음") : juce::String ("--")),
                   valueColour);
    drawResultRow (g, row2, utf8 ("가장 큰 차이"),
                   deviation.hasLargest ? frequencyText (deviation.largestFreqHz) + " " + signedDbText (deviation.largestDeviationDb) + " dB"
                                        : juce::String ("--"),
                   valueColour);
    y += 52;

    // Note on the largest difference.
    const int remaining = resultCard.getBottom() - y;
    if (deviation.hasLargest && deviation.deviationLabel.isNotEmpty() && remaining > 30)
    {
        // The same test as in updateAdvice(): the note and the advice have to agree on what a
        // narrow dip is, or the two cards would contradict each other.
        const bool narrowDip = deviation.largestDeviationDb < 0.0f && deviation.largestWidthOct < 0.25f;
        const juce::Rectangle<int> note (resultCard.getX() + 14, y + 6, W, std::min (remaining, 52) - 6);
        g.setColour (juce::Colour (narrowDip ? 0x1fff9f43u : 0x1f4fd1ffu));
        g.fillRoundedRectangle (note.toFloat(), 8.0f);
        const juce::String text = narrowDip
            ? frequencyText (deviation.largestFreqHz) + utf8 ("는 좁고 깊은 딥이라 EQ로 채우기 어렵습니다. 스피커 위치나 위상을 먼저 확인하세요.")
            : frequencyText (deviation.largestFreqHz) + " " + signedDbText (deviation.largestDeviationDb) + utf8 (" dB · ") + deviation.deviationLabel;
        g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (text, note.reduced (10), juce::Justification::centredLeft, 2, 0.9f);
    }

    // Next step.
    drawCard (g, nextCard, utf8 ("다음 단계"));
    if (advice.advicePageId.isNotEmpty())
    {
        g.setColour (juce::Colour (0x991592c8));
        g.drawRoundedRectangle (nextCard.toFloat().reduced (0.5f), 16.0f, 1.0f);
    }
    // 36 px above the text and 16 below leave 104 px of the 156. A visible link takes 48 more, so
    // the text ends at 92 and the link starts at 98.
    int textH = nextCard.getHeight() - 52;
    if (adviceLink.isVisible())
        textH -= std::min (48, std::max (0, textH));
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (advice.adviceText, nextCard.getX() + 16, nextCard.getY() + 36, nextCard.getWidth() - 32, std::max (0, textH),
                      juce::Justification::topLeft, 3, 0.9f);
}
