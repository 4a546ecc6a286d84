/*
 * Turns microphone spectra into a scrolling colour picture and, separately, plays pink noise. A
 * timer tick takes the newest spectrum from the engine's analyser, shifts the image by one column
 * and colours the new one against a slowly falling peak; paint() stretches that image over the
 * chart area. The audio callback feeds only the input watchdog, which the tick consults before it
 * draws. Picture and noise start independently, but stopActivity() ends both.
 */
#include "pages/response/SpectrogramPanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/EngineFilters.h"
#include "core/SpectrumAnalyser.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Lowest to highest level. spectrogramColour() relies on there being five entries: its factor
    // 4 and its index limit 3 both follow from the four intervals between them.
    constexpr juce::uint32 stops[] = { 0xff040007, 0xff51127c, 0xffb73779, 0xfffc8961, 0xfffcfdbf };
}

SpectrogramPanel::SpectrogramPanel (AudioEngine& e)
    : image (juce::Image::RGB, imageWidth, imageHeight, false, juce::SoftwareImageType()),
      engine (e),
      callback (e.deviceManager, *this)
{
    startButton.setButtonText (utf8 ("시작"));
    stylePrimaryButton (startButton);
    startButton.onClick = [this] { start(); };
    addAndMakeVisible (startButton);

    stopButton.setButtonText (utf8 ("정지"));
    styleStopButton (stopButton);
    stopButton.onClick = [this] { stopActivity(); };
    addAndMakeVisible (stopButton);

    clearButton.setButtonText (utf8 ("지우기"));
    clearButton.onClick = [this] { clearImage(); repaint(); };
    addAndMakeVisible (clearButton);

    pinkButton.setButtonText (utf8 ("핑크노이즈 재생"));
    pinkButton.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::controlFace));
    pinkButton.onClick = [this] { togglePink(); };
    addAndMakeVisible (pinkButton);

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    statusLabel.setFont (juce::Font (15.0f));
    addAndMakeVisible (statusLabel);

    noteLabel.setText (utf8 ("색은 최근 가장 큰 소리를 기준으로 자동 조정됩니다 -- 절대 음압이 아니라 상대적인 세기입니다."),
                       juce::dontSendNotification);
    noteLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    noteLabel.setFont (juce::Font (13.0f));
    addAndMakeVisible (noteLabel);

    // The image was created without initialising its pixels, so it has to be filled before the
    // first paint.
    clearImage();
    stopTimer();
    startButton.setEnabled (true);
    stopButton.setEnabled (false);
    statusLabel.setText (utf8 ("정지됨"), juce::dontSendNotification);
}

SpectrogramPanel::~SpectrogramPanel()
{
    // Ends the timer, the callback and the noise while the members they use still exist.
    stopActivity();
}

void SpectrogramPanel::start()
{
    // Without a device the picture would stand still while it said it runs.
    if (isRunning() || ! deviceNotice.micReady())
        return;
    startButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (utf8 ("실행 중"), juce::dontSendNotification);
    // Armed before the callback and the timer start, so that the first tick does not judge the
    // input by what an earlier run left behind.
    inputWatchdog.armStream();
    callback.set (true);
    // The running timer is also what isRunning() reports. At 20 ticks per second the 480 columns
    // hold about 24 seconds.
    startTimer (50);
}

// Also serves when only the noise plays: the picture's part then changes nothing, and the noise is
// stopped by its own flag.
void SpectrogramPanel::stopActivity()
{
    stopTimer();
    callback.set (false);
    startButton.setEnabled (true);
    stopButton.setEnabled (false);
    statusLabel.setText (utf8 ("정지됨"), juce::dontSendNotification);
    if (pinkPlaying)
        stopPink();
}

bool SpectrogramPanel::deviceInterrupted (const juce::String& reason)
{
    // The noise can play without the picture, so either one counts as activity that the device
    // change interrupts.
    return stopForDevice (isRunning() || pinkPlaying, deviceNotice, reason);
}

void SpectrogramPanel::stopPink()
{
    engine.stopOutput();
    pinkPlaying = false;
    pinkButton.setButtonText (utf8 ("핑크노이즈 재생"));
    pinkButton.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::controlFace));
}

void SpectrogramPanel::togglePink()
{
    if (pinkPlaying)
    {
        stopPink();
        return;
    }
    if (! deviceNotice.deviceReady())
        return;
    // No level control of its own: the default level, not the gain the page
    // that played last left in the engine.
    engine.gain.exchange (pinkNoiseGain (defaultPinkNoiseDbfs));
    // The flag and the button change only after a successful start, so after a failure the next
    // press tries to start again.
    if (! engine.startOutput (1))
    {
        deviceNotice.show (engine.missingDeviceText());
        return;
    }
    pinkPlaying = true;
    pinkButton.setButtonText (utf8 ("핑크노이즈 정지"));
    pinkButton.setColour (juce::TextButton::buttonColourId, juce::Colour (VYRLookAndFeel::alert));
}

// Resets the colour reference with the picture, so an earlier loud sound does not darken the new
// columns. columnCount keeps counting.
void SpectrogramPanel::clearImage()
{
    image.clear (image.getBounds(), juce::Colour (0xff08080a));
    peakDb = -60.0f;
}

// A device that reports a rate of zero or less is treated like no device, which keeps the bin
// spacing in pushColumn() above zero.
double SpectrogramPanel::deviceSampleRate() const
{
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
    {
        const double fs = device->getCurrentSampleRate();
        if (fs > 0.0)
            return fs;
    }
    return 48000.0;
}

// 199 is imageHeight - 1, so the end rows hit the limits exactly: row 0 gives 20 kHz, row 199
// gives 20 Hz, and row 100 about 622 Hz.
float SpectrogramPanel::spectrogramRowFrequency (int row) noexcept
{
    return (float) (20.0 * std::pow (1000.0, 1.0 - (double) row / 199.0));
}

// Interpolates between neighbouring stops. For v = 0.6, a is 2.4, so the colour lies 40 % of the
// way from stop 2 to stop 3. At v = 1, k is held at 3 and the fraction becomes 1, which gives stop
// 4 without reading past the table.
juce::Colour SpectrogramPanel::spectrogramColour (float v) noexcept
{
    if (! (v >= 0.0f))   // also NaN
        return juce::Colour (stops[0]);
    const float a = std::min (v, 1.0f) * 4.0f;
    const int k = juce::jlimit (0, 3, (int) a);
    return juce::Colour (stops[k]).interpolatedWith (juce::Colour (stops[k + 1]), a - (float) k);
}

// Without a spectrum the picture does not move, so a gap in the analysis leaves no empty column.
void SpectrogramPanel::pushColumn()
{
    if (engine.micAnalyser == nullptr || ! engine.micAnalyser->getLatest (latest) || latest.empty())
        return;
    pushColumn (latest, deviceSampleRate());
}

// Picks the nearest bin for each row. With 4097 bins at 48 kHz, n is 8192 and a bin spans about
// 5.86 Hz, so 1 kHz falls on bin 171. Low rows may share a bin, while high rows can skip some. A
// single bin still gives n = 2, which avoids a division by zero.
void SpectrogramPanel::pushColumn (const std::vector<float>& spectrum, double fs)
{
    const int bins = (int) spectrum.size();
    if (bins == 0)
        return;

    // The analyser's size N: bins 0 … N/2.
    const double n = 2.0 * (double) std::max (1, bins - 1);
    const double binHz = fs / n;

    // The lower limit keeps the reference from sinking below -120 dB in silence.
    const float maxDb = std::max (-120.0f, *std::max_element (spectrum.begin(), spectrum.end()));
    // With a peak of -30 dB and a column maximum of -50 dB, the peak becomes -30.05 and the floor
    // -100.05, so -50 dB is drawn at about 0.71 of the scale.
    peakDb = std::max (peakDb - 0.05f, maxDb);
    const float floorDb = peakDb - 70.0f;

    // Copies columns 1 to 479 onto 0 to 478. This must come before the new column is written at
    // the right edge, or that column would move too.
    image.moveImageSection (0, 0, 1, 0, imageWidth - 1, imageHeight);
    for (int i = 0; i < imageHeight; ++i)
    {
        const double f = spectrogramRowFrequency (i);
        // The clamp matters at rates below 40 kHz, where the top rows lie above the last bin and
        // repeat its value.
        const int bin = juce::jlimit (0, bins - 1, (int) std::lround (f / binHz));
        image.setPixelAt (imageWidth - 1, i, spectrogramColour ((spectrum[(size_t) bin] - floorDb) / 70.0f));
    }
    ++columnCount;
}

void SpectrogramPanel::timerCallback()
{
    if (inputWatchdog.expired())
    {
        // Stops first, because stopActivity() writes its own text to the status label and would
        // replace the notice.
        stopActivity();
        deviceNotice.show (DeviceNotice::noInputText());
        return;
    }
    pushColumn();
    repaint (chartArea());
}

// Called by the audio device, not by the timer, so it touches neither the image nor any component.
// A block without a microphone channel is not counted, and the watchdog then expires as if no
// block had come.
void SpectrogramPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                         float* const* outputs, int numOutputs, int numSamples,
                                                         const juce::AudioIODeviceCallbackContext&)
{
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    // The engine analyses the microphone; the page only notes that it arrives.
    if (engine.micInput (inputs, numInputs) != nullptr)
        inputWatchdog.blockArrived();
}

// Repeats the vertical layout of resized(): a 46 px button row, an 8 px gap, the 18 px note and
// another 8 px gap. The two must change together. At a height of 600 the chart starts at y = 96
// and is 488 high; in a very low window take() hands out only what is left, and the height ends at
// 0.
juce::Rectangle<int> SpectrogramPanel::chartArea() const
{
    const int w = std::max (0, getWidth() - 32);
    const int h = std::max (0, getHeight() - 32);
    int y = 16, rest = h;
    auto take = [&] (int amount) { const int t = std::min (rest, amount); y += t; rest -= t; return t; };
    take (46);
    take (8);
    take (18);
    take (8);
    return { 16, y, w, rest };
}

void SpectrogramPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));

    const auto chart = chartArea();
    const int labelW = std::min (chart.getWidth(), 40);
    const auto plot = chart.withTrimmedLeft (labelW);

    g.setColour (juce::Colour (VYRLookAndFeel::outline));
    g.drawRect (plot, 1);
    g.drawImage (image, plot.toFloat(), juce::RectanglePlacement::stretchToFit);

    const float marks[] = { 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f };
    for (float f : marks)
    {
        // The inverse of spectrogramRowFrequency(), so that marks and image rows agree: 1 kHz lies
        // log(50) / log(1000), about 57 % of the height, above the bottom.
        const int y = (int) ((float) plot.getBottom() - (float) plot.getHeight() * std::log (f / 20.0f) / std::log (1000.0f));
        const auto label = f >= 1000.0f ? juce::String ((int) (f / 1000.0f)) + "k" : juce::String ((int) f);
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (12.0f);
        g.drawText (label, 16, y - 7, 34, 14, juce::Justification::centredRight, false);
        g.setColour (juce::Colour (0x0fffffff));
        g.fillRect (plot.getX(), y, plot.getWidth(), 1);
    }
}

void SpectrogramPanel::resized()
{
    const int w = std::max (0, getWidth() - 32);
    const int h = std::max (0, getHeight() - 32);
    auto area = juce::Rectangle<int> (16, 16, w, h);
    auto top = area.removeFromTop (std::min (h, 46));
    // Hands out at most the width that remains, so in a narrow window the later controls shrink to
    // nothing instead of overlapping. Calls with an unused result are gaps.
    auto cell = [&top] (int width) { return top.removeFromLeft (std::min (width, top.getWidth())); };
    startButton.setBounds (cell (90));
    cell (8);
    stopButton.setBounds (cell (90));
    cell (8);
    clearButton.setBounds (cell (90));
    cell (16);
    pinkButton.setBounds (cell (150));
    cell (16);
    statusLabel.setBounds (top);
    area.removeFromTop (std::min (8, area.getHeight()));
    noteLabel.setBounds (area.removeFromTop (std::min (18, area.getHeight())));
}
