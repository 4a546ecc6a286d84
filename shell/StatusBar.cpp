/*
 * Shows the input level and the audio device, driven by a timer. Each tick takes the peak from the
 * engine and passes it with a fresh device line to update, which stores the readings and asks for
 * a repaint; paint then draws from the stored members alone. The static helpers hold the level
 * arithmetic and the text formats and touch no member. A notice lives beside this flow: showNotice
 * sets it, and the timer counts it down.
 */
#include "shell/StatusBar.h"

#include "core/AudioEngine.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

// The history starts full of −90, so the envelope has its final length and scale from the first
// paint.
StatusBar::StatusBar (AudioEngine& e)
    : engine (e), levelHistory ((size_t) historySize, -90.0f)
{
    // The tick length sets other speeds too: 1.2 dB per reading is about 36 dB a second, and the
    // notice count is in ticks.
    startTimer (33);
}

StatusBar::~StatusBar()
{
    stopTimer();
}

float StatusBar::levelFromPeak (float peak)
{
    // The threshold keeps zero away from log10. A peak of 0.5 gives about −6, and 0.00001 gives
    // −100, so results can lie below −90 and the drawing code clamps them.
    return peak > 0.000001f ? 20.0f * std::log10 (peak) : -90.0f;
}

float StatusBar::fallLevel (float display, float level)
{
    // From −10 with a new level of −30 the meter goes to −11.2; with −10.5 it stops at −10.5,
    // because the maximum keeps it from falling past the real level.
    return level > display ? level : juce::jmax (display - 1.2f, level);
}

float StatusBar::meterFraction (float display)
{
    // −30 fills half the meter; −60 and below fill nothing, and levels above 0 stay at full width.
    return juce::jlimit (0.0f, 1.0f, (display + 60.0f) / 60.0f);
}

juce::String StatusBar::levelText (float display)
{
    return display > -89.0f ? juce::String (juce::roundToInt (display)) + " dBFS"
                            : juce::String ("-- dBFS");
}

juce::String StatusBar::shortDeviceName (const juce::String& name)
{
    const int bracket = name.indexOfChar ('(');
    return (bracket >= 0 ? name.substring (0, bracket) : name).trim();
}

juce::String StatusBar::deviceLine (double sampleRate, int bufferSize,
                                    const juce::String& outputName, const juce::String& inputName)
{
    // The cast binds before the division, so this is integer division: 48000 gives 48 and 44100
    // gives 44.
    return juce::String ((int) sampleRate / 1000)
         + utf8 (" kHz · ") + juce::String (bufferSize)
         + utf8 (" 샘플   출력 ") + shortDeviceName (outputName)
         + utf8 (" · 입력 ") + shortDeviceName (inputName);
}

juce::String StatusBar::deviceLine (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();

    // A device that closed under the program (its audio server went away)
    // is no device.
    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
        return utf8 ("오디오 장치 없음");

    // Rate and buffer size come from the running device, the two names from the manager's setup,
    // which keeps output and input apart.
    const auto setup = manager.getAudioDeviceSetup();
    return deviceLine (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
                       setup.outputDeviceName, setup.inputDeviceName);
}

juce::String StatusBar::versionText()
{
    return juce::String ("VYR ") + VYR_VERSION_STRING;
}

void StatusBar::update (float peak, const juce::String& line)
{
    const float d = levelFromPeak (peak);

    // One reading leaves the front as one enters at the back, so the length stays at historySize.
    // The history keeps the raw level; only displayLevel falls slowly.
    levelHistory.erase (levelHistory.begin());
    levelHistory.push_back (d);

    displayLevel = fallLevel (displayLevel, d);
    deviceText = line;
    repaint();
}

void StatusBar::showNotice (const juce::String& text)
{
    noticeText = text;
    // A new notice starts its own count, even when it replaces one that was nearly over.
    noticeTicks = 0;
    repaint();
}

void StatusBar::timerCallback()
{
    // The audio thread raises the peak; taking it resets it in the same step.
    update (engine.inputPeak.exchange (0.0f), deviceLine (engine.deviceManager));

    // The order of the tests matters: the count rises only while there is a notice and an active
    // device, and it pauses without one. The notice goes on the 301st such tick, 301 × 33 ms or
    // about 9.9 s. The repaint requested by update happens later, so it already shows the cleared
    // text.
    if (noticeText.isNotEmpty() && engine.activeDevice() != nullptr && ++noticeTicks > 300)
        noticeText.clear();
}

void StatusBar::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Font font (14.0f);

    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    // Card.
    const float W = (float) juce::jmax (w - 24, 0);
    // The inner and outer limits keep the card height at zero or more in a tiny window; a height
    // of 48 gives 36.
    const float H = (float) juce::jmax (juce::jmax (h - 8, 0) - 4, 0);
    g.setColour (juce::Colour (VYRLookAndFeel::cardBackground));
    g.fillRoundedRectangle (12.0f, 4.0f, W, H, 12.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::outline));
    g.drawRoundedRectangle (12.5f, 4.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f), 12.0f, 1.0f);
    const int Hi = (int) H;

    g.setFont (font);
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.drawText (utf8 ("입력 레벨"), juce::Rectangle<int> (32, 4, 72, Hi),
                juce::Justification::centredLeft, false);

    // Meter: −60 … 0 dBFS; the gradient stays put while the clip reveals it.
    const int c = (int) (H * 0.5f + 4.0f);
    const int t = c - 5;
    g.setColour (juce::Colour (VYRLookAndFeel::sliderTrack));
    g.fillRoundedRectangle (110.0f, (float) t, 190.0f, 10.0f, 5.0f);

    const float m = juce::jmax (190.0f * meterFraction (displayLevel), 0.0f);
    juce::ColourGradient meterFill (juce::Colour (VYRLookAndFeel::good), 110.0f, (float) t,
                                    juce::Colour (VYRLookAndFeel::alert), 300.0f, (float) t, false);
    // The middle colour sits at 0.55 of the 190 px, which is −27 dBFS on the meter's scale.
    meterFill.addColour (0.55, juce::Colour (VYRLookAndFeel::highlight));

    {
        // Restores the clip at the end of the block; otherwise everything drawn later would be cut
        // to the meter's filled part.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (juce::Rectangle<int> (110, t, juce::roundToInt (m), 10));
        g.setGradientFill (meterFill);
        g.fillRoundedRectangle (110.0f, (float) t, 190.0f, 10.0f, 5.0f);
    }

    // Level number.
    g.setColour (juce::Colour (displayLevel > -1.0f ? VYRLookAndFeel::alert : 0xd9ecf1f6u));
    g.drawText (levelText (displayLevel), juce::Rectangle<int> (314, 4, 80, Hi), juce::Justification::centredLeft, false);

    // Envelope of the last readings, newest at the right, −70 … 0 dBFS.
    const int n = (int) levelHistory.size();

    if (n > 0)
    {
        const float step = 300.0f / (float) n;
        // −35 gives 0.5. The floor is −70 here, so the envelope still shows levels too low for the
        // meter.
        auto valueAt = [this] (int i) { return juce::jlimit (0.0f, 1.0f, (levelHistory[(size_t) i] + 70.0f) / 70.0f); };

        juce::Path envelope;

        for (int i = 0; i < n; ++i)
        {
            const float x = 406.0f + step * (float) i;
            const float y = (float) c - (float) Hi * 0.36f * valueAt (i);

            if (i == 0)
                envelope.startNewSubPath (x, y);
            else
                envelope.lineTo (x, y);
        }

        // Walks back along the mirrored lower edge, so that closing the path makes one band around
        // the centre line; at −70 or below both edges meet and the band has no height.
        for (int i = n - 1; i >= 0; --i)
            envelope.lineTo (406.0f + step * (float) i, (float) c + (float) Hi * 0.36f * valueAt (i));

        envelope.closeSubPath();
        g.setColour (juce::Colour (0xbf4fd1ff));
        g.fillPath (envelope);
    }

    // Notice, device line and version.
    const int right = (int) (W + 12.0f);
    juce::Rectangle<int> line (730, 4, juce::jmax (0, right - 870), Hi);
    if (noticeText.isNotEmpty())
    {
        // removeFromLeft also shrinks line, so the device text starts where the notice ends. The
        // area ends at right − 140, where the version begins.
        const int width = juce::jmin (line.getWidth(), font.getStringWidth (noticeText) + 16);
        g.setColour (juce::Colour (VYRLookAndFeel::caution));
        g.drawText (noticeText, line.removeFromLeft (width), juce::Justification::centredLeft, true);
    }
    g.setColour (juce::Colour (VYRLookAndFeel::secondaryText));
    g.drawText (deviceText, line, juce::Justification::centredLeft, true);
    g.drawText (versionText(), juce::Rectangle<int> (right - 140, 4, 120, Hi), juce::Justification::centredRight, false);
}
