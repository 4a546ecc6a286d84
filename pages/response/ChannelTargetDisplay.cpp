/*
 * Arranges the channel target page and paints its two cards, one behind the chart and one with the
 * list of suggested corrections. resized() works in the scrolled content's coordinates, hands out
 * the height from top to bottom and leaves the card rectangles in chartCard and fixCard for
 * paintCards(). The list is drawn from tooQuiet, score and selected, which the painting only
 * reads. Whatever changes groupsHeight or the group boxes has to call resized() afterwards,
 * because the minimum height depends on both.
 */
#include "pages/response/ChannelTargetPanel.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

// The channel target page's layout and painting: the cards and the list of
// fixes.

namespace
{
// Green marks a band to lower and also the "nothing to fix" message, yellow a band to raise, red a
// measurement too quiet to judge.
const juce::Colour cutColour (0xff30d158);
const juce::Colour boostColour (0xffffd60a);
const juce::Colour quietColour (0xffff453a);

int take (int& left, int wanted)
{
    // Gives out what is left once the space runs short: with 50 left, two requests for 30 get 30
    // and then 20. A negative request gets 0, so no size turns negative.
    const int got = std::max (0, std::min (wanted, left));
    left -= got;
    return got;
}
} // namespace

int ChannelTargetPanel::minimumContentHeight() const noexcept
{
    // Margins 32, hint 42, the group row with its gap, chart 220 and the rows below 166. Without
    // groups that is 460; a groupsHeight of 124 makes it 596. These numbers must follow the ones
    // handed out in resized().
    return 32 + 42 + (groupBoxes.isEmpty() ? 0 : groupsHeight + 12) + 220 + 166;
}

void ChannelTargetPanel::resized()
{
    // A page too low for the chart's 220 px and the rows under it keeps that
    // height and scrolls, so no control is squeezed away.
    const int minimum = minimumContentHeight();
    // The vertical bar takes its width from the content, so the right-hand controls are not
    // covered by it.
    const bool scrolls = getHeight() < minimum;
    viewport.setBounds (getLocalBounds());
    content.setSize (std::max (0, getWidth() - (scrolls ? viewport.getScrollBarThickness() : 0)),
                     std::max (getHeight(), minimum));

    const int W = std::max (0, content.getWidth() - 32);
    int R = std::max (0, content.getHeight() - 32);
    int y = 16;

    const int hintH = take (R, 30);
    hint.setBounds (16, y, W, hintH);
    y += hintH + take (R, 12);

    if (! groupBoxes.isEmpty())
    {
        const int rowH = take (R, groupsHeight);
        // Equal slots with 4 px free on both sides: a width of 900 and three groups give slots of
        // 300 and boxes 292 wide.
        const int slot = W / groupBoxes.size();
        for (int i = 0; i < groupBoxes.size(); ++i)
            groupBoxes[i]->setBounds (16 + i * slot + 4, y, std::max (0, slot - 8), rowH);
        y += rowH + take (R, 12);
    }

    // The chart gets whatever the 166 px of rows below leave over. Those rows and gaps use 148, so
    // 18 remain for the average line at the bottom.
    const int C = take (R, std::max (R - 166, 220));
    const int K = std::min (W, (int) (0.62 * W));
    chartCard = { 16, y, K, C };
    // The list needs more than 200 px. A width of 968 gives a 600 px chart and a 356 px list; a
    // width of 540 would leave 194, so the rectangle stays empty and paintCards() skips the list.
    fixCard = W - K - 12 > 200 ? juce::Rectangle<int> (16 + K + 12, y, W - K - 12, C) : juce::Rectangle<int>();
    chart->setBounds (24, y + 8, std::max (0, K - 16), std::max (0, C - 16));
    {
        // The gauge stays inside the chart, smaller on a low one.
        const int g = juce::jlimit (0, 128, chart->getHeight() - 70);
        gauge->setBounds (chart->getRight() - 52 - g, std::max (chart->getY(), chart->getBottom() - 62 - g), g, g);
    }
    y += C + take (R, 12);

    const int r = take (R, 46);
    int left = W, x = 16;
    // Places a control at x and moves on. Captions take the full row height, the others sit 4 px
    // inside it.
    auto place = [&] (juce::Component& c, int wanted, bool fullRow)
    {
        const int w = take (left, wanted);
        if (fullRow)
            c.setBounds (x, y, w, r);
        else
            c.setBounds (x, y + 4, w, std::max (0, r - 8));
        x += w;
    };
    auto gap = [&] (int g) { x += take (left, g); };
    // The row asks for 996 px in total. On a narrower page the last controls shrink first: at 900
    // the apply button gets 84 instead of 180.
    place (playButton, 150, false);   gap (8);
    place (clearButton, 100, false);  gap (8);
    place (outputBox, 110, false);    gap (12);
    place (tiltCaption, 36, true);
    place (tiltBox, 140, false);      gap (8);
    place (levelCaption, 36, true);
    place (levelSlider, 200, false);  gap (8);
    place (applyButton, 180, false);
    y += r + take (R, 12);

    const int infoH = take (R, 22);
    infoLabel.setBounds (16, y, W, infoH);
    y += infoH + take (R, 8);
    const int statusH = take (R, 40);
    statusLabel.setBounds (16, y, W, statusH);
    y += statusH + take (R, 8);
    const int avgH = std::min (30, R);
    averageLabel.setBounds (16, y + R - avgH, W, avgH);
}

void ChannelTargetPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}

void ChannelTargetPanel::paintCards (juce::Graphics& g)
{
    // Both cards are in the content's coordinates, so g must be the content's graphics context and
    // not the page's.
    g.setColour (juce::Colour (VYRLookAndFeel::popupBackground));
    g.fillRoundedRectangle (chartCard.toFloat(), 16.0f);
    if (! fixCard.isEmpty())
        paintFixList (g, fixCard);
}

void ChannelTargetPanel::paintFixList (juce::Graphics& g, juce::Rectangle<int> card)
{
    g.setColour (juce::Colour (VYRLookAndFeel::popupBackground));
    g.fillRoundedRectangle (card.toFloat(), 16.0f);

    const int x = card.getX() + 16;
    const int iw = std::max (0, card.getWidth() - 32);
    int y = card.getY() + 12;
    const int bottom = card.getBottom() - 12;

    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    const int titleW = std::min (200, iw);
    g.drawText (utf8 ("이렇게 맞추세요"), x, y, titleW, 26, juce::Justification::centredLeft, true);
    if (! selected.empty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (12.0f));
        g.drawText (selectionLabel(), x + titleW, y, iw - titleW, 26, juce::Justification::centredRight, true);
    }
    y += 26 + 12;

    // Checked before the score, so a measurement that is too quiet shows no corrections even if a
    // score exists.
    if (tooQuiet)
    {
        g.setColour (quietColour);
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (utf8 ("측정이 너무 조용해서 무엇을 고쳐야 할지 알 수 없습니다."), x, y, iw, 28,
                    juce::Justification::centredLeft, true);
        y += 28 + 12;
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (16.0f));
        g.drawText (utf8 ("출력이나 앰프 게인을 올려 신호가 차 안 소음보다 충분히 커지게 한 뒤 다시 재세요."), x, y, iw, 26,
                    juce::Justification::centredLeft, true);
        return;
    }
    if (score.valid && ! score.fixes.empty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (12.0f));
        g.drawText (selected.size() < 2
                        ? utf8 ("DSP에서 이 채널의 아래 밴드를 그만큼 올리거나 내리세요. 고칠 때마다 점수가 바로 움직입니다.")
                        : utf8 ("고른 채널들에 공통으로 걸 보정입니다. 한 유닛만의 문제라면 그 유닛만 골라 다시 재세요."),
                    x, y, iw, 22, juce::Justification::centredLeft, true);
        y += 22 + 8;
        int row = 1;
        for (auto& fix : score.fixes)
        {
            // A row needs 34 px, and one that would be cut off is left out. A 220 px card has 128
            // px under its heading lines, enough for three rows.
            if (bottom - y <= 33)
                break;
            const bool cut = fix.gainDb < 0.0f;
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.setFont (juce::Font (16.0f));
            g.drawText (juce::String (row++), x, y, 24, 34, juce::Justification::centredLeft, true);
            g.setColour (juce::Colour (VYRLookAndFeel::mainText));
            g.setFont (juce::Font (16.0f, juce::Font::bold));
            g.drawText (frequencyLabel (fix.hz) + "Hz", x + 24, y, 90, 34, juce::Justification::centredLeft, true);
            g.setColour (cut ? cutColour : boostColour);
            // The number brings its own minus, so a sign is added for boosts alone: "+3.0 dB" but
            // "-2.5 dB".
            g.drawText ((fix.gainDb > 0.0f ? "+" : "") + juce::String (fix.gainDb, 1) + " dB", x + 114, y, 90, 34,
                        juce::Justification::centredLeft, true);
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.setFont (juce::Font (12.0f));
            g.drawText (cut ? utf8 ("지금 이 대역이 큽니다") : utf8 ("지금 이 대역이 작습니다"), x + 204, y,
                        std::max (0, iw - 204), 34, juce::Justification::centredLeft, true);
            y += 34;
        }
        return;
    }
    if (score.valid)
    {
        g.setColour (cutColour);
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (utf8 ("고칠 곳이 없습니다. 이대로 두세요."), x, y, iw, 30, juce::Justification::centredLeft, true);
        return;
    }
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (16.0f));
    g.drawText (utf8 ("핑크노이즈를 재생하면 고칠 곳이 여기에 나옵니다."), x, y, iw, std::max (0, bottom - y),
                juce::Justification::centredLeft, true);
}
