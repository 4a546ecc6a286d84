/*
 * Turns the levels measured by the audio callback into label texts, colours and a meter. A timer
 * tick reads the levels, rewrites the input readout, the gain advice and the reference status, and
 * asks for a repaint while audio is active; paint() then loads the levels again for the meter.
 * computeLayout() is called by both resized() and paint(), so the painted cards and the controls
 * on them come from the same rectangles. resized() also leaves the meter's place in meterBounds
 * for paint(). The layout helpers cut pieces off a rectangle passed by reference, so the order of
 * the calls is the order on screen.
 */
#include "pages/prepare/ReferenceLevelPanel.h"

#include "core/AudioEngine.h"
#include "core/InputRoute.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "widgets/CardFrame.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

// What the reference level page shows: the readouts and advice its timer
// writes, its layout and its painting.

namespace
{
constexpr juce::uint32 outlineColour = VYRLookAndFeel::frame;
constexpr juce::uint32 warnColour = VYRLookAndFeel::caution;
constexpr juce::uint32 badColour = VYRLookAndFeel::alert;

juce::String oneDecimal (float v) { return juce::String (v, 1); }

// Takes h (clipped to what is left, never negative) off the top of area.
juce::Rectangle<int> take (juce::Rectangle<int>& area, int h)
{
    return area.removeFromTop (std::max (0, std::min (h, area.getHeight())));
}

void gap (juce::Rectangle<int>& area, int h) { take (area, h); }

// The same clipping for the left side of a row. Calling it and dropping the result leaves a
// horizontal space between two controls.
juce::Rectangle<int> left (juce::Rectangle<int>& row, int w)
{
    return row.removeFromLeft (std::max (0, std::min (w, row.getWidth())));
}
} // namespace

void ReferenceLevelPanel::timerCallback()
{
    // The watchdog counts only while audio is active. stopActivity() resets the levels and slows
    // the timer, so this tick ends here and the next one writes the idle texts.
    if (isAudioActive() && inputWatchdog.expired())
    {
        stopActivity();
        deviceNotice.show (DeviceNotice::noInputText());
        return;
    }

    // The audio callback goes on storing new values during this tick. Loading each one once keeps
    // the number, its colour and the advice built on it in agreement.
    const float r = inputRmsDb.load();
    const float k = inputPeakDb.load();
    const bool clipped = inputClipped.load();
    const bool calibrated = levels->micCalibrated.load();
    const float o = levels->micCalOffset.load();

    const auto micProblem = engine.micProblem();
    if (isAudioActive() && micProblem.isNotEmpty())
    {
        // The microphone's input is off or missing: nothing is read from it.
        inputReadout.setText (micProblem, juce::dontSendNotification);
        inputReadout.setColour (juce::Label::textColourId, juce::Colour (warnColour));
    }
    else if (isAudioActive())
    {
        // The readout is live whenever audio is active, so it also works when only the reference
        // is playing. The calibration offset is simply added to the dBFS level: an offset of 120
        // and an RMS of -30 dBFS read as 90 dB SPL.
        auto text = utf8 ("입력: ") + oneDecimal (r) + utf8 (" dBFS    피크 ") + oneDecimal (k) + " dBFS";
        if (calibrated)
            text << "    =  " << oneDecimal (o + r) << " dB SPL";
        // The microphone's input, named as on the device page.
        if (auto* device = engine.deviceManager.getCurrentAudioDevice())
            text << utf8 ("    마이크 ") << InputRoute::entryText (engine.micInputChannel.load(), device->getInputChannelNames());
        if (clipped)
            text << utf8 ("    클리핑");
        inputReadout.setText (text, juce::dontSendNotification);
        inputReadout.setColour (juce::Label::textColourId, juce::Colour (clipped ? badColour : VYRLookAndFeel::accent));
    }
    else
    {
        inputReadout.setText (utf8 ("입력: -- dBFS   (모니터 꺼짐)"), juce::dontSendNotification);
        inputReadout.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    }

    const float t = (float) inputTargetSlider.getValue();
    juce::String advice;
    juce::uint32 adviceColour = VYRLookAndFeel::mutedText;
    if (! isAudioActive())
    {
        advice = utf8 ("마이크 모니터를 켜고 기준 신호를 재생한 뒤, 입력 레벨이 위 목표에 닿을 때까지 오디오 인터페이스의 입력 게인을 조절하세요. "
                       "그래야 피크에 여유를 남기면서 작은 소리가 변환기 잡음에 묻히지 않습니다.");
    }
    else if (r < -80.0f)
    {
        advice = utf8 ("쓸 수 있는 입력 신호가 없습니다 -- 마이크, 케이블, 팬텀 전원을 확인하세요.");
        adviceColour = warnColour;
    }
    else if (clipped)
    {
        advice = utf8 ("입력이 클리핑됩니다 -- 인터페이스 입력 게인을 낮추고 모니터를 다시 켜세요.");
        adviceColour = badColour;
    }
    else if (std::abs (t - r) <= 1.5f)
    {
        advice = utf8 ("입력 레벨이 목표에 맞습니다.");
        adviceColour = VYRLookAndFeel::switchOn;
    }
    else
    {
        advice = utf8 ("목표 입력 레벨이 되도록 입력 게인을 ") + oneDecimal (std::abs (t - r))
               + (t - r > 0.0f ? utf8 (" dB 올리세요.") : utf8 (" dB 낮추세요."));
        adviceColour = warnColour;
    }
    inputAdvice.setText (advice, juce::dontSendNotification);
    inputAdvice.setColour (juce::Label::textColourId, juce::Colour (adviceColour));

    const float x = (float) outputRefSlider.getValue();
    juce::String status;
    juce::uint32 statusColour = VYRLookAndFeel::mutedText;
    // Only with a calibrated microphone can the measured level be compared with the target SPL.
    // The playback level x is shown for information and takes no part in the comparison.
    if (isRunning() && calibrated)
    {
        const float s = o + r;
        const float target = (float) targetSplSlider.getValue();
        status = utf8 ("재생 레벨 ") + oneDecimal (x) + utf8 (" dBFS   ->   측정 ") + oneDecimal (s) + utf8 (" dB SPL\n");
        // The same silence limit as in the advice above. Without it the offset would turn silence
        // into a plausible SPL and the user would be told to turn the amplifier up.
        if (r < -80.0f)
        {
            status << utf8 ("마이크에 신호가 없습니다 -- 앰프가 켜져 있고 마이크가 청취 위치에 있는지 확인하세요.");
            statusColour = warnColour;
        }
        else if (std::abs (target - s) <= 1.0f)
        {
            status << utf8 ("목표에 맞습니다 -- 지금 헤드유닛 볼륨 위치를 기록해 두세요.");
            statusColour = VYRLookAndFeel::switchOn;
        }
        else
        {
            status << utf8 ("헤드유닛 볼륨을 ") << oneDecimal (std::abs (target - s))
                   << (target - s > 0.0f ? utf8 (" dB 올리세요.") : utf8 (" dB 낮추세요."));
            statusColour = VYRLookAndFeel::accent;
        }
    }
    else if (isRunning())
    {
        status = utf8 ("핑크노이즈 재생 중: ") + oneDecimal (x)
               + utf8 (" dBFS.\n마이크가 보정되지 않았습니다 -- 목표 SPL과 비교하려면 오른쪽에서 보정하세요.");
        statusColour = warnColour;
    }
    else if (referenceHasPlayed)
    {
        status = utf8 ("기준 신호를 멈췄습니다.");
    }
    else
    {
        status = utf8 ("기준 신호가 꺼져 있습니다 -- '기준 신호 재생'을 누르면 핑크노이즈가 나갑니다.");
    }
    referenceStatus.setText (status, juce::dontSendNotification);
    referenceStatus.setColour (juce::Label::textColourId, juce::Colour (statusColour));

    // While idle the meter shows no level or peak, so the slower idle ticks update only the
    // labels. Changes to the sliders that paint() depends on repaint from their own handlers.
    if (isAudioActive())
        repaint();
}

//==============================================================================
ReferenceLevelPanel::Layout ReferenceLevelPanel::computeLayout (int width, int height)
{
    // Sizes are kept from going negative, since the page can be laid out before it has a real
    // size.
    auto area = juce::Rectangle<int> (0, 0, std::max (0, width), std::max (0, height)).reduced (4);
    Layout l;
    l.header = take (area, 46);
    // Header and bottom bar are taken before the cards, so on a low page the cards are the first
    // to shrink.
    l.bottomBar = area.removeFromBottom (std::max (0, std::min (34, area.getHeight())));
    gap (area, 4);

    juce::Rectangle<int> first, second;
    // Below this width the cards are stacked instead of side by side. The width is measured after
    // the 4 px border: a page 868 wide leaves 860 and gets two columns, one 867 wide leaves 859
    // and gets two rows.
    if (area.getWidth() < 860)
    {
        first = area.removeFromTop (area.getHeight() / 2);
        second = area;
    }
    else
    {
        first = area.removeFromLeft (area.getWidth() / 2);
        second = area;
    }
    l.outputCard = first.reduced (4);
    l.micCard = second.reduced (4);
    return l;
}

void ReferenceLevelPanel::resized()
{
    const auto l = computeLayout (getWidth(), getHeight());

    intro.setBounds (l.header.reduced (10, 2));

    // The 44 px at the top clear the title and subtitle that paintCard() draws, which end 40 px
    // below the card's top edge. Changing either one means changing the other.
    auto column = [] (juce::Rectangle<int> card)
    {
        auto c = card.reduced (14, 0);
        gap (c, 44);
        c.removeFromBottom (std::max (0, std::min (14, c.getHeight())));
        return c;
    };

    {
        auto c = column (l.outputCard);
        outputHeading.setBounds (take (c, 18));
        outputRefSlider.setBounds (take (c, 28));
        gap (c, 10);
        targetHeading.setBounds (take (c, 18));
        targetSplSlider.setBounds (take (c, 28));
        gap (c, 14);
        auto row = take (c, 34);
        referenceButton.setBounds (left (row, 200));
        gap (c, 10);
        referenceStatus.setBounds (take (c, 46));
        gap (c, 6);
        // Takes whatever height is left, so this text is the one that loses room on a low card.
        usage.setBounds (c);
    }

    {
        auto c = column (l.micCard);
        // On a low card the gaps between the rows close up first, so that
        // the last rows keep their height, the advice's two lines included;
        // then the margin under the advice gives way.
        const int adviceLines = (int) std::ceil (2.0f * inputAdvice.getFont().getHeight()) + 2;
        // Must list the same heights as the take() calls below, and gaps the same values as the
        // space() calls, or the shrinking is worked out for the wrong total. With the 11 px advice
        // font adviceLines is 24 and rows is 272.
        const int rows = 34 + 20 + 18 + 28 + 32 + 22 + 18 + 30 + 18 + 28 + adviceLines;
        constexpr int gaps = 4 + 12 + 8 + 6 + 12 + 12 + 6;
        // The column ends 14 px above the card's edge, so this wins back at most 12 px.
        if (c.getHeight() < rows)
            c.setBottom (std::min (l.micCard.getBottom() - 2, c.getY() + rows));
        // 1 when all gaps fit, 0 when none do. With rows at 272 and gaps at 60, a column 302 high
        // gives 0.5, and a gap of 12 becomes 6.
        const float share = juce::jlimit (0.0f, 1.0f, (float) (c.getHeight() - rows) / (float) gaps);
        auto space = [&c, share] (int g) { gap (c, (int) ((float) g * share)); };
        auto row = take (c, 34);
        monitorButton.setBounds (left (row, 170));
        left (row, 10);
        inputReadout.setBounds (row);
        space (4);
        // Only stored here; the meter is not a component but is drawn by paint().
        meterBounds = take (c, 20);
        space (12);
        calibratorHeading.setBounds (take (c, 18));
        row = take (c, 28);
        calibratorPresetBox.setBounds (left (row, std::min (220, c.getWidth() / 2)));
        left (row, 10);
        calibratorSlider.setBounds (row);
        space (8);
        row = take (c, 32);
        calibrateButton.setBounds (left (row, 140));
        left (row, 8);
        clearButton.setBounds (left (row, 80));
        space (6);
        calibrationStatus.setBounds (take (c, 22));
        space (12);
        fileHeading.setBounds (take (c, 18));
        row = take (c, 30);
        loadButton.setBounds (left (row, 140));
        left (row, 8);
        removeButton.setBounds (left (row, 84));
        left (row, 10);
        fileInfo.setBounds (row);
        space (12);
        inputTargetHeading.setBounds (take (c, 18));
        inputTargetSlider.setBounds (take (c, 28));
        space (6);
        // Takes the remainder, including the fractions that space() rounds away.
        inputAdvice.setBounds (c);
    }

    {
        auto bar = l.bottomBar;
        left (bar, 10);
        defaultsButton.setBounds (left (bar, 150).reduced (0, 4));
        left (bar, 12);
        bar.removeFromRight (std::max (0, std::min (10, bar.getWidth())));
        statusLine.setBounds (bar.reduced (0, 2));
    }
}

void ReferenceLevelPanel::paintCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title,
                                     const juce::String& subtitle)
{
    drawCardFrame (g, card.toFloat(), 16.0f, VYRLookAndFeel::popupBackground, outlineColour);

    const int w = std::max (0, card.getWidth() - 28);
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (title, card.getX() + 14, card.getY() + 8, w, 18, juce::Justification::centredLeft);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (10.5f));
    g.drawText (subtitle, card.getX() + 14, card.getY() + 26, w, 14, juce::Justification::centredLeft);
}

void ReferenceLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    const auto l = computeLayout (getWidth(), getHeight());
    paintCard (g, l.outputCard, utf8 ("출력 기준   (차량 앰프 / DSP로)"),
               utf8 ("앱이 재생하는 테스트 신호 레벨과 운전석에서 나와야 할 SPL"));
    paintCard (g, l.micCard, utf8 ("마이크 입력 기준"), utf8 ("마이크 입력 레벨을 절대 dB SPL로 환산하는 값과 게인 목표"));

    const auto m = meterBounds;
    if (m.getWidth() > 0 && m.getHeight() > 0)
    {
        // Maps -60..0 dBFS to 0..1 and clamps outside it, so the bar and marks stay inside the
        // meter even above full scale: -30 gives 0.5.
        const auto q = [] (float v) { return juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f); };
        const float x = (float) m.getX(), y = (float) m.getY();
        const float wm = (float) m.getWidth(), hm = (float) m.getHeight();

        g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
        g.fillRoundedRectangle (m.toFloat(), 8.0f);

        const float r = inputRmsDb.load();
        if (isAudioActive() && r > -60.0f)
        {
            const float f = (r + 60.0f) / 60.0f;
            // The colour changes at 0.7 and 0.9 of the scale, which are -18 and -6 dBFS.
            g.setColour (juce::Colour (f < 0.7f ? VYRLookAndFeel::switchOn : f < 0.9f ? warnColour : badColour));
            g.fillRoundedRectangle (x + 2.0f, y + 2.0f, std::max (1.0f, (wm - 4.0f) * q (r)), hm - 4.0f, 8.0f);
        }

        const float t = (float) inputTargetSlider.getValue();
        g.setColour (juce::Colour (VYRLookAndFeel::notice));
        // Starting 1 px left of the bar's end centres the 2 px mark on it. In a meter 204 wide a
        // target of -30 puts the mark at x + 101, and a bar at that level ends at x + 102.
        g.fillRect (x + 1.0f + (wm - 4.0f) * q (t), y, 2.0f, hm);

        const float k = inputPeakDb.load();
        if (isAudioActive() && k > -60.0f)
        {
            g.setColour (juce::Colour (0xccecf1f6));
            g.fillRect (x + 1.0f + (wm - 4.0f) * q (k), y + 2.0f, 2.0f, hm - 4.0f);
        }

        g.setColour (juce::Colour (outlineColour));
        g.drawRoundedRectangle (m.toFloat(), 8.0f, 1.0f);
    }

    // Shares the subtitle's line but is set to the right, so the two need a card wide enough for
    // both.
    if (showsHeadroomWarning())
    {
        const auto& card = l.outputCard;
        g.setColour (juce::Colour (warnColour));
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (utf8 ("피크가 클리핑될 수 있습니다 (핑크노이즈 피크는 RMS보다 약 12 dB 높음)"),
                    card.getX() + 14, card.getY() + 26, std::max (0, card.getWidth() - 28), 14,
                    juce::Justification::centredRight);
    }
}
