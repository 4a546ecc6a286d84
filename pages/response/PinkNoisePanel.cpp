/*
 * Plays pink noise through its own audio callback and charts the microphone spectrum that comes
 * back. The audio callback and the timer run side by side: the callback fills the outputs and
 * reports arriving input to the watchdog, while the timer fetches the engine's latest spectrum and
 * passes it to processSpectrum(). That applies the calibration, updates the running average and
 * draws both curves. start() resets the counters before it registers the callback and the timer,
 * and stopActivity() removes both. The volume crosses to the audio side through the atomic gain.
 */
#include "pages/response/PinkNoisePanel.h"

#include "core/AudioEngine.h"
#include "core/MicCalibration.h"
#include "core/ResponseLevels.h"
#include "core/SpectrumAnalyser.h"
#include "core/Utf8.h"
#include "widgets/MicSpectrumChart.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

namespace
{
    constexpr juce::uint32 snapshotPalette[] = { 0xfff87171, 0xfffbbf24, 0xff6bcb77, 0xff60a5fa };
}

PinkNoisePanel::PinkNoisePanel (AudioEngine& e)
    : engine (e),
      run (startButton, utf8 ("시작"), utf8 ("중지"), [this] { start(); }, [this] { stopActivity(); })
{
    chart = MicSpectrumChart::make();
    addAndMakeVisible (*chart);

    addAndMakeVisible (startButton);

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.setRange (5.0, 100.0, 1.0);
    volumeSlider.setValue (gainToVolumePercent (0.1), juce::dontSendNotification);
    volumeSlider.onValueChange = [this]
    {
        const double v = volumeSlider.getValue();
        const float fraction = juce::jlimit (0.0f, 1.0f, (float) (v / 100.0));
        // The gain is the square of the slider fraction, which gives finer control at low levels:
        // 50 % becomes 0.25 and 100 % becomes 1.
        gain.exchange (fraction * fraction);
        // The leading :: picks the free function; the label member of the same name would hide it
        // here.
        volumeLabel.setText (::volumeLabel (v), juce::dontSendNotification);
    };
    addAndMakeVisible (volumeSlider);
    volumeLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    volumeLabel.setFont (juce::Font (10.5f));
    addAndMakeVisible (volumeLabel);
    // The initial value was set without a notification, so the handler is run by hand once to set
    // the gain and the label text.
    volumeSlider.onValueChange();

    averagingBox.addItem (utf8 ("즉시"), 1);
    averagingBox.addItem (utf8 ("평균 x3"), 2);
    averagingBox.addItem (utf8 ("평균 x5"), 3);
    averagingBox.addItem (utf8 ("평균 x10"), 4);
    averagingBox.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (averagingBox);

    snapshotButton.setButtonText (utf8 ("스냅샷"));
    snapshotButton.onClick = [this] { takeSnapshot(); };
    addAndMakeVisible (snapshotButton);

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    addAndMakeVisible (statusLabel);
}

PinkNoisePanel::~PinkNoisePanel()
{
    // The device manager holds a pointer to this object while the page runs, and it must be gone
    // before the members are destroyed.
    stopActivity();
}

void PinkNoisePanel::toggleRunning()
{
    run.toggle();
}

void PinkNoisePanel::start()
{
    if (run.isRunning())
        return;
    // Without a device the page would say it measures while nothing plays.
    if (! deviceNotice.micReady())
    {
        run.setRunning (false);
        return;
    }
    frameCount = 0;
    average.clear();
    frames.clear();
    // Armed before the callback is registered, so that the first block arrives at a watchdog
    // already watching this run.
    inputWatchdog.armStream();
    engine.deviceManager.addAudioCallback (this);
    run.setRunning (true);
    statusLabel.setText (utf8 ("측정 중..."), juce::dontSendNotification);
    startTimer (33);
}

void PinkNoisePanel::stopActivity()
{
    // Makes a second call do nothing, such as the destructor's after a normal stop, and keeps the
    // status text from being rewritten.
    if (! run.isRunning())
        return;
    run.setRunning (false);
    statusLabel.setText (utf8 ("정지  (") + juce::String (frameCount) + utf8 (" 프레임)"), juce::dontSendNotification);
    engine.deviceManager.removeAudioCallback (this);
    stopTimer();
}

bool PinkNoisePanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (run.isRunning(), deviceNotice, reason);
}

void PinkNoisePanel::takeSnapshot()
{
    // lastLive is not cleared by start() or by stopping, so a snapshot can also be taken while the
    // page is stopped.
    if (lastLive.empty())
        return;
    snapshots.push_back (lastLive);
    const int n = (int) snapshots.size();
    // The colour repeats with the chart slot: snapshot 5 gets index 0 and slot 2, replacing the
    // trace of snapshot 1 on the chart, while its data stays in the list.
    const int i = (n - 1) % 4;
    chart->setTrace (snapshotSlot (n), snapshots.back(), snapshotPalette[i],
                     (utf8 ("스냅 ") + juce::String (n)).toStdString(), false, false);
    statusLabel.setText (utf8 ("스냅샷 ") + juce::String (n) + utf8 (" 저장됨"), juce::dontSendNotification);
}

int PinkNoisePanel::averageCount (int id) noexcept
{
    static constexpr int counts[] = { 1, 3, 5, 10 };
    // The clamp also covers id 0, which a ComboBox reports when nothing is selected; it counts as
    // 1, no averaging. Id 3 gives 5.
    return counts[juce::jlimit (1, 4, id) - 1];
}

void PinkNoisePanel::timerCallback()
{
    if (inputWatchdog.expired())
    {
        // Stopping comes first because it writes its own text to the status label, which the
        // notice also uses.
        stopActivity();
        deviceNotice.show (DeviceNotice::noInputText());
        return;
    }

    std::vector<float> spectrum;
    // A tick without a new spectrum leaves the frame count and the average as they are.
    if (engine.micAnalyser == nullptr || ! engine.micAnalyser->getLatest (spectrum) || spectrum.empty())
        return;
    processSpectrum (std::move (spectrum));
}

void PinkNoisePanel::processSpectrum (std::vector<float> spectrum)
{
    // Calibrating before anything is kept means that the live curve, the average and the snapshots
    // all carry the same correction.
    MicCalibration::instance().applyToSpectrum (spectrum, sampleRate);

    const int c = averageCount (averagingBox.getSelectedId());
    if (c > 1)
    {
        frames.push_back (spectrum);
        // A loop, since the choice may have been lowered: going from 10 to 3 drops eight frames at
        // once, counting the one just added.
        while ((int) frames.size() > c)
            frames.pop_front();
        average.assign (spectrum.size(), 0.0f);
        for (auto& f : frames)
        {
            const size_t n = std::min (f.size(), average.size());
            for (size_t k = 0; k < n; ++k)
                average[k] += f[k];
        }
        // Divides by the frames held, not by c, so the average has the right level from the start:
        // after two ticks at x5 it divides by 2.
        const float count = (float) frames.size();
        for (auto& v : average)
            v /= count;
    }
    else
    {
        average = spectrum;
        // Without this, switching averaging back on would mix in frames from before the pause.
        frames.clear();
    }

    ++frameCount;
    // The move empties the local spectrum, so it has to follow the copies into frames and average.
    lastLive = std::move (spectrum);

    chart->sampleRate = sampleRate;
    chart->setTrace (0, lastLive, VYRLookAndFeel::highlight, utf8 ("실시간").toStdString(), true, false);
    chart->setTrace (1, average, VYRLookAndFeel::good, utf8 ("평균").toStdString(), false, false);
    statusLabel.setText (utf8 ("측정 중... (") + juce::String (frameCount) + utf8 (" 프레임)"), juce::dontSendNotification);
}

void PinkNoisePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate = device != nullptr ? device->getCurrentSampleRate() : 48000.0;
    // Written as a negation so that a NaN rate falls back to 48 kHz too, like zero and negative
    // ones.
    if (! (sampleRate > 0.0))
        sampleRate = 48000.0;
}

void PinkNoisePanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                       float* const* outputs, int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    // The engine analyses the microphone; the page only notes that it arrives.
    if (engine.micInput (inputs, numInputs) != nullptr)
        inputWatchdog.blockArrived();

    // Output pointers may be null for inactive channels. The noise is generated once, into the
    // first usable channel, and copied to the others, so they all play identical samples.
    int first = -1;
    for (int ch = 0; ch < numOutputs && first < 0; ++ch)
        if (outputs[ch] != nullptr)
            first = ch;
    if (first < 0)
        return;

    pink.fill (outputs[first], numSamples, (double) gain.load());
    for (int ch = first + 1; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::copy (outputs[ch], outputs[first], numSamples);
}

void PinkNoisePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}

void PinkNoisePanel::resized()
{
    const int w = std::max (0, getWidth() - 12);
    const int h = std::max (0, getHeight() - 12);
    const int rowH = std::min (h, 38);
    int x = 8, remaining = w;
    auto place = [&] (juce::Component& c, int nominal)
    {
        // Each control takes its nominal width or whatever is left, so a narrow page squeezes the
        // later ones. With w = 250, the button takes 80, the slider 120, the volume label 50, and
        // the rest get nothing.
        const int cell = std::min (remaining, nominal);
        c.setBounds (x, 8, std::max (0, cell - 4), std::max (0, rowH - 4));
        x += cell;
        remaining -= cell;
    };
    place (startButton, 80);
    place (volumeSlider, 120);
    place (volumeLabel, 88);
    place (averagingBox, 90);
    place (snapshotButton, 90);
    place (statusLabel, std::max (0, remaining));

    // For h = 200 the row is 38 and the gap 4, so the chart starts at 48 and is 158 high, ending 6
    // above the bottom edge. On a very low page the gap shrinks to 0 and the chart's height stays
    // at 0 or more.
    const int gap = std::min (h - rowH, 4);
    chart->setBounds (6, rowH + 6 + gap, w, std::max (0, h - rowH - gap));
}
