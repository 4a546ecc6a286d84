#include "pages/timing/XoverAlignPanel.h"

XoverAlignPanel::XoverAlignPanel() = default;

void XoverAlignPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
