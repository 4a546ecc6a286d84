#include "pages/verify/SoundMeterPanel.h"

SoundMeterPanel::SoundMeterPanel (AudioEngine& e)
    : engine (e)
{
}

void SoundMeterPanel::setCalibration (float offsetDb, bool calibrated)
{
    calibrationOffset = calibrated ? offsetDb : 0.0f;
    repaint();
}

void SoundMeterPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void SoundMeterPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
