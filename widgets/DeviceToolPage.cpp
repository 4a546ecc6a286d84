/*
 * Fills the whole page with one colour before its children draw.
 */
#include "widgets/DeviceToolPage.h"

#include "widgets/VYRLookAndFeel.h"

void DeviceToolPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}
