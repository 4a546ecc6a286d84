#include "pages/verify/WaterfallPanel.h"

WaterfallPanel::WaterfallPanel (AudioEngine& e)
    : engine (e)
{
}

void WaterfallPanel::setImpulse (const std::vector<float>& ir, double sampleRate,
                                 const std::vector<float>& magDb, const std::vector<float>& phaseDeg)
{
    impulse = ir;
    impulseRate = sampleRate;
    magnitudeDb = magDb;
    phaseDegrees = phaseDeg;
    repaint();
}

void WaterfallPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
