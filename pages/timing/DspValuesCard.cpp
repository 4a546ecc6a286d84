#include "pages/timing/DspValuesCard.h"

DspValuesCard::DspValuesCard() = default;
DspValuesCard::~DspValuesCard() = default;

void DspValuesCard::setRows (std::vector<Row> newRows)
{
    rows = std::move (newRows);
    repaint();
}

void DspValuesCard::setShown (bool shouldShow)
{
    shown = shouldShow;
    setVisible (shouldShow);
}

void DspValuesCard::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xf70d1925));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (juce::Colour (0x664fd1ff));
    g.drawRoundedRectangle (area, 12.0f, 1.0f);

    g.setColour (juce::Colour (0xffecf1f6));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 ("DSP 입력값 · 타임 얼라인먼트"), 14, 12, getWidth() - 28, 20,
                juce::Justification::centredLeft, true);

    g.setFont (juce::Font (12.0f));
    int y = 44;
    for (auto& r : rows)
    {
        g.setColour (juce::Colour (r.attention ? 0xffff9f43 : 0xffa7b5c4));
        g.drawText (r.channel + "  " + r.polarity + "  " + r.delay, 14, y, getWidth() - 28, 22,
                    juce::Justification::centredLeft, true);
        y += 22;
    }
}
