#include "pages/verify/ComparePanel.h"

ComparePanel::ComparePanel() = default;

void ComparePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
