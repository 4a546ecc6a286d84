#include "help/ManualPanel.h"

ManualPanel::ManualPanel() = default;

void ManualPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
