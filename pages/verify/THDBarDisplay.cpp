/*
 * Keeps the last products and texts it was given and draws them as bars, or a centred prompt while
 * there are no products. The setters store and request a repaint, and paint derives the whole
 * layout from the current size, so nothing has to be recalculated on a resize. The state affects
 * only the prompt: once products are present, bars are drawn whatever the state is.
 */
#include "pages/verify/THDBarDisplay.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

void THDBarDisplay::setData (const std::vector<THDProduct>& p, float total,
                             const juce::String& l, const juce::String& pre)
{
    products = p;
    totalPercent = total;
    label = l;
    prefix = pre;
    repaint();
}

void THDBarDisplay::setSummary (const juce::String& h, const juce::String& r)
{
    // Unchanged texts cause no repaint, so this can be called repeatedly at little cost.
    if (h == headline && r == reason)
        return;
    headline = h;
    reason = r;
    repaint();
}

void THDBarDisplay::setState (State s)
{
    if (s == state)
        return;
    state = s;
    repaint();
}

juce::String THDBarDisplay::promptText() const
{
    // The label chooses the wording: "IMD" asks for intermodulation products, any other label for
    // harmonics.
    const juce::String what = label == "IMD" ? utf8 ("상호변조 성분") : utf8 ("고조파");
    switch (state)
    {
        case State::measuring: return utf8 ("측정 중입니다: ") + what;
        case State::noSignal:  return reason.isNotEmpty() ? reason : utf8 ("신호가 없습니다 — 출력 연결을 확인하세요");
        case State::idle:      break;
    }
    return utf8 ("시작을 누르면 측정합니다: ") + what;
}

void THDBarDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::plotBackground));

    if (products.empty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.drawText (promptText(), getLocalBounds(), juce::Justification::centred);
        return;
    }

    static const juce::uint32 palette[] = { 0xff4fc3f7, 0xfff59e0b, 0xffa78bfa, 0xff6bcb77, 0xfff87171,
                                            0xff60a5fa, 0xff34d399, 0xfffbbf24, 0xffe879f9 };

    const float W = (float) std::max (0, getWidth() - 16);
    const float H = (float) std::max (0, getHeight() - 16);
    // The header and the order row take their height first and the bars get the rest. A height of
    // 200 gives H = 184, 24 for the header, 16 for the orders, 144 for the bars and a baseline at
    // 176. The two minimums keep every part from going negative in a tiny component.
    const float hh = std::min (H, 24.0f);
    const float lr = std::min (H - hh, 16.0f);
    const float ba = H - hh - lr;
    const float baseline = hh + 8.0f + ba;
    const auto m = (float) products.size();
    // m bars are centred on the inner lines of m + 1 equal slots, and each takes 65 % of a slot,
    // so neighbours do not touch.
    const float barWidth = W / (m + 1.0f) * 0.65f;

    for (size_t i = 0; i < products.size(); ++i)
    {
        const auto& p = products[i];
        const juce::Colour colour = p.underNoise ? juce::Colour (VYRLookAndFeel::mutedText) : juce::Colour (palette[i % 9]);
        // A level that is infinite or not a number is drawn like -80 dB, which keeps it out of the
        // geometry.
        const float level = std::isfinite (p.levelDb) ? juce::jlimit (-80.0f, 0.0f, p.levelDb) : -80.0f;
        // With 144 pixels for the bars, -40 dB gives 144 * 0.5 * 0.85, about 61 pixels. The factor
        // 0.85 leaves room for the percentage above a full bar, and -80 dB still shows a stub of 2
        // pixels.
        const float barHeight = std::max (2.0f, ba * ((level + 80.0f) / 80.0f) * 0.85f);
        const float x = ((float) i + 1.0f) * W / (m + 1.0f) + 8.0f;
        const float top = baseline - barHeight;

        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (x - barWidth / 2.0f, top, barWidth, barHeight));

        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (9.0f);
        g.drawText (prefix + juce::String (p.order), juce::Rectangle<int> ((int) (x - 16.0f), (int) baseline, 32, (int) lr),
                    juce::Justification::centred);

        g.setColour (colour);
        g.setFont (7.5f);
        // The text sits 12 pixels above the bar but is held below the header when the bar is tall.
        g.drawText (p.underNoise ? juce::String (utf8 ("잡음 이하")) : juce::String (p.percent, 2) + "%",
                    juce::Rectangle<int> ((int) (x - 18.0f), std::max ((int) (hh + 8.0f), (int) top - 12), 36, 12),
                    juce::Justification::centred);
    }

    g.setColour (juce::Colour (VYRLookAndFeel::accent));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // A headline replaces the computed total completely; the label and percentage appear only when
    // it is empty.
    g.drawText (headline.isNotEmpty() ? headline : label + " = " + juce::String (totalPercent, 3) + "%", juce::Rectangle<int> (12, 8, 240, (int) hh),
                juce::Justification::centredLeft);

    g.setColour (juce::Colour (VYRLookAndFeel::frame));
    g.drawRect (juce::Rectangle<int> (1, 1, getWidth() - 2, getHeight() - 2), 1);
}
