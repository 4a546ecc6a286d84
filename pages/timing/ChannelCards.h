#pragma once

#include "widgets/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The row of channel cards along the bottom of the time-alignment page: one
    card per channel with its name, delay to add and state. A left click
    measures the channel, a right click opens the page's card menu. The card
    being measured is lifted, its bar follows the sweep and a bright segment
    runs around its border. */
class ChannelCards : public juce::Component
{
public:
    struct Card
    {
        juce::String id;
        juce::String name;
        int state = 0;               // 0 waiting, 2 done, 3 polarity reversed, 4 not judged, 5 clipped,
                                     // 6 arrived too early: needs a loopback calibration
        juce::String valueText;      // "- ms", "재측정", "보정 필요" or "+x.xx ms"
        juce::String detailText;     // "누르면 측정" or "SNR n dB"
        juce::String distanceText;   // "≈x.xx m" or empty
        juce::String outputText;     // "Out n" or empty
        bool hidden = false;
    };

    ChannelCards();
    ~ChannelCards() override;

    std::function<void (const juce::String&)> onCardClick;
    std::function<void (const juce::String&)> onCardMenu;

    void setCards (std::vector<Card> newCards);
    void setMeasuring (const juce::String& channelId);
    void setProgress (float fraction);

    const std::vector<Card>& getCards() const noexcept { return cards; }
    const juce::String& getMeasuringId() const noexcept { return measuringId; }
    float getProgress() const noexcept { return progress; }
    float getBorderPhase() const noexcept { return borderPhase; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    Motion::Ticker& getTicker() noexcept { return ticker; }

    /** Width the strip needs inside a viewport of the given width. */
    int minimumWidth (int viewportWidth) const;

    /** Card i's rectangle for the current size. */
    juce::Rectangle<float> cardBounds (int index) const;
    int cardAt (juce::Point<float> p) const;

    /** Badge text and colour of a card. */
    static std::pair<juce::String, juce::uint32> badgeFor (const Card& card, bool measured);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool step (double dt);

    std::vector<Card> cards;
    juce::String measuringId;
    float progress = 0.0f;
    float borderPhase = 0.0f;
    int hoverIndex = -1;
    Motion::Ticker ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelCards)
};
