#include "pages/prepare/ReferenceLevelPanel.h"

#include "core/AudioEngine.h"
#include "core/ReferenceLevels.h"

#include <cmath>

ReferenceLevelPanel::ReferenceLevelPanel (AudioEngine& e)
    : engine (e)
{
}

ReferenceLevelPanel::~ReferenceLevelPanel()
{
    stopActivity();
}

void ReferenceLevelPanel::startReference()
{
    if (running)
        return;

    savedEqEnabled = engine.eqEnabled.load();
    savedCrossoverEnabled = engine.crossoverEnabled.load();
    engine.eqEnabled = false;
    engine.crossoverEnabled = false;

    const float difference = ReferenceLevels::instance().outputRefDBFS.load() - pinkNoiseRms();
    engine.gain = difference <= -100.0f ? 0.0f : std::pow (10.0f, difference / 20.0f);
    engine.mode = 1;
    engine.referenceAnalyser->reset();
    engine.micAnalyser->reset();
    engine.outputEnabled = true;
    running = true;
}

void ReferenceLevelPanel::stopActivity()
{
    if (! running)
        return;

    running = false;
    engine.stopOutput();
    engine.eqEnabled = savedEqEnabled;
    engine.crossoverEnabled = savedCrossoverEnabled;
}

void ReferenceLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
}
