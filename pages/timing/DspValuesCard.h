#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The card over the time-alignment page that lists, per measured channel,
    the polarity and the delay to type into the car's signal processor. */
class DspValuesCard : public juce::Component
{
public:
    struct Row
    {
        juce::String channel;
        juce::String polarity;   // "정상", "극성 반전" or "판정 불가"
        juce::String delay;      // "+x.xx ms" or "재측정 필요"
        bool attention = false;
    };

    DspValuesCard();
    ~DspValuesCard() override;

    void setRows (std::vector<Row> newRows);
    const std::vector<Row>& getRows() const noexcept { return rows; }

    /** Shows or hides the card. */
    void setShown (bool shouldShow);
    bool isShown() const noexcept { return shown; }

    /** 44 px title band, 22 px per row and 14 px below. */
    int preferredHeight() const noexcept { return (int) rows.size() * 22 + 58; }

    void paint (juce::Graphics&) override;

private:
    std::vector<Row> rows;
    bool shown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspValuesCard)
};
