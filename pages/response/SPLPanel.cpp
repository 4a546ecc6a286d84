#include "pages/response/SPLPanel.h"

SPLPanel::SPLPanel (AudioEngine& e)
    : engine (e)
{
}

void SPLPanel::setCalibration (float offsetDb, bool isCal)
{
    calibrationOffset = offsetDb;
    calibrated = isCal;
    repaint();
}

void SPLPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void SPLPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
