#include "guide/AutoStatusBar.h"

AutoStatusBar::AutoStatusBar() = default;

void AutoStatusBar::setStep (int index, int total, const juce::String& title, bool required)
{
    stepIndex = index;
    stepTotal = total;
    stepTitle = title;
    stepRequired = required;
    repaint();
}

void AutoStatusBar::setState (int state)
{
    verdictState = state;
    repaint();
}

void AutoStatusBar::paint (juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0d1925));
    g.fillRoundedRectangle (r, 12.0f);
    g.setColour (juce::Colour (0xff253a4f));
    g.drawRoundedRectangle (r.reduced (0.5f), 12.0f, 1.0f);
}
