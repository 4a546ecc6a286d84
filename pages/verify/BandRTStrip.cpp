/*
 * Draws octave-band reverberation times as bars on a common scale, with the seconds above each bar
 * and the band centre below. setBands stores a copy and asks for a repaint; paint works from that
 * copy alone and shows a prompt while it is empty.
 */
#include "pages/verify/BandRTStrip.h"

#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

void BandRTStrip::setBands (const std::vector<BandDecay>& b)
{
    bands = b;
    repaint();
}

juce::Colour BandRTStrip::barColour (float s)
{
    // The limits belong to the upper class: 0.35 s is already amber and 0.6 s already red.
    return juce::Colour (s < 0.35f ? VYRLookAndFeel::good : (s < 0.6f ? VYRLookAndFeel::notice : VYRLookAndFeel::alert));
}

void BandRTStrip::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::plotBackground));
    const float w = (float) std::max (0, getWidth() - 12), h = (float) std::max (0, getHeight() - 12);
    const float titleH = std::min (15.0f, h);

    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (utf8 ("옥타브 밴드별 T20 (초)"), juce::Rectangle<float> (6.0f, 6.0f, w, titleH), juce::Justification::centredLeft);

    const float top = 6.0f + titleH, rest = h - titleH;
    if (bands.empty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (11.0f));
        g.drawText (utf8 ("측정을 시작하면 밴드별 잔향시간이 표시됩니다."), juce::Rectangle<float> (6.0f, top, w, rest),
                    juce::Justification::centred);
        return;
    }

    // The longest valid time fills the bar area, but the scale never drops below 0.1 s, which also
    // keeps the division below away from zero. With 0.2 s and 0.4 s the scale is 0.4, so the first
    // bar is half as high as the second.
    float scale = 0.1f;
    for (const auto& b : bands)
        if (b.t20Valid)
            scale = std::max (scale, b.t20Ms / 1000.0f);

    // Safe from a zero count because the empty case has returned above.
    const float c = w / (float) bands.size();
    // In a low strip the centre labels (A) get their height first, then the values (B), and the
    // bars (Q) what is left, so none of the three turns negative.
    const float A = std::min (13.0f, rest), B = std::min (13.0f, rest - A), Q = rest - A - B;
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto& b = bands[i];
        const float x = 6.0f + (float) i * c;
        if (b.t20Valid)
        {
            const float s = b.t20Ms / 1000.0f;
            // A very short time still shows as a bar 2 pixels high.
            const float height = std::max (2.0f, Q * juce::jlimit (0.0f, 1.0f, s / scale));
            g.setColour (barColour (s));
            g.fillRoundedRectangle (x, top + B + Q - height, c - 3.0f, height, 3.0f);
            g.setColour (juce::Colour (VYRLookAndFeel::mainText));
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.drawText (juce::String (s, 2), juce::Rectangle<float> (x, top, c - 3.0f, B), juce::Justification::centred);
        }
        else
        {
            g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
            g.setFont (juce::Font (10.5f));
            g.drawText ("-", juce::Rectangle<float> (x, top, c - 3.0f, B), juce::Justification::centred);
        }
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (juce::Font (9.5f));
        // The fraction is dropped: 31.5 Hz reads "31", and 8000 Hz reads "8k".
        const int centre = (int) b.centreHz;
        g.drawText (centre >= 1000 ? juce::String (centre / 1000) + "k" : juce::String (centre),
                    juce::Rectangle<float> (x, top + rest - A, c - 3.0f, A), juce::Justification::centred);
    }
}
