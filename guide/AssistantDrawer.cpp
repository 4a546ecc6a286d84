#include "guide/AssistantDrawer.h"

AssistantDrawer::AssistantDrawer() = default;

void AssistantDrawer::open()
{
    context = contextProvider ? contextProvider() : AutoFlow::Context();
    opened = true;
    setVisible (true);
    toFront (false);
    repaint();
}

void AssistantDrawer::close()
{
    opened = false;
    setVisible (false);
}

void AssistantDrawer::paint (juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0d1925));
    g.fillRoundedRectangle (r, 14.0f);
    g.setColour (juce::Colour (0xff8c6bff).withAlpha (0.6f));
    g.drawRoundedRectangle (r.reduced (0.5f), 14.0f, 1.0f);
}
