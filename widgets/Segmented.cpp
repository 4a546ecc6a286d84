/*
 * Builds one text button per option and shares the tray's width among them in proportion to their
 * texts. Clicks and code both go through setSelectedIndex(), which sets the toggle state of all
 * buttons from the one stored index. getIdealWidth() and resized() use the same 22 px padding and
 * 6 px margin, so these must change together.
 */
#include "widgets/Segmented.h"

#include "widgets/VYRLookAndFeel.h"

#include <cmath>

Segmented::Segmented() = default;

Segmented::~Segmented()
{
    segments.clear();
    onChange = nullptr;
}

float Segmented::textWidth (const juce::String& text)
{
    return juce::Font (13.0f).getStringWidthFloat (text);
}

void Segmented::setOptions (const juce::StringArray& names)
{
    segments.clear();

    for (int i = 0; i < names.size(); ++i)
    {
        auto* b = segments.add (new juce::TextButton (names[i]));
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (VYRLookAndFeel::sliderTrack));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::secondaryText));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (VYRLookAndFeel::mainText));
        b->onClick = [this, i] { setSelectedIndex (i, true); };
        addAndMakeVisible (b);
    }

    // Fewer options pull the selection back: index 4 becomes 2 with three options and 0 with none.
    setSelectedIndex (juce::jlimit (0, juce::jmax (0, segments.size() - 1), selected), false);
    // The new buttons have no bounds yet.
    resized();
}

void Segmented::setSelectedIndex (int index, bool notify)
{
    selected = index;

    for (int i = 0; i < segments.size(); ++i)
        segments[i]->setToggleState (i == index, juce::dontSendNotification);

    repaint();

    if (notify && onChange)
        onChange (index);
}

int Segmented::getIdealWidth() const
{
    double total = 6.0;

    for (auto* b : segments)
        total += textWidth (b->getButtonText()) + 22.0;

    return (int) std::ceil (total);
}

void Segmented::resized()
{
    if (segments.isEmpty())
        return;

    const float iw = (float) juce::jmax (0, getWidth() - 6);
    const float ih = (float) juce::jmax (0, getHeight() - 6);
    const float d = (float) juce::jmax (1, getIdealWidth() - 6);

    float x = 3.0f;

    for (auto* b : segments)
    {
        // With text widths 28 and 58 the shares are 50 and 80 of d = 130, so an inner width of 260
        // gives 100 and 160. x stays unrounded to keep rounding errors from adding up.
        const float sw = iw * (textWidth (b->getButtonText()) + 22.0f) / d;
        b->setBounds (juce::roundToInt (x), 3, juce::roundToInt (sw), juce::roundToInt (ih));
        x += sw;
    }
}

void Segmented::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::disabledOutline));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 10.0f, 1.0f);
}
