/*
 * Keeps a short history of level columns as an image and draws it in a card with frequency labels.
 * pushColumn() updates the colour reference, shifts the image left and writes the new column at
 * the right edge; paint() only scales the finished image. No frequencies are passed in, so the
 * labels hold only for columns that span 20 Hz to 20 kHz evenly in log frequency.
 */
#include "pages/response/SpectrogramStrip.h"

#include "core/Utf8.h"
#include "widgets/CardFrame.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

SpectrogramStrip::SpectrogramStrip()
    : image (juce::Image::RGB, columns, rows, false, juce::NativeImageType())
{
    // The image starts with undefined pixels, and paint() draws it even before the first column.
    image.clear (image.getBounds(), juce::Colour (VYRLookAndFeel::plotBackground));
    setInterceptsMouseClicks (false, false);
    repaint();
}

SpectrogramStrip::~SpectrogramStrip() = default;

// Hue runs from 200 degrees down to 35 while the lightness rises from 0.06 to 0.56, so louder is
// both warmer and brighter.
juce::Colour SpectrogramStrip::colourFor (float t)
{
    t = juce::jlimit (0.0f, 1.0f, t);
    return juce::Colour::fromHSL ((200.0f - 165.0f * t) / 360.0f, 0.85f, 0.06f + 0.5f * t, 1.0f);
}

// Row 0 takes the last value and row 95 the first. With n = 200, row 10 gives round(178.05) = 178.
int SpectrogramStrip::rowIndex (int row, int n)
{
    const double j = std::round ((1.0 - row / 95.0) * (n - 1));
    return juce::jlimit (0, n - 1, (int) j);
}

void SpectrogramStrip::pushColumn (const std::vector<float>& column)
{
    const int n = (int) column.size();
    if (n < 2)
        return;

    const float m = std::max (-200.0f, *std::max_element (column.begin(), column.end()));
    // With a reference of -20 dB and a maximum of -25, the reference becomes -20.2 and the floor
    // -60.2; a value of -30.2 then sits at 0.75.
    referenceDb = std::max (referenceDb - 0.2f, m);

    image.moveImageSection (0, 0, 1, 0, columns - 1, rows);

    const float floorDb = referenceDb - 40.0f;
    for (int r = 0; r < rows; ++r)
    {
        const float v = column[(size_t) rowIndex (r, n)];
        image.setPixelAt (columns - 1, r, colourFor ((v - floorDb) / 40.0f));
    }

    ++columnCount;
    repaint();
}

void SpectrogramStrip::paint (juce::Graphics& g)
{
    drawCardFrame (g, getLocalBounds().toFloat(), 16.0f, VYRLookAndFeel::cardBackground, VYRLookAndFeel::disabledOutline);

    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (utf8 ("스펙트로그램"), 16, 8, 120, 18, juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (12.0f));
    g.drawText (utf8 ("지난 8초 · 오른쪽이 지금"), 120, 8, 260, 18, juce::Justification::centredLeft, false);

    const int w = std::max (0, std::max (0, getWidth() - 48) - 14);
    const int h = std::max (0, std::max (0, getHeight() - 32) - 10);
    const juce::Rectangle<float> area (48.0f, 32.0f, (float) w, (float) h);

    if (w > 0 && h > 0)
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        // The corner radius shrinks with a very small area, and the saved state keeps the clip
        // away from the labels drawn later.
        clip.addRoundedRectangle (area, std::min ({ 6.0f, area.getWidth() / 2.0f, area.getHeight() / 2.0f }));
        g.reduceClipRegion (clip);
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    }

    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::plain));
    const float l0 = std::log10 (20.0f), l1 = std::log10 (20000.0f);
    const std::pair<float, const char*> labels[] = { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    for (auto& [f, text] : labels)
    {
        // Must use the same log scale as the rows: 1 kHz lies about 57 % of the way up.
        const float y = 32.0f + (float) h - (float) h * (std::log10 (f) - l0) / (l1 - l0);
        g.drawText (text, juce::Rectangle<float> (4.0f, y - 7.0f, 38.0f, 14.0f), juce::Justification::centredRight, false);
    }

    if (columnCount == 0)
    {
        g.setFont (juce::Font (13.0f));
        g.drawText (utf8 ("측정을 시작하면 시간에 따른 변화가 흐릅니다"),
                    area.toNearestInt(), juce::Justification::centred, true);
    }
}
