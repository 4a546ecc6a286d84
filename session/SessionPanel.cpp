#include "session/SessionPanel.h"

SessionPanel::SessionPanel() = default;

void SessionPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
