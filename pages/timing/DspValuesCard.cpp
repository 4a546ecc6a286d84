/*
 * Draws a card of channel rows and fades it in and out over its page. setRows stores what paint
 * draws and what the copy button sends to the clipboard, so both show the same list. setShown sets
 * the target of alpha and either lets the ticker call step until the fade has ended or jumps
 * straight to the end state. The flag shown holds the wanted state, while the component's
 * visibility lags behind it during a fade-out.
 */
#include "pages/timing/DspValuesCard.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

DspValuesCard::DspValuesCard()
    : copyButton (utf8 ("복사")), closeButton (utf8 ("×")),
      ticker (*this, [this] (double dt) { return step (dt); })
{
    copyButton.onClick = [this] { copyToClipboard(); };
    addAndMakeVisible (copyButton);
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (VYRLookAndFeel::mutedText));
    closeButton.setTooltip (utf8 ("닫기"));
    closeButton.onClick = [this] { setShown (false); };
    addAndMakeVisible (closeButton);
    setAlpha (0.0f);
}

DspValuesCard::~DspValuesCard() = default;

void DspValuesCard::setRows (std::vector<Row> newRows)
{
    rows = std::move (newRows);
    repaint();
}

void DspValuesCard::setShown (bool shouldShow)
{
    const bool changed = shown != shouldShow;
    shown = shouldShow;
    alpha.target = shown ? 1.0f : 0.0f;
    if (! Motion::animationsEnabled.load())
        alpha.current = alpha.target;

    // Visibility comes before the isShowing test below, which is false for a hidden component: in
    // the other order a card being opened would skip its fade.
    if (shown)
        setVisible (true);

    if (Motion::animationsEnabled.load() && isShowing())
    {
        ticker.restart();
        // At this point a closing card is still visible, so a listener has to ask isShown() rather
        // than isVisible().
        if (changed && onShownChanged)
            onShownChanged();
        return;
    }

    alpha.current = alpha.target;
    setAlpha (alpha.current);
    if (! shown)
        setVisible (false);
    if (changed && onShownChanged)
        onShownChanged();
}

bool DspValuesCard::step (double dt)
{
    const bool moving = alpha.advance (dt);
    setAlpha (alpha.current);
    // Hiding waits for the end of the fade-out; the test of shown keeps a card visible that was
    // opened again meanwhile.
    if (! moving && ! shown)
        setVisible (false);
    return moving;
}

juce::String DspValuesCard::clipboardText() const
{
    juce::String text = utf8 ("채널\t극성\t지연\n");
    for (auto& r : rows)
        text << r.channel << "\t" << r.polarity << "\t" << r.delay << "\n";
    return text;
}

void DspValuesCard::copyToClipboard()
{
    const auto text = clipboardText();
    juce::SystemClipboard::copyTextToClipboard (text);
    // The clipboard may refuse (no owner, no memory): read it back so that
    // the button never claims a copy that did not happen.
    const bool taken = juce::SystemClipboard::getTextFromClipboard() == text;
    copyButton.setButtonText (taken ? utf8 ("복사됨") : utf8 ("복사 실패"));

    // The card may be deleted within the 1400 ms, so the callback holds a SafePointer, which turns
    // null with it.
    juce::Component::SafePointer<DspValuesCard> safe (this);
    juce::Timer::callAfterDelay (1400, [safe]
    {
        if (safe != nullptr)
            safe->copyButton.setButtonText (utf8 ("복사"));
    });
}

juce::uint32 DspValuesCard::polarityColour (const Row& r)
{
    return r.polarityAttention ? VYRLookAndFeel::alert : VYRLookAndFeel::secondaryText;
}

juce::uint32 DspValuesCard::delayColour (const Row& r)
{
    return r.delayAttention ? VYRLookAndFeel::caution : VYRLookAndFeel::mainText;
}

void DspValuesCard::resized()
{
    closeButton.setBounds (getWidth() - 36, 8, 26, 26);
    // At a width of 300 the copy button spans 196 to 258 and the close button 264 to 290; the
    // title in paint ends at 192, clear of both.
    copyButton.setBounds (getWidth() - 104, 8, 62, 26);
}

void DspValuesCard::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const juce::Rectangle<float> card (0.5f, 0.5f, (float) std::max (W - 1, 0), (float) std::max (H - 1, 0));
    g.setColour (juce::Colour (0xf70d1925));
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (juce::Colour (0x664fd1ff));
    g.drawRoundedRectangle (card, 12.0f, 1.0f);

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (utf8 ("DSP 입력값 · 타임 얼라인먼트"), 14, 12, W - 122, 18, juce::Justification::centredLeft, true);

    const juce::Font nameFont (12.5f);
    const juce::Font delayFont (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::bold);
    for (size_t k = 0; k < rows.size(); ++k)
    {
        const auto& r = rows[k];
        // Three rows start at 44, 66 and 88 and end at 110, which with 14 px below makes the 124
        // of preferredHeight().
        const int y = 44 + 22 * (int) k;
        if (W > 28)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::disabledOutline));
            g.fillRect (14, y, W - 28, 1);
        }
        g.setFont (nameFont);
        g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
        g.drawText (r.channel, 14, y, 120, 22, juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (polarityColour (r)));
        g.drawText (r.polarity, 136, y, 72, 22, juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (delayColour (r)));
        g.setFont (delayFont);
        g.drawText (r.delay, W - 110, y, 96, 22, juce::Justification::centredRight, false);
    }
}
