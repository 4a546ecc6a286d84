#pragma once

#include "widgets/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The card over the time-alignment page that lists, per measured channel,
    the polarity and the delay to type into the car's signal processor; "복사"
    puts the list on the clipboard as tab-separated text. */
class DspValuesCard : public juce::Component
{
public:
    struct Row
    {
        juce::String channel;
        juce::String polarity;   // "정상", "극성 반전" or "판정 불가"
        juce::String delay;      // "+x.xx ms", "재측정 필요" or "루프백 보정 필요"
        bool attention = false;          // the row asks for a look, at its polarity or its delay
        bool polarityAttention = false;  // the polarity is reversed or could not be judged
        bool delayAttention = false;     // no delay to type in: a new sweep or a calibration first
    };

    /** The colours a row's polarity and delay are drawn in: each asks for a
        look only for what is wrong with it (a polarity reads "정상" in the
        ordinary colour beside a delay that waits for a calibration). */
    static juce::uint32 polarityColour (const Row&);
    static juce::uint32 delayColour (const Row&);

    DspValuesCard();
    ~DspValuesCard() override;

    void setRows (std::vector<Row> newRows);
    const std::vector<Row>& getRows() const noexcept { return rows; }

    /** Fades the card in (making it visible) or out (hiding it at the end). */
    void setShown (bool shouldShow);
    bool isShown() const noexcept { return shown; }

    /** 44 px title band, 22 px per row and 14 px below. */
    int preferredHeight() const noexcept { return (int) rows.size() * 22 + 58; }

    /** The text "복사" copies: a header line, then one line per row. */
    juce::String clipboardText() const;

    /** Copies the rows and says on the button whether the clipboard took them. */
    void copyToClipboard();

    juce::TextButton& getCopyButton() noexcept { return copyButton; }
    /** "×": puts the card away (setShown (false)) until the next completed
        sequence. */
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    /** Called whenever the shown state changes, so that the page can make
        room for the card or take it back. */
    std::function<void()> onShownChanged;
    float getAlpha() const noexcept { return alpha.current; }
    Motion::Ticker& getTicker() noexcept { return ticker; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    bool step (double dt);

    std::vector<Row> rows;
    bool shown = false;
    juce::TextButton copyButton, closeButton;
    Motion::Smoothed alpha { 0.0f, 0.0f, 0.18f };
    Motion::Ticker ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspValuesCard)
};
