#include "pages/timing/IRLanes.h"

IRLanes::IRLanes() = default;
IRLanes::~IRLanes() = default;

void IRLanes::setLanes (std::vector<Lane> newLanes)
{
    lanes = std::move (newLanes);
    for (auto& l : lanes)
        l.fade.current = l.fade.target = l.hasResult ? 1.0f : 0.0f;
    repaint();
}

void IRLanes::setMode (bool shouldApplyDelay)
{
    afterDelay = shouldApplyDelay;
    repaint();
}

void IRLanes::setProgress (const juce::String& channelId, float fraction, const juce::String& text)
{
    progressId = channelId;
    progress = fraction;
    progressText = text;
    repaint();
}

void IRLanes::paint (juce::Graphics& g)
{
    if (lanes.empty())
        return;

    const float lh = (float) getHeight() / (float) lanes.size();
    g.setFont (juce::Font (12.0f));
    for (size_t i = 0; i < lanes.size(); ++i)
    {
        const auto& l = lanes[i];
        const float y = (float) i * lh;
        g.setColour (juce::Colour (0xffa7b5c4));
        g.drawText (l.name, juce::Rectangle<float> (8.0f, y, 90.0f, lh), juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (0x12ffffff));
        g.drawHorizontalLine ((int) (y + lh * 0.5f), 100.0f, (float) getWidth() - 8.0f);

        if (l.id == progressId && progressText.isNotEmpty())
        {
            g.setColour (juce::Colour (0xff4fd1ff));
            g.drawText (progressText, juce::Rectangle<float> (100.0f, y, (float) getWidth() - 108.0f, lh),
                        juce::Justification::centredRight, true);
        }
    }
}
