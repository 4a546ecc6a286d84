/*
 * Shows a fixed-size start window whose timer drives both the progress bar and the window's end.
 * The constructor starts the timer; tick() fills the bar, then calls onFinished and deletes the
 * window, while closeButtonPressed() ends it early through onClosed. Both paths delete this, so
 * the window must be made with new and not touched afterwards.
 */
#include "shell/SplashScreen.h"

#include "VyrBinaryData.h"
#include "core/Utf8.h"

#include <algorithm>

SplashScreen::SplashScreen()
    : juce::DocumentWindow ("VYR", juce::Colour (0xff08101c), 0, true)
{
    picture = juce::ImageCache::getFromMemory (VyrBinaryData::splash_png, VyrBinaryData::splash_pngSize);

    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setResizable (false, false);
    centreWithSize (480, 320);
    setVisible (true);
    toFront (true);
    startTimer (30);
}

SplashScreen::~SplashScreen()
{
    stopTimer();
}

void SplashScreen::tick()
{
    ++ticks;
    // Tick 40 gives 0.5; from tick 80 the bar stays full until the window goes at tick 90.
    progress = std::min ((float) ticks / 80.0f, 1.0f);
    repaint();

    if (ticks >= 90)
    {
        // Stopped first, so a message loop run inside onFinished cannot tick again. The callback
        // must not delete the window itself.
        stopTimer();
        if (onFinished)
            onFinished();
        delete this;
    }
}

void SplashScreen::closeButtonPressed()
{
    stopTimer();
    // Copied out because the member goes with the window, before the callback runs.
    auto closed = onClosed;
    delete this;
    if (closed)
        closed();
}

void SplashScreen::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (0xff08101c));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);

    if (picture.isValid())
        g.drawImage (picture, juce::Rectangle<float> (160.0f, 30.0f, 160.0f, 160.0f));

    g.setColour (juce::Colour (0xffe8f0ff));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText ("VYR - Velmora", juce::Rectangle<int> (0, 200, 480, 28), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xff4a6a9a));
    g.setFont (juce::Font (11.0f));
    g.drawText ("v" + juce::String (VYR_VERSION_STRING) + "  |  JUCE Edition",
                juce::Rectangle<int> (0, 230, 480, 18), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xff3a5a8a));
    g.setFont (juce::Font (10.5f));
    g.drawText (utf8 ("카오디오 측정 · 튜닝"), juce::Rectangle<int> (0, 250, 480, 16),
                juce::Justification::centred, true);

    g.setColour (juce::Colour (0xff1a2a40));
    g.fillRoundedRectangle (80.0f, 282.0f, 320.0f, 6.0f, 3.0f);

    if (progress > 0.0f)
    {
        // The gradient spans the whole track: at progress 0.5 the 160 px bar shows the first half
        // of it.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff00c9a7), 80.0f, 282.0f,
                                                 juce::Colour (0xff7c3aed), 400.0f, 282.0f, false));
        g.fillRoundedRectangle (80.0f, 282.0f, 320.0f * progress, 6.0f, 3.0f);
    }

    g.setColour (juce::Colour (0xff1e2a42));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 16.0f, 1.0f);
}
