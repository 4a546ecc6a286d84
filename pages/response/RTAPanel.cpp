#include "pages/response/RTAPanel.h"

RTAPanel::RTAPanel (AudioEngine& e)
    : engine (e)
{
}

void RTAPanel::setCalibration (bool isCal, float offsetDb)
{
    calibrated = isCal;
    calibrationOffset = isCal ? offsetDb : 0.0f;
    repaint();
}

void RTAPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    targetFreqs = freqs;
    targetDb = dB;
    repaint();
}

void RTAPanel::timerCallback()
{
}

void RTAPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}

void RTAPanel::stopActivity()
{
    // Nothing runs on this page yet.
}
