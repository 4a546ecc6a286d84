/*
 * Lays out, paints and hit-tests a row of equally wide cards, one per entry of the list handed to
 * setCards. Painting and mouse handling both go through cardBounds, so they agree on where a card
 * is. The card being measured is found by comparing ids, not by index, so it stays marked when the
 * list is replaced. The ticker calls step, which moves the border phase and repaints until the
 * measured id is empty. Clicks only report a card's id through the callbacks; the owner starts the
 * measurement and feeds back the id and the progress.
 */
#include "pages/timing/ChannelCards.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
juce::Font monoFont (float height, int style = juce::Font::plain)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
}
} // namespace

ChannelCards::ChannelCards()
    : ticker (*this, [this] (double dt) { return step (dt); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChannelCards::~ChannelCards() = default;

// Replaces all cards at once. A hover index past the new end is dropped; the measured id and the
// progress are left as they are.
void ChannelCards::setCards (std::vector<Card> newCards)
{
    cards = std::move (newCards);
    if (hoverIndex >= (int) cards.size())
        hoverIndex = -1;
    repaint();
}

// An empty id ends the measurement. Repeating the current id returns early, so the progress bar
// does not jump back to zero in the middle of a sweep.
void ChannelCards::setMeasuring (const juce::String& channelId)
{
    if (channelId == measuringId)
        return;
    measuringId = channelId;
    progress = 0.0f;
    // This also runs for an empty id: step then sees that nothing is measured, repaints once and
    // returns false. With animations off or the strip not showing, the repaint below is the only
    // update.
    if (Motion::animationsEnabled.load() && isShowing())
        ticker.restart();
    repaint();
}

void ChannelCards::setProgress (float fraction)
{
    // jlimit alone would let NaN through, since every comparison with NaN is false, and the bar
    // width would become NaN too. Infinities also count as 0.
    progress = juce::jlimit (0.0f, 1.0f, std::isfinite (fraction) ? fraction : 0.0f);
    // While the ticker runs, step repaints on each tick anyway.
    if (! ticker.isRunning())
        repaint();
}

// Advances the running segment by 0.55 of a lap per unit of dt and keeps the phase in 0 to 1 by
// dropping whole laps: 0.9 with dt 0.2 gives 1.01, stored as 0.01. Returns false once no card is
// measured.
bool ChannelCards::step (double dt)
{
    if (measuringId.isEmpty())
    {
        repaint();
        return false;
    }
    const float p = borderPhase + 0.55f * (float) dt;
    borderPhase = p - std::floor (p);
    repaint();
    return true;
}

// Each card gets at least 132 px plus an 8 px gap, with no gap after the last: five cards need 5 *
// 140 - 8 = 692 px. An empty list counts as one card, as in cardBounds.
int ChannelCards::minimumWidth (int viewportWidth) const
{
    return std::max (viewportWidth, std::max ((int) cards.size(), 1) * 140 - 8);
}

// Shares the width left after the gaps: at 692 px, five cards are (692 - 32) / 5 = 132 px wide and
// card 1 starts at x = 140. Taking at least one card avoids dividing by zero.
juce::Rectangle<float> ChannelCards::cardBounds (int index) const
{
    const int m = std::max ((int) cards.size(), 1);
    const float cw = ((float) getWidth() - 8.0f * (float) (m - 1)) / (float) m;
    return { (float) index * (cw + 8.0f), 2.0f, cw, (float) getHeight() - 4.0f };
}

// Returns -1 in the gaps and in the 2 px margins above and below. It uses the resting rectangle,
// so the clickable area does not move when paint lifts the measured card.
int ChannelCards::cardAt (juce::Point<float> p) const
{
    for (int i = 0; i < (int) cards.size(); ++i)
    {
        const auto r = cardBounds (i);
        if (p.x >= r.getX() && p.x < r.getRight() && p.y >= 2.0f && p.y < (float) getHeight() - 2.0f)
            return i;
    }
    return -1;
}

// A running measurement overrides the stored state. States without a case of their own, 0 among
// them, read as waiting.
std::pair<juce::String, juce::uint32> ChannelCards::badgeFor (const Card& c, bool measured)
{
    if (measured)
        return { utf8 ("측정 중"), VYRLookAndFeel::highlight };
    switch (c.state)
    {
        case 2: return { utf8 ("완료"), VYRLookAndFeel::good };
        case 3: return { utf8 ("극성 반대"), VYRLookAndFeel::alert };
        case 4: return { utf8 ("극성 확인"), VYRLookAndFeel::caution };
        case 5: return { utf8 ("과부하"), VYRLookAndFeel::alert };
        case 6: return { utf8 ("보정 필요"), VYRLookAndFeel::caution };
        default: return { utf8 ("대기"), VYRLookAndFeel::mutedText };
    }
}

void ChannelCards::paint (juce::Graphics& g)
{
    for (int i = 0; i < (int) cards.size(); ++i)
    {
        const auto& c = cards[(size_t) i];
        auto r = cardBounds (i);
        // Without the first test, a card with an empty id would count as measured whenever nothing
        // is.
        const bool measured = measuringId.isNotEmpty() && c.id == measuringId;
        if (measured)
            r = r.translated (0.0f, -3.0f);

        g.setColour (juce::Colour (i == hoverIndex ? VYRLookAndFeel::controlFace : VYRLookAndFeel::cardBackground));
        g.fillRoundedRectangle (r, 12.0f);

        // Half a pixel inwards, so that the 1 px border lies fully inside the card.
        const juce::Rectangle<float> inset (r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                                            std::max (r.getHeight() - 1.0f, 0.0f));
        if (c.state == 3 || c.state == 5)
            g.setColour (juce::Colour (VYRLookAndFeel::alert).withAlpha (0.55f));
        else
            g.setColour (juce::Colour (VYRLookAndFeel::outline).withAlpha (0.7f));
        g.drawRoundedRectangle (inset, 12.0f, 1.0f);

        if (measured)
        {
            juce::Path outline;
            outline.addRoundedRectangle (inset, 12.0f);
            // The flattening tolerance 0.6 must match the one in getPointAlongPath below, or
            // distances along the path would not fit this length.
            const float L = outline.getLength (juce::AffineTransform(), 0.6f);
            if (L > 0.0f)
            {
                // 28 short strokes cover 22 % of the outline: for a length of 560 px each is 4.4
                // px long. Opacity rises from about 0.03 at the tail to 0.9 at the head, and fmod
                // carries the strokes past the path's starting point.
                const float seg = 0.22f * L / 28.0f;
                for (int k = 0; k < 28; ++k)
                {
                    const float a = std::fmod ((float) k * seg + L * borderPhase, L);
                    const float b = std::fmod ((float) (k + 1) * seg + L * borderPhase, L);
                    const auto pa = outline.getPointAlongPath (a, juce::AffineTransform(), 0.6f);
                    const auto pb = outline.getPointAlongPath (b, juce::AffineTransform(), 0.6f);
                    g.setColour (juce::Colour (VYRLookAndFeel::highlight).withAlpha ((float) (k + 1) * 0.9f / 28.0f));
                    g.drawLine ({ pa, pb }, 2.0f);
                }
            }
        }

        const float x0 = r.getX() + 11.0f;
        const float iw = std::max (r.getWidth() - 22.0f, 0.0f);
        float y = r.getY() + 9.0f;
        float left = std::max (r.getHeight() - 18.0f, 0.0f);
        // Cuts rows off the top of the inner area and never hands out more than is left, so on a
        // low card the later rows shrink to nothing. The rows use 69 px and the badge 20, which
        // fit in full from a component height of 111 px.
        auto take = [&] (float h)
        {
            const float t = std::min (h, left);
            const juce::Rectangle<float> row (x0, y, iw, t);
            y += t;
            left -= t;
            return row;
        };

        // Name and distance.
        {
            const auto row = take (16.0f);
            g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
            g.setFont (juce::Font (12.5f));
            g.drawText (c.name, row.withWidth (std::max (iw - 52.0f, 0.0f)), juce::Justification::centredLeft, true);
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.setFont (monoFont (10.5f));
            const float dw = std::min (iw, 52.0f);
            g.drawText (c.distanceText, row.withLeft (row.getRight() - dw), juce::Justification::centredRight, true);
        }
        take (4.0f);
        {
            const auto row = take (26.0f);
            g.setColour (juce::Colour (c.state < 2 ? VYRLookAndFeel::mutedText : (c.hidden ? VYRLookAndFeel::secondaryText : VYRLookAndFeel::mainText)));
            g.setFont (monoFont (20.0f, juce::Font::bold));
            g.drawFittedText (c.valueText, row.toNearestInt(), juce::Justification::centredLeft, 1, 1.0f);
        }
        {
            const auto row = take (16.0f);
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.setFont (monoFont (11.0f));
            g.drawText (c.detailText, row, juce::Justification::centredLeft, true);
        }
        take (4.0f);
        {
            const auto bar = take (3.0f);
            g.setColour (juce::Colour (VYRLookAndFeel::sliderTrack));
            g.fillRoundedRectangle (bar, 1.5f);
            // The measured card shows the sweep's progress. Otherwise the bar is full for any
            // state from 2 up and stays an empty track below that.
            if (measured)
            {
                if (progress > 0.0f)
                {
                    g.setColour (juce::Colour (VYRLookAndFeel::highlight));
                    g.fillRoundedRectangle (bar.withWidth (iw * progress), 1.5f);
                }
            }
            else if (c.state >= 2)
            {
                g.setColour (juce::Colour (c.state == 6 ? VYRLookAndFeel::caution : VYRLookAndFeel::good).withAlpha (0.6f));
                g.fillRoundedRectangle (bar, 1.5f);
            }
        }

        // Badge and output, in the last 20 px of the inner area.
        const float bottomH = std::min (left, 20.0f);
        // y + left is the bottom of the inner area, so the badge row stays at the bottom edge
        // however tall the card is.
        const juce::Rectangle<float> bottom (x0, y + left - bottomH, iw, bottomH);
        const auto [badgeText, badgeColour] = badgeFor (c, measured);
        const juce::Font badgeFont (11.0f, juce::Font::bold);
        const float bw = badgeFont.getStringWidthFloat (badgeText) + 16.0f;
        // A badge wider than the inner area is centred and sticks out equally on both sides.
        const float bx = bw > iw ? x0 + (iw - bw) * 0.5f : x0;
        const juce::Rectangle<float> badge (bx, bottom.getCentreY() - 9.5f, bw, 19.0f);
        g.setColour (juce::Colour (badgeColour).withAlpha ((juce::uint8) 0x26));
        g.fillRoundedRectangle (badge, 9.5f);
        g.setColour (juce::Colour (badgeColour));
        g.setFont (badgeFont);
        g.drawText (badgeText, badge, juce::Justification::centred, false);

        const float outLeft = badge.getRight();
        // The output text gets only the space right of the badge and is skipped when there is
        // none.
        if (bottom.getRight() > outLeft)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.setFont (monoFont (10.5f));
            g.drawText (c.outputText, juce::Rectangle<float> (outLeft, bottom.getY(), bottom.getRight() - outLeft, bottomH),
                        juce::Justification::centredRight, true);
        }
    }
}

void ChannelCards::mouseMove (const juce::MouseEvent& e)
{
    const int i = cardAt (e.position);
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

void ChannelCards::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void ChannelCards::mouseUp (const juce::MouseEvent& e)
{
    const int i = cardAt (e.position);
    if (i < 0)
        return;
    // A copy, because the callback may lead to setCards, which would destroy the card a reference
    // pointed into.
    const auto id = cards[(size_t) i].id;
    // A right click without a menu handler does nothing; it does not fall through to the measuring
    // click.
    if (e.mods.isPopupMenu())
    {
        if (onCardMenu) onCardMenu (id);
    }
    else if (onCardClick)
        onCardClick (id);
}
