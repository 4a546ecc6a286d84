#include "pages/timing/CarPlanView.h"

CarPlanView::CarPlanView() = default;
CarPlanView::~CarPlanView() = default;

void CarPlanView::setSpeakers (std::vector<Speaker> newSpeakers)
{
    speakers = std::move (newSpeakers);
    repaint();
}

void CarPlanView::setMeasuring (const juce::String& channelId)
{
    measuringId = channelId;
    repaint();
}

void CarPlanView::paint (juce::Graphics& g)
{
    const auto car = getLocalBounds().toFloat().reduced (getWidth() * 0.3f, 16.0f);
    if (car.isEmpty())
        return;
    g.setColour (juce::Colour (0x30ffffff));
    g.drawRoundedRectangle (car, car.getWidth() * 0.3f, 1.5f);
}
