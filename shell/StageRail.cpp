/*
 * Draws the rail and turns mouse positions into stage clicks. Painting, hovering and clicking all
 * take their rectangles from layoutItems(), so what is drawn and what reacts stay in step. The
 * list is rebuilt from the component's size on each use, and itemAt() and hoverItem hold a
 * position in it, not a stage number. A click only calls back; the highlight moves when setStage()
 * is called. The icons are paths built in drawStageIcon().
 */
#include "shell/StageRail.h"

#include "core/Utf8.h"
#include "shell/StageTable.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

StageRail::StageRail()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void StageRail::setStage (int stage)
{
    if (stage == currentStage)
        return;

    currentStage = stage;
    repaint();
}

void StageRail::setDone (const std::vector<bool>& done)
{
    // The list may be shorter than the number of stages: paint() takes a missing entry as not
    // done.
    doneStages = done;
    repaint();
}

int StageRail::itemHeight (int height)
{
    // The fixed space is 96 above, 14 below and seven gaps of 6 inside the two groups, 152 in all;
    // 174 leaves 22 more between the groups. A height of 700 gives 526 / 9 = 58, and 768 or more
    // gives the full 66. Heights up to 632 give the minimum of 50, and under 602 the groups no
    // longer fit without overlapping.
    return juce::jlimit (50, 66, (height - 174) / 9);
}

std::vector<StageRail::Item> StageRail::layoutItems (int width, int height)
{
    const int c = itemHeight (height);
    const int x = 8, w = width - 16;

    std::vector<Item> items;
    items.reserve (9);

    // The upper group steps down by item height plus gap: with c = 58, stage 0 starts at 96 and
    // stage 1 at 160.
    for (int s = 0; s < 6; ++s)
        items.push_back ({ s, { x, 96 + s * (c + 6), w, c } });

    // The lower group is placed from the bottom edge upwards, so extra height goes between the
    // groups. At height 700 with c = 58, stage 7 starts at 628, stage 6 at 564 and AUTO at 500.
    // The order of the pushes sets the list positions: 6 is stage 7, 7 is stage 6 and 8 is AUTO.
    const int y7 = height - c - 14;
    const int y6 = y7 - (c + 6);
    items.push_back ({ 7, { x, y7, w, c } });
    items.push_back ({ 6, { x, y6, w, c } });
    items.push_back ({ -1, { x, y6 - (c + 6), w, c } });
    return items;
}

std::vector<StageRail::Item> StageRail::layoutItems() const
{
    return layoutItems (getWidth(), getHeight());
}

int StageRail::itemAt (juce::Point<int> p) const
{
    // The gaps between items and the 8 px side margins belong to no item, so a point there gives
    // -1.
    const auto items = layoutItems();

    for (int i = 0; i < (int) items.size(); ++i)
        if (items[(size_t) i].bounds.contains (p))
            return i;

    return -1;
}

void StageRail::mouseMove (const juce::MouseEvent& e)
{
    const int i = itemAt (e.getPosition());

    // Moves within one item change nothing, so they cost no repaint.
    if (i != hoverItem)
    {
        hoverItem = i;
        repaint();
    }
}

void StageRail::mouseExit (const juce::MouseEvent&)
{
    if (hoverItem != -1)
    {
        hoverItem = -1;
        repaint();
    }
}

void StageRail::mouseDown (const juce::MouseEvent& e)
{
    const int i = itemAt (e.getPosition());

    if (i < 0)
        return;

    // The position must be turned into a stage here, as the two differ in the lower group:
    // position 6 is stage 7.
    const int stage = layoutItems()[(size_t) i].stage;

    if (stage < 0)
    {
        if (onAuto)
            onAuto();
    }
    else if (onStage)
    {
        // Also called for the stage that is already current; currentStage is left as it is.
        onStage (stage);
    }
}

void StageRail::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();

    g.fillAll (juce::Colour (0xff0a1520));

    if (H > 0)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::disabledOutline));
        g.fillRect (W - 1, 0, 1, H);
    }

    // Logo.
    const float b = (float) W * 0.5f - 28.0f;
    // The 56 px logo tile is centred: b is half the rail's width less half the tile.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b3a5c), b, 18.0f,
                                             juce::Colour (0xff0b1622), b + 56.0f, 74.0f, false));
    g.fillRoundedRectangle (b, 18.0f, 56.0f, 56.0f, 14.0f);
    g.setColour (juce::Colour (0x734fd1ff));
    g.drawRoundedRectangle (b + 0.5f, 18.5f, 55.0f, 55.0f, 14.0f, 1.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::highlight));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("VYR", juce::Rectangle<int> (juce::roundToInt (b), 18, 56, 56), juce::Justification::centred, false);

    const auto& table = stageTable();
    const auto items = layoutItems();

    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto& item = items[(size_t) i];
        const auto r = item.bounds.toFloat();
        const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

        // The range check keeps AUTO's -1 and stages past the end of the list from being used as
        // an index.
        const bool done = item.stage >= 0 && item.stage < (int) doneStages.size() && doneStages[(size_t) item.stage];
        const bool isCurrent = item.stage == currentStage;

        juce::Colour iconColour, labelColour;
        bool bold = false;

        if (isCurrent)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x3d4fd1ff), x, y,
                                                     juce::Colour (0x144fd1ff), x + w, y + h, false));
            g.fillRoundedRectangle (r, 12.0f);
            g.setColour (juce::Colour (0x8c4fd1ff));
            g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 12.0f, 1.0f);
            g.setColour (juce::Colour (VYRLookAndFeel::highlight));
            // Items start at x = 8, so x - 8 puts this marker on the rail's left edge, outside the
            // item's card.
            g.fillRoundedRectangle (x - 8.0f, y + 12.0f, 3.0f, h - 24.0f, 1.5f);

            iconColour = juce::Colour (VYRLookAndFeel::highlight);
            labelColour = juce::Colour (VYRLookAndFeel::mainText);
            bold = true;
        }
        else
        {
            // Compared by list position, not by stage. The current item skips this branch, so it
            // shows no hover.
            const bool hovered = i == hoverItem;

            if (hovered)
            {
                g.setColour (juce::Colour (0x0fecf1f6));
                g.fillRoundedRectangle (r, 12.0f);
            }

            iconColour = hovered ? juce::Colour (VYRLookAndFeel::secondaryText).brighter (0.3f) : juce::Colour (VYRLookAndFeel::secondaryText);
            labelColour = iconColour;
        }

        // The table is indexed by stage, so it needs entries 0 to 7. AUTO has no entry; its 8
        // reaches the default case of drawStageIcon().
        const int kind = item.stage >= 0 ? table[(size_t) item.stage].index : 8;
        // The icon is centred at 40 % of the item's height and the label starts at 62 %. For a
        // height of 66 the icon spans 13.4 to 39.4 and the label starts at 40, just below it.
        drawStageIcon (g, kind, { x + w * 0.5f - 13.0f, y + h * 0.4f - 13.0f, 26.0f, 26.0f }, iconColour);

        const auto label = item.stage >= 0 ? utf8 (table[(size_t) item.stage].shortName)
                                           : juce::String ("AUTO");
        g.setColour (labelColour);
        g.setFont (juce::Font (13.0f, bold ? juce::Font::bold : juce::Font::plain));
        g.drawText (label, juce::Rectangle<int> (item.bounds.getX(), item.bounds.getY() + (int) (h * 0.62f),
                                                 item.bounds.getWidth(), 18),
                    juce::Justification::centred, true);

        if (done)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::good));
            g.fillEllipse (x + w - 16.0f, y + 6.0f, 7.0f, 7.0f);
        }
    }
}

void drawStageIcon (juce::Graphics& g, int kind, juce::Rectangle<float> r, juce::Colour colour)
{
    // The shapes are built in grid units from the origin and moved into r only at the end, so the
    // coordinates in the cases do not depend on r. A new sub-path lifts the pen between separate
    // strokes.
    juce::Path p;

    switch (kind)
    {
        case 0: // a screen on a stand
            p.addRoundedRectangle (4.0f, 5.0f, 16.0f, 11.0f, 2.0f);
            p.startNewSubPath (9.0f, 20.0f);  p.lineTo (15.0f, 20.0f);
            p.startNewSubPath (12.0f, 16.0f); p.lineTo (12.0f, 20.0f);
            break;

        case 1: // level bars
            p.startNewSubPath (5.0f, 18.0f);  p.lineTo (5.0f, 9.0f);
            p.startNewSubPath (10.0f, 18.0f); p.lineTo (10.0f, 5.0f);
            p.startNewSubPath (15.0f, 18.0f); p.lineTo (15.0f, 11.0f);
            p.startNewSubPath (20.0f, 18.0f); p.lineTo (20.0f, 14.0f);
            break;

        case 2: // a clock
            p.addEllipse (4.0f, 4.0f, 16.0f, 16.0f);
            p.startNewSubPath (12.0f, 7.0f);
            p.lineTo (12.0f, 12.0f);
            p.lineTo (15.0f, 14.0f);
            break;

        case 3: // a response curve
            p.startNewSubPath (3.0f, 15.0f);
            p.cubicTo (6.0f, 7.0f, 8.0f, 7.0f, 10.0f, 13.0f);
            p.cubicTo (12.0f, 19.0f, 14.0f, 19.0f, 16.0f, 12.0f);
            p.cubicTo (17.5f, 8.0f, 19.0f, 8.0f, 21.0f, 10.0f);
            break;

        case 4: // a check mark
            p.startNewSubPath (5.0f, 12.0f);
            p.lineTo (9.0f, 16.0f);
            p.lineTo (19.0f, 6.0f);
            break;

        case 5: // a page with a folded corner
            p.startNewSubPath (7.0f, 3.0f);
            p.lineTo (14.0f, 3.0f);
            p.lineTo (19.0f, 8.0f);
            p.lineTo (19.0f, 21.0f);
            p.lineTo (7.0f, 21.0f);
            p.closeSubPath();
            // The fold is a stroke of its own, joining the two ends of the outline's slanted
            // corner.
            p.startNewSubPath (14.0f, 3.0f);
            p.lineTo (14.0f, 8.0f);
            p.lineTo (19.0f, 8.0f);
            break;

        case 6: // a gear
            p.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);

            // Eight teeth, 45 degrees apart, run from radius 6.5 to 9 around the centre (12, 12);
            // the first goes from (18.5, 12) to (21, 12).
            for (int k = 0; k < 8; ++k)
            {
                const float a = (float) k * juce::MathConstants<float>::pi / 4.0f;
                p.startNewSubPath (12.0f + 6.5f * std::cos (a), 12.0f + 6.5f * std::sin (a));
                p.lineTo (12.0f + 9.0f * std::cos (a), 12.0f + 9.0f * std::sin (a));
            }
            break;

        case 7: // a question mark in a circle
            p.addEllipse (3.0f, 3.0f, 18.0f, 18.0f);
            p.startNewSubPath (9.5f, 9.5f);
            p.cubicTo (9.5f, 6.0f, 14.5f, 6.0f, 14.5f, 9.5f);
            p.cubicTo (14.5f, 11.5f, 12.0f, 11.5f, 12.0f, 14.0f);
            // A line of only 0.2 units: the rounded stroke ends make it show as a dot.
            p.startNewSubPath (12.0f, 17.0f);
            p.lineTo (12.0f, 17.2f);
            break;

        default: // a play sign (AUTO)
            p.startNewSubPath (8.0f, 6.0f);
            p.lineTo (18.0f, 12.0f);
            p.lineTo (8.0f, 18.0f);
            p.closeSubPath();
            break;
    }

    // Only the width sets the scale, which is why r should be square. Scaling comes before moving,
    // or r's own position would be scaled too. The stroke grows with the icon: a width of 26 gives
    // s of about 1.08 and a line about 1.84 px thick.
    const float s = r.getWidth() / 24.0f;
    p.applyTransform (juce::AffineTransform::scale (s).translated (r.getX(), r.getY()));

    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (1.7f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
