#include "pages/timing/ChannelCards.h"

#include "widgets/CardBackground.h"

ChannelCards::ChannelCards()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChannelCards::~ChannelCards() = default;

void ChannelCards::setCards (std::vector<Card> newCards)
{
    cards = std::move (newCards);
    repaint();
}

void ChannelCards::setMeasuring (const juce::String& channelId)
{
    measuringId = channelId;
    repaint();
}

void ChannelCards::setProgress (float fraction)
{
    progress = juce::jlimit (0.0f, 1.0f, fraction);
    repaint();
}

int ChannelCards::minimumWidth (int viewportWidth) const
{
    return std::max (viewportWidth, std::max ((int) cards.size(), 1) * 140 - 8);
}

juce::Rectangle<float> ChannelCards::cardBounds (int index) const
{
    const int m = std::max ((int) cards.size(), 1);
    const float cw = ((float) getWidth() - 8.0f * (float) (m - 1)) / (float) m;
    return { (float) index * (cw + 8.0f), 2.0f, cw, (float) getHeight() - 4.0f };
}

int ChannelCards::cardAt (juce::Point<float> p) const
{
    for (int i = 0; i < (int) cards.size(); ++i)
        if (cardBounds (i).contains (p))
            return i;
    return -1;
}

void ChannelCards::paint (juce::Graphics& g)
{
    for (int i = 0; i < (int) cards.size(); ++i)
    {
        const auto& c = cards[(size_t) i];
        auto r = cardBounds (i);
        drawCardBackground (g, r, 10.0f);
        r = r.reduced (10.0f, 8.0f);
        g.setColour (juce::Colour (0xffa7b5c4));
        g.setFont (juce::Font (12.0f));
        g.drawText (c.name, r.removeFromTop (16.0f), juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (c.hidden ? 0xffa7b5c4 : 0xffecf1f6));
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 18.0f, juce::Font::plain));
        g.drawText (c.valueText, r.removeFromTop (26.0f), juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (0xff6f8094));
        g.setFont (juce::Font (11.0f));
        g.drawText (c.detailText, r.removeFromTop (16.0f), juce::Justification::centredLeft, true);
    }
}

void ChannelCards::mouseUp (const juce::MouseEvent& e)
{
    const int i = cardAt (e.position);
    if (i < 0)
        return;
    const auto id = cards[(size_t) i].id;
    if (e.mods.isPopupMenu())
    {
        if (onCardMenu) onCardMenu (id);
    }
    else if (onCardClick)
        onCardClick (id);
}
