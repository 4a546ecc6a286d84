/*
 * Draws six stage cells in a row, each filled from the left by its progress, and reports which one
 * was clicked. setProgress only sets where the fills should end and starts the ticker; step then
 * eases them there and repaint shows each stage of the way. Painting and hit testing each work out
 * their geometry from the current size, so no layout is stored.
 */
#include "shell/FlowBar.h"

#include "core/Utf8.h"
#include "shell/StageTable.h"
#include "widgets/VYRLookAndFeel.h"

FlowBar::FlowBar()
    : progress (6, Motion::Smoothed { 0.0f, 0.0f, 0.35f }),
      ticker (*this, [this] (double dt) { return step (dt); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void FlowBar::setProgress (const std::vector<float>& fractions, int stage)
{
    // With animations off the fills take their final value at once.
    const bool jump = ! Motion::animationsEnabled.load();

    for (size_t i = 0; i < progress.size(); ++i)
    {
        // Stages missing from a short list fall back to 0, and entries past the sixth are ignored.
        progress[i].target = i < fractions.size() ? fractions[i] : 0.0f;

        if (jump)
            progress[i].current = progress[i].target;
    }

    currentStage = stage;
    ticker.restart();
    repaint();
}

bool FlowBar::step (double dt)
{
    bool moving = false;

    // advance has to stand before the ||: the other way round, the first moving fill would
    // short-circuit the rest and they would stand still.
    for (auto& p : progress)
        moving = p.advance (dt) || moving;

    repaint();
    return moving;
}

// The 98 is two side margins of 24 and five gaps of 10. At width 698 each cell is 100 wide, and
// they start at 24, 134 and so on up to 574.
juce::Rectangle<float> FlowBar::cellBounds (int width, int height, int i)
{
    const float c = (float) (width - 98) / 6.0f;
    return { 24.0f + (float) i * (c + 10.0f), (float) (height - 34) * 0.5f, c, 34.0f };
}

int FlowBar::stageAt (int width, int x)
{
    // At least 1, so a very narrow bar cannot cause a division by zero.
    const int pitch = juce::jmax (1, (width - 48) / 6);
    // At width 698 the pitch is 108. A click at x = 5 gives -19 / 108 = 0, so the left margin
    // counts as the first cell; x = 690 gives 6, which is rejected as -1.
    const int b = (x - 24) / pitch; // truncates toward zero
    return b >= 0 && b <= 5 ? b : -1;
}

juce::String FlowBar::cellText (int i, bool done)
{
    auto text = juce::String (i + 1) + ". " + utf8 (stageTable()[(size_t) i].shortName);

    if (done)
        text += utf8 (" ✓");

    return text;
}

void FlowBar::mouseDown (const juce::MouseEvent& e)
{
    // Only x is used, so the space above and below a cell is clickable too.
    const int b = stageAt (getWidth(), e.getPosition().x);

    if (b >= 0 && onStage)
        onStage (b);
}

void FlowBar::paint (juce::Graphics& g)
{
    for (int i = 0; i < 6; ++i)
    {
        const auto cell = cellBounds (getWidth(), getHeight(), i);
        const float x = cell.getX(), y = cell.getY(), c = cell.getWidth();
        const float f = progress[(size_t) i].current;
        // Judged by the eased value, not the target, so the tick appears only when the fill has
        // practically arrived.
        const bool done = f > 0.999f;
        const bool current = i == currentStage;

        g.setColour (juce::Colour (current ? 0x244fd1ffu : VYRLookAndFeel::cardBackground));
        g.fillRoundedRectangle (x, y, c, 34.0f, 8.0f);

        if (f > 0.001f)
        {
            const float w = juce::jmax (c * f, 0.0f);

            if (w > 0.0f)
            {
                const juce::Colour base (done ? VYRLookAndFeel::good : VYRLookAndFeel::highlight);
                // The gradient spans the filled part, not the whole cell, so the leading edge has
                // the strongest colour at any progress.
                g.setGradientFill (juce::ColourGradient (base.withAlpha ((juce::uint8) 0x29), x, y,
                                                         base.withAlpha ((juce::uint8) 0x57), x + w, y, false));
                g.fillRoundedRectangle (x, y, w, 34.0f, 8.0f);
            }
        }

        if (current)
        {
            g.setColour (juce::Colour (0xe64fd1ff));
            g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (c - 1.0f, 0.0f), 33.0f, 8.0f, 1.4f);
        }
        else
        {
            // The half-pixel inset keeps the one-pixel line within the cell.
            g.setColour (juce::Colour (VYRLookAndFeel::outline));
            g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (c - 1.0f, 0.0f), 33.0f, 8.0f, 1.0f);
        }

        g.setColour (juce::Colour (done || current ? VYRLookAndFeel::mainText : VYRLookAndFeel::secondaryText));
        g.setFont (juce::Font (14.0f, current ? juce::Font::bold : juce::Font::plain));
        g.drawText (cellText (i, done),
                    juce::Rectangle<int> (juce::roundToInt (x + 14.0f), juce::roundToInt (y),
                                          juce::roundToInt (juce::jmax (c - 14.0f, 0.0f)), 34),
                    juce::Justification::centredLeft, true);
    }
}
